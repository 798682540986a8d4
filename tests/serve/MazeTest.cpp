// The maze's pages: what they are made from and nothing else, their shape, their links, and
// where each request target leads.

#include "serve/Maze.h"

#include "address/AddressMaker.h"
#include "rtl/Exceptions.h"
#include "serve/Tag.h"

#include "support/ExpectRaises.h"
#include "support/MazePageShape.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The first byte is set to 7 and the rest to fill, so fills 1 to 5 give five different keys.
TMazeKey Key(std::uint8_t fill)
{
    TMazeKey key;
    key.Bytes.fill(fill);
    key.Bytes[0] = 7;
    return key;
}

// With no tags configured, this visitor does not change the page.
const TVisitor Visitor{.Address = "203.0.113.7", .Time = 1'797'518'100};

TMazePage Page(const TMaze& maze, std::string_view target, const TVisitor& visitor = Visitor)
{
    TMazePage page;
    maze.MakePage(target, visitor, page);
    return page;
}

// Two pages are the same only when the body, ETag, Last-Modified and page id all match.
bool SamePage(const TMazePage& a, const TMazePage& b)
{
    return a.Body == b.Body && a.ETag == b.ETag && a.LastModified == b.LastModified && a.PageId == b.PageId;
}

// The local part is 1 to 29 letters from 'a' to 'y', and the domain is 1 to 19 such letters plus
// one of eight endings. Tagged addresses at configured domains are checked apart from this
// pattern.
const std::regex RandomAddressShape(
    "[a-y]{1,29}@[a-y]{1,19}(\\.com|\\.net|\\.org|\\.ac\\.ir|\\.ir|\\.co\\.ir|\\.info|\\.ws)");

} // namespace

// The page seed's hash is HMAC-SHA256 itself, with keys shorter and longer than a block, its text
// given in one or two parts.
TEST(MazeKeyedHash, IsHmacSha256)
{
    // Lower-case hex, high nibble first, two characters per byte.
    const auto hex = [](const TDigest& digest) {
        static constexpr char Digits[] = "0123456789abcdef";
        std::string text;
        for (const std::uint8_t byte : digest) {
            text += Digits[byte >> 4];
            text += Digits[byte & 15];
        }
        return text;
    };
    const std::string jefe = "Jefe";
    // "Jefe" is shorter than SHA-256's 64-byte block, so it is padded, not hashed first.
    const TKeyedHash shortKey({reinterpret_cast<const std::uint8_t*>(jefe.data()), jefe.size()});
    const std::string expected = "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843";
    EXPECT_EQ(hex(shortKey.Of("what do ya want for nothing?")), expected);
    // Of with two parts hashes them joined: a split in the middle, or an empty first part, gives
    // the same digest.
    EXPECT_EQ(hex(shortKey.Of("what do ya ", "want for nothing?")), expected);
    EXPECT_EQ(hex(shortKey.Of("", "what do ya want for nothing?")), expected);

    // 131 bytes is longer than the 64-byte block, so the key is hashed first.
    const std::vector<std::uint8_t> longKey(131, 0xaa);
    EXPECT_EQ(hex(TKeyedHash(longKey).Of("Test Using Larger Than Block-Size Key - Hash Key First")),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(MazePage, IsAFunctionOfKeyPathAndOptionsAlone)
{
    const TMaze maze(Key(1), {});
    const TMazePage page = Page(maze, "/some/path");
    EXPECT_TRUE(SamePage(Page(maze, "/some/path"), page));
    EXPECT_TRUE(SamePage(Page(TMaze(Key(1), {}), "/some/path"), page)) << "another server with the same key";
    // The query is cut before the page is made, so its text neither changes the page nor is shown
    // on it.
    EXPECT_TRUE(SamePage(Page(maze, "/some/path?utm=1&x=<b>"), page)) << "the query does not count";
    EXPECT_TRUE(SamePage(Page(maze, "/some/path", {.Address = "2001:db8::1", .Time = 5}), page))
        << "without tags the visit does not count";
    // With no tags there is no page id.
    EXPECT_EQ(page.PageId, "");

    // A page made into the buffers of another is the same.
    TMazePage reused = Page(maze, "/other");
    maze.MakePage("/some/path", Visitor, reused);
    EXPECT_TRUE(SamePage(reused, page));

    // A trailing slash, one changed letter's case, one letter fewer and the root each give their
    // own body and ETag.
    for (const std::string_view other : {"/some/path/", "/some/patH", "/some/pat", "/"}) {
        const TMazePage otherPage = Page(maze, other);
        EXPECT_NE(otherPage.Body, page.Body) << other;
        EXPECT_NE(otherPage.ETag, page.ETag) << other;
    }
    EXPECT_NE(Page(TMaze(Key(2), {}), "/some/path").Body, page.Body) << "another key";
    // The options feed the page, so changing only the address count changes the ETag.
    EXPECT_NE(Page(TMaze(Key(1), {.Addresses = 99}), "/some/path").ETag, page.ETag) << "other options";

    // The ETag is 16 lower-case hex digits in quotes. Last-Modified is an HTTP date whose year
    // falls in the range the pattern allows.
    EXPECT_TRUE(std::regex_match(page.ETag, std::regex("\"[0-9a-f]{16}\""))) << page.ETag;
    EXPECT_TRUE(std::regex_match(
        page.LastModified, std::regex("(Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-3][0-9] "
                                      "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) 20(1[6-9]|2[0-3]) "
                                      "[0-2][0-9]:[0-5][0-9]:[0-5][0-9] GMT")))
        << page.LastModified;
}

TEST(MazePage, IsAWellFormedDocumentOfAddressesAndLinks)
{
    // The targets hold a percent-encoded zero byte, invalid UTF-8 bytes and markup, and none may
    // break the document's shape.
    const TMaze maze(Key(1), {.Prefix = "/maze/"});
    int mailtos = 0;
    for (const std::string_view target :
         {"/maze/", "/maze/a", "/maze/%00", "/maze/\xff\xfe", "/maze/<script>"}) {
        const std::string body = Page(maze, target).Body;
        ASSERT_EQ(MazePageShape::HtmlFault(body), "") << body;
        EXPECT_NE(body.find("\n<meta name=\"robots\" content=\"noindex, nofollow, noarchive\">\n"),
                  std::string::npos);
        EXPECT_TRUE(std::regex_search(body, std::regex("<title>[A-Z][a-z]+( [A-Z][a-z]+)+</title>"))) << body;
        // "script" is absent everywhere, so the markup in the target is not echoed into the page.
        EXPECT_EQ(body.find("script"), std::string::npos);

        const std::vector<std::string> addresses = MazePageShape::Addresses(body);
        // The default options give 100 addresses and 10 links per page, and the set check shows no
        // address repeats.
        ASSERT_EQ(addresses.size(), 100u);
        for (const std::string& address : addresses)
            EXPECT_TRUE(std::regex_match(address, RandomAddressShape)) << address;
        EXPECT_EQ(std::set(addresses.begin(), addresses.end()).size(), addresses.size());
        // A mailto: link shows its own address.
        for (const std::string& line : MazePageShape::LinesBeforeBreaks(body)) {
            std::smatch link;
            // The link text must equal the address after "mailto:".
            if (std::regex_match(line, link, std::regex("<a href=\"mailto:([^\"]*)\">(.*)</a>"))) {
                EXPECT_EQ(link[1], link[2]);
                ++mailtos;
            }
        }
        EXPECT_EQ(MazePageShape::Links(body).size(), 10u);
    }
    // Five pages of 100 addresses make 500: more than 50 and fewer than 200 are links, the rest
    // plain text.
    EXPECT_GT(mailtos, 50);
    EXPECT_LT(mailtos, 200) << "some addresses are only text";
}

TEST(MazePage, LinksLeadToFurtherPagesUnderThePrefix)
{
    // A breadth-first walk of three levels from the prefix page, following each link once.
    for (const std::string prefix : {"/", "/maze/", "/a/b-c/"}) {
        const TMaze maze(Key(3), {.Prefix = prefix});
        std::set<std::string> seen{prefix};
        std::vector<std::string> level{prefix};
        // If every link were new, seen would reach 1 + 10 + 100 + 1000 = 1111 pages; requiring at
        // least 1100 allows a few links that meet at the same page.
        for (int depth = 0; depth < 3; ++depth) {
            std::vector<std::string> next;
            for (const std::string& target : level) {
                for (const std::string& link : MazePageShape::Links(Page(maze, target).Body)) {
                    // Every link stays under the prefix, is one or more lower-case folders each
                    // ending in '/', and routes as a page.
                    ASSERT_TRUE(link.starts_with(prefix)) << link;
                    // Folders only: a crawler that saves /a as a file could not save /a/b.
                    ASSERT_TRUE(std::regex_match(link.substr(prefix.size()), std::regex("([a-z]+/)+")))
                        << link;
                    ASSERT_EQ(maze.Route(link), TRoute::Page) << link;
                    if (seen.insert(link).second)
                        next.push_back(link);
                }
            }
            level = next;
        }
        // Short words now and then lead two pages to a third; nearly every link is to a new page.
        EXPECT_GE(seen.size(), 1100u) << "prefix " << prefix;
    }
}

TEST(MazeRoute, PagesUnderThePrefixRobotsTxtAndNothingElse)
{
    // The root maze has the default prefix "/"; unclosed must behave exactly like maze.
    const TMaze root(Key(1), {});
    const TMaze maze(Key(1), {.Prefix = "/maze/"});
    // Its closing '/' left out, the prefix is served as if it were there.
    const TMaze unclosed(Key(1), {.Prefix = "/maze"});
    EXPECT_EQ(root.RobotsTxt(), "User-agent: *\nDisallow: /\n");
    EXPECT_EQ(maze.RobotsTxt(), "User-agent: *\nDisallow: /maze/\n");
    EXPECT_EQ(unclosed.RobotsTxt(), maze.RobotsTxt());

    // A path of 8192 letters under the prefix is still a page.
    const std::string longPath = "/maze/" + std::string(8192, 'a');
    const struct {
        std::string target;
        TRoute root, maze;
    } cases[] = {
        {"/", TRoute::Page, TRoute::NotFound},
        {"/maze/", TRoute::Page, TRoute::Page},
        {"/maze", TRoute::Page, TRoute::NotFound},
        {"/maze/a/b/c", TRoute::Page, TRoute::Page},
        {"/mazes/a", TRoute::Page, TRoute::NotFound},
        {"/robots.txt", TRoute::RobotsTxt, TRoute::NotFound},
        {"/robots.txt?x=1", TRoute::RobotsTxt, TRoute::NotFound},
        {"/maze/robots.txt", TRoute::Page, TRoute::RobotsTxt},
        {"/maze/robots.txt/", TRoute::Page, TRoute::Page},
        {"/maze/a?b=/../x", TRoute::Page, TRoute::Page},
        {"/maze/a#top", TRoute::Page, TRoute::Page},
        {"/maze/%00", TRoute::Page, TRoute::Page},
        {std::string("/maze/a\0b", 9), TRoute::Page, TRoute::Page},
        {"/maze/\xc3\x28\xff", TRoute::Page, TRoute::Page},
        {"/maze/%ZZ%", TRoute::Page, TRoute::Page},
        {"/maze/..a/.b./...", TRoute::Page, TRoute::Page},
        {longPath, TRoute::Page, TRoute::Page},
        {"http://example.org/maze/a?q", TRoute::Page, TRoute::Page},
        {"HTTPS://example.org/robots.txt", TRoute::RobotsTxt, TRoute::NotFound},
        // Resolved, these name other paths, some outside the prefix.
        {"/maze/../etc/passwd", TRoute::NotFound, TRoute::NotFound},
        {"/maze/..", TRoute::NotFound, TRoute::NotFound},
        {"/maze/./a", TRoute::NotFound, TRoute::NotFound},
        {"/maze/%2e%2E/x", TRoute::NotFound, TRoute::NotFound},
        {"/maze/.%2e", TRoute::NotFound, TRoute::NotFound},
        // Not a path at all.
        {"", TRoute::NotFound, TRoute::NotFound},
        {"*", TRoute::NotFound, TRoute::NotFound},
        {"maze/a", TRoute::NotFound, TRoute::NotFound},
        {"example.org:80", TRoute::NotFound, TRoute::NotFound},
        {"http://example.org", TRoute::Page, TRoute::NotFound},
        {"http://example.org?/maze/", TRoute::Page, TRoute::NotFound},
        {"?/maze/", TRoute::NotFound, TRoute::NotFound},
    };
    for (const auto& c : cases) {
        // The target is cut to 60 characters and printed by gtest, so the 8 KB path, the NUL and
        // the raw bytes show readably.
        const std::string shown = ::testing::PrintToString(c.target.substr(0, 60));
        EXPECT_EQ(root.Route(c.target), c.root) << shown;
        EXPECT_EQ(maze.Route(c.target), c.maze) << shown;
        EXPECT_EQ(unclosed.Route(c.target), c.maze) << shown;
        // Whatever the target, a page can be made of it, and nothing of it shows.
        const std::string body = Page(maze, c.target).Body;
        EXPECT_EQ(MazePageShape::HtmlFault(body), "") << shown;
        EXPECT_EQ(body.find("passwd"), std::string::npos) << shown;
    }
}

TEST(MazePage, HonoursItsOptions)
{
    const std::vector<std::string> domains = {"mail.example.org", "example.net"};
    // The cases are none of anything, every address tagged, 256 tags among 256 addresses, and few
    // tags among many addresses.
    const struct {
        int addresses, links, tagged;
    } cases[] = {{100, 10, 0},  {0, 0, 0},     {1, 1, 1},    {100, 10, 5},
                 {100, 3, 100}, {256, 0, 256}, {1000, 50, 7}};
    for (const auto& c : cases) {
        const std::string shown =
            std::to_string(c.addresses) + " " + std::to_string(c.links) + " " + std::to_string(c.tagged);
        const TMaze maze(
            Key(4), {.Addresses = c.addresses, .Links = c.links, .Domains = domains, .Tagged = c.tagged});
        const TMazePage page = Page(maze, "/x");
        ASSERT_EQ(MazePageShape::HtmlFault(page.Body), "") << shown;
        const std::vector<std::string> addresses = MazePageShape::Addresses(page.Body);
        EXPECT_EQ(addresses.size(), static_cast<std::size_t>(c.addresses)) << shown;
        EXPECT_EQ(MazePageShape::Links(page.Body).size(), static_cast<std::size_t>(c.links)) << shown;
        int tagged = 0;
        for (const std::string& address : addresses) {
            // An address at a configured domain is a tag and must decode to the visitor and the
            // page id. Every other address has the random shape and must not decode.
            const std::string domain = address.substr(address.find('@') + 1);
            if (domain == domains[0] || domain == domains[1]) {
                ++tagged;
                const std::optional<TDecodedTag> decoded = maze.Decode(address);
                ASSERT_TRUE(decoded) << address;
                EXPECT_EQ(decoded->Visitor, "203.0.113.7");
                EXPECT_EQ(decoded->PageId, page.PageId);
            } else {
                EXPECT_TRUE(std::regex_match(address, RandomAddressShape)) << address;
                EXPECT_FALSE(maze.Decode(address)) << address;
            }
        }
        EXPECT_EQ(tagged, c.tagged) << shown;
        // The page id is empty exactly when no address is tagged.
        EXPECT_EQ(page.PageId.empty(), c.tagged == 0) << shown;
    }
}

// The body is written into room made for the largest page the options allow: the longest domain
// on every address and the longest prefix on every link fit it, page after page.
TEST(MazePage, TheLongestItemsFitThePage)
{
    // 63 + 1 + 63 + 1 + 63 + 1 + 61 = 253 characters, which must equal MaxDomainNameLength.
    const std::string longestDomain = std::string(63, 'a') + "." + std::string(63, 'b') + "." +
                                      std::string(63, 'c') + "." + std::string(61, 'd');
    ASSERT_EQ(longestDomain.size(), MaxDomainNameLength);
    // A prefix of 202 characters, on every link of every page.
    const std::string prefix = "/" + std::string(200, 'p') + "/";
    const TMaze maze(Key(5), {.Prefix = prefix,
                              .Addresses = MaxTagsPerPage,
                              .Links = 20,
                              .Domains = {longestDomain},
                              .Tagged = MaxTagsPerPage});
    TMazePage page;
    // One page is reused for three paths, so its buffer must fit the largest page each time, not
    // only the first.
    for (const std::string path : {"/a", "/b", "/c"}) {
        maze.MakePage(prefix + path, Visitor, page);
        ASSERT_EQ(MazePageShape::HtmlFault(page.Body), "") << path;
        const std::vector<std::string> addresses = MazePageShape::Addresses(page.Body);
        ASSERT_EQ(addresses.size(), static_cast<std::size_t>(MaxTagsPerPage)) << path;
        for (const std::string& address : addresses)
            ASSERT_TRUE(address.ends_with("@" + longestDomain)) << address;
        EXPECT_EQ(MazePageShape::Links(page.Body).size(), 20U) << path;
    }
}

TEST(MazeOptions, RefusesWhatItCannotServe)
{
    // Refused: a prefix not starting with '/', one holding a quote, or one with "." or ".."
    // between slashes; address or link counts outside 0 to 100000; and tags without a domain or at
    // a malformed domain. The two tag cases show the tag limit is 100 with the default address
    // count and 256 with 1000 addresses.
    const struct {
        TMazeOptions options;
        std::string message;
    } cases[] = {
        {{.Prefix = "maze/"},
         "the prefix 'maze/' must begin with '/' and hold only letters, digits and \"-._~/\", no "
         "\".\" or \"..\" between slashes"},
        {{.Prefix = "/a/.."},
         "the prefix '/a/..' must begin with '/' and hold only letters, digits and \"-._~/\", no "
         "\".\" or \"..\" between slashes"},
        {{.Prefix = ""},
         "the prefix '' must begin with '/' and hold only letters, digits and \"-._~/\", no \".\" or "
         "\"..\" between slashes"},
        {{.Prefix = "/a\"b/"},
         "the prefix '/a\"b/' must begin with '/' and hold only letters, digits and \"-._~/\", no "
         "\".\" or \"..\" between slashes"},
        {{.Prefix = "/a/../"},
         "the prefix '/a/../' must begin with '/' and hold only letters, digits and \"-._~/\", no "
         "\".\" or \"..\" between slashes"},
        {{.Addresses = -1}, "addresses per page must be 0 to 100000, not -1"},
        {{.Addresses = 100'001}, "addresses per page must be 0 to 100000, not 100001"},
        {{.Links = -3}, "links per page must be 0 to 100000, not -3"},
        {{.Domains = {"example.org"}, .Tagged = 101}, "tagged addresses per page must be 0 to 100, not 101"},
        {{.Addresses = 1000, .Domains = {"example.org"}, .Tagged = 257},
         "tagged addresses per page must be 0 to 256, not 257"},
        {{.Tagged = 5}, "tagged addresses need a domain"},
        {{.Domains = {"example.org", "exa mple.org"}, .Tagged = 5}, "'exa mple.org' is not a domain name"},
    };
    for (const auto& c : cases)
        EXPECT_RAISES(TMaze(Key(1), c.options), Exception, c.message);
}

TEST(MazePage, ManyThreadsAtOnceMakeTheSamePages)
{
    const TMaze maze(Key(5), {.Domains = {"example.org"}, .Tagged = 5});
    // The expected pages are made first on this thread, and the threads later only read them.
    std::vector<TMazePage> expected;
    for (int i = 0; i < 50; ++i)
        expected.push_back(Page(maze, "/p" + std::to_string(i)));
    std::vector<int> faults(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < faults.size(); ++t) {
        // Four threads share the one const maze, each with its own page buffer, and make the 50
        // pages 20 times over.
        threads.emplace_back([&, t] {
            TMazePage page;
            for (int round = 0; round < 20; ++round)
                for (int i = 0; i < 50; ++i) {
                    maze.MakePage("/p" + std::to_string(i), Visitor, page);
                    // Each thread counts its mismatches in its own slot, so no counter is written
                    // by two threads.
                    faults[t] += !SamePage(page, expected[static_cast<std::size_t>(i)]);
                }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(faults, std::vector<int>(4, 0));
}
