#pragma once

#include "serve/Asio.h"
#include "serve/Maze.h"

#include <string>
#include <string_view>

using THttpRequest = http::request<http::string_body>;

// A response as it goes on the wire: the status line and fields, made by hand rather than through
// Beast's response and serializer, which cost an allocation for each field and a copy of the body;
// then the body, left where it lies (the page's buffer, the maze's robots.txt, a constant) and sent
// with the header in one gather write rather than copied after it (serve_bench's cpu_per_page).
// Body views what it was made from: valid until that changes, and never copied with the reply.
struct TReply {
    TReply() = default;
    TReply(const TReply&) = delete;
    TReply& operator=(const TReply&) = delete;

    std::string Header;
    std::string_view Body; // empty for HEAD and 304
    unsigned Status = 0;
    bool KeepAlive = false;
    // The body of an error reply, made for it; Body views it.
    std::string MadeBody;
};

// What a request gets from the maze: a page (200 text/html, or 304 when If-None-Match holds its
// ETag or, without If-None-Match, If-Modified-Since is its Last-Modified; "Cache-Control: private"
// when it has tags), robots.txt, 404 outside the prefix, 405 for methods other than GET and HEAD,
// 400 for a request without its one Host field. HEAD gets the header GET would, without the body. The page is
// made in page, whose buffers the caller may keep from call to call, and that reply's body then views;
// reply's buffers may be kept likewise. True when the reply is a page of the maze.
bool MakeReply(const THttpRequest& request, const TMaze& maze, const TVisitor& visitor, TMazePage& page,
               TReply& reply);

// A short text/plain reply for a request that is not read further; the connection then closes.
// retryAfter, in seconds, when not empty.
void MakeErrorReply(http::status status, TReply& reply, std::string_view retryAfter = {});
