#include "rtl/CreateError.h"

#include <filesystem>

#include <sys/stat.h>

EFCreateError CreateError(const std::string& fileName, const std::string& reason)
{
    // The name itself when the current folder is gone.
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(fileName, error);
    return EFCreateError("Cannot create file \"" + (error ? fileName : path.string()) + "\". " + reason);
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
