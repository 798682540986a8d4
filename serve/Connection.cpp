#include "serve/Connection.h"

#include "serve/AccessLog.h"
#include "serve/ClientAddress.h"
#include "serve/Reply.h"

#include <algorithm>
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

// The drip's pace: a tenth of the rate each tenth of a second, a byte at a time below 10 a second.
constexpr auto DripTicks = 10;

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
         const THttpRequest* request, std::string_view pageId)
{
    TAccessLogEntry entry;
    entry.Client = client;
    entry.Time = std::time(nullptr);
    entry.RequestLine = requestLine;
    entry.Status = response.result_int();
    entry.BodyBytes = response.body().size();
    if (request) {
        entry.Referer = FieldOf(*request, http::field::referer);
        entry.UserAgent = FieldOf(*request, http::field::user_agent);
    }
    entry.PageId = pageId;
    WriteLogLine(FormatAccessLogLine(entry));
}

// Sends the response at the drip's rate: a timer between pieces, no thread held.
asio::awaitable<void> DripResponse(beast::tcp_stream& stream, THttpResponse& response,
                                   std::int64_t bytesPerSecond, boost::system::error_code& error)
{
    const auto piece = static_cast<std::size_t>(std::max<std::int64_t>(1, bytesPerSecond / DripTicks));
    const auto pause = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(static_cast<double>(piece) / static_cast<double>(bytesPerSecond)));
    asio::steady_timer timer(stream.get_executor());
    http::response_serializer<http::string_body> serializer(response);
    while (!serializer.is_done()) {
        serializer.limit(piece);
        stream.expires_after(WriteTimeout);
        co_await http::async_write_some(stream, serializer, ErrorInto(error));
        if (error || serializer.is_done())
            co_return;
        timer.expires_after(pause);
        co_await timer.async_wait(ErrorInto(error));
        if (error)
            co_return;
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
    TMazePage page;
    THttpResponse response;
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
        if (error || request.target().size() > RequestLineLimit) {
            MakeErrorReply(error ? ReadErrorStatus(error, request) : http::status::uri_too_long, response);
            stream.expires_after(WriteTimeout);
            co_await http::async_write(stream, response, ErrorInto(error));
            Log(Unmapped(peer).to_string(), request.target().empty() ? "" : RequestLine(request), response,
                &request, "");
            if (!error)
                co_await LingeringClose(stream);
            co_return;
        }

        const TVisitor visitor{VisitorAddress(peer, shared.Options.TrustedProxies,
                                              JoinedField(request, "X-Forwarded-For"),
                                              JoinedField(request, http::to_string(http::field::forwarded)))
                                   .to_string(),
                               static_cast<std::int64_t>(std::time(nullptr))};
        const bool isPage = MakeReply(request, shared.Maze, visitor, page, response);
        if (dripping && isPage) {
            co_await DripResponse(stream, response, shared.Options.Drip, error);
        } else {
            stream.expires_after(WriteTimeout);
            co_await http::async_write(stream, response, ErrorInto(error));
        }
        Log(visitor.Address, RequestLine(request), response, &request, isPage ? page.PageId : "");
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
