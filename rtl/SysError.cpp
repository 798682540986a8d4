#include "rtl/SysError.h"

#include <cstring>

namespace {

// strerror_r comes in a GNU form, which returns the text, and a POSIX form, which fills the buffer.
[[maybe_unused]] const char* ErrorText(const char* gnuResult, const char*)
{
    return gnuResult;
}
[[maybe_unused]] const char* ErrorText(int posixResult, const char* buffer)
{
    return posixResult == 0 ? buffer : "Unknown error";
}

} // namespace

std::string SysErrorMessage(int errorNumber)
{
    char buffer[256] = {};
    return CutErrorText(ErrorText(strerror_r(errorNumber, buffer, sizeof buffer), buffer));
}

std::string CutErrorText(std::string text)
{
    while (!text.empty() &&
           (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.' || text.back() == '\x7F'))
        text.pop_back();
    return text;
}
