#include "serve/Deadline.h"

#include <cassert>

using namespace std::chrono_literals;

// The deadlines of one context's connections, as a list each joins and leaves in constant time.
// Kept by the context itself, so that it outlives every connection the context destroys, whichever
// thread destroys them. Only touched from the thread that runs the context, or from the one that
// destroys it once it no longer runs.
class TDeadlineSweep : public asio::execution_context::service {
public:
    static asio::execution_context::id id;

    explicit TDeadlineSweep(asio::execution_context& context) : asio::execution_context::service(context) {}

    void Join(TDeadline& deadline, const asio::io_context::executor_type& executor)
    {
        deadline.FNext = FFirst;
        if (FFirst)
            FFirst->FPrevious = &deadline;
        FFirst = &deadline;
        if (FStopped) {
            Expire(deadline);
            return;
        }
        if (!FSweeping) {
            FSweeping = true;
            asio::co_spawn(executor, Sweep(), asio::detached);
        }
    }

    void Leave(TDeadline& deadline)
    {
        assert(deadline.FPrevious ? deadline.FPrevious->FNext == &deadline : FFirst == &deadline);
        assert(!deadline.FNext || deadline.FNext->FPrevious == &deadline);
        if (deadline.FPrevious)
            deadline.FPrevious->FNext = deadline.FNext;
        else
            FFirst = deadline.FNext;
        if (deadline.FNext)
            deadline.FNext->FPrevious = deadline.FPrevious;
    }

    void ExpireAll()
    {
        FStopped = true;
        // As in the sweep, closing and cancelling only queue the ends of what waits.
        for (TDeadline* deadline = FFirst; deadline; deadline = deadline->FNext)
            Expire(*deadline);
        // The sweep's own wait would hold the context up to a second after its last connection.
        if (FSweepTimer)
            FSweepTimer->cancel();
    }

private:
    static constexpr auto SweepPeriod = 1s;

    static void Expire(TDeadline& deadline)
    {
        deadline.FExpired = true;
        deadline.FAt = TDeadline::TClock::time_point::max();
        boost::system::error_code ignored;
        deadline.FSocket.close(ignored);
        if (deadline.FPause)
            deadline.FPause->cancel();
        deadline.FPause = nullptr;
    }

    void shutdown() override {}

    // Once a second while any connection is open; it ends with the last, or with the context.
    TAwaitable<> Sweep()
    {
        TDeadline::TTimer timer(co_await asio::this_coro::executor);
        struct TSweeping {
            TDeadlineSweep& Sweep;
            ~TSweeping()
            {
                Sweep.FSweeping = false;
                Sweep.FSweepTimer = nullptr;
            }
        } sweeping{*this};
        FSweepTimer = &timer;
        boost::system::error_code error;
        while (FFirst && !FStopped) {
            timer.expires_after(SweepPeriod);
            co_await timer.async_wait(asio::redirect_error(UseAwaitable, error));
            if (error)
                co_return;
            const TDeadline::TClock::time_point now = TDeadline::TClock::now();
            // Closing only queues the ends of what waits on the socket: nothing leaves the list
            // while it is walked.
            for (TDeadline* deadline = FFirst; deadline; deadline = deadline->FNext) {
                if (deadline->FAt <= now)
                    Expire(*deadline);
            }
        }
    }

    TDeadline* FFirst = nullptr;
    bool FSweeping = false;
    TDeadline::TTimer* FSweepTimer = nullptr;
    bool FStopped = false;
};

asio::execution_context::id TDeadlineSweep::id;

TDeadline::TDeadline(TSocket& socket)
    : FSocket(socket), FSweep(asio::use_service<TDeadlineSweep>(socket.get_executor().context()))
{
    FSweep.Join(*this, socket.get_executor());
}

TDeadline::~TDeadline()
{
    FSweep.Leave(*this);
}

void ExpireEveryDeadline(asio::io_context& context)
{
    asio::use_service<TDeadlineSweep>(context).ExpireAll();
}
