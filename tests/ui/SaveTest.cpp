#include "WindowTesting.h"

#include "ExpectBox.h"
#include "rtl/SysError.h"

#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The page a list of lines makes: each marked and ended by CR LF.
std::string PageOf(const QStringList& lines)
{
    std::string page;
    for (const QString& line : lines)
        page += line.toStdString() + "<br>\r\n";
    return page;
}

void ExpectSaveOk(const std::vector<BoxSeen>& boxes)
{
    ExpectOneBox(boxes, "Save ok", QMessageBox::NoIcon);
}

} // namespace

using SaveTest = WindowTest;

TEST_F(SaveTest, RightAfterStartUpWritesTheThreeStartUpLines)
{
    ExpectSaveOk(Click("Button2"));
    EXPECT_EQ(ReadFileBytes(PagePath()), std::string("<br>\r\n<br>\r\n") + TForm1::CreditLine + "<br>\r\n");
    EXPECT_EQ(Shown("Label5"), "2");
    EXPECT_EQ(Shown("Label4"), TForm1::AuthorWebAddress);
}

TEST_F(SaveTest, AfterGenerateWritesEveryAddressMarked)
{
    Click("Button1");
    const QString before = Shown("Memo1");

    ExpectSaveOk(Click("Button2"));

    const QStringList lines = MemoLines();
    ASSERT_EQ(lines.size(), 5000);
    EXPECT_EQ(ReadFileBytes(PagePath()), PageOf(lines));
    EXPECT_EQ(Shown("Label5"), "4999");
    EXPECT_EQ(Shown("Memo1"), before) << "the marks go only into the page";
}

TEST_F(SaveTest, AnEmptyTextAreaWritesAnEmptyPageAndLeavesTheCounter)
{
    TypeCount("3");
    Click("Button1");
    SetMemoText("");

    ExpectSaveOk(Click("Button2"));
    EXPECT_EQ(ReadFileBytes(PagePath()), "");
    EXPECT_EQ(Shown("Label5"), "3");
}

TEST_F(SaveTest, TypedTextGoesOutUnescapedInTheSingleByteCodePage)
{
    WriteFileBytes(PagePath(), std::string(10'000, 'o')); // an older, longer page
    const QString typed = "<a href=\"x\">R&amp;D</a>\n\ncaf\u00E9 \u20AC5 \u4E2D \U0001F600";
    SetMemoText(typed);

    ExpectSaveOk(Click("Button2"));
    EXPECT_EQ(ReadFileBytes(PagePath()), "<a href=\"x\">R&amp;D</a><br>\r\n<br>\r\ncaf\xE9 \x80"
                                         "5 ? ?<br>\r\n");
    EXPECT_EQ(Shown("Memo1"), "<a href=\"x\">R&amp;D</a>\n\ncaf\u00E9 \u20AC5 ? ?")
        << "the area shows what the page holds";
}

TEST_F(SaveTest, AFolderInThePlaceOfThePageIsReportedWithItsFullPath)
{
    fs::create_directory(PagePath());
    const QString before = Shown("Memo1");

    ExpectErrorBox(Click("Button2"), QString::fromStdString("Cannot create file \"" + PagePath() + "\". " +
                                                            SysErrorMessage(EISDIR) + "."));
    EXPECT_EQ(Shown("Label4"), "Please wait...");
    EXPECT_EQ(Shown("Label5"), "2");
    EXPECT_EQ(Shown("Memo1"), before);
    EXPECT_TRUE(fs::is_empty(PagePath()));
}

TEST_F(SaveTest, AFullDiskIsReportedAndALaterSaveSucceeds)
{
    fs::create_symlink("/dev/full", PagePath());
    const QString before = Shown("Memo1");

    ExpectErrorBox(Click("Button2"), "Stream write error.");
    EXPECT_EQ(Shown("Label4"), "Please wait...");
    EXPECT_EQ(Shown("Memo1"), before);

    fs::remove(PagePath());
    ExpectSaveOk(Click("Button2"));
    EXPECT_EQ(Shown("Label4"), TForm1::AuthorWebAddress);
    EXPECT_EQ(ReadFileBytes(PagePath()), std::string("<br>\r\n<br>\r\n") + TForm1::CreditLine + "<br>\r\n");
}
