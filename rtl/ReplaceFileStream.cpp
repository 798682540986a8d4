#include "rtl/ReplaceFileStream.h"

#include "rtl/CreateError.h"
#include "rtl/Exceptions.h"
#include "rtl/HandleStream.h"
#include "rtl/PosixCall.h"
#include "rtl/SysError.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The permissions a newly created file gets: all reading and writing less the process's umask,
// so 0644 under the usual umask of 022.
mode_t NewFileMode()
{
    const mode_t mask = QUILLFOG_POSIX_CALL(umask(0));
    QUILLFOG_POSIX_CALL(umask(mask));
    return 0666 & ~mask;
}

// The name of a temporary file beside the target, to be completed by mkostemp. Its leading dot
// keeps it out of folder listings, and web servers commonly refuse to serve such names.
std::string TemporaryPattern(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    return target.substr(0, nameAt) + "." + target.substr(nameAt) + ".XXXXXX";
}

} // namespace

TReplaceFileStream::TReplaceFileStream(const std::string& fileName) : FFileName(fileName), FTarget(fileName)
{
    if (fileName.empty())
        throw CreateError(fileName, SysErrorMessage(ENOENT));
    struct stat status {};
    if (QUILLFOG_POSIX_CALL(stat(fileName.c_str(), &status)) == 0) {
        if (!S_ISREG(status.st_mode))
            throw CreateError(fileName, FileKindReason(status.st_mode));
        char resolved[PATH_MAX];
        if (QUILLFOG_POSIX_CALL(realpath(fileName.c_str(), resolved)) == nullptr)
            throw CreateError(fileName, SysErrorMessage(errno));
        FTarget = resolved;
        FMode = status.st_mode & 07777;
        FKeepsOwner = true;
        FOwner = status.st_uid;
        FGroup = status.st_gid;
    } else if (errno == ENOENT) {
        FMode = NewFileMode();
    } else {
        throw CreateError(fileName, SysErrorMessage(errno));
    }

    // mkostemp makes the file for this process alone (0600) until Commit gives it its mode.
    std::string pattern = TemporaryPattern(FTarget);
    const int handle = QUILLFOG_POSIX_CALL(mkostemp(pattern.data(), O_CLOEXEC));
    if (handle < 0)
        throw CreateError(fileName, SysErrorMessage(errno));
    FTemporaryName = std::move(pattern);
    FHandle = handle;
}

TReplaceFileStream::~TReplaceFileStream()
{
    if (FHandle >= 0)
        QUILLFOG_POSIX_CALL(close(FHandle));
    if (!FTemporaryName.empty())
        QUILLFOG_POSIX_CALL(unlink(FTemporaryName.c_str()));
}

void TReplaceFileStream::WriteBuffer(std::string_view bytes)
{
    THandleStream(FHandle).WriteBuffer(bytes);
    // The disk starts on these bytes now, while the rest is made, so that Commit's flush waits
    // only for the last of them (BM_PageCommand). A hint: a failure here shows in the flush.
    QUILLFOG_POSIX_CALL(sync_file_range(FHandle, static_cast<off_t>(FWritten),
                                        static_cast<off_t>(bytes.size()), SYNC_FILE_RANGE_WRITE));
    FWritten += bytes.size();
}

void TReplaceFileStream::Commit()
{
    // A page another user owns stays theirs where the system lets us give it away (as root); it
    // becomes ours otherwise, with its mode still kept.
    [[maybe_unused]] const bool ownerKept =
        !FKeepsOwner || QUILLFOG_POSIX_CALL(fchown(FHandle, FOwner, FGroup)) == 0;
    if (QUILLFOG_POSIX_CALL(fchmod(FHandle, FMode)) != 0)
        throw CreateError(FFileName, SysErrorMessage(errno));
    if (QUILLFOG_POSIX_CALL(fsync(FHandle)) != 0)
        throw EWriteError();
    // Never retried: the handle is gone whatever close reports.
    if (QUILLFOG_POSIX_CALL(close(std::exchange(FHandle, -1))) != 0)
        throw EWriteError();
    if (QUILLFOG_POSIX_CALL(rename(FTemporaryName.c_str(), FTarget.c_str())) != 0)
        throw CreateError(FFileName, SysErrorMessage(errno));
    FTemporaryName.clear();
}
