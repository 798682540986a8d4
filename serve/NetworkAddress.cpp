/*
 * Turns text into addresses, endpoints and networks, and addresses into the key that connection
 * limits are counted by. Every parser goes through Unmapped, so a dual-stack socket's mapped IPv4
 * peer is matched and counted as the plain IPv4 address it carries. ParseListenAddress and
 * TAddressRange raise Exception naming the text. Contains compares raw bytes laid out by
 * AddressBytes.
 */
#include "serve/NetworkAddress.h"

#include "rtl/Exceptions.h"

#include <charconv>

namespace {

// Returned, not thrown, so that each caller can throw it where the text fails.
Exception BadListenAddress(std::string_view text)
{
    return Exception("'" + std::string(text) +
                     "' is not an address to listen on (ADDRESS:PORT, [IPV6-ADDRESS]:PORT)");
}

// The bytes of an address, IPv4 or IPv6, and how many bits that makes.
std::array<unsigned char, 16> AddressBytes(const asio::ip::address& address, unsigned& bits)
{
    // IPv4 fills only the first 4 bytes and leaves the rest zero, so both families share one
    // bit-by-bit comparison in Contains.
    std::array<unsigned char, 16> bytes{};
    if (address.is_v4()) {
        const auto v4 = address.to_v4().to_bytes();
        std::copy(v4.begin(), v4.end(), bytes.begin());
        bits = 32;
    } else {
        bytes = address.to_v6().to_bytes();
        bits = 128;
    }
    return bytes;
}

} // namespace

std::optional<asio::ip::address> ParseIpAddress(std::string_view text)
{
    boost::system::error_code error;
    const asio::ip::address address = asio::ip::make_address(std::string(text), error);
    if (error)
        return std::nullopt;
    return Unmapped(address);
}

asio::ip::address Unmapped(const asio::ip::address& address)
{
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    return address;
}

tcp::endpoint ParseListenAddress(std::string_view text)
{
    // The last colon splits off the port, so an IPv6 host's own colons stay in the host part:
    // "[::1]:8025" gives host "[::1]" and port "8025".
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        throw BadListenAddress(text);
    std::string_view host = text.substr(0, colon);
    const std::string_view portText = text.substr(colon + 1);
    const bool bracketed = host.starts_with('[') && host.ends_with(']');
    if (bracketed)
        host = host.substr(1, host.size() - 2);

    unsigned port = 0;
    const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || error != std::errc() || end != portText.data() + portText.size() || port > 65535)
        throw BadListenAddress(text);
    boost::system::error_code parseError;
    const asio::ip::address address = asio::ip::make_address(std::string(host), parseError);
    // An IPv6 address is written in brackets, so that its own colons cannot be taken for the port's.
    if (parseError || address.is_v6() != bracketed)
        throw BadListenAddress(text);
    return {address, static_cast<unsigned short>(port)};
}

TAddressRange::TAddressRange(std::string_view text)
{
    const std::size_t slash = text.find('/');
    // Without a slash, substr takes the whole text, so a bare address is a network of its full
    // length.
    const std::optional<asio::ip::address> network = ParseIpAddress(text.substr(0, slash));
    if (!network)
        throw Exception("'" + std::string(text) + "' is not an IP address or network");
    FNetwork = *network;
    unsigned bits = 0;
    AddressBytes(FNetwork, bits);
    FPrefixLength = bits;
    if (slash != std::string_view::npos) {
        const std::string_view length = text.substr(slash + 1);
        const auto [end, error] =
            std::from_chars(length.data(), length.data() + length.size(), FPrefixLength);
        if (length.empty() || error != std::errc() || end != length.data() + length.size() ||
            FPrefixLength > bits)
            throw Exception("'" + std::string(text) + "' is not an IP address or network");
    }
}

bool TAddressRange::Contains(const asio::ip::address& address) const
{
    const asio::ip::address plain = Unmapped(address);
    // An IPv4 range never holds an IPv6 address, and the other way round.
    if (plain.is_v4() != FNetwork.is_v4())
        return false;
    unsigned bits = 0;
    const auto a = AddressBytes(plain, bits);
    const auto n = AddressBytes(FNetwork, bits);
    // Bit 9, for example, is in byte 1 under mask 0x40. A prefix of 0 runs no loop and holds every
    // address of the family.
    for (unsigned bit = 0; bit < FPrefixLength; ++bit) {
        const unsigned mask = 0x80u >> (bit % 8);
        if ((a[bit / 8] & mask) != (n[bit / 8] & mask))
            return false;
    }
    return true;
}

std::string ClientKey(const asio::ip::address& address)
{
    const asio::ip::address plain = Unmapped(address);
    if (plain.is_v4())
        return plain.to_string();
    auto bytes = plain.to_v6().to_bytes();
    // Keeps the first 8 bytes, the /64: "2001:db8:1:2:3:4:5:6" gives "2001:db8:1:2::/64".
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return asio::ip::address_v6(bytes).to_string() + "/64";
}
