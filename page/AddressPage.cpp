#include "page/AddressPage.h"

#include "page/PageWriter.h"
#include "rtl/FileStream.h"
#include "rtl/LineBreaks.h"

#include <algorithm>

namespace {

// The one way a page reaches its file: AddressPageName created or replaced, the lines written
// through a TPageWriter, the buffer flushed and the file closed, so that every failure is raised.
template <class WriteLines>
void WritePageFile(WriteLines&& writeLines)
{
    TFileStream stream{std::string(AddressPageName)};
    TPageWriter page(stream);
    writeLines(page);
    page.Flush();
    stream.Close();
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
