#pragma once

#include "serve/Asio.h"

#include <chrono>

// A connection's deadline, kept as a time stamp: a sweep once a second, one for each context,
// closes the sockets past theirs, which ends what waits on them. Setting one costs a clock read
// and no timer operation, as a timer armed and cancelled around every read and write would
// (serve_bench's cpu_per_page). A deadline may be met up to a second late.
class TDeadline {
public:
    using TClock = std::chrono::steady_clock;
    using TTimer =
        asio::basic_waitable_timer<TClock, asio::wait_traits<TClock>, asio::io_context::executor_type>;

    // Joins the sweep of the socket's context, started when its first deadline joins it.
    explicit TDeadline(TSocket& socket);
    ~TDeadline();
    TDeadline(const TDeadline&) = delete;
    TDeadline& operator=(const TDeadline&) = delete;

    void ExpiresAfter(TClock::duration duration)
    {
        FAt = TClock::now() + duration;
        FPause = nullptr;
    }
    // While the connection waits for nothing of the client: the drip's pause between pieces, on
    // pause, which a stop cancels along with the socket.
    void Clear(TTimer* pause = nullptr)
    {
        FAt = TClock::time_point::max();
        FPause = pause;
    }
    // The sweep or a stop closed the socket: what failed since failed for that.
    bool Expired() const { return FExpired; }

private:
    friend class TDeadlineSweep;

    TSocket& FSocket;
    TClock::time_point FAt = TClock::time_point::max();
    bool FExpired = false;
    TTimer* FPause = nullptr;
    class TDeadlineSweep& FSweep;
    TDeadline* FPrevious = nullptr;
    TDeadline* FNext = nullptr;
};

// Meets every deadline of the context's connections at once, and those of connections that join
// from then on as they join, so that each ends through its own error path, its request logged: a
// stop. Called on the thread that runs the context.
void ExpireEveryDeadline(asio::io_context& context);
