/*
 * Exercises the Save To File button, which writes the text area's lines to email.htm in the
 * current folder, each followed by a <br> mark and CR LF. The tests check the exact bytes written,
 * the counter and web-address labels, and the error box shown for a blocked path, a full device, a
 * full file system and a file size limit. The last two tests run themselves again in a child
 * process through PassesInAChild. The parent checks only that the child passed, and the child,
 * which sees a non-empty ChildFolder, does the real work in the folder the parent gave it.
 */
#include "WindowTesting.h"

#include "rtl/SysError.h"
#include "support/ExpectBox.h"
#include "support/PaintWatcher.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Set only in the child's environment, so that one test binary can tell the parent run from the
// child run.
constexpr const char* ChildFolderVariable = "QUILLFOG_TEST_CHILD_FOLDER";

// Where the test works when it runs as the child of PassesInAChild; empty in the test itself.
std::string ChildFolder()
{
    const char* folder = std::getenv(ChildFolderVariable);
    return folder == nullptr ? "" : folder;
}

// Runs the current test again in a child process, in the folder given, started as a shell starts
// a program: the signals the window meets at their defaults, the limits `limit` sets, and through
// the command `wrapper` (its own arguments first, then the test program's). The child's output
// is the test's. Whether the child passed.
bool PassesInAChild(const std::string& folder, std::vector<std::string> wrapper,
                    const std::function<void()>& limit = {})
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    // /proc/self/exe names the running test binary; it follows the wrapper's own arguments, and
    // the gtest filter then limits the child to this one test.
    wrapper.push_back(fs::read_symlink("/proc/self/exe").string());
    wrapper.push_back(std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name());
    std::vector<char*> argv;
    for (std::string& argument : wrapper)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::string childFolder = std::string(ChildFolderVariable) + "=" + folder;
    // The child-folder variable comes ahead of the inherited variables. Both pointer arrays borrow
    // the strings' buffers, so those strings must stay alive until execvpe.
    std::vector<char*> environment{childFolder.data()};
    for (char** variable = environ; *variable != nullptr; ++variable)
        environment.push_back(*variable);
    environment.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        // Ignored or blocked signals carry over across fork and exec, so the child puts these back
        // to their defaults and clears its mask before it becomes the test program.
        for (const int signalNumber : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGXFSZ})
            ::signal(signalNumber, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Runs only in the child, between fork and exec, so any resource limit it sets applies to
        // the child alone and stays in force across exec.
        if (limit)
            limit();
        ::execvpe(argv[0], argv.data(), environment.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal fails the test here, and also through the return value.
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// An old page of about this size.
std::string OldPage(std::size_t size)
{
    std::string page;
    // Lines are added until the size is reached, so the page can go past the size by up to one
    // line.
    for (int i = 0; page.size() < size; ++i)
        page += "old" + std::to_string(i) + "@example.com<br>\r\n";
    return page;
}

} // namespace

using SaveTest = WindowTest;

TEST_F(SaveTest, RightAfterStartUpWritesTheThreeStartUpLines)
{
    ExpectSaveOk(Click("Button2"));
    // The start-up text is two empty lines and the credit line, so the page holds three marked
    // lines, and the counter ends on 2, the index of the last one.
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
    // 5000 is the default count, so the counter ends on index 4999.
    EXPECT_EQ(Shown("Label5"), "4999");
    EXPECT_EQ(Shown("Memo1"), before) << "the marks go only into the page";
}

TEST_F(SaveTest, AnEmptyTextAreaWritesAnEmptyPageAndLeavesTheCounter)
{
    TypeCount("3");
    Click("Button1");
    SetMemoText("");

    ExpectSaveOk(Click("Button2"));
    // With no lines the page is empty and no line moves the counter, so it keeps the 3 left by
    // Generate.
    EXPECT_EQ(ReadFileBytes(PagePath()), "");
    EXPECT_EQ(Shown("Label5"), "3");
}

TEST_F(SaveTest, TypedTextGoesOutUnescapedInTheSingleByteCodePage)
{
    // A longer page written first shows that the save truncates the file: none of the trailing o
    // bytes may remain.
    WriteFileBytes(PagePath(), std::string(10'000, 'o')); // an older, longer page
    const QString typed = "<a href=\"x\">R&amp;D</a>\n\ncaf\u00E9 \u20AC5 \u4E2D \U0001F600";
    SetMemoText(typed);

    ExpectSaveOk(Click("Button2"));
    // Each character the single-byte code page holds becomes one byte, the two it lacks become ?,
    // and markup passes through unescaped. The literal is split after \x80 so that the following 5
    // is not read as part of the hex escape.
    EXPECT_EQ(ReadFileBytes(PagePath()), "<a href=\"x\">R&amp;D</a><br>\r\n<br>\r\ncaf\xE9 \x80"
                                         "5 ? ?<br>\r\n");
    EXPECT_EQ(Shown("Memo1"), "<a href=\"x\">R&amp;D</a>\n\ncaf\u00E9 \u20AC5 ? ?")
        << "the area shows what the page holds";
}

TEST_F(SaveTest, WhatStandsInThePlaceOfThePageIsReportedWithItsFullPathAndLeft)
{
    const std::string persian = "\xD9\xBE\xD9\x88\xD8\xB4\xD9\x87"; // "folder", in UTF-8
    // Each case puts something at email.htm that cannot be opened as a file. The save must show
    // the box with the full path and the system's reason, and afterwards that thing must still be
    // there, unchanged.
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
        // An empty c.folder means the test folder itself; the Persian-named case checks that a
        // non-ASCII path reaches the box intact.
        fs::create_directories(folder.Path() + "/" + c.folder);
        fs::current_path(folder.Path() + "/" + c.folder);
        // The path is built from the current folder because the program saves relative to it, and
        // the box quotes the path in full.
        const std::string page = fs::current_path() / "email.htm";
        c.make(page);
        const QString before = Shown("Memo1");

        ExpectErrorBox(Click("Button2"),
                       QString::fromStdString("Cannot create file \"" + page + "\". " + c.reason + "."));
        // A save replaces the web address with this text and puts the address back only when it
        // succeeds, as the full-disk test below shows.
        EXPECT_EQ(Shown("Label4"), "Please wait...");
        EXPECT_EQ(Shown("Label5"), "2");
        EXPECT_EQ(Shown("Memo1"), before);
        EXPECT_TRUE(c.left(page));
        // Goes back to the test folder before removing the page, so the next case makes its
        // folders from there.
        fs::current_path(folder.Path());
        fs::remove(page);
    }
}

TEST_F(SaveTest, TheCounterIsDrawnOnItsLastIndexBeforeThePageIsWritten)
{
    Click("Button1");
    // At every paint, the note records whether the page file exists yet; the folder is fresh, so
    // the file is absent until this save writes it.
    const PaintWatcher painted(form->Label5, [this] {
        return fs::exists(PagePath()) ? QString("after the page") : QString("before the page");
    });
    ExpectSaveOk(Click("Button2"));
    // At least one paint must show 4999 while the file is still absent; on failure the whole list
    // of drawings is printed.
    EXPECT_TRUE(painted.Drawn().contains("4999 before the page")) << painted.Drawn().join(", ").toStdString();
}

TEST_F(SaveTest, AFullDiskIsReportedAndALaterSaveSucceeds)
{
    // Opening a link to /dev/full succeeds, but every write fails for lack of space, which the
    // program reports as a stream write error.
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

TEST_F(SaveTest, InAFullFileSystemAFailedSaveKeepsTheOldPageByteForByte)
{
    // Parent run: it only launches the child and checks the result.
    if (ChildFolder().empty()) {
        const std::string disk = folder.Path() + "/disk";
        fs::create_directory(disk);
        // A file system of 1 MiB, mounted where only the child sees it and gone with the child: in
        // a mount namespace of its own, which another user makes as root of a user namespace.
        EXPECT_TRUE(
            PassesInAChild(disk, {"unshare", ::geteuid() == 0 ? "-m" : "-rm", "sh", "-c",
                                  "mount -t tmpfs -o size=1m quillfog-test \"$0\" && exec \"$@\"", disk}));
        // The tmpfs mount belonged to the child's mount namespace and went with it, so what is
        // seen here is the directory underneath.
        EXPECT_TRUE(fs::is_empty(disk)) << "the child wrote only to its own file system";
        return;
    }
    fs::current_path(ChildFolder());
    // 100,000 lines of at least 12 bytes each come to 1,200,000 bytes or more, which is above the
    // 1,048,576 bytes of the disk, so the new page can never fit.
    const std::string old = OldPage(300'000);
    WriteFileBytes("email.htm", old);
    TypeCount("100000");
    Click("Button1");
    const QString before = Shown("Memo1");

    ExpectErrorBox(Click("Button2"), "Stream write error.");
    const std::string left = ReadFileBytes("email.htm");
    EXPECT_TRUE(left == old) << "a page of " << left.size() << " bytes, not the old one of " << old.size();
    // Only email.htm may be left: whatever the failed save wrote has been removed.
    EXPECT_EQ(Entries("."), std::vector<std::string>{"email.htm"});
    EXPECT_EQ(Shown("Label4"), "Please wait...");
    EXPECT_EQ(Shown("Memo1"), before);

    // The failed page's room is free again: a page that fits is saved.
    SetMemoText("fits");
    ExpectSaveOk(Click("Button2"));
    EXPECT_EQ(ReadFileBytes("email.htm"), "fits<br>\r\n");
    // Leaves the child's folder before the fixture deletes the test folder.
    fs::current_path(folder.Path());
}

TEST_F(SaveTest, PastAFileSizeLimitTheSaveShowsItsBoxAndKeepsTheList)
{
    if (ChildFolder().empty()) {
        // ulimit -f 1024, as a hosting account's shell may set it.
        EXPECT_TRUE(PassesInAChild(folder.Path(), {}, [] {
            // 1 << 20 is 1,048,576 bytes, set as both the soft and the hard limit; ulimit -f
            // counts in 1024-byte blocks, so this equals 1024 blocks.
            const rlimit limit{1 << 20, 1 << 20};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }));
        return;
    }
    fs::current_path(ChildFolder());
    // About 1000 bytes fits under the limit, while 100,000 addresses need at least 1,200,000
    // bytes, which is over it.
    const std::string old = OldPage(1000);
    WriteFileBytes("email.htm", old);
    TypeCount("100000");
    Click("Button1");
    const QString before = Shown("Memo1");

    ExpectErrorBox(Click("Button2"), "Stream write error.");
    EXPECT_EQ(Shown("Memo1"), before);
    EXPECT_EQ(Shown("Label4"), "Please wait...");
    const std::string left = ReadFileBytes("email.htm");
    EXPECT_TRUE(left == old) << "a page of " << left.size() << " bytes, not the old one of " << old.size();
    EXPECT_EQ(Entries("."), std::vector<std::string>{"email.htm"});
    fs::current_path(folder.Path());
}
