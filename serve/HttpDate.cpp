/*
 * Formats Unix seconds as an HTTP-date with the C++20 calendar types: the day from flooring, the
 * time of day from the remainder.
 */
#include "serve/HttpDate.h"

#include <chrono>
#include <cstdio>

std::string HttpDate(std::int64_t unixTime)
{
    using namespace std::chrono;
    static constexpr const char* DayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const sys_seconds time{seconds(unixTime)};
    // Floor rounds toward earlier days, so negative times stay right. For example, 90061 gives day
    // 1 and a remainder of 3661, which prints as "Fri, 02 Jan 1970 01:01:01 GMT".
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    char text[40];
    // c_encoding counts from 0 for Sunday, which matches DayNames; months run 1 to 12, hence the
    // minus 1.
    std::snprintf(text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d GMT",
                  DayNames[weekday(day).c_encoding()], static_cast<unsigned>(date.day()),
                  MonthNames[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}
