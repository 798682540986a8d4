#include "serve/Maze.h"

#include "address/AddressMaker.h"
#include "address/RandomSource.h"
#include "rtl/Exceptions.h"
#include "serve/HttpDate.h"
#include "serve/MazeTarget.h"
#include "serve/Tag.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

namespace {

// Each secret drawn from the key by a label of its own, so that no two uses share one.
TDigest DerivedKey(const TMazeKey& key, std::string_view label)
{
    return TKeyedHash(key.Bytes).Of(label);
}

std::uint64_t ReadLittleEndian(const std::uint8_t* bytes, int count)
{
    std::uint64_t value = 0;
    for (int i = count; i-- > 0;)
        value = value << 8 | bytes[i];
    return value;
}

// Where the bytes of a page's digest go.
constexpr std::size_t SeedAt = 0, PageIdAt = 8, ETagAt = 10, ETagBytes = 8, ModifiedAt = 18;

// Last-Modified: a moment of the years 2016 to 2023, which the page claims to be as old as.
constexpr std::int64_t PastStart = 1'451'606'400;
constexpr std::int64_t PastSpan = 8 * 365 * 86'400;

void AppendHex(std::string& out, const std::uint8_t* bytes, std::size_t count)
{
    static constexpr char Digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < count; ++i) {
        out += Digits[bytes[i] >> 4];
        out += Digits[bytes[i] & 15];
    }
}

// The body is written through a pointer into room made once for the largest page the options
// allow, then cut to what was written: no append checks its capacity (BM_MazePage).
char* Put(char* out, std::string_view text)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// Words as a person might make them up: two to four syllables of a consonant and a vowel, each
// syllable one draw.
constexpr std::string_view Consonants = "bcdfghklmnprstvz";
constexpr std::string_view Vowels = "aeiou";
constexpr int MostSyllables = 4;
constexpr std::size_t MostWordLength = 2 * MostSyllables;

char* PutWord(TRandomSource& random, char* out)
{
    static constexpr int Syllables = static_cast<int>(Consonants.size() * Vowels.size());
    const int syllables = random.InRange(2, MostSyllables + 1);
    for (int i = 0; i < syllables; ++i) {
        const auto syllable = static_cast<std::size_t>(random.Below(Syllables));
        *out++ = Consonants[syllable / Vowels.size()];
        *out++ = Vowels[syllable % Vowels.size()];
    }
    return out;
}

char* PutWords(TRandomSource& random, char* out, int count, char between, bool capital)
{
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            *out++ = between;
        char* const word = out;
        out = PutWord(random, out);
        if (capital)
            *word = static_cast<char>(*word - 'a' + 'A');
    }
    return out;
}

constexpr int MostTitleWords = 4;
constexpr int MostLinkWords = 2;

constexpr std::string_view PageHead = "<!DOCTYPE html>\n"
                                      "<html lang=\"en\">\n"
                                      "<head>\n"
                                      "<meta charset=\"utf-8\">\n"
                                      "<meta name=\"robots\" content=\"noindex, nofollow, noarchive\">\n"
                                      "<title>";
constexpr std::string_view TitleEnd = "</title>\n</head>\n<body>\n<h1>";
constexpr std::string_view HeadingEnd = "</h1>\n<p>\n";
constexpr std::string_view MailtoOpen = "<a href=\"mailto:", MailtoMiddle = "\">", MailtoClose = "</a><br>\n";
constexpr std::string_view LineEnd = "<br>\n";
constexpr std::string_view LinksStart = "</p>\n<p>\n";
constexpr std::string_view LinkOpen = "<a href=\"", LinkMiddle = "/\">", LinkClose = "</a><br>\n";
constexpr std::string_view PageEnd = "</p>\n</body>\n</html>\n";

// The address written at address made a mailto: link where it is: moved on past the link's
// opening and put again as its text. A random address, which fits AddressRoom, is moved as one
// block of that size, which the page's room allows past it: no call, no loop (BM_MazePage).
char* PutMailtoLink(char* address, std::size_t length)
{
    std::array<char, AddressAtRoom> copy;
    const auto put = [&](char* out) {
        if (length <= AddressRoom) [[likely]]
            std::memcpy(out, copy.data(), AddressRoom);
        else
            std::memcpy(out, copy.data(), length);
        return out + length;
    };
    if (length <= AddressRoom) [[likely]]
        std::memcpy(copy.data(), address, AddressRoom);
    else
        std::memcpy(copy.data(), address, length);
    char* at = put(Put(address, MailtoOpen));
    at = put(Put(at, MailtoMiddle));
    return Put(at, MailtoClose);
}

// The most bytes MakePage writes for the options, counting the room the address maker may write
// past the last address.
std::size_t MostPageSize(const TMazeOptions& options)
{
    std::size_t mostTagged = TagLength + 1;
    for (const std::string& domain : options.Domains)
        mostTagged = std::max(mostTagged, TagLength + 1 + domain.size());
    const std::size_t line = MailtoOpen.size() + MailtoMiddle.size() + MailtoClose.size();
    const std::size_t mostTitle = MostTitleWords * (MostWordLength + 1);
    const std::size_t mostPath = MostLinkWords * (MostWordLength + 1);
    const auto tagged = static_cast<std::size_t>(options.Tagged);
    const auto untagged = static_cast<std::size_t>(options.Addresses) - tagged;
    const auto links = static_cast<std::size_t>(options.Links);
    return PageHead.size() + 2 * mostTitle + TitleEnd.size() + HeadingEnd.size() +
           untagged * (line + 2 * MaxAddressLength) + tagged * (line + 2 * mostTagged) + LinksStart.size() +
           links * (LinkOpen.size() + options.Prefix.size() + 2 * mostPath + LinkMiddle.size() +
                    LinkClose.size()) +
           PageEnd.size() + AddressAtRoom;
}

// One address in four is also a mailto: link, as harvesters read both forms.
constexpr int MailtoOneIn = 4;

bool IsPrefixCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

void CheckCount(int count, int most, const char* what)
{
    if (count < 0 || count > most)
        throw Exception(std::string(what) + " per page must be 0 to " + std::to_string(most) + ", not " +
                        std::to_string(count));
}

// The options checked, the prefix's closing '/' added when left out.
TMazeOptions CheckedOptions(TMazeOptions options)
{
    const std::string& prefix = options.Prefix;
    if (!prefix.starts_with('/') || !std::ranges::all_of(prefix, IsPrefixCharacter) || HasDotSegment(prefix))
        throw Exception("the prefix '" + prefix +
                        "' must begin with '/' and hold only letters, digits and \"-._~/\", no "
                        "\".\" or \"..\" between slashes");
    CheckCount(options.Addresses, MaxMazePageItems, "addresses");
    CheckCount(options.Links, MaxMazePageItems, "links");
    CheckCount(options.Tagged, std::min(options.Addresses, MaxTagsPerPage), "tagged addresses");
    if (options.Tagged > 0 && options.Domains.empty())
        throw Exception("tagged addresses need a domain");
    for (const std::string& domain : options.Domains)
        CheckDomainName(domain);
    if (!options.Prefix.ends_with('/'))
        options.Prefix += '/';
    return options;
}

} // namespace

TMaze::TMaze(const TMazeKey& key, TMazeOptions options)
    : FOptions(CheckedOptions(std::move(options))),
      FPageHash(DerivedKey(key, "quillfog page seed")),
      FTagCipher(DerivedKey(key, "quillfog tag cipher"))
{
    FRobotsTxt = "User-agent: *\nDisallow: " + FOptions.Prefix + "\n";
    FRobotsPath = FOptions.Prefix + "robots.txt";
    FOptionsText = std::to_string(FOptions.Addresses) + " " + std::to_string(FOptions.Links) + " " +
                   std::to_string(FOptions.Tagged) + " " + FOptions.Prefix;
    for (const std::string& domain : FOptions.Domains)
        FOptionsText += " " + domain;
    // The path follows after a byte no option holds.
    FOptionsText += '\n';
    FMostPageSize = MostPageSize(FOptions);
}

TRoute TMaze::Route(std::string_view target) const
{
    const TMazeTarget read = ReadMazeTarget(target);
    if (!read.HasPath)
        return TRoute::NotFound;
    if (read.Path == FRobotsPath)
        return TRoute::RobotsTxt;
    if (!read.Path.starts_with(FOptions.Prefix) || HasDotSegment(read.Path))
        return TRoute::NotFound;
    return TRoute::Page;
}

void TMaze::MakePage(std::string_view target, const TVisitor& visitor, TMazePage& out) const
{
    const TDigest digest = FPageHash.Of(FOptionsText, ReadMazeTarget(target).Path);
    TRandomSource random;
    random.Seed(ReadLittleEndian(&digest[SeedAt], 8));

    // The tags' blocks, all encrypted at once.
    const int tagged = FOptions.Tagged;
    std::array<TTagBlock, MaxTagsPerPage> tags;
    static_assert(sizeof tags == MaxTagsPerPage * sizeof(TTagBlock), "the blocks lie end to end");
    const auto pageId = static_cast<std::uint16_t>(ReadLittleEndian(&digest[PageIdAt], 2) % PageIdCount);
    if (tagged > 0) {
        const TTagVisit visit{
            .Network = VisitorNetwork(visitor.Address), .Hour = TagHour(visitor.Time), .PageId = pageId};
        for (int i = 0; i < tagged; ++i)
            tags[static_cast<std::size_t>(i)] = TagPlainBlock(visit, i);
        FTagCipher.Encrypt({tags[0].data(), static_cast<std::size_t>(tagged) * sizeof(TTagBlock)});
    }

    out.PageId = tagged > 0 ? PageIdText(pageId) : std::string();
    out.ETag = '"';
    AppendHex(out.ETag, &digest[ETagAt], ETagBytes);
    if (tagged > 0) {
        // The visit's tags are in the page: their first block tells this visit's page from others'.
        out.ETag += '-';
        AppendHex(out.ETag, tags[0].data(), 8);
    }
    out.ETag += '"';
    out.LastModified =
        HttpDate(PastStart + static_cast<std::int64_t>(ReadLittleEndian(&digest[ModifiedAt], 4) % PastSpan));

    std::string& body = out.Body;
    body.resize(FMostPageSize);
    char* const start = body.data();
    char* at = Put(start, PageHead);
    char* const title = at;
    at = PutWords(random, at, random.InRange(2, MostTitleWords + 1), ' ', true);
    const std::string_view titleText(title, static_cast<std::size_t>(at - title));
    at = Put(at, TitleEnd);
    at = Put(at, titleText);
    at = Put(at, HeadingEnd);

    // The tagged places drawn one by one, each with the chance that leaves as many as wanted.
    // Each address is made in place, and moved on for the one in four that is also a link.
    int tagsLeft = tagged;
    for (int i = 0; i < FOptions.Addresses; ++i) {
        char* const address = at;
        std::size_t length = 0;
        if (tagsLeft > 0 && random.Below(FOptions.Addresses - i) < tagsLeft) {
            WriteTagLetters(tags[static_cast<std::size_t>(tagged - tagsLeft)], address);
            address[TagLength] = '@';
            const std::string& domain = FOptions.Domains[static_cast<std::size_t>(
                random.Below(static_cast<int>(FOptions.Domains.size())))];
            std::memcpy(address + TagLength + 1, domain.data(), domain.size());
            length = TagLength + 1 + domain.size();
            --tagsLeft;
        } else {
            length = WriteAddress(random, address);
        }
        if (random.Below(MailtoOneIn) == 0) {
            at = PutMailtoLink(address, length);
        } else {
            at = Put(address + length, LineEnd);
        }
    }

    at = Put(at, LinksStart);
    for (int i = 0; i < FOptions.Links; ++i) {
        at = Put(at, LinkOpen);
        at = Put(at, FOptions.Prefix);
        char* const path = at;
        at = PutWords(random, at, random.InRange(1, MostLinkWords + 1), '/', false);
        const std::size_t pathSize = static_cast<std::size_t>(at - path);
        // Every link names a folder, so that a crawler saving what it fetches never meets a page
        // that must be a file and a folder at once (/a beside /a/b).
        at = Put(at, LinkMiddle);
        // The link's words, capitalised and spaced.
        char* const text = at;
        at = Put(at, {path, pathSize});
        std::replace(text, at, '/', ' ');
        *text = static_cast<char>(*text - 'a' + 'A');
        at = Put(at, LinkClose);
    }
    at = Put(at, PageEnd);
    assert(static_cast<std::size_t>(at - start) + AddressAtRoom <= FMostPageSize);
    body.resize(static_cast<std::size_t>(at - start));
}

std::optional<TDecodedTag> TMaze::Decode(std::string_view address) const
{
    const std::optional<TTagBlock> letters = ReadTagLetters(address.substr(0, address.rfind('@')));
    if (!letters)
        return std::nullopt;
    TTagBlock block = *letters;
    FTagCipher.Decrypt(block);
    const std::optional<TTagVisit> visit = ReadTagPlainBlock(block);
    if (!visit)
        return std::nullopt;
    return TDecodedTag{.Visitor = NetworkText(visit->Network),
                       .Hour = TagHourText(visit->Hour),
                       .PageId = PageIdText(visit->PageId)};
}
