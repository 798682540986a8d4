#include "rtl/FileStream.h"

#include "rtl/CreateError.h"
#include "rtl/Exceptions.h"
#include "rtl/HandleStream.h"
#include "rtl/PosixCall.h"
#include "rtl/SysError.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The system's reason for a failed open, or the kind of file where it is one that cannot be opened
// at all (a socket).
std::string OpenFailureReason(const std::string& fileName, int errorNumber)
{
    struct stat status {};
    if (errorNumber == ENXIO && QUILLFOG_POSIX_CALL(stat(fileName.c_str(), &status)) == 0 &&
        S_ISSOCK(status.st_mode))
        return FileKindReason(status.st_mode);
    return SysErrorMessage(errorNumber);
}

} // namespace

TFileStream::TFileStream(const std::string& fileName)
{
    // No O_TRUNC: the old content goes only once the exclusive hold is ours. O_NONBLOCK: opening a
    // named pipe or a device never waits; it is cleared again once the file is one that is written.
    const int handle = QUILLFOG_POSIX_CALL(
        open(fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
    if (handle < 0) {
        const int errorNumber = errno;
        throw CreateError(fileName, OpenFailureReason(fileName, errorNumber));
    }
    const auto fail = [&](const std::string& reason) {
        QUILLFOG_POSIX_CALL(close(handle));
        throw CreateError(fileName, reason);
    };

    // Only a regular file holds the page; a device such as /dev/full is written as asked.
    struct stat status {};
    if (QUILLFOG_POSIX_CALL(fstat(handle, &status)) != 0)
        fail(SysErrorMessage(errno));
    if (!S_ISREG(status.st_mode) && !S_ISCHR(status.st_mode))
        fail(FileKindReason(status.st_mode));
    // Truncating comes last, so that a failure before it leaves the old content; devices cannot
    // be truncated and need not be.
    if (QUILLFOG_POSIX_CALL(flock(handle, LOCK_EX | LOCK_NB)) != 0 ||
        QUILLFOG_POSIX_CALL(fcntl(handle, F_SETFL, 0)) != 0 ||
        (S_ISREG(status.st_mode) && QUILLFOG_POSIX_CALL(ftruncate(handle, 0)) != 0))
        fail(SysErrorMessage(errno));
    FHandle = handle;
}

TFileStream::~TFileStream()
{
    if (FHandle >= 0)
        QUILLFOG_POSIX_CALL(close(FHandle));
}

void TFileStream::WriteBuffer(std::string_view bytes)
{
    THandleStream(FHandle).WriteBuffer(bytes);
}

void TFileStream::Close()
{
    if (FHandle < 0)
        return;
    // Never retried: the handle is gone whatever close reports, and its number may already be
    // another file's.
    if (QUILLFOG_POSIX_CALL(close(std::exchange(FHandle, -1))) != 0)
        throw EWriteError();
}
