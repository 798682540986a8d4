#include "serve/HttpServer.h"

#include "rtl/Exceptions.h"
#include "serve/AccessLog.h"
#include "serve/ClientAddress.h"
#include "serve/Connection.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <thread>

#include <sys/socket.h>

namespace {

using namespace std::chrono_literals;

// Out of descriptors (or of kernel memory for them), accept fails at once for as long as it lasts:
// the acceptor waits this long before trying again rather than spin.
constexpr auto AcceptPause = 100ms;

// At a stop, the connections end through their own error paths and log their requests, which takes
// a few milliseconds; any still running this long after are ended where they wait, within the 2 s
// a stop may take.
constexpr auto StopBound = 1500ms;

bool IsResourceShortage(const boost::system::error_code& error)
{
    return error == asio::error::no_descriptors ||
           error == boost::system::errc::too_many_files_open_in_system ||
           error == asio::error::no_buffer_space || error == asio::error::no_memory;
}

tcp::acceptor ListeningOn(asio::io_context& context, const tcp::endpoint& endpoint)
{
    tcp::acceptor acceptor(context);
    boost::system::error_code error;
    acceptor.open(endpoint.protocol(), error);
    if (!error)
        acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error && endpoint.address().is_v6())
        acceptor.set_option(asio::ip::v6_only(true), error);
    if (!error)
        acceptor.bind(endpoint, error);
    if (!error)
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        const std::string address = endpoint.address().is_v6() ? "[" + endpoint.address().to_string() + "]"
                                                               : endpoint.address().to_string();
        throw Exception("cannot listen on " + address + ":" + std::to_string(endpoint.port()) + ": " +
                        error.message());
    }
    return acceptor;
}

tcp::acceptor PassedSocket(asio::io_context& context, int fd)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        (address.ss_family != AF_INET && address.ss_family != AF_INET6))
        throw Exception("the socket systemd passed as descriptor " + std::to_string(fd) +
                        " is not a TCP socket");
    // One never listened on would stay readable with nothing to accept, and spin its thread.
    int listening = 0;
    socklen_t size = sizeof listening;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening)
        throw Exception("the socket systemd passed as descriptor " + std::to_string(fd) +
                        " is not listening");
    tcp::acceptor acceptor(context);
    acceptor.assign(address.ss_family == AF_INET ? tcp::v4() : tcp::v6(), fd);
    return acceptor;
}

// Accepts each connection into the next context in turn, where it lives from then on.
asio::awaitable<void> AcceptConnections(tcp::acceptor& acceptor, const TServerShared& shared,
                                        TConnectionLimits& limits,
                                        std::span<const std::unique_ptr<asio::io_context>> contexts)
{
    asio::steady_timer pause(acceptor.get_executor());
    for (std::size_t next = 0;; next = (next + 1) % contexts.size()) {
        boost::system::error_code error;
        TSocket socket = co_await acceptor.async_accept(contexts[next]->get_executor(),
                                                        asio::redirect_error(asio::use_awaitable, error));
        // Closed by a stop.
        if (error == asio::error::operation_aborted || !acceptor.is_open())
            co_return;
        if (IsResourceShortage(error)) {
            pause.expires_after(AcceptPause);
            co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, error));
            continue;
        }
        if (error)
            continue;
        const tcp::endpoint peer = socket.remote_endpoint(error);
        if (error)
            continue;
        const auto executor = socket.get_executor();
        const std::string client =
            IsTrusted(peer.address(), shared.Options.TrustedProxies) ? "" : ClientKey(peer.address());
        if (std::optional<TConnectionLimits::TTicket> ticket = limits.Admit(client))
            asio::co_spawn(executor,
                           ServeConnection(std::move(socket), peer.address(), shared, std::move(*ticket)),
                           asio::detached);
        else
            asio::co_spawn(executor, RefuseConnection(std::move(socket)), asio::detached);
    }
}

// Runs context until it stops, writing the thread's log lines whenever nothing is ready to run,
// and once more at the end, so that no line is lost to SIGTERM.
void RunWritingLog(asio::io_context& context)
{
    while (context.run_one() > 0) {
        context.poll();
        FlushLogLines();
    }
    FlushLogLines();
}

} // namespace

THttpServer::THttpServer(const TMaze& maze, THttpServerOptions options)
    : FMaze(maze),
      FOptions(std::move(options)),
      FShared{FMaze, FOptions},
      FLimits(FOptions.MaxConnections, FOptions.MaxPerClient)
{
    for (int i = 0; i < FOptions.Threads; ++i)
        FContexts.push_back(std::make_unique<asio::io_context>(1));
    asio::io_context& listening = *FContexts.front();
    if (!FOptions.ListenSockets.empty()) {
        for (const int fd : FOptions.ListenSockets)
            FAcceptors.push_back(PassedSocket(listening, fd));
    } else {
        for (const tcp::endpoint& endpoint : FOptions.Listen)
            FAcceptors.push_back(ListeningOn(listening, endpoint));
    }
}

THttpServer::~THttpServer()
{
    // The listening context first: its accept waits hold sockets made for the other contexts.
    FAcceptors.clear();
    FContexts.front().reset();
    FContexts.clear();
}

void THttpServer::Run()
{
    asio::io_context& listening = *FContexts.front();
    for (tcp::acceptor& acceptor : FAcceptors)
        asio::co_spawn(listening, AcceptConnections(acceptor, FShared, FLimits, FContexts), asio::detached);

    // A stop closes the acceptors and meets every connection's deadline, so that each connection
    // ends through its own error path and logs what it was sending; each context then runs out of
    // work and its thread ends. Past StopBound, the contexts are stopped where they are, and what
    // still waits is destroyed with them.
    std::jthread stopBound;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning;
    asio::signal_set stopSignals(listening, SIGTERM, SIGINT);
    stopSignals.async_wait([&](const boost::system::error_code& error, int) {
        if (error)
            return;
        for (tcp::acceptor& acceptor : FAcceptors) {
            boost::system::error_code ignored;
            acceptor.close(ignored);
        }
        for (const auto& context : FContexts)
            asio::post(*context, [&context = *context] { ExpireEveryDeadline(context); });
        keepRunning.clear();
        stopBound = std::jthread([this](std::stop_token ended) {
            std::mutex mutex;
            std::condition_variable_any wake;
            std::unique_lock lock(mutex);
            wake.wait_for(lock, ended, StopBound, [] { return false; });
            if (!ended.stop_requested())
                for (const auto& context : FContexts)
                    context->stop();
        });
    });

    std::vector<std::jthread> threads;
    for (std::size_t i = 1; i < FContexts.size(); ++i) {
        keepRunning.push_back(asio::make_work_guard(*FContexts[i]));
        threads.emplace_back([context = FContexts[i].get()] { RunWritingLog(*context); });
    }
    RunWritingLog(listening);
}
