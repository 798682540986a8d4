#include "WindowTesting.h"

#include "rtl/SysError.h"
#include "support/ExpectBox.h"
#include "support/PaintWatcher.h"

#include <cerrno>
#include <filesystem>

#include <sys/stat.h>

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

TEST_F(SaveTest, WhatStandsInThePlaceOfThePageIsReportedWithItsFullPathAndLeft)
{
    const std::string persian = "\xD9\xBE\xD9\x88\xD8\xB4\xD9\x87"; // "folder", in UTF-8
    const struct {
        const char* what;
        std::string folder; // the current folder, under the test's own
        std::function<void(const std::string& page)> make;
        std::string reason;
        std::function<bool(const std::string& page)> left;
    } cases[] = {
        {"a folder", "", [](const std::string& page) { fs::create_directory(page); }, SysErrorMessage(EISDIR),
         [](const std::string& page) { return fs::is_empty(page); }},
        // Nothing reads the pipe: taking it would hang the window, or lose the page.
        {"a named pipe", "", [](const std::string& page) { ASSERT_EQ(::mkfifo(page.c_str(), 0666), 0); },
         "Is a named pipe", [](const std::string& page) { return fs::is_fifo(page); }},
        {"a folder, in a folder named in Persian", persian,
         [](const std::string& page) { fs::create_directory(page); }, SysErrorMessage(EISDIR),
         [](const std::string& page) { return fs::is_empty(page); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(folder.Path() + "/" + c.folder);
        fs::current_path(folder.Path() + "/" + c.folder);
        const std::string page = fs::current_path() / "email.htm";
        c.make(page);
        const QString before = Shown("Memo1");

        ExpectErrorBox(Click("Button2"),
                       QString::fromStdString("Cannot create file \"" + page + "\". " + c.reason + "."));
        EXPECT_EQ(Shown("Label4"), "Please wait...");
        EXPECT_EQ(Shown("Label5"), "2");
        EXPECT_EQ(Shown("Memo1"), before);
        EXPECT_TRUE(c.left(page));
        fs::current_path(folder.Path());
        fs::remove(page);
    }
}

TEST_F(SaveTest, TheCounterIsDrawnOnItsLastIndexBeforeThePageIsWritten)
{
    Click("Button1");
    const PaintWatcher painted(form->Label5, [this] {
        return fs::exists(PagePath()) ? QString("after the page") : QString("before the page");
    });
    ExpectSaveOk(Click("Button2"));
    EXPECT_TRUE(painted.Drawn().contains("4999 before the page")) << painted.Drawn().join(", ").toStdString();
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
