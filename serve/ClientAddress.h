#pragma once

#include "serve/NetworkAddress.h"

#include <span>
#include <string_view>

// The visitor behind a connection. From a peer that is one of the trusted proxies, the proxies'
// own record of the hops is believed: X-Forwarded-For ("client, proxy1, proxy2"), else Forwarded
// ("for=client, for=proxy1"), all of a request's fields of it joined by commas. Each proxy adds
// the address it was reached from at the right, so the visitor is the rightmost address that is
// not itself a trusted proxy: what lies left of it was written by the visitor and may be anything.
// A hop that is no address ("unknown", a hidden name) ends the walk at the last one believed.
asio::ip::address VisitorAddress(const asio::ip::address& peer, std::span<const TAddressRange> trusted,
                                 std::string_view forwardedFor, std::string_view forwarded);

bool IsTrusted(const asio::ip::address& address, std::span<const TAddressRange> trusted);
