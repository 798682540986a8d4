/*
 * Tests WriteAddressPage, which writes every line of a list followed by CR LF to email.htm in the
 * current folder, leaving markup and high bytes unchanged. Further tests check that a longer old
 * page is replaced completely, that a folder in the page's place raises EFCreateError and stays
 * empty, that /dev/full raises EWriteError, and that an empty list raises nothing there.
 */
#include "page/AddressPage.h"
#include "rtl/Exceptions.h"

#include "support/ExpectRaises.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

TStringList ListOf(std::initializer_list<const char*> lines)
{
    TStringList list;
    for (const char* line : lines)
        list.Add(line);
    return list;
}

} // namespace

TEST(WriteAddressPage, WritesEveryLineAsItStandsFollowedByCrLf)
{
    TempFolder folder;
    const struct {
        TStringList lines;
        std::string page;
    } cases[] = {
        {ListOf({}), ""},
        {ListOf({"x<br>"}), "x<br>\r\n"},
        {ListOf({"<br>", "<br>", "credit<br>"}), "<br>\r\n<br>\r\ncredit<br>\r\n"},
        {ListOf({"a&b <i>", "", "\xE9t\xE9"}), "a&b <i>\r\n\r\n\xE9t\xE9\r\n"},
    };
    // Every case overwrites the page of the case before it, so a tail left over from a longer page
    // would show.
    for (const auto& c : cases) {
        WriteAddressPage(c.lines);
        EXPECT_EQ(ReadFileBytes(folder.Path() + "/email.htm"), c.page);
    }
}

TEST(WriteAddressPage, ReplacesALongerPageCompletely)
{
    TempFolder folder;
    // The 10,000 old bytes leave a tail unless the file is cut to the new seven bytes.
    WriteFileBytes("email.htm", std::string(10'000, 'o'));
    WriteAddressPage(ListOf({"x<br>"}));
    EXPECT_EQ(ReadFileBytes("email.htm"), "x<br>\r\n");
}

TEST(WriteAddressPage, WritesIntoTheCurrentFolderNotTheProgramFolder)
{
    TempFolder folder;
    fs::create_directory("elsewhere");
    // The page must land in the folder that is current at the time of the call.
    fs::current_path("elsewhere");
    WriteAddressPage(ListOf({"a"}));
    fs::current_path(folder.Path());
    EXPECT_FALSE(fs::exists("email.htm"));
    EXPECT_EQ(ReadFileBytes("elsewhere/email.htm"), "a\r\n");
}

TEST(WriteAddressPage, AFolderInThePlaceOfThePageCannotBeCreated)
{
    TempFolder folder;
    fs::create_directory("email.htm");
    EXPECT_RAISES(WriteAddressPage(ListOf({"a"})), EFCreateError,
                  "Cannot create file \"" + folder.Path() + "/email.htm\". Is a directory");
    EXPECT_TRUE(fs::is_directory("email.htm"));
    EXPECT_TRUE(fs::is_empty("email.htm"));
}

TEST(WriteAddressPage, AFullDiskIsAWriteError)
{
    TempFolder folder;
    // Opening succeeds through the link, and the device refuses the first write.
    fs::create_symlink("/dev/full", "email.htm");
    EXPECT_RAISES(WriteAddressPage(ListOf({"a"})), EWriteError, "Stream write error");
}

TEST(WriteAddressPage, AnEmptyPageOnAFullDiskHasNothingToFail)
{
    TempFolder folder;
    fs::create_symlink("/dev/full", "email.htm");
    // With no lines there is nothing to write, so the full device never gets the chance to refuse
    // a write.
    EXPECT_NO_THROW(WriteAddressPage(ListOf({})));
}
