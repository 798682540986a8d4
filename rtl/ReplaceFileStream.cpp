#include "rtl/ReplaceFileStream.h"

#include "rtl/CreateError.h"
#include "rtl/Exceptions.h"
#include "rtl/HandleStream.h"
#include "rtl/PosixCall.h"
#include "rtl/SysError.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the kernel itself follows before it gives up with ELOOP.
constexpr int MostLinksFollowed = 40;

// The permissions a newly created file gets: all reading and writing less the process's umask,
// so 0644 under the usual umask of 022.
mode_t NewFileMode()
{
    const mode_t mask = QUILLFOG_POSIX_CALL(umask(0));
    QUILLFOG_POSIX_CALL(umask(mask));
    return 0666 & ~mask;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a name leads to through its links; the last may lead to a file not made yet, which is
// then made there, as the link promises.
std::string FollowLinks(const std::string& fileName)
{
    std::string path = fileName;
    for (int followed = 0;; ++followed) {
        struct stat status {};
        if (QUILLFOG_POSIX_CALL(lstat(path.c_str(), &status)) != 0) {
            if (errno == ENOENT)
                return path;
            throw CreateError(fileName, SysErrorMessage(errno));
        }
        if (!S_ISLNK(status.st_mode))
            return path;
        if (followed == MostLinksFollowed)
            throw CreateError(fileName, SysErrorMessage(ELOOP));
        char link[PATH_MAX];
        const ssize_t size = QUILLFOG_POSIX_CALL(readlink(path.c_str(), link, sizeof link));
        if (size < 0)
            throw CreateError(fileName, SysErrorMessage(errno));
        if (static_cast<std::size_t>(size) == sizeof link)
            throw CreateError(fileName, SysErrorMessage(ENAMETOOLONG));
        const std::string to(link, static_cast<std::size_t>(size));
        // A relative link is read from the folder it stands in.
        const std::size_t slash = path.rfind('/');
        path = to.starts_with('/') || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
    }
}

// The system's reason for a failed open, or the kind of file where it is one that cannot be opened
// at all (a socket).
std::string OpenFailureReason(const std::string& path, int errorNumber)
{
    struct stat status {};
    if (errorNumber == ENXIO && QUILLFOG_POSIX_CALL(stat(path.c_str(), &status)) == 0 &&
        S_ISSOCK(status.st_mode))
        return FileKindReason(status.st_mode);
    return SysErrorMessage(errorNumber);
}

constexpr std::string_view UniqueEnd = ".XXXXXX";

// A hidden name beside the target, its last six characters to be made unique. The leading dot
// keeps it out of folder listings, and web servers commonly refuse to serve such names. The
// page's name is cut where it would make the name longer than a name can be (NAME_MAX).
std::string TemporaryPattern(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    return target.substr(0, nameAt) + "." + target.substr(nameAt, NAME_MAX - 1 - UniqueEnd.size()) +
           std::string(UniqueEnd);
}

// The pattern with its end made unique by chance, for a name that linkat then claims or refuses.
std::string RandomName(std::string pattern)
{
    static constexpr std::string_view Letters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 draw{std::random_device{}()};
    for (std::size_t i = pattern.size() - 6; i < pattern.size(); ++i)
        pattern[i] = Letters[draw() % Letters.size()];
    return pattern;
}

} // namespace

TReplaceFileStream::TReplaceFileStream(const std::string& fileName, TFlush flush)
    : FFileName(fileName), FFlush(flush)
{
    if (fileName.empty())
        throw CreateError(fileName, SysErrorMessage(ENOENT));
    FTarget = FollowLinks(fileName);
    if (!OpenOldFile())
        FMode = NewFileMode();
    if (FInPlace)
        return;
    try {
        MakeNewFile();
    } catch (...) {
        if (FOldHandle >= 0)
            QUILLFOG_POSIX_CALL(close(FOldHandle));
        throw;
    }
}

bool TReplaceFileStream::OpenOldFile()
{
    // Opened for writing, though it is only replaced, so that a page that may not be written is
    // refused as it always was. O_NONBLOCK: opening a named pipe or a device never waits; it is
    // cleared again for a device, which is written.
    const int handle = QUILLFOG_POSIX_CALL(open(FTarget.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (handle < 0) {
        const int errorNumber = errno;
        if (errorNumber == ENOENT)
            return false;
        throw CreateError(FFileName, OpenFailureReason(FTarget, errorNumber));
    }
    const auto fail = [&](const std::string& reason) {
        QUILLFOG_POSIX_CALL(close(handle));
        throw CreateError(FFileName, reason);
    };
    struct stat status {};
    if (QUILLFOG_POSIX_CALL(fstat(handle, &status)) != 0)
        fail(SysErrorMessage(errno));
    if (!S_ISREG(status.st_mode) && !S_ISCHR(status.st_mode))
        fail(FileKindReason(status.st_mode));
    // A page another program holds locked is left to it. A device is not a page: its lock would
    // be one for every program on the system, and two saves to /dev/null at once would refuse
    // each other.
    if (S_ISREG(status.st_mode) && QUILLFOG_POSIX_CALL(flock(handle, LOCK_EX | LOCK_NB)) != 0)
        fail(SysErrorMessage(errno));
    if (S_ISCHR(status.st_mode)) {
        if (QUILLFOG_POSIX_CALL(fcntl(handle, F_SETFL, 0)) != 0)
            fail(SysErrorMessage(errno));
        FHandle = handle;
        FInPlace = true;
        return true;
    }
    FOldHandle = handle;
    FMode = status.st_mode & 07777;
    FKeepsOwner = true;
    FOwner = status.st_uid;
    FGroup = status.st_gid;
    return true;
}

void TReplaceFileStream::MakeNewFile()
{
    // Both make the file for this process alone (0600) until Commit gives it its mode.
    int handle = QUILLFOG_POSIX_CALL(open(FolderOf(FTarget).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    // File systems without unnamed files refuse them so; older kernels take O_TMPFILE for
    // O_DIRECTORY.
    if (handle < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
        std::string pattern = TemporaryPattern(FTarget);
        handle = QUILLFOG_POSIX_CALL(mkostemp(pattern.data(), O_CLOEXEC));
        if (handle >= 0)
            FTemporaryName = std::move(pattern);
    }
    if (handle < 0) {
        if (errno == EACCES || errno == EPERM)
            throw EFolderRefusal(FFileName, FTarget, errno);
        throw CreateError(FFileName, SysErrorMessage(errno));
    }
    FHandle = handle;
}

TReplaceFileStream::~TReplaceFileStream()
{
    if (FHandle >= 0)
        QUILLFOG_POSIX_CALL(close(FHandle));
    if (!FTemporaryName.empty())
        QUILLFOG_POSIX_CALL(unlink(FTemporaryName.c_str()));
    if (FOldHandle >= 0)
        QUILLFOG_POSIX_CALL(close(FOldHandle));
}

void TReplaceFileStream::WriteBuffer(std::string_view bytes)
{
    THandleStream(FHandle).WriteBuffer(bytes);
    if (FInPlace)
        return;
    // The disk starts on these bytes now, while the rest is made, so that Commit's flush, or the
    // system's own when the file is renamed over the old one, waits only for the last of them
    // (BM_PageCommand, BM_SaveToFile). A hint: a failure here shows in the flush.
    QUILLFOG_POSIX_CALL(sync_file_range(FHandle, static_cast<off_t>(FWritten),
                                        static_cast<off_t>(bytes.size()), SYNC_FILE_RANGE_WRITE));
    FWritten += bytes.size();
}

void TReplaceFileStream::NameNewFile()
{
    // linkat cannot replace a file: the new file gets a free name beside the page, which the
    // rename then moves over it. Through /proc any process may name it; without /proc only one
    // that may read any file (AT_EMPTY_PATH).
    const std::string procPath = "/proc/self/fd/" + std::to_string(FHandle);
    const std::string pattern = TemporaryPattern(FTarget);
    for (int attempt = 1;; ++attempt) {
        std::string name = RandomName(pattern);
        int linked = QUILLFOG_POSIX_CALL(
            linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW));
        if (linked != 0 && errno == ENOENT)
            linked = QUILLFOG_POSIX_CALL(linkat(FHandle, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH));
        if (linked == 0) {
            FTemporaryName = std::move(name);
            return;
        }
        if (errno != EEXIST || attempt == 100)
            throw CreateError(FFileName, SysErrorMessage(errno));
    }
}

void TReplaceFileStream::Commit()
{
    if (FInPlace) {
        // Never retried: the handle is gone whatever close reports.
        if (QUILLFOG_POSIX_CALL(close(std::exchange(FHandle, -1))) != 0)
            throw EWriteError(errno);
        return;
    }
    // A page another user owns stays theirs where the system lets us give it away (as root); it
    // becomes ours otherwise, with its mode still kept.
    [[maybe_unused]] const bool ownerKept =
        !FKeepsOwner || QUILLFOG_POSIX_CALL(fchown(FHandle, FOwner, FGroup)) == 0;
    if (QUILLFOG_POSIX_CALL(fchmod(FHandle, FMode)) != 0)
        throw CreateError(FFileName, SysErrorMessage(errno));
    if (FFlush == TFlush::ToTheDisk && QUILLFOG_POSIX_CALL(fsync(FHandle)) != 0)
        throw EWriteError(errno);
    if (FTemporaryName.empty())
        NameNewFile();
    if (QUILLFOG_POSIX_CALL(close(std::exchange(FHandle, -1))) != 0)
        throw EWriteError(errno);
    if (QUILLFOG_POSIX_CALL(rename(FTemporaryName.c_str(), FTarget.c_str())) != 0)
        throw CreateError(FFileName, SysErrorMessage(errno));
    FTemporaryName.clear();
    // The lock goes with the old page.
    if (FOldHandle >= 0)
        QUILLFOG_POSIX_CALL(close(std::exchange(FOldHandle, -1)));
}
