#pragma once

#include "serve/Asio.h"
#include "serve/Maze.h"

#include <string>
#include <string_view>

using THttpRequest = http::request<http::string_body>;

// A response as it goes on the wire, status line, fields and body in one buffer, so that it leaves
// in one write; made by hand rather than through Beast's response and serializer, which cost an
// allocation for each field and a copy of the body (serve_bench's cpu_per_page).
struct TReply {
    std::string Bytes;
    std::size_t HeaderSize = 0;
    unsigned Status = 0;
    bool KeepAlive = false;

    std::string_view Header() const { return std::string_view(Bytes).substr(0, HeaderSize); }
    std::size_t BodySize() const { return Bytes.size() - HeaderSize; }
};

// What a request gets from the maze: a page (200 text/html, or 304 when If-None-Match holds its
// ETag), robots.txt, 404 outside the prefix, 405 for methods other than GET and HEAD. HEAD gets
// the header GET would, without the body. The page is made in page, whose buffers the caller may
// keep from call to call, and copied into reply, whose buffer may be kept likewise. True when the
// reply is a page of the maze.
bool MakeReply(const THttpRequest& request, const TMaze& maze, const TVisitor& visitor, TMazePage& page,
               TReply& reply);

// A short text/plain reply for a request that is not read further; the connection then closes.
// retryAfter, in seconds, when not empty.
void MakeErrorReply(http::status status, TReply& reply, std::string_view retryAfter = {});
