#pragma once

#include "rtl/Exceptions.h"

#include <string>

#include <sys/types.h>

// The failure to create or replace a file: "Cannot create file "%s". %s", with the name resolved
// against the current folder as the system names it, and the reason.
EFCreateError CreateError(const std::string& fileName, const std::string& reason);

// A file whose folder refuses the new file made beside it (a folder the user cannot write), though
// the file itself may be writable. Its message is CreateError's, as the window has always shown
// it; FolderMessage names the folder as the one that refuses, for a command's user to mend.
class EFolderRefusal : public EFCreateError {
public:
    // The target is the file fileName leads to, whose folder refused.
    EFolderRefusal(const std::string& fileName, const std::string& target, int errorNumber);

    const std::string& FolderMessage() const noexcept { return FFolderMessage; }

private:
    std::string FFolderMessage;
};

// Why a file of this kind does not hold a page: "Is a directory", "Is a named pipe", and so on.
std::string FileKindReason(mode_t mode);
