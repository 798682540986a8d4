/*
 * Gives the maze its key: read from a file, or made from the kernel's random source and written
 * there when the file does not exist. LoadOrMakeKey tries to create the file first, and falls back
 * to reading when stat finds the file or another process creates it first. Reading demands a
 * regular file of exactly the key's size that group and others cannot reach. Every failure raises
 * Exception naming the file and the reason, and the permissions message carries a chmod command
 * ready to paste.
 */
#include "serve/MazeKey.h"

#include "rtl/Exceptions.h"
#include "rtl/SysError.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor on every path out.
class TDescriptor {
public:
    explicit TDescriptor(int fd) : FFd(fd) {}
    ~TDescriptor()
    {
        // A negative descriptor is a failed open, with nothing to close.
        if (FFd >= 0)
            ::close(FFd);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;

    int Fd() const { return FFd; }

private:
    int FFd;
};

std::string Quoted(const std::string& fileName)
{
    return "\"" + fileName + "\"";
}

bool IsPlainInShell(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("%+,-./:=@_").find(c) != std::string_view::npos;
}

// The file name as one word a POSIX shell reads back as it is, after "--" when it would read as an
// option: the advice to mend it is meant to be pasted.
std::string ShellArgument(const std::string& fileName)
{
    std::string word;
    // An empty name is quoted too, as '' is the only way a shell reads an empty word; a quote
    // inside ends the quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    if (!fileName.empty() && std::ranges::all_of(fileName, IsPlainInShell)) {
        word = fileName;
    } else {
        word = "'";
        for (const char c : fileName)
            word += c == '\'' ? std::string("'\\''") : std::string(1, c);
        word += "'";
    }
    // "-k" becomes "-- -k", so chmod reads it as a file.
    return fileName.starts_with('-') ? "-- " + word : word;
}

Exception KeyError(const std::string& fileName, const std::string& reason)
{
    return Exception("key file " + Quoted(fileName) + ": " + reason);
}

// Fills the key from the kernel's random source, which blocks only until it is first seeded.
TMazeKey FreshKey(const std::string& fileName)
{
    TMazeKey key;
    std::size_t done = 0;
    while (done < key.Bytes.size()) {
        // Flags 0: it may return fewer bytes than asked or stop with EINTR, so the loop goes on
        // until the key is full.
        const ssize_t got = ::getrandom(key.Bytes.data() + done, key.Bytes.size() - done, 0);
        if (got < 0 && errno != EINTR)
            throw KeyError(fileName, "cannot make a key: " + SysErrorMessage(errno));
        if (got > 0)
            done += static_cast<std::size_t>(got);
    }
    return key;
}

void WriteAll(int fd, const TMazeKey& key, const std::string& fileName)
{
    std::size_t done = 0;
    while (done < key.Bytes.size()) {
        const ssize_t put = ::write(fd, key.Bytes.data() + done, key.Bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so it is reported as ENOSPC.
        if (put <= 0)
            throw KeyError(fileName, "cannot write: " + SysErrorMessage(put < 0 ? errno : ENOSPC));
        done += static_cast<std::size_t>(put);
    }
}

// A new key file, or none when another process made it first. A key that did not all reach the
// disk is removed again, so that the next start makes a whole one.
bool MakeKeyFile(const std::string& fileName, TMazeKey& key)
{
    // O_EXCL makes creation atomic, so of two processes starting at once one gets EEXIST; mode
    // 0600 passes ReadKeyFile's permission check.
    const TDescriptor file(::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (file.Fd() < 0) {
        if (errno == EEXIST)
            return false;
        throw KeyError(fileName, "cannot create: " + SysErrorMessage(errno));
    }
    // Any failure after creation removes the file before rethrowing.
    try {
        key = FreshKey(fileName);
        WriteAll(file.Fd(), key, fileName);
        // Synced before the key is used, so the key served is the one on disk after a crash.
        if (::fsync(file.Fd()) != 0)
            throw KeyError(fileName, "cannot write: " + SysErrorMessage(errno));
    } catch (...) {
        ::unlink(fileName.c_str());
        throw;
    }
    return true;
}

TMazeKey ReadKeyFile(const std::string& fileName)
{
    // O_NONBLOCK keeps a FIFO from blocking the open before S_ISREG rejects it; O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const TDescriptor file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.Fd() < 0)
        throw KeyError(fileName, "cannot open: " + SysErrorMessage(errno));
    struct stat status {};
    if (::fstat(file.Fd(), &status) != 0)
        throw KeyError(fileName, "cannot read: " + SysErrorMessage(errno));
    if (!S_ISREG(status.st_mode))
        throw KeyError(fileName, "not a regular file");
    // Any group or other bit, even execute alone, is refused.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw KeyError(fileName,
                       "open to group or others; mend it with: chmod 600 " + ShellArgument(fileName));

    TMazeKey key;
    if (status.st_size != static_cast<off_t>(key.Bytes.size()))
        throw KeyError(fileName, "holds " + std::to_string(status.st_size) + " bytes, not " +
                                     std::to_string(key.Bytes.size()));
    std::size_t done = 0;
    while (done < key.Bytes.size()) {
        const ssize_t got = ::read(file.Fd(), key.Bytes.data() + done, key.Bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw KeyError(fileName, "cannot read: " + SysErrorMessage(errno));
        // The size was checked, but the file can shrink between fstat and read.
        if (got == 0)
            throw KeyError(fileName, "shorter than " + std::to_string(key.Bytes.size()) + " bytes");
        done += static_cast<std::size_t>(got);
    }
    return key;
}

} // namespace

TMazeKey LoadOrMakeKey(const std::string& fileName)
{
    struct stat status {};
    // Any stat error but ENOENT, like EACCES, goes on to ReadKeyFile, whose open reports it.
    if (::stat(fileName.c_str(), &status) != 0 && errno == ENOENT) {
        TMazeKey key;
        if (MakeKeyFile(fileName, key))
            return key;
    }
    return ReadKeyFile(fileName);
}
