#pragma once

#include <string>

// The operating system's text for an error number, as it gives it (UTF-8), cut as CutErrorText
// does so that it can stand inside a sentence.
std::string SysErrorMessage(int errorNumber);

// The text with every trailing blank, control character (line breaks included) and period cut
// off. Bytes of characters beyond ASCII are never cut, so UTF-8 stays whole.
std::string CutErrorText(std::string text);
