#include "page/AddressPage.h"

#include "rtl/FileStream.h"

#include <algorithm>

namespace {

constexpr std::string_view PageLineEnd = "\r\n";

std::string BuildPage(const TStringList& lines)
{
    std::size_t size = 0;
    for (int i = 0; i < lines.Count(); ++i)
        size += lines[i].size() + PageLineEnd.size();
    std::string page;
    page.reserve(size);
    for (int i = 0; i < lines.Count(); ++i) {
        page += lines[i];
        page += PageLineEnd;
    }
    return page;
}

} // namespace

TStringList SplitLines(std::string_view text)
{
    TStringList lines;
    // In text from the window every line but perhaps the last ends in CR LF, which this sizes
    // for exactly; each line keeps room for the marker the save appends to it next.
    const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    lines.Reserve(breaks + 1, text.size() + (breaks + 1) * LineMarker.size());

    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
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
    stream.WriteBuffer(BuildPage(lines));
    stream.Close();
}
