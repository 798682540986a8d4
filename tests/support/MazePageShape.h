#pragma once

// What a maze page's tests and its fuzz target read from a page: whether its HTML is well formed,
// its addresses and its links. A reader of our own pages only, strict where a browser is lenient.

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace MazePageShape {

inline bool IsVoidElement(std::string_view name)
{
    return name == "meta" || name == "br";
}

// What is wrong with the document, or "" when every element is closed in order, every attribute
// quoted, and no text holds '<', '>', '&' or a quote outside an attribute.
inline std::string HtmlFault(std::string_view html)
{
    const std::string_view doctype = "<!DOCTYPE html>\n";
    if (!html.starts_with(doctype))
        return "no doctype";
    std::vector<std::string> open;
    for (std::size_t at = doctype.size(); at < html.size();) {
        const char c = html[at];
        if (c == '>' || c == '&' || c == '"')
            return "a bare '" + std::string(1, c) + "' at " + std::to_string(at);
        if (c != '<') {
            ++at;
            continue;
        }
        const std::size_t end = html.find('>', at);
        if (end == std::string_view::npos)
            return "a tag without its end at " + std::to_string(at);
        std::string_view tag = html.substr(at + 1, end - at - 1);
        const bool closing = tag.starts_with('/');
        if (closing)
            tag.remove_prefix(1);
        const std::string name(tag.substr(0, tag.find(' ')));
        // Attributes: name="value" each, values free of '<' and quotes.
        std::string_view attributes = tag.substr(name.size());
        while (!attributes.empty()) {
            if (closing || !attributes.starts_with(' '))
                return "a stray character in <" + std::string(tag) + ">";
            const std::size_t equals = attributes.find("=\"");
            const std::size_t close =
                equals == std::string_view::npos ? equals : attributes.find('"', equals + 2);
            if (close == std::string_view::npos ||
                attributes.substr(0, equals).find_first_of("\"<") != std::string_view::npos ||
                attributes.substr(equals + 2, close - equals - 2).find('<') != std::string_view::npos)
                return "a bad attribute in <" + std::string(tag) + ">";
            attributes.remove_prefix(close + 1);
        }
        if (name.empty() ||
            name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") != std::string::npos)
            return "a bad tag name in <" + std::string(tag) + ">";
        if (closing) {
            if (open.empty() || open.back() != name)
                return "</" + name + "> closes " +
                       (open.empty() ? std::string("nothing") : "<" + open.back() + ">");
            open.pop_back();
        } else if (!IsVoidElement(name)) {
            open.push_back(name);
        }
        at = end + 1;
    }
    if (!open.empty())
        return "<" + open.back() + "> left open";
    return "";
}

// The text of each "<br>"-ended line: an address, or a link's words.
inline std::vector<std::string> LinesBeforeBreaks(std::string_view html)
{
    std::vector<std::string> lines;
    for (std::size_t end = html.find("<br>"); end != std::string_view::npos;
         end = html.find("<br>", end + 1)) {
        const std::size_t start = html.rfind('\n', end) + 1;
        lines.emplace_back(html.substr(start, end - start));
    }
    return lines;
}

// The values of every attribute that starts with this text ("href=\"mailto:"), without it.
inline std::vector<std::string> AttributeValues(std::string_view html, std::string_view start)
{
    std::vector<std::string> values;
    for (std::size_t at = html.find(start); at != std::string_view::npos; at = html.find(start, at + 1)) {
        const std::size_t from = at + start.size();
        values.emplace_back(html.substr(from, html.find('"', from) - from));
    }
    return values;
}

// The page's addresses, in order: each line's address, as text or as a mailto: link.
inline std::vector<std::string> Addresses(std::string_view html)
{
    std::vector<std::string> addresses;
    for (const std::string& line : LinesBeforeBreaks(html)) {
        if (line.starts_with("<a href=\"mailto:")) {
            const std::vector<std::string> value = AttributeValues(line, "href=\"mailto:");
            addresses.push_back(value.front());
        } else if (line.find('@') != std::string::npos) {
            addresses.push_back(line);
        }
    }
    return addresses;
}

// The targets of the page's links to further pages.
inline std::vector<std::string> Links(std::string_view html)
{
    std::vector<std::string> links;
    for (const std::string& value : AttributeValues(html, "href=\""))
        if (!value.starts_with("mailto:"))
            links.push_back(value);
    return links;
}

} // namespace MazePageShape
