#pragma once

#include "serve/Asio.h"
#include "serve/ConnectionLimits.h"
#include "serve/Deadline.h"
#include "serve/Maze.h"
#include "serve/ServerOptions.h"

// What every connection reads, shared and never changed while the server runs.
struct TServerShared {
    const TMaze& Maze;
    const THttpServerOptions& Options;
};

// Serves the requests of one connection in turn, pipelined ones too, until the client closes,
// times out, or asks to close.
TAwaitable<> ServeConnection(TSocket socket, asio::ip::address peer, const TServerShared& shared,
                             TConnectionLimits::TTicket ticket);

// Answers a connection over the limits with 503 and Retry-After, and closes it.
TAwaitable<> RefuseConnection(TSocket socket);
