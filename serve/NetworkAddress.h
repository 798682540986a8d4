#pragma once

#include "serve/Asio.h"

#include <optional>
#include <string>
#include <string_view>

// An address to listen on as typed: "127.0.0.1:8025", "[::1]:8025", "[::]:80". Raises Exception
// with one line naming the text for anything else.
tcp::endpoint ParseListenAddress(std::string_view text);

// An IP address as text ("203.0.113.7", "2001:db8::1"), or none. IPv4 addresses that come mapped
// into IPv6 (a dual-stack socket's peers) are given back as IPv4.
std::optional<asio::ip::address> ParseIpAddress(std::string_view text);
asio::ip::address Unmapped(const asio::ip::address& address);

// An address or a network of them, "192.0.2.1", "10.0.0.0/8", "2001:db8::/32".
class TAddressRange {
public:
    // Raises Exception naming the text when it is neither.
    explicit TAddressRange(std::string_view text);
    bool Contains(const asio::ip::address& address) const;

private:
    asio::ip::address FNetwork;
    unsigned FPrefixLength = 0;
};

// Who a connection's limit is counted for: an IPv4 address whole, an IPv6 one by its /64, which
// a single home or server is commonly given whole.
std::string ClientKey(const asio::ip::address& address);
