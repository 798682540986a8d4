#pragma once

#include <vector>

// The listening sockets systemd passed to this process (socket activation: LISTEN_FDS sockets from
// descriptor 3 on, when LISTEN_PID names this process), or none. The variables are then unset, so
// that no program started later takes the sockets for its own.
std::vector<int> SystemdListenSockets();
