#include "serve/Connection.h"

#include "serve/AccessLog.h"
#include "serve/ClientAddress.h"
#include "serve/Reply.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <ctime>

namespace {

using namespace std::chrono_literals;

// A connection that sends nothing between requests is closed after this long.
constexpr auto IdleTimeout = 15s;
// A request must be whole this long after its first byte, however slowly it trickles in.
constexpr auto RequestTimeout = 10s;
// A client that reads nothing of a reply for this long is given up.
constexpr auto WriteTimeout = 30s;
// Bytes read and dropped after an error reply, for so long, before the close: closing with unread
// bytes would reset the connection, and the client could lose the reply it has not yet read.
constexpr auto LingerTimeout = 2s;
constexpr std::size_t LingerBytes = 64 * 1024;

constexpr std::size_t RequestLineLimit = 8 * 1024;
constexpr std::size_t HeaderLimit = 16 * 1024;
constexpr std::size_t BodyLimit = 1024;
// Room for the largest header and what a client pipelines behind it.
constexpr std::size_t ReadBufferLimit = HeaderLimit + 4 * 1024;
constexpr std::size_t FirstRead = 512;

// The drip sends a second's worth at a time: each piece wakes the server once, and with 10,000
// connections held a finer pace would cost a core in timers alone.
constexpr auto DripPause = 1s;

constexpr std::string_view RetryAfterSeconds = "10";

auto ErrorInto(boost::system::error_code& error)
{
    return asio::redirect_error(asio::use_awaitable, error);
}

// The parser takes the request line before the fields: a header too large before the line is
// whole is a line too long (414), one past it has too many fields (431).
http::status ReadErrorStatus(const boost::system::error_code& error, const THttpRequest& partial)
{
    if (error == http::error::header_limit || error == http::error::buffer_overflow)
        return partial.target().empty() ? http::status::uri_too_long
                                        : http::status::request_header_fields_too_large;
    if (error == http::error::body_limit)
        return http::status::payload_too_large;
    return http::status::bad_request;
}

std::string RequestLine(const THttpRequest& request)
{
    std::string line(request.method_string());
    line += ' ';
    line += request.target();
    line += " HTTP/";
    line += static_cast<char>('0' + request.version() / 10);
    line += '.';
    line += static_cast<char>('0' + request.version() % 10);
    return line;
}

// Every value of a field the request repeats, joined by commas as one field would hold them.
std::string JoinedField(const THttpRequest& request, std::string_view name)
{
    std::string joined;
    for (auto [it, end] = request.equal_range(name); it != end; ++it) {
        if (!joined.empty())
            joined += ',';
        joined += it->value();
    }
    return joined;
}

std::string_view FieldOf(const THttpRequest& request, http::field name)
{
    const auto it = request.find(name);
    return it == request.end() ? std::string_view() : std::string_view(it->value());
}

void Log(std::string_view client, std::string_view requestLine, const THttpResponse& response,
         std::uint64_t bodyBytes, const THttpRequest* request, std::string_view pageId)
{
    TAccessLogEntry entry;
    entry.Client = client;
    entry.Time = std::time(nullptr);
    entry.RequestLine = requestLine;
    entry.Status = response.result_int();
    entry.BodyBytes = bodyBytes;
    if (request) {
        entry.Referer = FieldOf(*request, http::field::referer);
        entry.UserAgent = FieldOf(*request, http::field::user_agent);
    }
    entry.PageId = pageId;
    WriteLogLine(FormatAccessLogLine(entry));
}

// The page every connection of this thread makes its page in, its buffers kept from page to page.
// Only used between two suspensions: a coroutine may go on on another thread.
TMazePage& ThreadPage()
{
    thread_local TMazePage page;
    return page;
}

// Sends a page's response at the drip's rate, the header at once, then the body a second's worth
// at a time, with a timer between pieces and no thread held. The page is made again for each piece
// rather than kept: its bytes depend on the target and the visit alone. Measured with 10,000
// connections dripped at 10 bytes a second, pages of 100 addresses, one thread: 144 MB resident
// with the pages kept, 59 MB made again, for half a core spent making them.
asio::awaitable<void> DripResponse(beast::tcp_stream& stream, THttpResponse& response,
                                   std::string_view target, const TVisitor& visitor,
                                   const TServerShared& shared, boost::system::error_code& error)
{
    const std::size_t bodySize = response.body().size();
    std::string().swap(response.body());
    http::response_serializer<http::string_body> serializer(response);
    stream.expires_after(WriteTimeout);
    co_await http::async_write_header(stream, serializer, ErrorInto(error));

    const auto pieceSize = static_cast<std::size_t>(shared.Options.Drip);
    asio::steady_timer timer(stream.get_executor());
    std::string piece;
    for (std::size_t sent = 0; !error && sent < bodySize; sent += piece.size()) {
        timer.expires_after(DripPause);
        co_await timer.async_wait(ErrorInto(error));
        if (error)
            co_return;
        TMazePage& page = ThreadPage();
        shared.Maze.MakePage(target, visitor, page);
        assert(page.Body.size() == bodySize);
        if (page.Body.size() != bodySize)
            co_return;
        piece.assign(page.Body, sent, pieceSize);
        stream.expires_after(WriteTimeout);
        co_await asio::async_write(stream, asio::buffer(piece), ErrorInto(error));
    }
}

// Ends the sending side, then reads what the client still sends, for a while, before the close.
asio::awaitable<void> LingeringClose(beast::tcp_stream& stream)
{
    boost::system::error_code error;
    stream.socket().shutdown(tcp::socket::shutdown_send, error);
    stream.expires_after(LingerTimeout);
    char drop[4096];
    for (std::size_t dropped = 0; !error && dropped < LingerBytes;)
        dropped += co_await stream.async_read_some(asio::buffer(drop), ErrorInto(error));
}

} // namespace

asio::awaitable<void> ServeConnection(tcp::socket socket, asio::ip::address peer, const TServerShared& shared,
                                      [[maybe_unused]] TConnectionLimits::TTicket ticket)
{
    // The ticket holds the connection's place in the limits for as long as this frame lives.
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer(ReadBufferLimit);
    boost::system::error_code error;
    const bool dripping = shared.Options.Drip > 0;
    for (;;) {
        // Waiting for a request is idling; from its first byte on, the request has a deadline.
        if (buffer.size() == 0) {
            stream.expires_after(IdleTimeout);
            const std::size_t got =
                co_await stream.async_read_some(buffer.prepare(FirstRead), ErrorInto(error));
            if (error)
                co_return;
            buffer.commit(got);
        }
        stream.expires_after(RequestTimeout);
        http::request_parser<http::string_body> parser;
        parser.header_limit(HeaderLimit);
        parser.body_limit(BodyLimit);
        co_await http::async_read(stream, buffer, parser, ErrorInto(error));
        if (error == beast::error::timeout || error == http::error::end_of_stream ||
            error == asio::error::eof || error == asio::error::connection_reset)
            co_return;

        const THttpRequest& request = parser.get();
        // Made for each request and gone with it, so that an idle connection holds no page.
        THttpResponse response;
        if (error || request.target().size() > RequestLineLimit) {
            MakeErrorReply(error ? ReadErrorStatus(error, request) : http::status::uri_too_long, response);
            stream.expires_after(WriteTimeout);
            co_await http::async_write(stream, response, ErrorInto(error));
            Log(Unmapped(peer).to_string(), request.target().empty() ? "" : RequestLine(request), response,
                response.body().size(), &request, "");
            if (!error)
                co_await LingeringClose(stream);
            co_return;
        }

        const TVisitor visitor{VisitorAddress(peer, shared.Options.TrustedProxies,
                                              JoinedField(request, "X-Forwarded-For"),
                                              JoinedField(request, http::to_string(http::field::forwarded)))
                                   .to_string(),
                               static_cast<std::int64_t>(std::time(nullptr))};
        const bool isPage = MakeReply(request, shared.Maze, visitor, ThreadPage(), response);
        const std::string pageId = isPage ? ThreadPage().PageId : "";
        const std::size_t bodyBytes = response.body().size();
        if (dripping && isPage && bodyBytes > static_cast<std::size_t>(shared.Options.Drip)) {
            co_await DripResponse(stream, response, request.target(), visitor, shared, error);
        } else {
            stream.expires_after(WriteTimeout);
            co_await http::async_write(stream, response, ErrorInto(error));
        }
        Log(visitor.Address, RequestLine(request), response, bodyBytes, &request, pageId);
        if (error)
            co_return;
        if (!response.keep_alive()) {
            stream.socket().shutdown(tcp::socket::shutdown_send, error);
            co_return;
        }
    }
}

asio::awaitable<void> RefuseConnection(tcp::socket socket)
{
    beast::tcp_stream stream(std::move(socket));
    THttpResponse response;
    MakeErrorReply(http::status::service_unavailable, response);
    response.set(http::field::retry_after, RetryAfterSeconds);
    boost::system::error_code error;
    stream.expires_after(LingerTimeout);
    co_await http::async_write(stream, response, ErrorInto(error));
    if (!error)
        co_await LingeringClose(stream);
}
