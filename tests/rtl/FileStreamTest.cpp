/*
 * Tests TFileStream against real files. Opening a file cuts off its old content. A file that
 * another holder has locked with an exclusive flock is refused and left intact. A pipe or a socket
 * is refused at once, and a character device reached through a link is taken. Every failure to
 * open raises EFCreateError, whose message quotes the full path and the system's reason, and every
 * failed write raises EWriteError.
 */
#include "rtl/Exceptions.h"
#include "rtl/FileStream.h"
#include "rtl/SysError.h"

#include "support/ExpectRaises.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(TFileStream, ReplacesTheOldContent)
{
    TempFolder folder;
    WriteFileBytes("page", "a much longer old content");
    TFileStream stream("page");
    stream.WriteBuffer("new");
    stream.Close();
    EXPECT_EQ(ReadFileBytes("page"), "new");
}

TEST(TFileStream, LeavesAFileAnotherHolderHasLockedUntouched)
{
    TempFolder folder;
    WriteFileBytes("page", "held elsewhere");
    // A separate handle holds an exclusive lock for the whole check, and the stream must fail
    // rather than wait for that lock.
    const int other = ::open("page", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);

    EXPECT_RAISES(TFileStream("page"), EFCreateError,
                  "Cannot create file \"" + folder.Path() + "/page\". Resource temporarily unavailable");
    // The old content is still whole, so nothing was cut before the refusal.
    EXPECT_EQ(ReadFileBytes("page"), "held elsewhere");
    ::close(other);
}

TEST(TFileStream, RefusesAPipeOrASocketAtOnceAndLeavesIt)
{
    TempFolder folder;
    ASSERT_EQ(::mkfifo("pipe", 0666), 0);
    // Binding a Unix socket leaves a file named socket in the folder.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "socket");
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    // Nothing reads the pipe: a stream that took it would wait there, or lose the page.
    EXPECT_RAISES(TFileStream("pipe"), EFCreateError,
                  "Cannot create file \"" + folder.Path() + "/pipe\". Is a named pipe");
    EXPECT_RAISES(TFileStream("socket"), EFCreateError,
                  "Cannot create file \"" + folder.Path() + "/socket\". Is a socket");
    // The refusals leave both the pipe and the socket in place.
    EXPECT_TRUE(fs::is_fifo("pipe"));
    EXPECT_TRUE(fs::is_socket("socket"));
    ::close(listener);
}

TEST(TFileStream, WritesToACharacterDeviceThroughALink)
{
    TempFolder folder;
    // /dev/null takes every byte, so the write and the close both succeed.
    fs::create_symlink("/dev/null", "page");
    TFileStream stream("page");
    stream.WriteBuffer("gone");
    stream.Close();

    fs::remove("page");
    fs::create_symlink("/dev/full", "page");
    // /dev/full opens through the link but refuses the write for lack of room.
    TFileStream full("page");
    EXPECT_RAISES(full.WriteBuffer("no room"), EWriteError, "Stream write error");
}

TEST(TFileStream, NamesThePathAsTheSystemDoesWhateverItsCharacters)
{
    TempFolder folder;
    const std::string name = "\xD9\xBE\xD9\x88\xD8\xB4\xD9\x87"; // Persian for "folder", in UTF-8
    // A folder at name/page makes opening fail with EISDIR, and the message keeps the bytes of the
    // name exactly as given.
    fs::create_directories(name + "/page");
    EXPECT_RAISES(TFileStream(name + "/page"), EFCreateError,
                  "Cannot create file \"" + folder.Path() + "/" + name + "/page\". " +
                      SysErrorMessage(EISDIR));
}
