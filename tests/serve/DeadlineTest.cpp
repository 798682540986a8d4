// Connections' deadlines, met by each context's sweep: over real loopback connections, since what
// a deadline ends is a wait on a socket.

#include "serve/Deadline.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A server-side socket of a loopback connection, in context, and the client's end of it.
struct TConnection {
    TSocket Server;
    tcp::socket Client;
};

std::unique_ptr<TConnection> Connect(asio::io_context& context, tcp::acceptor& acceptor)
{
    tcp::socket client(context);
    client.connect(acceptor.local_endpoint());
    TSocket server = acceptor.accept(context.get_executor());
    return std::make_unique<TConnection>(TConnection{std::move(server), std::move(client)});
}

struct TWaitResult {
    bool Ended = false;
    bool Expired = false;
    boost::system::error_code Error;
};

// Waits for a byte the client never sends, under a deadline set by arm.
template <class Arm>
TAwaitable<> WaitForClient(TSocket& socket, Arm arm, TWaitResult& result)
{
    TDeadline deadline(socket);
    arm(deadline);
    char byte;
    co_await socket.async_read_some(asio::buffer(&byte, 1), asio::redirect_error(UseAwaitable, result.Error));
    result.Ended = true;
    result.Expired = deadline.Expired();
}

} // namespace

TEST(Deadline, ThePassedOneClosesItsSocketAndTheOthersAreLeftWaiting)
{
    asio::io_context context(1);
    tcp::acceptor acceptor(context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const auto passed = Connect(context, acceptor);
    const auto later = Connect(context, acceptor);
    const auto cleared = Connect(context, acceptor);

    std::array<TWaitResult, 3> results;
    asio::co_spawn(context,
                   WaitForClient(
                       passed->Server, [](TDeadline& d) { d.ExpiresAfter(0s); }, results[0]),
                   asio::detached);
    asio::co_spawn(context,
                   WaitForClient(
                       later->Server, [](TDeadline& d) { d.ExpiresAfter(1h); }, results[1]),
                   asio::detached);
    asio::co_spawn(context,
                   WaitForClient(
                       cleared->Server, [](TDeadline& d) { d.Clear(); }, results[2]),
                   asio::detached);

    // Runs until the passed deadline has been met, by a sweep a second or so from now.
    while (!results[0].Ended && context.run_one_for(10s) > 0) {
    }
    ASSERT_TRUE(results[0].Ended) << "no sweep met the passed deadline";
    EXPECT_TRUE(results[0].Expired);
    EXPECT_EQ(results[0].Error, asio::error::operation_aborted);
    EXPECT_FALSE(passed->Server.is_open());
    for (const TConnection* open : {later.get(), cleared.get()})
        EXPECT_TRUE(open->Server.is_open());
    EXPECT_FALSE(results[1].Ended);
    EXPECT_FALSE(results[2].Ended);

    // Their clients gone, the other two end as reads do, not by their deadlines; with the last
    // deadline gone the sweep ends too, and with it the context's work.
    later->Client.close();
    cleared->Client.close();
    context.run_for(10s);
    EXPECT_TRUE(context.stopped()) << "the sweep outlived every deadline";
    for (const TWaitResult& result : {results[1], results[2]}) {
        EXPECT_TRUE(result.Ended);
        EXPECT_FALSE(result.Expired);
        EXPECT_EQ(result.Error, asio::error::eof);
    }
}

namespace {

// Pauses on a timer of its own an hour long, as the drip does between pieces.
TAwaitable<> PauseAnHour(TSocket& socket, TWaitResult& result)
{
    TDeadline deadline(socket);
    TDeadline::TTimer pause(socket.get_executor());
    deadline.Clear(&pause);
    pause.expires_after(1h);
    co_await pause.async_wait(asio::redirect_error(UseAwaitable, result.Error));
    result.Ended = true;
    result.Expired = deadline.Expired();
}

} // namespace

TEST(Deadline, ExpiringEveryOneEndsReadsPausesAndLateComersAtOnceAndLeavesTheContextNoWork)
{
    asio::io_context context(1);
    tcp::acceptor acceptor(context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const auto reading = Connect(context, acceptor);
    const auto pausing = Connect(context, acceptor);
    const auto late = Connect(context, acceptor);

    std::array<TWaitResult, 3> results;
    asio::co_spawn(context,
                   WaitForClient(
                       reading->Server, [](TDeadline& d) { d.ExpiresAfter(1h); }, results[0]),
                   asio::detached);
    asio::co_spawn(context, PauseAnHour(pausing->Server, results[1]), asio::detached);
    // Both waiting, and the sweep with them.
    context.poll();
    ASSERT_FALSE(results[0].Ended || results[1].Ended);

    ExpireEveryDeadline(context);
    asio::co_spawn(context,
                   WaitForClient(
                       late->Server, [](TDeadline& d) { d.ExpiresAfter(1h); }, results[2]),
                   asio::detached);
    // What is ready, and no more: nothing may be left waiting, the sweep's round included.
    while (context.poll() > 0) {
    }
    EXPECT_TRUE(context.stopped()) << "work left after every deadline was met";
    for (const TWaitResult& result : results) {
        EXPECT_TRUE(result.Ended);
        EXPECT_TRUE(result.Expired);
    }
    EXPECT_EQ(results[0].Error, asio::error::operation_aborted);
    EXPECT_EQ(results[1].Error, asio::error::operation_aborted);
    EXPECT_EQ(results[2].Error, asio::error::bad_descriptor) << "closed as it joined, before its read";
    for (const TConnection* closed : {reading.get(), pausing.get(), late.get()})
        EXPECT_FALSE(closed->Server.is_open());
}
