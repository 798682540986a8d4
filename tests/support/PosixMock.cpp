#include "support/PosixMock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace posix_mock {

TStandIns StandIns;

int open(const char* path, int flags, mode_t mode)
{
    return StandIns.open ? StandIns.open(path, flags, mode) : ::open(path, flags, mode);
}

int close(int handle)
{
    return StandIns.close ? StandIns.close(handle) : ::close(handle);
}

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

int fcntl(int handle, int command, int argument)
{
    return StandIns.fcntl ? StandIns.fcntl(handle, command, argument) : ::fcntl(handle, command, argument);
}

} // namespace posix_mock
