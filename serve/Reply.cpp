#include "serve/Reply.h"

#include "serve/FieldList.h"
#include "serve/HttpDate.h"

#include <charconv>
#include <ctime>
#include <iterator>

namespace {

constexpr std::string_view HtmlType = "text/html; charset=utf-8";
constexpr std::string_view TextType = "text/plain; charset=utf-8";

// If-None-Match's list of entity tags against the page's: "*" or any tag, weak ones compared by
// their opaque part, as the weak comparison that If-None-Match uses has it.
bool NoneMatchHolds(std::string_view ifNoneMatch, std::string_view etag)
{
    for (std::string_view tag : Split(ifNoneMatch, ',')) {
        if (tag.starts_with("W/"))
            tag.remove_prefix(2);
        if (tag == "*" || (!tag.empty() && tag == etag))
            return true;
    }
    return false;
}

// If-Modified-Since against the page's Last-Modified, compared as text, as nginx compares them
// by default: a client's date for a page of the maze is the one the maze gave it, and no page
// changes after it.
bool ModifiedSinceHolds(const THttpRequest& request, std::string_view lastModified)
{
    const auto ifModifiedSince = request.find(http::field::if_modified_since);
    return ifModifiedSince != request.end() && ifModifiedSince->value() == lastModified;
}

// An HTTP/1.1 request names its host exactly once, and no request names two: a request that does
// otherwise gets 400, as HTTP asks of every server, and as the site's own web server answers it.
bool HostFieldSound(const THttpRequest& request)
{
    const auto [first, end] = request.equal_range(http::field::host);
    if (first == end)
        return request.version() < 11;
    return std::next(first) == end;
}

// The Date field's value, made once a second by each thread rather than for every reply.
std::string_view CurrentHttpDate()
{
    thread_local std::time_t made = -1;
    thread_local std::string date;
    const std::time_t now = std::time(nullptr);
    if (now != made) {
        date = HttpDate(now);
        made = now;
    }
    return date;
}

void AppendField(std::string& bytes, std::string_view name, std::string_view value)
{
    bytes += name;
    bytes += ": ";
    bytes += value;
    bytes += "\r\n";
}

void AppendNumber(std::string& bytes, std::size_t number)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    bytes.append(digits, end);
}

// The status line and the fields every reply has. HTTP/1.1 stays open unless told to close,
// HTTP/1.0 closes unless told to stay open.
void StartReply(unsigned version, http::status status, bool keepAlive, TReply& reply)
{
    reply.Header.clear();
    reply.Body = {};
    reply.Status = static_cast<unsigned>(status);
    reply.KeepAlive = keepAlive;
    std::string& bytes = reply.Header;
    bytes += version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
    AppendNumber(bytes, reply.Status);
    bytes += ' ';
    bytes += http::obsolete_reason(status);
    bytes += "\r\n";
    AppendField(bytes, "Date", CurrentHttpDate());
    if (version == 10 && keepAlive)
        AppendField(bytes, "Connection", "keep-alive");
    else if (version != 10 && !keepAlive)
        AppendField(bytes, "Connection", "close");
}

void StartReply(const THttpRequest& request, http::status status, TReply& reply)
{
    StartReply(request.version() == 10 ? 10 : 11, status, request.keep_alive(), reply);
}

// Ends the header with the body's type and length, and gives the body unless the request is HEAD.
void EndWithBody(const THttpRequest* request, std::string_view type, std::string_view body, TReply& reply)
{
    AppendField(reply.Header, "Content-Type", type);
    reply.Header += "Content-Length: ";
    AppendNumber(reply.Header, body.size());
    reply.Header += "\r\n\r\n";
    if (!request || request->method() != http::verb::head)
        reply.Body = body;
}

} // namespace

bool MakeReply(const THttpRequest& request, const TMaze& maze, const TVisitor& visitor, TMazePage& page,
               TReply& reply)
{
    if (!HostFieldSound(request)) {
        StartReply(request.version() == 10 ? 10 : 11, http::status::bad_request, false, reply);
        EndWithBody(&request, TextType, "Bad request\n", reply);
        return false;
    }
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
        StartReply(request, http::status::method_not_allowed, reply);
        AppendField(reply.Header, "Allow", "GET, HEAD");
        EndWithBody(&request, TextType, "Method not allowed\n", reply);
        return false;
    }
    const std::string_view target = request.target();
    switch (maze.Route(target)) {
    case TRoute::NotFound:
        StartReply(request, http::status::not_found, reply);
        EndWithBody(&request, TextType, "Not found\n", reply);
        return false;
    case TRoute::RobotsTxt:
        StartReply(request, http::status::ok, reply);
        EndWithBody(&request, TextType, maze.RobotsTxt(), reply);
        return false;
    case TRoute::Page:
        break;
    }

    maze.MakePage(target, visitor, page);
    // If-None-Match, when sent, decides alone.
    const auto ifNoneMatch = request.find(http::field::if_none_match);
    const bool notModified = ifNoneMatch != request.end() ? NoneMatchHolds(ifNoneMatch->value(), page.ETag)
                                                          : ModifiedSinceHolds(request, page.LastModified);
    StartReply(request, notModified ? http::status::not_modified : http::status::ok, reply);
    AppendField(reply.Header, "ETag", page.ETag);
    AppendField(reply.Header, "Last-Modified", page.LastModified);
    // A page with tags names the visitor it was made for: no cache between the maze and its
    // visitors, a CDN's or a proxy's, may give it to another, who would then be taken for the first.
    if (!page.PageId.empty())
        AppendField(reply.Header, "Cache-Control", "private");
    if (notModified) {
        reply.Header += "\r\n";
    } else {
        EndWithBody(&request, HtmlType, page.Body, reply);
    }
    return true;
}

void MakeErrorReply(http::status status, TReply& reply, std::string_view retryAfter)
{
    StartReply(11, status, false, reply);
    if (!retryAfter.empty())
        AppendField(reply.Header, "Retry-After", retryAfter);
    reply.MadeBody = http::obsolete_reason(status);
    reply.MadeBody += '\n';
    EndWithBody(nullptr, TextType, reply.MadeBody, reply);
}
