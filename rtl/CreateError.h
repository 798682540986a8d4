#pragma once

#include "rtl/Exceptions.h"

#include <string>

#include <sys/types.h>

// The failure to create or replace a file: "Cannot create file "%s". %s", with the name resolved
// against the current folder as the system names it, and the reason.
EFCreateError CreateError(const std::string& fileName, const std::string& reason);

// Why a file of this kind does not hold a page: "Is a directory", "Is a named pipe", and so on.
std::string FileKindReason(mode_t mode);
