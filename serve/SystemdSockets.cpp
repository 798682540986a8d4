/*
 * Takes the listening sockets a socket-activating systemd hands over. The two variables are read
 * as whole numbers. All three variables are unset in every case, before any check, and the
 * descriptors from 3 on are marked close-on-exec.
 */
#include "serve/SystemdSockets.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Descriptors 0 to 2 are standard input, output and error.
constexpr int FirstPassedSocket = 3;

// A variable's whole value as a number, or -1.
long NumberIn(const char* name)
{
    const char* text = std::getenv(name);
    if (!text)
        return -1;
    const std::string_view value(text);
    // A missing, empty, signless-junk or partly numeric value gives -1.
    long number = -1;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || error != std::errc() || end != value.data() + value.size())
        return -1;
    return number;
}

} // namespace

std::vector<int> SystemdListenSockets()
{
    const long pid = NumberIn("LISTEN_PID");
    const long count = NumberIn("LISTEN_FDS");
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
    std::vector<int> sockets;
    // The sockets are meant for this process only. Any other pid, or a count of 0 or less, gives
    // none.
    if (pid != ::getpid() || count <= 0)
        return sockets;
    for (int fd = FirstPassedSocket; fd < FirstPassedSocket + count; ++fd) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        sockets.push_back(fd);
    }
    return sockets;
}
