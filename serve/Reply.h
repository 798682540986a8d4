#pragma once

#include "serve/Asio.h"
#include "serve/Maze.h"

using THttpRequest = http::request<http::string_body>;
using THttpResponse = http::response<http::string_body>;

// What a request gets from the maze: a page (200 text/html, or 304 when If-None-Match holds its
// ETag), robots.txt, 404 outside the prefix, 405 for methods other than GET and HEAD. HEAD gets
// the header GET would, without the body. The page is made in page, whose buffers the caller may
// keep from call to call, and copied into response. True when the reply is a page of the maze.
bool MakeReply(const THttpRequest& request, const TMaze& maze, const TVisitor& visitor, TMazePage& page,
               THttpResponse& response);

// A short text/plain reply for a request that is not read further; the connection then closes.
void MakeErrorReply(http::status status, THttpResponse& response);
