/*
 * Tests SaveAddressPage against a reference built separately by splitting the store's text,
 * marking each counted line and writing the page. Save wraps each call with a callback per index
 * and a callback for the end of the count, and checks that every index comes before that end and
 * that the page does not exist yet when it runs. Other tests check that a longer old page is
 * replaced and that failures to create or write the page come only after every index was reported.
 */
#include "page/AddressPage.h"
#include "rtl/Exceptions.h"

#include "support/ExpectRaises.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What a save wrote before the store: the text split into lines, the counted ones marked.
std::string SplitMarkedAndWritten(const TLineStore& store)
{
    // One marker is appended to each line from 0 up to the store's LineCount minus one, as a save
    // marks them, and the bytes written become the reference page.
    TStringList lines = SplitLines(store.Text());
    for (std::size_t i = 0; i < store.LineCount(); ++i)
        lines.Append(static_cast<int>(i), LineMarker);
    WriteAddressPage(lines);
    return ReadFileBytes("email.htm");
}

// The indexes reported, each checked to come before the end of the count, and that before the
// page exists.
std::vector<std::size_t> Save(const TLineStore& store)
{
    std::vector<std::size_t> reported;
    bool counted = false;
    SaveAddressPage(
        store,
        [&](std::size_t i) {
            // An index reported after the end of the count breaks the order a save keeps, and
            // fails here.
            EXPECT_FALSE(counted);
            reported.push_back(i);
        },
        [&] {
            // Runs once counting is over, so a page created while the lines were still being
            // counted makes this check fail.
            EXPECT_FALSE(fs::exists("email.htm")) << "the page is made after the count";
            counted = true;
        });
    // A save that reports every index but never signals the end of the count still fails.
    EXPECT_TRUE(counted);
    return reported;
}

std::vector<std::size_t> Indexes(std::size_t count)
{
    // These are the indexes a save must report, in order: Indexes(3) is {0, 1, 2}.
    std::vector<std::size_t> indexes(count);
    for (std::size_t i = 0; i < count; ++i)
        indexes[i] = i;
    return indexes;
}

} // namespace

TEST(SaveAddressPage, WritesTheBytesOfSplittingMarkingAndWritingAfterCountingEveryLine)
{
    const TempFolder folder;
    std::string many;
    // The 20,000 lines run from 22 to 26 bytes each, about half a megabyte in all, so the page
    // spans many blocks and is not spelled out.
    for (int i = 0; i < 20'000; ++i)
        many += "address" + std::to_string(i) + "@example.com\r\n";
    const struct {
        const char* Name;
        std::string Text;
        std::string Page; // when short enough to spell out
    } cases[] = {
        {"empty", "", ""},
        {"start-up lines", "\r\n\r\ncredit\r\n", "<br>\r\n<br>\r\ncredit<br>\r\n"},
        {"no final line end", "a\r\nb", "a<br>\r\nb<br>\r\n"},
        {"a final empty line and lone breaks", "a\rb\n\r\n\r\n", "a<br>\r\nb<br>\r\n<br>\r\n<br>\r\n"},
        {"unescaped", "<a href=\"x\">&amp;</a>", "<a href=\"x\">&amp;</a><br>\r\n"},
        {"many blocks", many, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TLineStore store;
        store.Insert(0, c.Text);
        const std::string before = SplitMarkedAndWritten(store);
        // The reference page is removed so that Save's check at the end of the count sees no file.
        fs::remove("email.htm");

        EXPECT_EQ(Save(store), Indexes(store.LineCount()));
        const std::string page = ReadFileBytes("email.htm");
        EXPECT_EQ(page, before);
        // Page is empty both where it is not spelled out and in the empty case, whose page really
        // is empty, so the text tells the two apart.
        if (!c.Page.empty() || c.Text.empty()) {
            EXPECT_EQ(page, c.Page);
        }
        fs::remove("email.htm");
    }
}

TEST(SaveAddressPage, StreamsLinesTheProgramAddedAndReplacesALongerPage)
{
    const TempFolder folder;
    // At 100,000 bytes the old page is longer than the new one of about 40,020, so any leftover
    // 'o' bytes would show that the page was not cut.
    WriteFileBytes("email.htm", std::string(100'000, 'o'));
    TLineStore store;
    store.Insert(0, "typed");
    store.AddLine(std::string(40'000, 'l'));
    store.AddLine("last");
    SaveAddressPage(store, [](std::size_t) {});
    EXPECT_EQ(ReadFileBytes("email.htm"),
              "typed<br>\r\n" + std::string(40'000, 'l') + "<br>\r\nlast<br>\r\n");
}

TEST(SaveAddressPage, APageThatCannotBeMadeFailsAfterTheLastIndex)
{
    const TempFolder folder;
    TLineStore store;
    store.Insert(0, "a\r\nb\r\nc\r\n");

    // A folder in the page's place lets the count finish and then makes creating the page fail.
    fs::create_directory("email.htm");
    std::vector<std::size_t> reported;
    EXPECT_RAISES(SaveAddressPage(store, [&](std::size_t i) { reported.push_back(i); }), EFCreateError,
                  "Cannot create file \"" + folder.Path() + "/email.htm\". Is a directory");
    EXPECT_EQ(reported, Indexes(3));
    // The failed save put nothing into the folder.
    EXPECT_TRUE(fs::is_empty("email.htm"));
    fs::remove("email.htm");

    // /dev/full lets the page be opened but refuses every write for lack of room.
    fs::create_symlink("/dev/full", "email.htm");
    EXPECT_RAISES(SaveAddressPage(store, [](std::size_t) {}), EWriteError, "Stream write error");
}
