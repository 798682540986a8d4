#include "serve/Reply.h"

#include "serve/HttpDate.h"

#include <ctime>

namespace {

constexpr std::string_view HtmlType = "text/html; charset=utf-8";
constexpr std::string_view TextType = "text/plain; charset=utf-8";

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// If-None-Match's list of entity tags against the page's: "*" or any tag, weak ones compared by
// their opaque part, as the weak comparison that If-None-Match uses has it.
bool NoneMatchHolds(std::string_view ifNoneMatch, std::string_view etag)
{
    for (std::size_t at = 0; at <= ifNoneMatch.size();) {
        std::size_t end = ifNoneMatch.find(',', at);
        if (end == std::string_view::npos)
            end = ifNoneMatch.size();
        std::string_view tag = Trimmed(ifNoneMatch.substr(at, end - at));
        if (tag.starts_with("W/"))
            tag.remove_prefix(2);
        if (tag == "*" || (!tag.empty() && tag == etag))
            return true;
        at = end + 1;
    }
    return false;
}

void StartReply(const THttpRequest& request, http::status status, THttpResponse& response)
{
    response.clear();
    response.body().clear();
    response.result(status);
    response.version(request.version() == 10 ? 10 : 11);
    response.set(http::field::date, HttpDate(std::time(nullptr)));
    response.keep_alive(request.keep_alive());
}

void SetBody(const THttpRequest& request, std::string_view type, THttpResponse& response)
{
    response.set(http::field::content_type, type);
    response.content_length(response.body().size());
    if (request.method() == http::verb::head)
        response.body().clear();
}

} // namespace

bool MakeReply(const THttpRequest& request, const TMaze& maze, const TVisitor& visitor, TMazePage& page,
               THttpResponse& response)
{
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
        StartReply(request, http::status::method_not_allowed, response);
        response.set(http::field::allow, "GET, HEAD");
        response.body() = "Method not allowed\n";
        SetBody(request, TextType, response);
        return false;
    }
    const std::string_view target = request.target();
    switch (maze.Route(target)) {
    case TRoute::NotFound:
        StartReply(request, http::status::not_found, response);
        response.body() = "Not found\n";
        SetBody(request, TextType, response);
        return false;
    case TRoute::RobotsTxt:
        StartReply(request, http::status::ok, response);
        response.body() = maze.RobotsTxt();
        SetBody(request, TextType, response);
        return false;
    case TRoute::Page:
        break;
    }

    maze.MakePage(target, visitor, page);
    const auto ifNoneMatch = request.find(http::field::if_none_match);
    if (ifNoneMatch != request.end() && NoneMatchHolds(ifNoneMatch->value(), page.ETag)) {
        StartReply(request, http::status::not_modified, response);
    } else {
        StartReply(request, http::status::ok, response);
        response.body() = page.Body;
        SetBody(request, HtmlType, response);
    }
    response.set(http::field::etag, page.ETag);
    response.set(http::field::last_modified, page.LastModified);
    return true;
}

void MakeErrorReply(http::status status, THttpResponse& response)
{
    response.clear();
    response.result(status);
    response.version(11);
    response.set(http::field::date, HttpDate(std::time(nullptr)));
    response.set(http::field::content_type, TextType);
    response.keep_alive(false);
    response.body() = std::string(http::obsolete_reason(status)) + "\n";
    response.content_length(response.body().size());
}
