#pragma once

#include "serve/Asio.h"
#include "serve/NetworkAddress.h"

#include <cstdint>
#include <vector>

// How the server listens and what it holds to.
struct THttpServerOptions {
    std::vector<tcp::endpoint> Listen;
    // Listening sockets passed by systemd: served instead of Listen when there are any.
    std::vector<int> ListenSockets;
    std::vector<TAddressRange> TrustedProxies;
    int Threads = 1;
    // Bytes a second each page is sent at; 0 sends it at once.
    std::int64_t Drip = 0;
    int MaxConnections = 10000;
    int MaxPerClient = 16;
};
