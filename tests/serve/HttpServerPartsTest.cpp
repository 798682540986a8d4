// The HTTP server's parts that decide without a connection: what address to listen on, whom to
// believe about the visitor, whose connection counts against which limit, the log line, and the
// bytes of a reply.

#include "rtl/Exceptions.h"
#include "serve/AccessLog.h"
#include "serve/ClientAddress.h"
#include "serve/ConnectionLimits.h"
#include "serve/HttpDate.h"
#include "serve/NetworkAddress.h"
#include "serve/Reply.h"

#include "support/ExpectRaises.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Parses with asio's make_address, which throws on text that is not an address, so every literal
// passed here must be a valid IPv4 or IPv6 address.
asio::ip::address Ip(const char* text)
{
    return asio::ip::make_address(text);
}

// The text quoted, then the rest of a message about it.
std::string Quoted(const char* text, const char* rest)
{
    // Builds the start of the expected exception messages: Quoted("x", "is bad") gives "'x' is
    // bad", the offending text in single quotes and then one space.
    std::string message = "'";
    message += text;
    message += "' ";
    message += rest;
    return message;
}

} // namespace

TEST(ListenAddress, ReadsIpv4AndBracketedIpv6WithAPort)
{
    // Ports 0 and 65535 are the two ends of the accepted range, and an IPv6 address is accepted
    // only inside brackets followed by a port.
    EXPECT_EQ(ParseListenAddress("127.0.0.1:8025"), tcp::endpoint(Ip("127.0.0.1"), 8025));
    EXPECT_EQ(ParseListenAddress("[::1]:80"), tcp::endpoint(Ip("::1"), 80));
    EXPECT_EQ(ParseListenAddress("[::]:0"), tcp::endpoint(Ip("::"), 0));
    EXPECT_EQ(ParseListenAddress("0.0.0.0:65535"), tcp::endpoint(Ip("0.0.0.0"), 65535));
    // Each text fails in one way: empty, no host, no port, an empty port, a port one past 65535, a
    // sign or a letter in the port, unbracketed IPv6, brackets without a port or around IPv4, a
    // host name, or a trailing space.
    for (const char* bad :
         {"", ":80", "127.0.0.1", "127.0.0.1:", "127.0.0.1:65536", "127.0.0.1:-1", "127.0.0.1:8o", "::1:80",
          "[::1]", "[::1:80", "[127.0.0.1]:80", "localhost:80", "127.0.0.1:80 "}) {
        // The loop's expectations share one source line, so the trace names the input that failed.
        SCOPED_TRACE(bad);
        EXPECT_RAISES(ParseListenAddress(bad), Exception,
                      Quoted(bad, "is not an address to listen on (ADDRESS:PORT, [IPV6-ADDRESS]:PORT)"));
    }
}

TEST(AddressRange, HoldsItsNetworkOnly)
{
    // Each case says whether the range holds the address; a bare address is a range of that one
    // address.
    const struct {
        const char* range;
        const char* address;
        bool contains;
    } cases[] = {
        {"192.0.2.1", "192.0.2.1", true},
        {"192.0.2.1", "192.0.2.2", false},
        {"10.0.0.0/8", "10.255.1.2", true},
        {"10.0.0.0/8", "11.0.0.0", false},
        {"0.0.0.0/0", "203.0.113.9", true},
        {"0.0.0.0/0", "::1", false},
        {"192.0.2.0/25", "192.0.2.127", true},
        {"192.0.2.0/25", "192.0.2.128", false},
        {"2001:db8::/32", "2001:db8:ffff::1", true},
        {"2001:db8::/32", "2001:db9::", false},
        {"::1", "::1", true},
        {"127.0.0.1", "::ffff:127.0.0.1", true},
        {"::ffff:127.0.0.1", "127.0.0.1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TAddressRange(c.range).Contains(Ip(c.address)), c.contains) << c.range << " " << c.address;
    // Refused: empty text, a name, a prefix length over 32 for IPv4 or over 128 for IPv6, an empty
    // or non-numeric length, and a second slash.
    for (const char* bad :
         {"", "proxy", "10.0.0.0/33", "10.0.0.0/", "10.0.0.0/x", "::/129", "10.0.0.0/8/8"}) {
        SCOPED_TRACE(bad);
        EXPECT_RAISES(TAddressRange{bad}, Exception, Quoted(bad, "is not an IP address or network"));
    }
}

TEST(VisitorAddress, BelievesTheHopsOfTrustedProxiesOnly)
{
    // One single IPv4 address, an IPv4 /8 and an IPv6 /48; a peer outside all three has its
    // forwarding headers ignored.
    const std::vector<TAddressRange> trusted{TAddressRange("127.0.0.2"), TAddressRange("10.0.0.0/8"),
                                             TAddressRange("2001:db8:1::/48")};
    // The columns are the connection's peer, the X-Forwarded-For value, the Forwarded value and
    // the expected visitor text.
    const struct {
        const char* peer;
        const char* forwardedFor;
        const char* forwarded;
        const char* visitor;
    } cases[] = {
        {"203.0.113.1", "198.51.100.7", "", "203.0.113.1"},
        {"203.0.113.1", "", "for=198.51.100.7", "203.0.113.1"},
        {"::ffff:203.0.113.1", "", "", "203.0.113.1"},
        {"127.0.0.2", "", "", "127.0.0.2"},
        {"127.0.0.2", "198.51.100.7", "", "198.51.100.7"},
        {"127.0.0.2", " 198.51.100.7 ,10.0.0.5", "", "198.51.100.7"},
        {"127.0.0.2", "6.6.6.6, 198.51.100.7, 10.0.0.5", "", "198.51.100.7"},
        {"127.0.0.2", "198.51.100.7:4711", "", "198.51.100.7"},
        {"127.0.0.2", "2001:db8:2::9", "", "2001:db8:2::9"},
        {"127.0.0.2", "[2001:db8:2::9]:80, 2001:db8:1::5", "", "2001:db8:2::9"},
        {"127.0.0.2", "6.6.6.6, garbage, 10.0.0.5", "", "10.0.0.5"},
        {"127.0.0.2", "10.0.0.6, 10.0.0.5", "", "10.0.0.6"},
        {"127.0.0.2", "", "for=198.51.100.7", "198.51.100.7"},
        {"127.0.0.2", "", "For=\"[2001:db8:2::9]:4711\";proto=https, for=10.0.0.1", "2001:db8:2::9"},
        {"127.0.0.2", "", "for=_hidden, for=10.0.0.1", "10.0.0.1"},
        {"127.0.0.2", "", "proto=http", "127.0.0.2"},
        // X-Forwarded-For is what proxies most often write, and is taken when both are given.
        {"127.0.0.2", "198.51.100.7", "for=192.0.2.9", "198.51.100.7"},
    };
    for (const auto& c : cases) {
        // The comparison is on to_string, so a v4-mapped peer must come back in plain dotted form
        // to match.
        EXPECT_EQ(VisitorAddress(Ip(c.peer), trusted, c.forwardedFor, c.forwarded).to_string(), c.visitor)
            << c.peer << " | " << c.forwardedFor << " | " << c.forwarded;
    }
}

TEST(ConnectionLimits, CountsEachClientAndAllOfThem)
{
    // IPv4 and v4-mapped addresses key by their dotted form, while IPv6 is cut to its /64, so two
    // hosts sharing a /64 count as one client.
    EXPECT_EQ(ClientKey(Ip("203.0.113.7")), "203.0.113.7");
    EXPECT_EQ(ClientKey(Ip("::ffff:203.0.113.7")), "203.0.113.7");
    EXPECT_EQ(ClientKey(Ip("2001:db8:1:2:aaaa::1")), ClientKey(Ip("2001:db8:1:2:bbbb::2")));
    EXPECT_EQ(ClientKey(Ip("2001:db8:1:2:aaaa::1")), "2001:db8:1:2::/64");

    // The test shows 4 places in all and 2 per client. Admit returns something that tests false
    // when refused and dereferences to a ticket otherwise.
    TConnectionLimits limits(4, 2);
    std::vector<TConnectionLimits::TTicket> held;
    held.push_back(*limits.Admit("a"));
    held.push_back(*limits.Admit("a"));
    // Client "a" holds both of its places, so its third connection is refused even though the
    // total stands at 2 of 4.
    EXPECT_FALSE(limits.Admit("a")) << "past the client's limit";
    held.push_back(*limits.Admit("b"));
    // A trusted proxy, counted in all only.
    held.push_back(*limits.Admit(""));
    // With a, a, b and the empty key in, the total of 4 is full, so a new client "c" is refused,
    // and so is another empty key.
    EXPECT_FALSE(limits.Admit("c")) << "past the limit in all";
    EXPECT_FALSE(limits.Admit(""));
    EXPECT_EQ(limits.Open(), 4);
    // Erasing the first ticket destroys it, which frees one of a's places and one of the total, so
    // "a" gets back in and "b" is then refused by the full total.
    held.erase(held.begin());
    // A ticket given back frees its place.
    held.push_back(*limits.Admit("a"));
    EXPECT_FALSE(limits.Admit("b"));
    held.clear();
    EXPECT_EQ(limits.Open(), 0);
    // The empty key has no per-client cap: alone it fills all four places, but a fifth is still
    // refused.
    for (int i = 0; i < 4; ++i)
        held.push_back(*limits.Admit(""));
    EXPECT_FALSE(limits.Admit(""));
}

TEST(AccessLog, WritesTheCombinedFormatWithTheRequestsBytesEscaped)
{
    // The fields fill a combined-format line: client, two dashes, the bracketed time at +0000, the
    // quoted request line, the status, the byte count, then the quoted referer and user agent.
    TAccessLogEntry entry;
    entry.Client = "2001:db8::1";
    entry.Time = 1797516309; // 2026-12-17 14:05:09 UTC
    entry.RequestLine = "GET /a?q=\"x\"\\ HTTP/1.1";
    entry.Status = 200;
    entry.BodyBytes = 5120;
    entry.UserAgent = "bot\x01\t\r\n\x7f\xc3\xa9";
    // A double quote, a backslash, control bytes, DEL and every byte above 0x7F are written as
    // \xHH with upper-case hex, so each field stays inside its quotes on one line. For example,
    // the bytes c3 a9 become \xC3\xA9, and printable ASCII passes through unchanged.
    EXPECT_EQ(FormatAccessLogLine(entry), "2001:db8::1 - - [17/Dec/2026:14:05:09 +0000] "
                                          "\"GET /a?q=\\x22x\\x22\\x5C HTTP/1.1\" 200 5120 \"-\" "
                                          "\"bot\\x01\\x09\\x0D\\x0A\\x7F\\xC3\\xA9\"\n");
    // An empty request line or referer is written as "-", and a non-empty PageId adds " page=" and
    // the id before the newline.
    entry.RequestLine = "";
    entry.Referer = "http://a.test/";
    entry.PageId = "k3v9";
    EXPECT_EQ(FormatAccessLogLine(entry),
              "2001:db8::1 - - [17/Dec/2026:14:05:09 +0000] \"-\" 200 5120 "
              "\"http://a.test/\" \"bot\\x01\\x09\\x0D\\x0A\\x7F\\xC3\\xA9\" page=k3v9\n");
}

TEST(HttpDate, WritesEachFieldAtItsWidth)
{
    // Each time is in seconds since the epoch. The expected texts pad the day, hour, minute and
    // second to two digits, and the cases run up to the last second a four-digit year holds.
    const struct {
        std::int64_t Time;
        const char* Date;
    } cases[] = {
        {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
        {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
        {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
        {1797517509, "Thu, 17 Dec 2026 14:25:09 GMT"},
        {253402300799, "Fri, 31 Dec 9999 23:59:59 GMT"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HttpDate(c.Time), c.Date) << c.Time;
}

TEST(Reply, AnErrorIsOneHeaderThenItsBodyAndCloses)
{
    TReply reply;
    // The third argument becomes the Retry-After value. The Date value varies, so only the text
    // before and after it is checked.
    MakeErrorReply(http::status::service_unavailable, reply, "10");
    const std::string_view header = reply.Header;
    EXPECT_TRUE(header.starts_with("HTTP/1.1 503 Service Unavailable\r\nDate: ")) << header;
    // Content-Length 20 is the body "Service Unavailable\n": 19 letters and a space, plus the
    // newline.
    EXPECT_TRUE(header.ends_with(" GMT\r\nConnection: close\r\nRetry-After: 10\r\n"
                                 "Content-Type: text/plain; charset=utf-8\r\nContent-Length: 20\r\n\r\n"))
        << header;
    EXPECT_EQ(reply.Body, "Service Unavailable\n");
    EXPECT_EQ(reply.Status, 503u);
    // KeepAlive is false to match the "Connection: close" header.
    EXPECT_FALSE(reply.KeepAlive);

    // A reply made into the same buffer again holds nothing of the one before.
    MakeErrorReply(http::status::bad_request, reply);
    // Called without a Retry-After value, the rebuilt header has no Retry-After line, and the old
    // body is replaced whole.
    EXPECT_TRUE(reply.Header.starts_with("HTTP/1.1 400 Bad Request\r\n"));
    EXPECT_EQ(reply.Header.find("Retry-After"), std::string::npos);
    EXPECT_EQ(reply.Body, "Bad Request\n");
}
