#include "FuzzCheck.h"

#include "serve/Maze.h"
#include "support/MazePageShape.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include <arpa/inet.h>

namespace {

const TMaze& Maze()
{
    static const TMaze maze = [] {
        TMazeKey key;
        key.Bytes.fill(0x5A);
        return TMaze(key,
                     {.Prefix = "/m/", .Addresses = 20, .Links = 3, .Domains = {"example.org"}, .Tagged = 4});
    }();
    return maze;
}

// The visitor's address text and what a tag must decode to, made from 17 bytes: the first says
// IPv4 or IPv6, the rest are the address.
struct TVisit {
    std::string Address;
    std::string Expected;
};

TVisit Visit(const std::uint8_t* bytes)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (bytes[0] % 2 == 0) {
        ::inet_ntop(AF_INET, bytes + 1, text, sizeof text);
        return {text, text};
    }
    std::uint8_t address[16];
    std::memcpy(address, bytes + 1, 16);
    // In 2000::/3, where visitors come from: not the prefixes that stand for IPv4 visitors and
    // for unknown ones.
    address[0] = static_cast<std::uint8_t>(0x20 | (address[0] & 0x1F));
    ::inet_ntop(AF_INET6, address, text, sizeof text);
    const std::string whole = text;
    std::memset(address + 8, 0, 8);
    ::inet_ntop(AF_INET6, address, text, sizeof text);
    return {whole, std::string(text) + "/64"};
}

} // namespace

// The first 21 bytes give the visit (17 for the visitor, 4 for the seconds since 2000, up to
// 2068); the rest is the request target. Every target leads somewhere and gives a well-formed
// page, whose tags decode to the visit; nothing decodes that the maze did not make.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const TMaze& maze = Maze();
    const TRoute route = maze.Route(input);
    FUZZ_CHECK(route == TRoute::Page || route == TRoute::RobotsTxt || route == TRoute::NotFound);
    FUZZ_CHECK(!maze.Decode(input));
    if (size < 21)
        return 0;

    const TVisit visit = Visit(data);
    std::uint32_t seconds = 0;
    std::memcpy(&seconds, data + 17, 4);
    const std::int64_t time = 946'684'800 + (seconds & 0x7FFF'FFFF);
    const std::string_view target = input.substr(21);

    TMazePage page;
    maze.MakePage(target, {.Address = visit.Address, .Time = time}, page);
    FUZZ_CHECK(MazePageShape::HtmlFault(page.Body).empty());
    FUZZ_CHECK(page.PageId.size() == 3);

    const std::time_t whole = time;
    std::tm utc{};
    ::gmtime_r(&whole, &utc);
    char hour[32];
    std::strftime(hour, sizeof hour, "%Y-%m-%dT%HZ", &utc);

    int tags = 0;
    for (const std::string& address : MazePageShape::Addresses(page.Body)) {
        const std::optional<TDecodedTag> decoded = maze.Decode(address);
        FUZZ_CHECK(decoded.has_value() == address.ends_with("@example.org"));
        if (!decoded)
            continue;
        ++tags;
        FUZZ_CHECK(decoded->Visitor == visit.Expected);
        FUZZ_CHECK(decoded->Hour == hour);
        FUZZ_CHECK(decoded->PageId == page.PageId);
        // A tag with one letter changed is not taken for one.
        std::string changed = address;
        changed[static_cast<std::size_t>(data[0]) % 28] =
            changed[static_cast<std::size_t>(data[0]) % 28] == 'a' ? 'b' : 'a';
        FUZZ_CHECK(!maze.Decode(changed));
    }
    FUZZ_CHECK(tags == 4);
    for (const std::string& link : MazePageShape::Links(page.Body))
        FUZZ_CHECK(maze.Route(link) == TRoute::Page);
    return 0;
}
