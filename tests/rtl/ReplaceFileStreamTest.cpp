/*
 * Checks TReplaceFileStream on the real file system of a TempFolder: new bytes go to a temporary
 * file and take the page's place only on Commit, so an uncommitted stream or a refused name leaves
 * the old contents and no other entry, and a reader of the old file keeps reading it. The tests
 * cover the permissions a new or replaced page gets, links followed to the file they lead to,
 * devices written as they stand, and the messages for what cannot be replaced. Replace runs the
 * usual order: construct, write, commit. The last test writes a handle directly through
 * THandleStream.
 */
#include "rtl/CreateError.h"
#include "rtl/Exceptions.h"
#include "rtl/HandleStream.h"
#include "rtl/ReplaceFileStream.h"
#include "rtl/SysError.h"

#include "support/ExpectRaises.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The folder's entries besides the ones named: what a failed or finished replacement left.
std::vector<std::string> OtherEntries(const std::string& folder, std::initializer_list<std::string> named)
{
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(named.begin(), named.end(), name) == named.end())
            others.push_back(name);
    }
    return others;
}

mode_t ModeOf(const std::string& path)
{
    struct stat status {};
    // A failed stat is reported with its path and yields the zeroed struct's mode, 0, instead of
    // stopping the test.
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type, so the
    // result compares straight with 0644.
    return status.st_mode & 07777;
}

// The process's umask for the life of the object.
class TUmask {
public:
    // umask returns the mask it replaces, which the destructor puts back; the mask belongs to the
    // whole process, so it must be restored before other tests create files.
    explicit TUmask(mode_t mask) : FPrevious(::umask(mask)) {}
    ~TUmask() { ::umask(FPrevious); }

private:
    mode_t FPrevious;
};

// Whether the file system of the folder makes unnamed files, as TReplaceFileStream asks it to.
bool MakesUnnamedFiles(const std::string& folder)
{
    // Success means the folder's file system makes unnamed files; an unnamed file closed without a
    // name leaves no entry.
    const int handle = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (handle < 0)
        return false;
    ::close(handle);
    return true;
}

void Replace(const std::string& fileName, const std::string& bytes)
{
    TReplaceFileStream stream(fileName);
    stream.WriteBuffer(bytes);
    stream.Commit();
}

} // namespace

TEST(TReplaceFileStream, ANewFileGetsTheUsualPermissionsAndNothingIsLeftBeside)
{
    TempFolder folder;
    for (const auto& [mask, mode] :
         {std::pair{mode_t{022}, mode_t{0644}}, std::pair{mode_t{077}, mode_t{0600}}}) {
        const TUmask umask(mask);
        // Removed each round so the page is made anew, since a page that already exists keeps its
        // permissions.
        fs::remove("page");
        Replace("page", "new page");
        EXPECT_EQ(ReadFileBytes("page"), "new page");
        EXPECT_EQ(ModeOf("page"), mode) << "umask " << mask;
        EXPECT_EQ(OtherEntries(folder.Path(), {"page"}), std::vector<std::string>{});
    }
}

TEST(TReplaceFileStream, AnOldFileIsReplacedWholeAndKeepsItsPermissions)
{
    TempFolder folder;
    WriteFileBytes("page", "a much longer old page");
    // 0604 is not what the usual umask of 022 gives, so finding it afterwards shows the old mode
    // was carried over.
    fs::permissions("page", fs::perms(0604));
    // A reader that opened the old page goes on reading it whole.
    const int reader = ::open("page", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    Replace("page", "new");
    EXPECT_EQ(ReadFileBytes("page"), "new");
    EXPECT_EQ(ModeOf("page"), 0604u);
    char old[64] = {};
    // All 22 bytes of the old page: the replacement must not have truncated or overwritten the
    // file the reader holds.
    EXPECT_EQ(::read(reader, old, sizeof old), 22);
    EXPECT_STREQ(old, "a much longer old page");
    ::close(reader);
    EXPECT_EQ(OtherEntries(folder.Path(), {"page"}), std::vector<std::string>{});
}

TEST(TReplaceFileStream, UncommittedTheOldFileStaysAndTheTemporaryFileGoes)
{
    TempFolder folder;
    WriteFileBytes("page", "old page");
    {
        TReplaceFileStream stream("page");
        stream.WriteBuffer("half a new pa");
        // Unnamed, nothing can be left behind; named, it is the hidden file beside the page.
        EXPECT_EQ(OtherEntries(folder.Path(), {"page"}).size(), MakesUnnamedFiles(".") ? 0u : 1u);
        EXPECT_EQ(stream.TemporaryName().empty(), MakesUnnamedFiles("."));
    }
    EXPECT_EQ(ReadFileBytes("page"), "old page");
    EXPECT_EQ(OtherEntries(folder.Path(), {"page"}), std::vector<std::string>{});
}

TEST(TReplaceFileStream, ALinkIsKeptAndTheFileItLeadsToReplacedOrMade)
{
    const struct {
        const char* what;
        std::string linked; // the file the links lead to
        bool exists;
    } cases[] = {
        {"a link to a page", "pages/real", true},
        {"a dangling link", "pages/real", false},
        {"an absolute link", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        fs::create_directory("pages");
        const std::string linked = c.linked.empty() ? folder.Path() + "/pages/real" : c.linked;
        if (c.exists)
            WriteFileBytes("pages/real", "old page");
        // A link in a folder of its own, to a link beside the page: each is read from where it stands.
        fs::create_symlink("real", "pages/near");
        // For the relative cases link leads to pages/near and on to pages/real; the absolute case
        // points straight at the file.
        fs::create_symlink(c.linked.empty() ? linked : "pages/near", "link");

        Replace("link", "new page");
        // Both links must still be links: only the file at their end is replaced, or made when the
        // link dangles.
        EXPECT_TRUE(fs::is_symlink("link"));
        EXPECT_TRUE(fs::is_symlink("pages/near"));
        EXPECT_EQ(ReadFileBytes("pages/real"), "new page");
        EXPECT_EQ(OtherEntries(folder.Path() + "/pages", {"real", "near"}), std::vector<std::string>{});
    }
}

TEST(TReplaceFileStream, ALongNameIsReplacedWithoutALongerNameBesideIt)
{
    TempFolder folder;
    // A dot and a suffix added to 250 characters would pass NAME_MAX, so any named temporary file
    // must use a shorter name.
    const std::string name(250, 'p');
    WriteFileBytes(name, "old page");
    Replace(name, "new page");
    EXPECT_EQ(ReadFileBytes(name), "new page");
    EXPECT_EQ(OtherEntries(folder.Path(), {name}), std::vector<std::string>{});
}

TEST(TReplaceFileStream, ADeviceIsWrittenAsItStands)
{
    TempFolder folder;
    fs::create_symlink("/dev/null", "page");
    Replace("page", "gone");
    EXPECT_TRUE(fs::is_symlink("page"));

    fs::remove("page");
    fs::create_symlink("/dev/full", "page");
    // Constructed outside the try so only WriteBuffer is checked; the device's ENOSPC surfaces at
    // the write, and the stream is destroyed uncommitted when the test ends.
    TReplaceFileStream full("page");
    try {
        full.WriteBuffer("no room");
        ADD_FAILURE() << "raised nothing";
    } catch (const EWriteError& error) {
        EXPECT_EQ(error.Message(), "Stream write error");
        EXPECT_EQ(error.ErrorNumber(), ENOSPC);
    }
    EXPECT_EQ(OtherEntries(folder.Path(), {"page"}), std::vector<std::string>{});

    // A device is every program's: a lock another holds on it is no page's lock, and two saves to
    // it at once must both go through.
    fs::remove("page");
    fs::create_symlink("/dev/zero", "page");
    const int holder = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // An exclusive lock held through another handle; on a regular file the same lock makes the
    // stream refuse with EWOULDBLOCK, as the next test shows.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    EXPECT_NO_THROW(Replace("page", "taken by the device"));
    ::close(holder);
}

TEST(TReplaceFileStream, WhatCannotBeReplacedIsRefusedAtOnceAndLeftAsItWas)
{
    TempFolder folder;
    fs::create_directory("folder");
    ASSERT_EQ(::mkfifo("pipe", 0644), 0);
    WriteFileBytes("file", "a file where a folder should be");
    const std::string persian = "\xD9\xBE\xD9\x88\xD8\xB4\xD9\x87"; // "folder", in UTF-8
    fs::create_directories(persian + "/page");
    // A link to itself, so resolving it fails with ELOOP.
    fs::create_symlink("loop", "loop");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "socket");
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Another program's lock on a page.
    WriteFileBytes("held", "held elsewhere");
    const int holder = ::open("held", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    // An empty name stands as it is: there is no file to resolve it to.
    const std::string at = folder.Path() + "/";
    const struct {
        std::string fileName;
        std::string reason;
    } cases[] = {
        {"folder", "Is a directory"},
        // Nothing reads the pipe: taking it would hang, or lose the page.
        {"pipe", "Is a named pipe"},
        {"socket", "Is a socket"},
        {"held", SysErrorMessage(EWOULDBLOCK)},
        {"file/page", "Not a directory"},
        {"missing/page", "No such file or directory"},
        {"folder/", "Is a directory"},
        {persian + "/page", "Is a directory"},
        {"loop", SysErrorMessage(ELOOP)},
        {"", "No such file or directory"},
    };
    for (const auto& c : cases) {
        // Each name is refused at construction; the message gives the absolute path, or nothing
        // for the empty name.
        EXPECT_RAISES(TReplaceFileStream{c.fileName}, EFCreateError,
                      "Cannot create file \"" + (c.fileName.empty() ? "" : at + c.fileName) + "\". " +
                          c.reason);
    }
    EXPECT_EQ(ReadFileBytes("file"), "a file where a folder should be");
    EXPECT_EQ(ReadFileBytes("held"), "held elsewhere");
    EXPECT_TRUE(fs::is_empty("folder"));
    EXPECT_TRUE(fs::is_fifo("pipe"));
    // No entry beyond those made here: no case left a temporary file in the test folder.
    EXPECT_EQ(OtherEntries(folder.Path(), {"folder", "pipe", "file", "socket", "held", "loop", persian}),
              std::vector<std::string>{});
    ::close(holder);
    ::close(listener);
}

TEST(THandleStream, WritesToTheHandleAndReportsAFullDisk)
{
    TempFolder folder;
    const int handle = ::open("out", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(handle, 0);
    THandleStream(handle).WriteBuffer("bytes");
    ::close(handle);
    EXPECT_EQ(ReadFileBytes("out"), "bytes");

    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    // /dev/full rejects every write with ENOSPC, which surfaces as EWriteError.
    EXPECT_RAISES(THandleStream(full).WriteBuffer("bytes"), EWriteError, "Stream write error");
    ::close(full);
}
