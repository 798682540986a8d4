#include "serve/AccessLog.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <ctime>

#include <unistd.h>

namespace {

// Which bytes a quoted field keeps as they are: printable ASCII but '"' and '\'.
constexpr std::array<bool, 256> PlainBytes = [] {
    std::array<bool, 256> plain{};
    for (int byte = 0x20; byte < 0x7f; ++byte)
        plain[byte] = byte != '"' && byte != '\\';
    return plain;
}();

void AppendEscaped(std::string& line, std::string_view text)
{
    if (text.empty()) {
        line += '-';
        return;
    }
    constexpr char Hex[] = "0123456789ABCDEF";
    const auto isPlain = [](char c) { return PlainBytes[static_cast<unsigned char>(c)]; };
    // Runs of plain bytes appended whole, rather than byte by byte (serve_bench's cpu_per_page).
    for (auto it = text.begin(); it != text.end();) {
        const auto plainEnd = std::find_if_not(it, text.end(), isPlain);
        line.append(it, plainEnd);
        if (plainEnd == text.end())
            break;
        const auto byte = static_cast<unsigned char>(*plainEnd);
        const char escaped[] = {'\\', 'x', Hex[byte >> 4], Hex[byte & 15]};
        line.append(escaped, sizeof escaped);
        it = plainEnd + 1;
    }
}

void AppendNumber(std::string& line, std::uint64_t number)
{
    char digits[24];
    line.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

// Made once a second by each thread rather than for every line (serve_bench's cpu_per_page).
void AppendTime(std::string& line, std::int64_t unixSeconds)
{
    thread_local std::int64_t made = -1;
    thread_local char text[40];
    thread_local std::size_t length = 0;
    if (unixSeconds != made) {
        const std::time_t time = static_cast<std::time_t>(unixSeconds);
        std::tm utc{};
        ::gmtime_r(&time, &utc);
        length = std::strftime(text, sizeof text, "[%d/%b/%Y:%H:%M:%S +0000]", &utc);
        made = unixSeconds;
    }
    line.append(text, length);
}

} // namespace

std::string FormatAccessLogLine(const TAccessLogEntry& entry)
{
    std::string line;
    AppendAccessLogLine(line, entry);
    return line;
}

void AppendAccessLogLine(std::string& line, const TAccessLogEntry& entry)
{
    line += entry.Client;
    line += " - - ";
    AppendTime(line, entry.Time);
    line += " \"";
    AppendEscaped(line, entry.RequestLine);
    line += "\" ";
    AppendNumber(line, entry.Status);
    line += ' ';
    AppendNumber(line, entry.BodyBytes);
    line += " \"";
    AppendEscaped(line, entry.Referer);
    line += "\" \"";
    AppendEscaped(line, entry.UserAgent);
    line += '"';
    if (!entry.PageId.empty()) {
        line += " page=";
        AppendEscaped(line, entry.PageId);
    }
    line += '\n';
}

void WriteLogLine(std::string_view line)
{
    while (!line.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
        if (written < 0 && errno == EINTR)
            continue;
        // A log that cannot be written (a full disk, a closed pipe) must not stop the serving.
        if (written <= 0)
            return;
        line.remove_prefix(static_cast<std::size_t>(written));
    }
}

namespace {

// Writes of at most PIPE_BUF bytes to a pipe are whole, whoever else writes to it.
constexpr std::size_t LogBufferSize = PIPE_BUF;

struct TLogBuffer {
    TLogBuffer() { Lines.reserve(LogBufferSize); }
    // Lines left by a thread that ends without a flush are not lost.
    ~TLogBuffer() { WriteLogLine(Lines); }

    std::string Lines;
};

TLogBuffer& ThreadLogBuffer()
{
    thread_local TLogBuffer buffer;
    return buffer;
}

} // namespace

void BufferLogLine(const TAccessLogEntry& entry)
{
    std::string& lines = ThreadLogBuffer().Lines;
    const std::size_t before = lines.size();
    AppendAccessLogLine(lines, entry);
    if (lines.size() <= LogBufferSize)
        return;
    // Too much for one write with the new line: the lines before it go first, and it after them
    // unless it fits alone.
    WriteLogLine(std::string_view(lines).substr(0, before));
    lines.erase(0, before);
    if (lines.size() > LogBufferSize) {
        WriteLogLine(lines);
        lines.clear();
    }
}

void FlushLogLines()
{
    std::string& lines = ThreadLogBuffer().Lines;
    WriteLogLine(lines);
    lines.clear();
}
