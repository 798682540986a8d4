/*
 * Forwards each wrapped POSIX call to the test's replacement in StandIns when one is set, or to
 * the system's call otherwise; a replacement stays in force until the test resets StandIns.
 */
#include "support/PosixMock.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace posix_mock {

// Default-constructed: every function is empty, so until a test assigns one, each call reaches the
// system.
TStandIns StandIns;

int open(const char* path, int flags, mode_t mode)
{
    // The :: prefix reaches the global call; unqualified, the name would resolve to this wrapper
    // and recurse.
    return StandIns.open ? StandIns.open(path, flags, mode) : ::open(path, flags, mode);
}

int close(int handle)
{
    return StandIns.close ? StandIns.close(handle) : ::close(handle);
}

// A replacement may return fewer bytes than count or -1, and the caller sees exactly that.
ssize_t write(int handle, const void* bytes, size_t count)
{
    return StandIns.write ? StandIns.write(handle, bytes, count) : ::write(handle, bytes, count);
}

int ftruncate(int handle, off_t length)
{
    return StandIns.ftruncate ? StandIns.ftruncate(handle, length) : ::ftruncate(handle, length);
}

int fstat(int handle, struct stat* status)
{
    return StandIns.fstat ? StandIns.fstat(handle, status) : ::fstat(handle, status);
}

int stat(const char* path, struct stat* status)
{
    return StandIns.stat ? StandIns.stat(path, status) : ::stat(path, status);
}

int flock(int handle, int operation)
{
    return StandIns.flock ? StandIns.flock(handle, operation) : ::flock(handle, operation);
}

// fcntl commands needing a pointer argument cannot go through this wrapper.
int fcntl(int handle, int command, int argument)
{
    return StandIns.fcntl ? StandIns.fcntl(handle, command, argument) : ::fcntl(handle, command, argument);
}

int lstat(const char* path, struct stat* status)
{
    return StandIns.lstat ? StandIns.lstat(path, status) : ::lstat(path, status);
}

ssize_t readlink(const char* path, char* buffer, size_t size)
{
    return StandIns.readlink ? StandIns.readlink(path, buffer, size) : ::readlink(path, buffer, size);
}

int mkostemp(char* pattern, int flags)
{
    return StandIns.mkostemp ? StandIns.mkostemp(pattern, flags) : ::mkostemp(pattern, flags);
}

int fsync(int handle)
{
    return StandIns.fsync ? StandIns.fsync(handle) : ::fsync(handle);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    return StandIns.linkat ? StandIns.linkat(fromFolder, from, toFolder, to, flags)
                           : ::linkat(fromFolder, from, toFolder, to, flags);
}

int rename(const char* from, const char* to)
{
    return StandIns.rename ? StandIns.rename(from, to) : ::rename(from, to);
}

// No StandIns field exists for these, so they always pass straight to the system.
int unlink(const char* path)
{
    return ::unlink(path);
}

mode_t umask(mode_t mask)
{
    return ::umask(mask);
}

int fchmod(int handle, mode_t mode)
{
    return ::fchmod(handle, mode);
}

int fchown(int handle, uid_t owner, gid_t group)
{
    return ::fchown(handle, owner, group);
}

// sync_file_range is a Linux call; this file builds only where it is declared.
int sync_file_range(int handle, off_t offset, off_t count, unsigned int flags)
{
    return ::sync_file_range(handle, offset, count, flags);
}

} // namespace posix_mock
