#include "page/AddressPage.h"

#include "page/PageWriter.h"
#include "rtl/FileSizeSignal.h"
#include "rtl/LineBreaks.h"
#include "rtl/ReplaceFileStream.h"

#include <algorithm>

namespace {

// The one way a page reaches its file: AddressPageName replaced whole once the lines are all
// written through a TPageWriter, so that every failure is raised and leaves the old page as it
// was. Past a file size limit the write fails, instead of the signal ending the window. Someone
// waits on the save, so the page is not flushed to the disk first.
template <class WriteLines>
void WritePageFile(WriteLines&& writeLines)
{
    const TFileSizeSignalIgnored fileSizeSignalIgnored;
    TReplaceFileStream stream{std::string(AddressPageName), TReplaceFileStream::TFlush::LeftToTheSystem};
    TPageWriter page(stream);
    writeLines(page);
    page.Flush();
    stream.Commit();
}

} // namespace

TStringList SplitLines(std::string_view text)
{
    TStringList lines;
    // In text from the window every line but perhaps the last ends in CR LF, which this sizes
    // for exactly.
    const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    lines.Reserve(breaks + 1, text.size());
    ForEachLineOf(text, [&](std::string_view line, bool) { lines.Add(line); });
    return lines;
}

void WriteAddressPage(const TStringList& lines)
{
    WritePageFile([&](TPageWriter& page) {
        for (int i = 0; i < lines.Count(); ++i)
            page.AddLine(lines[i]);
    });
}

void SaveAddressPage(const TLineStore& text, const std::function<void(std::size_t)>& onLineMarked,
                     const std::function<void()>& onAllMarked)
{
    const std::size_t count = text.LineCount();
    for (std::size_t i = 0; i < count; ++i)
        onLineMarked(i);
    if (onAllMarked)
        onAllMarked();

    // Every line break in the store is a CR LF, so the lines of its text are exactly the lines
    // counted, and every one of them is marked.
    WritePageFile([&](TPageWriter& page) {
        text.ForEachLine(0, count, [&](std::string_view line) { page.AddMarkedLine(line); });
    });
}
