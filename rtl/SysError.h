#pragma once

#include <string>

// The operating system's text for an error number, in the program's code page, with trailing
// blanks, control characters and periods cut off so that it can stand inside a sentence.
std::string SysErrorMessage(int errorNumber);
