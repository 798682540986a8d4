#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What the log says of one request.
struct TAccessLogEntry {
    std::string_view Client;      // the visitor's address, as far as it is believed
    std::int64_t Time = 0;        // Unix seconds
    std::string_view RequestLine; // as received: "GET /path HTTP/1.1"; empty when none was read
    unsigned Status = 0;
    std::uint64_t BodyBytes = 0; // of the body sent, without the header
    std::string_view Referer;    // empty when none was given
    std::string_view UserAgent;
    std::string_view PageId; // of the tags the page carried; empty for none
};

// The entry as a line of the combined log format that log tools read, ending in '\n':
//   203.0.113.7 - - [17/Dec/2026:14:05:09 +0000] "GET /a HTTP/1.1" 200 5120 "-" "curl/7.88.1"
// and " page=ID" after it when the page carried tags. The quoted fields are the request's own
// bytes, so bytes outside printable ASCII, '"' and '\' are written as \xHH: no request can break
// a line or a field.
std::string FormatAccessLogLine(const TAccessLogEntry& entry);
void AppendAccessLogLine(std::string& lines, const TAccessLogEntry& entry);

// Writes a line on standard error in one write, so that lines from many threads never mix.
void WriteLogLine(std::string_view line);

// Keeps the entry's line in this thread's log buffer, written by FlushLogLines or once the buffer is
// full; whole lines only, and at most PIPE_BUF bytes a write, so that a pipe's writes never mix
// either. One write for many requests instead of one each, and the line made in place rather than
// apart and copied (serve_bench's cpu_per_page).
void BufferLogLine(const TAccessLogEntry& entry);

// Writes what this thread's log buffer holds. A thread that buffers lines calls it whenever it has
// nothing else to do, and before it ends.
void FlushLogLines();
