#include "page/AddressPage.h"

#include "page/PageWriter.h"
#include "rtl/FileStream.h"

#include <algorithm>

namespace {

// The first occurrence of c from pos on, or the end of the text.
std::size_t Find(std::string_view text, std::size_t pos, char c)
{
    const std::size_t found = text.find(c, pos);
    return found == std::string_view::npos ? text.size() : found;
}

} // namespace

TStringList SplitLines(std::string_view text)
{
    TStringList lines;
    // In text from the window every line but perhaps the last ends in CR LF, which this sizes
    // for exactly; each line keeps room for the marker the save appends to it next.
    const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    lines.Reserve(breaks + 1, text.size() + (breaks + 1) * LineMarker.size());

    // The next CR and the next LF are each looked for again only once passed, so a text without
    // one of them is still read once.
    std::size_t nextCr = Find(text, 0, '\r');
    std::size_t nextLf = Find(text, 0, '\n');
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (nextCr < pos)
            nextCr = Find(text, pos, '\r');
        if (nextLf < pos)
            nextLf = Find(text, pos, '\n');
        const std::size_t end = std::min(nextCr, nextLf);
        lines.Add(text.substr(pos, end - pos), LineMarker.size());

        pos = end;
        if (pos < text.size() && text[pos] == '\r')
            ++pos;
        if (pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    return lines;
}

void WriteAddressPage(const TStringList& lines)
{
    TFileStream stream{std::string(AddressPageName)};
    TPageWriter page(stream);
    for (int i = 0; i < lines.Count(); ++i)
        page.AddLine(lines[i]);
    page.Flush();
    stream.Close();
}

void SaveAddressPage(const TLineStore& text, const std::function<void(std::size_t)>& onLineMarked,
                     const std::function<void()>& onAllMarked)
{
    const std::size_t count = text.LineCount();
    for (std::size_t i = 0; i < count; ++i)
        onLineMarked(i);
    if (onAllMarked)
        onAllMarked();

    TFileStream stream{std::string(AddressPageName)};
    TPageWriter page(stream);
    // Every line break in the store is a CR LF, so the lines of its text are exactly the lines
    // counted, and every one of them is marked.
    text.ForEachLine(0, count, [&](std::string_view line) { page.AddMarkedLine(line); });
    page.Flush();
    stream.Close();
}
