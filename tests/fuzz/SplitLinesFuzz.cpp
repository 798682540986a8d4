#include "FuzzCheck.h"

#include "page/AddressPage.h"
#include "support/LineBreakModel.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TStringList lines = SplitLines(text);

    // Each line followed by CR LF gives the text back, a final line break added where it had none.
    std::string expected = WithCrLfBreaks(text);
    if (!expected.empty() && !expected.ends_with("\r\n"))
        expected += "\r\n";
    std::string joined;
    std::vector<std::string> copies;
    for (int i = 0; i < lines.Count(); ++i) {
        FUZZ_CHECK(lines[i].find_first_of("\r\n") == std::string_view::npos);
        joined.append(lines[i]).append("\r\n");
        copies.emplace_back(lines[i]);
    }
    FUZZ_CHECK(joined == expected);

    // Marked as the save marks them, then some marked again, past the room each line keeps: every
    // line holds its own text and marks, whichever of them moved.
    std::vector<int> marks(copies.size(), 1);
    for (int i = 0; i < lines.Count(); ++i)
        lines.Append(i, LineMarker);
    for (std::size_t i = 0; i < copies.size(); i += 1 + copies[i].size() % 3) {
        lines.Append(static_cast<int>(i), LineMarker);
        ++marks[i];
    }
    for (int i = 0; i < lines.Count(); ++i) {
        std::string marked = copies[static_cast<std::size_t>(i)];
        for (int mark = 0; mark < marks[static_cast<std::size_t>(i)]; ++mark)
            marked += LineMarker;
        FUZZ_CHECK(lines[i] == marked);
    }
    return 0;
}
