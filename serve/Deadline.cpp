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

private:
    static constexpr auto SweepPeriod = 1s;

    void shutdown() override {}

    // Once a second while any connection is open; it ends with the last, or with the context.
    TAwaitable<> Sweep()
    {
        struct TSweeping {
            bool& Flag;
            ~TSweeping() { Flag = false; }
        } sweeping{FSweeping};
        asio::basic_waitable_timer<TDeadline::TClock, asio::wait_traits<TDeadline::TClock>,
                                   asio::io_context::executor_type>
            timer(co_await asio::this_coro::executor);
        boost::system::error_code error;
        while (FFirst) {
            timer.expires_after(SweepPeriod);
            co_await timer.async_wait(asio::redirect_error(UseAwaitable, error));
            if (error)
                co_return;
            const TDeadline::TClock::time_point now = TDeadline::TClock::now();
            // Closing only queues the ends of what waits on the socket: nothing leaves the list
            // while it is walked.
            for (TDeadline* deadline = FFirst; deadline; deadline = deadline->FNext) {
                if (deadline->FAt <= now) {
                    deadline->FExpired = true;
                    deadline->FAt = TDeadline::TClock::time_point::max();
                    boost::system::error_code ignored;
                    deadline->FSocket.close(ignored);
                }
            }
        }
    }

    TDeadline* FFirst = nullptr;
    bool FSweeping = false;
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
