#pragma once

#include "serve/Asio.h"
#include "serve/Connection.h"
#include "serve/ConnectionLimits.h"
#include "serve/Maze.h"
#include "serve/ServerOptions.h"

#include <vector>

// The maze over HTTP/1.1 and 1.0: one coroutine for each connection, on as many threads as asked.
class THttpServer {
public:
    // Listens at once, so that an address in use is reported before anything runs: raises
    // Exception with one line naming the address.
    THttpServer(const TMaze& maze, THttpServerOptions options);

    // Serves until SIGTERM or SIGINT, then closes every connection and returns.
    void Run();

private:
    const TMaze& FMaze;
    const THttpServerOptions FOptions;
    const TServerShared FShared;
    TConnectionLimits FLimits;
    // Destroyed before the limits: the connections it still holds give their places back.
    asio::io_context FContext;
    std::vector<tcp::acceptor> FAcceptors;
};
