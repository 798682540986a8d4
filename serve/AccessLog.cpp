#include "serve/AccessLog.h"

#include <cerrno>
#include <ctime>

#include <unistd.h>

namespace {

void AppendEscaped(std::string& line, std::string_view text)
{
    if (text.empty()) {
        line += '-';
        return;
    }
    constexpr char Hex[] = "0123456789ABCDEF";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f || c == '"' || c == '\\') {
            line += "\\x";
            line += Hex[byte >> 4];
            line += Hex[byte & 15];
        } else {
            line += c;
        }
    }
}

void AppendTime(std::string& line, std::int64_t unixSeconds)
{
    const std::time_t time = static_cast<std::time_t>(unixSeconds);
    std::tm utc{};
    ::gmtime_r(&time, &utc);
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "[%d/%b/%Y:%H:%M:%S +0000]", &utc);
    line.append(text, length);
}

} // namespace

std::string FormatAccessLogLine(const TAccessLogEntry& entry)
{
    std::string line;
    line.reserve(128 + entry.RequestLine.size() + entry.UserAgent.size() + entry.Referer.size());
    line += entry.Client;
    line += " - - ";
    AppendTime(line, entry.Time);
    line += " \"";
    AppendEscaped(line, entry.RequestLine);
    line += "\" ";
    line += std::to_string(entry.Status);
    line += ' ';
    line += std::to_string(entry.BodyBytes);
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
    return line;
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
