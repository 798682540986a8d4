/*
 * Finds the visitor's address by walking the hops that trusted proxies recorded in X-Forwarded-For
 * or Forwarded. Each hop is taken in one of the forms proxies write, from right to left, as long
 * as the peer and each hop after it are trusted. HopAddress strips quotes, brackets and ports, and
 * ForwardedFor picks the for= node out of each Forwarded element.
 */
#include "serve/ClientAddress.h"

#include "serve/FieldList.h"

#include <algorithm>
#include <vector>

namespace {

// A hop as proxies write it: "203.0.113.7", "203.0.113.7:4711", "[2001:db8::1]:4711", "2001:db8::1".
std::optional<asio::ip::address> HopAddress(std::string_view hop)
{
    // Forwarded quotes nodes that hold a colon, as in for="[2001:db8::1]:4711".
    if (hop.size() >= 2 && hop.front() == '"' && hop.back() == '"')
        hop = hop.substr(1, hop.size() - 2);
    // For a bracketed IPv6 address, what follows ']' (a port) is ignored.
    if (hop.starts_with('[')) {
        const std::size_t close = hop.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        return ParseIpAddress(hop.substr(1, close - 1));
    }
    if (std::count(hop.begin(), hop.end(), ':') == 1)
        hop = hop.substr(0, hop.find(':'));
    return ParseIpAddress(hop);
}

// The for= node of each element of a Forwarded field, in order; an element without one as empty.
std::vector<std::string_view> ForwardedFor(std::string_view forwarded)
{
    std::vector<std::string_view> hops;
    for (const std::string_view element : Split(forwarded, ',')) {
        std::string_view node;
        for (const std::string_view pair : Split(element, ';')) {
            // The "for=" is matched without regard to case, and a later for= in the same element
            // wins over an earlier one.
            if (pair.size() > 4 && (pair[0] == 'f' || pair[0] == 'F') && (pair[1] == 'o' || pair[1] == 'O') &&
                (pair[2] == 'r' || pair[2] == 'R') && pair[3] == '=')
                node = pair.substr(4);
        }
        // An element without for= still takes its place, so the hops stay in order.
        hops.push_back(node);
    }
    return hops;
}

} // namespace

bool IsTrusted(const asio::ip::address& address, std::span<const TAddressRange> trusted)
{
    return std::any_of(trusted.begin(), trusted.end(),
                       [&](const TAddressRange& range) { return range.Contains(address); });
}

asio::ip::address VisitorAddress(const asio::ip::address& peer, std::span<const TAddressRange> trusted,
                                 std::string_view forwardedFor, std::string_view forwarded)
{
    asio::ip::address visitor = Unmapped(peer);
    if (!IsTrusted(visitor, trusted))
        return visitor;
    std::vector<std::string_view> hops;
    // X-Forwarded-For wins whenever it holds more than blanks.
    if (!Trimmed(forwardedFor).empty())
        hops = Split(forwardedFor, ',');
    else if (!Trimmed(forwarded).empty())
        hops = ForwardedFor(forwarded);
    for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
        const std::optional<asio::ip::address> address = HopAddress(*hop);
        // The walk stops here and keeps the last address it believed, which may be a trusted
        // proxy.
        if (!address)
            break;
        visitor = *address;
        if (!IsTrusted(visitor, trusted))
            break;
    }
    return visitor;
}
