#include "rtl/FileStream.h"

#include "rtl/CodePage.h"
#include "rtl/Exceptions.h"
#include "rtl/SysError.h"

#include <cerrno>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The name resolved against the current folder; the name itself when that folder is gone.
std::string ExpandFileName(const std::string& fileName)
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(fileName, error);
    return Utf8ToCodePage(error ? fileName : path.string());
}

[[noreturn]] void RaiseCreateError(const std::string& fileName, int errorNumber)
{
    throw EFCreateError("Cannot create file \"" + ExpandFileName(fileName) + "\". " +
                        SysErrorMessage(errorNumber));
}

} // namespace

TFileStream::TFileStream(const std::string& fileName)
{
    // No O_TRUNC: the old content goes only once the exclusive hold is ours.
    const int handle = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (handle < 0)
        RaiseCreateError(fileName, errno);

    struct stat status {};
    const bool held = ::flock(handle, LOCK_EX | LOCK_NB) == 0 && ::fstat(handle, &status) == 0;
    // Devices such as /dev/full cannot be truncated and need not be.
    if (!held || (S_ISREG(status.st_mode) && ::ftruncate(handle, 0) != 0)) {
        const int errorNumber = errno;
        ::close(handle);
        RaiseCreateError(fileName, errorNumber);
    }
    FHandle = handle;
}

TFileStream::~TFileStream()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

void TFileStream::WriteBuffer(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(FHandle, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw EWriteError();
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void TFileStream::Close()
{
    if (FHandle < 0)
        return;
    if (::close(std::exchange(FHandle, -1)) != 0)
        throw EWriteError();
}
