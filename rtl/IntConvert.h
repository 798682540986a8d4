#pragma once

#include "rtl/Exceptions.h"

#include <cstdint>
#include <string>

// Converts a count typed by a person: leading spaces, an optional sign, then decimal digits in the
// signed 32-bit range or up to 32 bits of hexadecimal after "$", "x", "X", "0x" or "0X".
// Anything else raises EConvertError naming the text as given.
std::int32_t StrToInt(const std::string& text);

// The failure to read a text as an integer: "'%s' is not a valid integer value".
EConvertError IntegerError(const std::string& text);

// Decimal digits, with a leading "-" for negative values and no grouping.
std::string IntToStr(std::int64_t value);
