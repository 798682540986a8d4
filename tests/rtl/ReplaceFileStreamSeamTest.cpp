// The page stream, and the handle stream it writes through, built against stand-ins for their
// system calls, to reach the paths the system takes only rarely: a file system without unnamed
// files, a folder that refuses new files, a close or a flush that fails, a write interrupted by a
// signal or cut short, a failure after the old page was opened.

#include "support/PosixMock.h"

#include "rtl/HandleStream.cpp"
#include "rtl/ReplaceFileStream.cpp"

#include "support/ExpectRaises.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

using posix_mock::StandIns;

namespace {

class ReplaceFileStreamSeam : public testing::Test {
protected:
    // StandIns is shared by every test in this file, so resetting it here keeps a call broken by
    // one test from reaching the next; the loops below reset it per case for the same reason.
    void TearDown() override { StandIns = {}; }

    // The folder's entries besides the page: what a failed or finished replacement left.
    static std::vector<std::string> LeftBeside(const std::string& page = "page")
    {
        // Lists the working folder, which the expected messages show to be folder.Path(); only the
        // page named is skipped, so a page left by an earlier round would show up too.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator("."))
            if (entry.path().filename() != page)
                names.push_back(entry.path().filename().string());
        return names;
    }

    // Unnamed files refused as a file system without them refuses them.
    static void WithoutUnnamedFiles(int errorNumber)
    {
        StandIns.open = [errorNumber](const char* path, int flags, mode_t mode) {
            // O_TMPFILE carries the O_DIRECTORY bit, so only a full match picks out requests for
            // an unnamed file, and a plain directory open still reaches the real open.
            if ((flags & O_TMPFILE) == O_TMPFILE) {
                errno = errorNumber;
                return -1;
            }
            return ::open(path, flags, mode);
        };
    }

    static void Replace(const std::string& fileName, const std::string& bytes)
    {
        TReplaceFileStream stream(fileName);
        stream.WriteBuffer(bytes);
        stream.Commit();
    }

    TempFolder folder;
};

// A generic lambda, so one helper can break any hooked call whatever its arguments: it sets errno
// and returns -1, which the write hook takes as a ssize_t.
const auto fails = [](int errorNumber) {
    return [errorNumber](auto&&...) {
        errno = errorNumber;
        return -1;
    };
};

} // namespace

TEST_F(ReplaceFileStreamSeam, WithoutUnnamedFilesAHiddenFileBesideThePageIsUsedAndRemoved)
{
    // With a dot and any suffix added, 250 characters would pass NAME_MAX, so the hidden name must
    // be cut; the checks keep the first 200 characters, so for "page" substr(1, 4) must be "page".
    const std::string longName(250, 'p');
    // EOPNOTSUPP and EISDIR are both refusals of O_TMPFILE, and each must lead to a named hidden
    // file.
    for (const int errorNumber : {EOPNOTSUPP, EISDIR}) {
        for (const std::string& page : {std::string("page"), longName}) {
            SCOPED_TRACE(std::strerror(errorNumber));
            SCOPED_TRACE(page.size());
            WithoutUnnamedFiles(errorNumber);
            WriteFileBytes(page, "old page");
            {
                TReplaceFileStream stream(page);
                stream.WriteBuffer("half");
                ASSERT_EQ(LeftBeside(page), std::vector<std::string>{stream.TemporaryName()});
                // Hidden, and named after the page as far as a name allows.
                EXPECT_EQ(stream.TemporaryName().front(), '.');
                EXPECT_EQ(stream.TemporaryName().substr(1, std::min<std::size_t>(page.size(), 200)),
                          page.substr(0, 200));
                EXPECT_LE(stream.TemporaryName().size(), std::size_t{NAME_MAX});
            }
            EXPECT_EQ(ReadFileBytes(page), "old page") << "uncommitted";
            EXPECT_EQ(LeftBeside(page), std::vector<std::string>{});

            Replace(page, "new page");
            EXPECT_EQ(ReadFileBytes(page), "new page");
            EXPECT_EQ(LeftBeside(page), std::vector<std::string>{});
            // Removed because the next round lists everything besides its own page, and this one
            // would show up there.
            fs::remove(page);
        }
    }
}

TEST_F(ReplaceFileStreamSeam, AFolderThatRefusesNewFilesIsNamedAndThePageLeft)
{
    // Both routes to a temporary file are closed: unnamed files refused with EACCES, or
    // unsupported so that the stream turns to mkostemp, which fails with EACCES too.
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        StandIns = {};
        fs::create_directory("site");
        WriteFileBytes("site/page", "old page");
        fs::create_symlink("site/page", "link");
        StandIns.open = [unnamed](const char* path, int flags, mode_t mode) {
            if ((flags & O_TMPFILE) == O_TMPFILE) {
                errno = unnamed ? EACCES : EOPNOTSUPP;
                return -1;
            }
            return ::open(path, flags, mode);
        };
        StandIns.mkostemp = fails(EACCES);
        try {
            // Opened through the link, so Message keeps the name the caller gave while
            // FolderMessage names site, the folder where the link leads.
            TReplaceFileStream stream("link");
            ADD_FAILURE() << "raised nothing";
        } catch (const EFolderRefusal& error) {
            const std::string page = folder.Path() + "/link";
            // The window's box as it always was; the folder named for a command's user.
            EXPECT_EQ(error.Message(), "Cannot create file \"" + page + "\". Permission denied");
            EXPECT_EQ(error.FolderMessage(), "Cannot create file \"" + page + "\". The folder \"" +
                                                 folder.Path() +
                                                 "/site\" refuses new files: Permission denied");
        }
        EXPECT_EQ(ReadFileBytes("site/page"), "old page");
        // create_symlink throws when link already exists, so both are removed before the next
        // round.
        fs::remove_all("site");
        fs::remove("link");
    }
}

TEST_F(ReplaceFileStreamSeam, APageThatCannotBeOpenedOrHeldIsRefusedWithItsReasonAndKept)
{
    const struct {
        const char* call;
        int errorNumber;
        std::function<void()> breakIt;
    } cases[] = {
        // A read-only page, which even root meets on a read-only mount.
        {"open", EACCES, [] { StandIns.open = fails(EACCES); }},
        {"open", EROFS, [] { StandIns.open = fails(EROFS); }},
        {"fstat", EOVERFLOW, [] { StandIns.fstat = fails(EOVERFLOW); }},
        {"flock", ENOLCK, [] { StandIns.flock = fails(ENOLCK); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        StandIns = {};
        WriteFileBytes("page", "the old page");
        c.breakIt();
        // Closes are counted and passed through: a refusal after open must close the page's handle
        // exactly once, and a failed open leaves nothing to close.
        int closes = 0;
        StandIns.close = [&](int handle) {
            ++closes;
            return ::close(handle);
        };
        EXPECT_RAISES(TReplaceFileStream("page"), EFCreateError,
                      "Cannot create file \"" + folder.Path() + "/page\". " + SysErrorMessage(c.errorNumber));
        EXPECT_EQ(closes, std::string(c.call) == "open" ? 0 : 1) << "the page is not left open";
        EXPECT_EQ(ReadFileBytes("page"), "the old page");
        EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
    }
}

TEST_F(ReplaceFileStreamSeam, EveryByteLandsThroughInterruptedAndShortWrites)
{
    std::string page;
    // Lines are added until the page holds at least 300,000 bytes, so the bounded writes below
    // need hundreds of calls.
    for (int i = 0; page.size() < 300'000; ++i)
        page += "line " + std::to_string(i) + "<br>\r\n";
    int calls = 0;
    StandIns.write = [&](int handle, const void* bytes, size_t count) -> ssize_t {
        ++calls;
        // Calls 1, 4, 7 and so on fail with EINTR having written nothing; the stream must call
        // again rather than give up.
        if (calls % 3 == 1) { // a signal arrived before anything was written
            errno = EINTR;
            return -1;
        }
        // Every other call writes at most 997 + calls bytes, so call 2 lands up to 999 and call 3
        // up to 1000, and the stream must go on from where each short write stopped.
        return ::write(handle, bytes, std::min<size_t>(count, 997 + calls)); // cut short
    };
    Replace("page", page);
    EXPECT_EQ(ReadFileBytes("page"), page);
    // Only two calls in three write, about a thousand bytes each, so 300 calls land well under
    // 300,000 bytes.
    EXPECT_GT(calls, 300);
}

TEST_F(ReplaceFileStreamSeam, AFailedWriteFlushOrCloseKeepsTheOldPageAndItsReason)
{
    const struct {
        const char* what;
        int errorNumber; // 0: a write that makes no headway
        std::function<void()> breakIt;
    } cases[] = {
        {"a full disk", ENOSPC, [] { StandIns.write = fails(ENOSPC); }},
        {"a file size limit", EFBIG, [] { StandIns.write = fails(EFBIG); }},
        {"nothing written", 0, [] { StandIns.write = [](auto&&...) { return ssize_t{0}; }; }},
        {"a flush", EIO, [] { StandIns.fsync = fails(EIO); }},
        {"a close, never retried", EDQUOT,
         [] {
             // The real close runs first, so the handle is released before the failure is
             // reported.
             StandIns.close = [](int handle) {
                 ::close(handle); // the handle is gone, whatever close reports
                 errno = EDQUOT;
                 return -1;
             };
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StandIns = {};
        WriteFileBytes("page", "the old page");
        c.breakIt();
        try {
            // Whichever of WriteBuffer or Commit raises, the error carries the broken call's
            // errno, or 0 when write returned 0.
            Replace("page", "a new page");
            ADD_FAILURE() << "raised nothing";
        } catch (const EWriteError& error) {
            EXPECT_EQ(error.Message(), "Stream write error");
            EXPECT_EQ(error.ErrorNumber(), c.errorNumber);
        }
        // The hooks are reset before the checks, so the broken call touches only Replace.
        StandIns = {};
        EXPECT_EQ(ReadFileBytes("page"), "the old page");
        EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
    }
}

TEST_F(ReplaceFileStreamSeam, TheUnnamedFileIsNamedWithoutProcAndPastATakenName)
{
    std::vector<std::string> tried;
    bool procTried = false;
    // A link without AT_EMPTY_PATH is the route through /proc and fails with ENOENT; links by
    // handle record each name tried and find the first two taken, so the third is really linked.
    StandIns.linkat = [&](int fromFolder, const char* from, int toFolder, const char* to, int flags) {
        if ((flags & AT_EMPTY_PATH) == 0) {
            procTried = true;
            errno = ENOENT; // no /proc
            return -1;
        }
        tried.push_back(to);
        if (tried.size() < 3) { // taken by chance
            errno = EEXIST;
            return -1;
        }
        return ::linkat(fromFolder, from, toFolder, to, flags);
    };
    WriteFileBytes("page", "old page");
    // Without root the replacement is refused with the ENOENT the check expects, and the old page
    // stays.
    if (::geteuid() != 0) {
        // Only a process that may read any file names a file by its handle alone.
        EXPECT_RAISES(Replace("page", "new page"), EFCreateError,
                      "Cannot create file \"" + folder.Path() + "/page\". " + SysErrorMessage(ENOENT));
        EXPECT_EQ(ReadFileBytes("page"), "old page");
        return;
    }
    Replace("page", "new page");
    EXPECT_TRUE(procTried);
    EXPECT_EQ(tried.size(), 3u);
    EXPECT_EQ(ReadFileBytes("page"), "new page");
    EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
}

TEST_F(ReplaceFileStreamSeam, ARefusedRenameKeepsTheOldPageAndRemovesTheNewFile)
{
    WriteFileBytes("page", "old page");
    // EXDEV makes the final rename fail once the new file is written; the refusal must remove that
    // file and keep the old page.
    StandIns.rename = fails(EXDEV);
    EXPECT_RAISES(Replace("page", "new page"), EFCreateError,
                  "Cannot create file \"" + folder.Path() + "/page\". " + SysErrorMessage(EXDEV));
    EXPECT_EQ(ReadFileBytes("page"), "old page");
    EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
}
