#pragma once

#include "serve/Asio.h"
#include "serve/ConnectionLimits.h"
#include "serve/Maze.h"
#include "serve/ServerOptions.h"

// What every connection reads, shared and never changed while the server runs.
struct TServerShared {
    const TMaze& Maze;
    const THttpServerOptions& Options;
};

// A connection's socket, bound to the concrete executor of the context it lives in rather than a
// type-erased one, which costs a dispatch through a table for each operation.
using TSocket = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;

// Serves the requests of one connection in turn, pipelined ones too, until the client closes,
// times out, or asks to close.
asio::awaitable<void> ServeConnection(TSocket socket, asio::ip::address peer, const TServerShared& shared,
                                      TConnectionLimits::TTicket ticket);

// Answers a connection over the limits with 503 and Retry-After, and closes it.
asio::awaitable<void> RefuseConnection(TSocket socket);
