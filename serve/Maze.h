#pragma once

#include "serve/BlockCipher.h"
#include "serve/KeyedHash.h"
#include "serve/MazeKey.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TMazeOptions {
    std::string Prefix = "/";           // begins with '/'; the maze adds the closing '/' when left out
    int Addresses = 100;                // addresses per page
    int Links = 10;                     // links to further pages per page
    std::vector<std::string> Domains{}; // the owner's domains, for tagged addresses
    int Tagged = 0;                     // tagged addresses per page (0 when no domain is given)
};

// The most addresses, and the most links, a page may hold.
inline constexpr int MaxMazePageItems = 100'000;

struct TVisitor {
    std::string Address;   // the visitor's IP as text: "203.0.113.7", "2001:db8::1"
    std::int64_t Time = 0; // Unix seconds of the request
};

enum class TRoute { Page, RobotsTxt, NotFound };

struct TMazePage {
    std::string Body;         // the HTML document
    std::string ETag;         // with its quotes: "\"...\""
    std::string LastModified; // an HTTP-date
    std::string PageId;       // the tags' page id, for the log line; empty when the page has no tags
};

struct TDecodedTag {
    std::string Visitor; // "203.0.113.7", or an IPv6 /64 as "2001:db8:1:2::/64"
    std::string Hour;    // "2026-12-17T14Z"
    std::string PageId;
};

// The maze: every path under the prefix is a page, made afresh from the key, the path and the
// options alone, and its tagged addresses from the visit. Nothing of the request but the path's
// keyed hash reaches the page: the path seeds the page's own random source, the query is cut
// off, and the visitor's address reaches it only encrypted in the tags.
class TMaze {
public:
    // Raises Exception with a one-line message for options it cannot serve: a prefix that does
    // not begin with '/' or holds more than letters, digits, "-._~/" (or a dot segment),
    // counts below 0 or above MaxMazePageItems, more tagged addresses than addresses or than
    // MaxTagsPerPage (serve/Tag.h), tags without a domain, a domain that is not a domain name.
    TMaze(const TMazeKey& key, TMazeOptions options);

    // Where a request target (as sent: percent-encoded path with an optional query) leads:
    // PREFIX/robots.txt to RobotsTxt; any other path that begins with the prefix to Page, unless
    // a segment of it is "." or ".." (as sent or percent-encoded), which names another path; the
    // rest, and targets that are not a path (see serve/MazeTarget.h), to NotFound.
    TRoute Route(std::string_view target) const;

    // The page at target (Route gave Page). Safe to call from many threads at once; out's buffers
    // are reused from call to call. The same path, options and key give the same page; the query
    // does not change it. With tags, their visitor and hour change them and the ETag with them.
    void MakePage(std::string_view target, const TVisitor& visitor, TMazePage& out) const;

    // text/plain body of robots.txt, disallowing the prefix.
    const std::string& RobotsTxt() const { return FRobotsTxt; }

    // A tagged address this key made, back to its visit; none for anything else. Takes the local
    // part alone too, in either case, whatever the domain.
    std::optional<TDecodedTag> Decode(std::string_view address) const;

private:
    TMazeOptions FOptions;
    TKeyedHash FPageHash;
    TBlockCipher FTagCipher;
    std::string FRobotsTxt;
    std::string FRobotsPath;
    // What else the page depends on, hashed with the path, so that other options give other
    // pages and ETags.
    std::string FOptionsText;
    std::size_t FMostPageSize = 0;
};
