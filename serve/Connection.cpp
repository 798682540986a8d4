#include "serve/Connection.h"

#include "serve/AccessLog.h"
#include "serve/ClientAddress.h"
#include "serve/Reply.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <chrono>
#include <ctime>

namespace {

using namespace std::chrono_literals;

using TTimer = TDeadline::TTimer;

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
    return asio::redirect_error(UseAwaitable, error);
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

// The request line as received, made in a buffer of the thread's rather than allocated for each
// request (serve_bench's cpu_per_page): valid until the next call on the thread.
std::string_view RequestLine(const THttpRequest& request)
{
    thread_local std::string line;
    line = request.method_string();
    line += ' ';
    line += request.target();
    line += " HTTP/";
    line += static_cast<char>('0' + request.version() / 10);
    line += '.';
    line += static_cast<char>('0' + request.version() % 10);
    return line;
}

bool HasField(const THttpRequest& request, std::string_view name)
{
    return request.find(name) != request.end();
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

// What a request's line takes from the thread's reply and page, copied out of them before any
// wait: another connection of the thread may reuse them meanwhile. The page id is a few bytes,
// held without an allocation.
struct TReplyForLog {
    unsigned Status = 0;
    std::string PageId;
};

void Log(std::string_view client, std::string_view requestLine, unsigned status, std::uint64_t bodyBytes,
         const THttpRequest* request, std::string_view pageId)
{
    TAccessLogEntry entry;
    entry.Client = client;
    entry.Time = std::time(nullptr);
    entry.RequestLine = requestLine;
    entry.Status = status;
    entry.BodyBytes = bodyBytes;
    if (request) {
        entry.Referer = FieldOf(*request, http::field::referer);
        entry.UserAgent = FieldOf(*request, http::field::user_agent);
    }
    entry.PageId = pageId;
    BufferLogLine(entry);
}

// The page and the reply every connection of this thread makes its own in, their buffers kept
// from request to request, so that an idle connection holds neither. Only used between two
// suspensions: another connection of the thread may run in between.
TMazePage& ThreadPage()
{
    thread_local TMazePage page;
    return page;
}

TReply& ThreadReply()
{
    thread_local TReply reply;
    return reply;
}

// Writes what the socket takes at once, the header and the body in one gather write, with no wait
// and no timer; what it did not take is left in header and body. True when that was all, as it
// nearly always is, or when the connection failed (error says so). A plain function rather than a
// coroutine, so that the usual case costs no coroutine frame (serve_bench's cpu_per_page).
bool SentAtOnce(TSocket& socket, std::string_view& header, std::string_view& body,
                boost::system::error_code& error)
{
    const std::array<asio::const_buffer, 2> buffers{asio::buffer(header), asio::buffer(body)};
    std::size_t sent = socket.write_some(buffers, error);
    if (error == asio::error::would_block) {
        error = {};
        sent = 0;
    } else if (error) {
        return true;
    }
    const std::size_t ofHeader = std::min(sent, header.size());
    header.remove_prefix(ofHeader);
    body.remove_prefix(sent - ofHeader);
    return header.empty() && body.empty();
}

// Sends what SentAtOnce left, as the client takes it, copied out of the thread's buffers, which
// another connection of the thread may reuse meanwhile. Gives how many bytes of the body the
// socket took, all of them unless the sending failed.
TAwaitable<std::size_t> SendRest(TSocket& socket, TDeadline& deadline, std::string_view header,
                                 std::string_view body, boost::system::error_code& error,
                                 std::chrono::steady_clock::duration timeout = WriteTimeout)
{
    std::string rest;
    rest.reserve(header.size() + body.size());
    rest += header;
    rest += body;
    const std::size_t headerSize = header.size();
    deadline.ExpiresAfter(timeout);
    const std::size_t sent = co_await asio::async_write(socket, asio::buffer(rest), ErrorInto(error));
    co_return sent > headerSize ? sent - headerSize : 0;
}

// Sends a page's response at the drip's rate, the header at once, then the body a second's worth
// at a time, with a timer between pieces and no thread held. The page is made again for each piece
// rather than kept: its bytes depend on the target and the visit alone. Measured with 10,000
// connections dripped at 10 bytes a second, pages of 100 addresses, one thread: 144 MB resident
// with the pages kept, 59 MB made again, for half a core spent making them. Gives how many bytes
// of the body the socket took, up to the end, a failure or a stop.
TAwaitable<std::size_t> DripResponse(TSocket& socket, TDeadline& deadline, std::string_view header,
                                     std::size_t bodySize, std::string_view target, const TVisitor& visitor,
                                     const TServerShared& shared, boost::system::error_code& error)
{
    std::string_view body;
    if (!SentAtOnce(socket, header, body, error))
        co_await SendRest(socket, deadline, header, body, error);

    const auto pieceSize = static_cast<std::size_t>(shared.Options.Drip);
    TTimer timer(socket.get_executor());
    std::string piece;
    std::size_t sent = 0;
    while (!error && sent < bodySize) {
        deadline.Clear(&timer);
        timer.expires_after(DripPause);
        co_await timer.async_wait(ErrorInto(error));
        if (error)
            break;
        TMazePage& page = ThreadPage();
        shared.Maze.MakePage(target, visitor, page);
        assert(page.Body.size() == bodySize);
        if (page.Body.size() != bodySize)
            break;
        piece.assign(page.Body, sent, pieceSize);
        deadline.ExpiresAfter(WriteTimeout);
        sent += co_await asio::async_write(socket, asio::buffer(piece), ErrorInto(error));
    }
    co_return sent;
}

// One request as it is read: Beast's parser, and which deadline it was given.
struct TRequestRead {
    TRequestRead()
    {
        Parser.header_limit(HeaderLimit);
        Parser.body_limit(BodyLimit);
        Parser.eager(true);
    }

    http::request_parser<http::string_body> Parser;
    bool IdleArmed = false;
    bool RequestArmed = false;
};

// Requests are fed to Beast's parser from the connection's buffer, and the buffer from the client
// by the connection itself, rather than by http::async_read, so that a request already whole in
// the buffer costs no composed operation, no post and no wait, the connection's deadline is set
// once for each request, not for each read, and the reading costs no coroutine frame of its own
// (serve_bench's cpu_per_page).
//
// Feeds the parser what buffer holds. True when the request is whole or has failed (error says
// how); false when it needs more from the client, with the deadline for that set: waiting for a
// request is idling; from its first byte on, the request has a deadline.
bool ParsedFromBuffer(beast::flat_buffer& buffer, TDeadline& deadline, TRequestRead& read,
                      boost::system::error_code& error)
{
    if (buffer.size() > 0) {
        buffer.consume(read.Parser.put(buffer.data(), error));
        if (read.Parser.is_done())
            return true;
        if (error && error != http::error::need_more)
            return true;
        error = {};
    }
    if (buffer.size() >= buffer.max_size()) {
        error = http::error::buffer_overflow;
        return true;
    }
    if (read.Parser.got_some() && !read.RequestArmed) {
        deadline.ExpiresAfter(RequestTimeout);
        read.RequestArmed = true;
    } else if (!read.Parser.got_some() && !read.IdleArmed) {
        deadline.ExpiresAfter(IdleTimeout);
        read.IdleArmed = true;
    }
    return false;
}

asio::mutable_buffer RoomToRead(beast::flat_buffer& buffer)
{
    return buffer.prepare(std::min(buffer.max_size() - buffer.size(), FirstRead));
}

// Takes what a read gave into buffer. True when the reading ends: an error, the deadline met (as
// beast::error::timeout), or the end of the stream, which ends a request begun and is the client
// gone (http::error::end_of_stream) when none was. An error with nothing parsed is the client gone
// or idle; past the first byte, the request's.
bool ReadEnded(std::size_t got, beast::flat_buffer& buffer, TDeadline& deadline, TRequestRead& read,
               boost::system::error_code& error)
{
    buffer.commit(got);
    if (deadline.Expired()) {
        error = beast::error::timeout;
        return true;
    }
    if (error == asio::error::eof) {
        if (read.Parser.got_some())
            read.Parser.put_eof(error);
        else
            error = http::error::end_of_stream;
        return true;
    }
    return bool(error);
}

// Ends the sending side, then reads what the client still sends, for a while, before the close.
TAwaitable<> LingeringClose(TSocket& socket, TDeadline& deadline)
{
    boost::system::error_code error;
    socket.shutdown(tcp::socket::shutdown_send, error);
    deadline.ExpiresAfter(LingerTimeout);
    char drop[4096];
    for (std::size_t dropped = 0; !error && dropped < LingerBytes;)
        dropped += co_await socket.async_read_some(asio::buffer(drop), ErrorInto(error));
}

} // namespace

TAwaitable<> ServeConnection(TSocket socket, asio::ip::address peer, const TServerShared& shared,
                             [[maybe_unused]] TConnectionLimits::TTicket ticket)
{
    // The ticket holds the connection's place in the limits for as long as this frame lives.
    TDeadline deadline(socket);
    // For the writes at once; the waits are Asio's own either way.
    socket.non_blocking(true);
    beast::flat_buffer buffer(ReadBufferLimit);
    boost::system::error_code error;
    const bool dripping = shared.Options.Drip > 0;
    // The peer's own address as text, made once for the connection rather than for each request:
    // the visitor whenever no trusted proxy names another (serve_bench's cpu_per_page).
    const asio::ip::address peerAddress = Unmapped(peer);
    const std::string peerText = peerAddress.to_string();
    const bool peerTrusted = IsTrusted(peerAddress, shared.Options.TrustedProxies);
    TVisitor visitor{peerText, 0};
    for (;;) {
        TRequestRead read;
        for (bool yielded = false; !ParsedFromBuffer(buffer, deadline, read, error);) {
            // With nothing buffered, the thread's other connections go first, whose events are in
            // already, and only then the read: Asio tries each read before it waits, and one made
            // at once, before the client has had the reply, fails nearly always, a system call a
            // page for nothing (serve_bench's cpu_per_page; under wrk 1.9 reads a page before, 1.0
            // to 1.4 after). The deadline for the wait is set by then.
            if (!yielded && buffer.size() == 0) {
                yielded = true;
                co_await asio::post(socket.get_executor(), UseAwaitable);
            }
            const std::size_t got = co_await socket.async_read_some(RoomToRead(buffer), ErrorInto(error));
            if (ReadEnded(got, buffer, deadline, read, error))
                break;
        }
        if (error && (!read.Parser.got_some() || error == beast::error::timeout ||
                      error == http::error::end_of_stream || error == asio::error::connection_reset))
            co_return;
        // Closed by a stop or a deadline while requests waited whole in the buffer: none of them is
        // begun.
        if (deadline.Expired())
            co_return;

        const THttpRequest& request = read.Parser.get();
        TReply& reply = ThreadReply();
        if (error || request.target().size() > RequestLineLimit) {
            MakeErrorReply(error ? ReadErrorStatus(error, request) : http::status::uri_too_long, reply);
            const unsigned status = reply.Status;
            std::string_view header = reply.Header;
            std::string_view body = reply.Body;
            const bool sentAtOnce = SentAtOnce(socket, header, body, error);
            std::size_t bodySent = reply.Body.size() - body.size();
            if (!sentAtOnce)
                bodySent += co_await SendRest(socket, deadline, header, body, error);
            Log(peerText, request.target().empty() ? "" : RequestLine(request), status, bodySent, &request,
                "");
            if (!error)
                co_await LingeringClose(socket, deadline);
            co_return;
        }

        // Without the proxies' fields the visitor is the peer, trusted or not.
        constexpr std::string_view ForwardedFor = "X-Forwarded-For";
        const std::string_view forwarded = http::to_string(http::field::forwarded);
        if (peerTrusted && (HasField(request, ForwardedFor) || HasField(request, forwarded))) {
            const asio::ip::address address =
                VisitorAddress(peer, shared.Options.TrustedProxies, JoinedField(request, ForwardedFor),
                               JoinedField(request, forwarded));
            visitor.Address = address == peerAddress ? peerText : address.to_string();
        } else {
            visitor.Address = peerText;
        }
        visitor.Time = static_cast<std::int64_t>(std::time(nullptr));
        const bool isPage = MakeReply(request, shared.Maze, visitor, ThreadPage(), reply);
        const bool keepAlive = reply.KeepAlive;
        // Each request is logged once its response has ended, sent, failed or cut by a stop, with
        // the bytes of the body the socket took.
        if (dripping && isPage && reply.Body.size() > static_cast<std::size_t>(shared.Options.Drip)) {
            const std::string header(reply.Header);
            const TReplyForLog line{reply.Status, ThreadPage().PageId};
            const std::size_t bodySent = co_await DripResponse(socket, deadline, header, reply.Body.size(),
                                                               request.target(), visitor, shared, error);
            Log(visitor.Address, RequestLine(request), line.Status, bodySent, &request, line.PageId);
        } else {
            const std::string_view pageId =
                isPage ? std::string_view(ThreadPage().PageId) : std::string_view();
            std::string_view header = reply.Header;
            std::string_view body = reply.Body;
            if (SentAtOnce(socket, header, body, error)) {
                // Nothing waited: the reply and the page are still this request's.
                Log(visitor.Address, RequestLine(request), reply.Status, reply.Body.size() - body.size(),
                    &request, pageId);
            } else {
                const TReplyForLog line{reply.Status, std::string(pageId)};
                const std::size_t sentAtOnce = reply.Body.size() - body.size();
                const std::size_t sentAfter = co_await SendRest(socket, deadline, header, body, error);
                Log(visitor.Address, RequestLine(request), line.Status, sentAtOnce + sentAfter, &request,
                    line.PageId);
            }
        }
        if (error)
            co_return;
        if (!keepAlive) {
            socket.shutdown(tcp::socket::shutdown_send, error);
            co_return;
        }
    }
}

TAwaitable<> RefuseConnection(TSocket socket)
{
    TDeadline deadline(socket);
    socket.non_blocking(true);
    TReply& reply = ThreadReply();
    MakeErrorReply(http::status::service_unavailable, reply, RetryAfterSeconds);
    boost::system::error_code error;
    std::string_view header = reply.Header;
    std::string_view body = reply.Body;
    if (!SentAtOnce(socket, header, body, error))
        co_await SendRest(socket, deadline, header, body, error, LingerTimeout);
    if (!error)
        co_await LingeringClose(socket, deadline);
}
