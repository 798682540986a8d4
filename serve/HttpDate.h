#pragma once

#include <cstdint>
#include <string>

// The HTTP-date of a time in Unix seconds: "Sun, 06 Nov 1994 08:49:37 GMT", in English whatever
// the locale.
std::string HttpDate(std::int64_t unixTime);
