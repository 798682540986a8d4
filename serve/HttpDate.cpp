#include "serve/HttpDate.h"

#include <chrono>

namespace {

// Digits written by hand: snprintf's format parsing was a visible part of each page's cost
// (serve_bench's cpu_per_page).
void AppendDigits(std::string& text, unsigned value, int width)
{
    char digits[8];
    for (int i = width - 1; i >= 0; --i, value /= 10)
        digits[i] = static_cast<char>('0' + value % 10);
    text.append(digits, static_cast<std::size_t>(width));
}

} // namespace

std::string HttpDate(std::int64_t unixTime)
{
    using namespace std::chrono;
    static constexpr const char* DayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const sys_seconds time{seconds(unixTime)};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    std::string text;
    text.reserve(29);
    text += DayNames[weekday(day).c_encoding()];
    text += ", ";
    AppendDigits(text, static_cast<unsigned>(date.day()), 2);
    text += ' ';
    text += MonthNames[static_cast<unsigned>(date.month()) - 1];
    text += ' ';
    AppendDigits(text, static_cast<unsigned>(static_cast<int>(date.year())), 4);
    text += ' ';
    AppendDigits(text, static_cast<unsigned>(clock.hours().count()), 2);
    text += ':';
    AppendDigits(text, static_cast<unsigned>(clock.minutes().count()), 2);
    text += ':';
    AppendDigits(text, static_cast<unsigned>(clock.seconds().count()), 2);
    text += " GMT";
    return text;
}
