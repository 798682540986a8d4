#include "rtl/CreateError.h"

#include "rtl/SysError.h"

#include <filesystem>

#include <sys/stat.h>

namespace {

// The name resolved against the current folder; the name itself when the current folder is gone.
std::string FullPath(const std::string& fileName)
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(fileName, error);
    return error ? fileName : path.string();
}

} // namespace

EFCreateError CreateError(const std::string& fileName, const std::string& reason)
{
    return EFCreateError("Cannot create file \"" + FullPath(fileName) + "\". " + reason);
}

EFolderRefusal::EFolderRefusal(const std::string& fileName, const std::string& target, int errorNumber)
    : EFCreateError(CreateError(fileName, SysErrorMessage(errorNumber))),
      FFolderMessage("Cannot create file \"" + FullPath(fileName) + "\". The folder \"" +
                     std::filesystem::path(FullPath(target)).parent_path().string() +
                     "\" refuses new files: " + SysErrorMessage(errorNumber))
{
}

std::string FileKindReason(mode_t mode)
{
    if (S_ISDIR(mode))
        return "Is a directory";
    if (S_ISFIFO(mode))
        return "Is a named pipe";
    if (S_ISSOCK(mode))
        return "Is a socket";
    if (S_ISBLK(mode))
        return "Is a block device";
    if (S_ISCHR(mode))
        return "Is a character device";
    return "Is not a regular file";
}
