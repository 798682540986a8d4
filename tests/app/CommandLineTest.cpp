#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Names that share beginnings, so that a shortened long option can be ambiguous, and one that is
// the beginning of another (--all, --allow).
constexpr TOption Options[] = {
    {.Name = "-a"},        {.Name = "-b", .ValueName = "B"},
    {.Name = "--all"},     {.Name = "--allow", .ValueName = "WHAT"},
    {.Name = "--verbose"}, {.Name = "--version", .Alone = true},
};

// What the reader made of a command line, one "name=value" or "name" an option, then "|" and the
// operands; or the usage mistake's message.
std::string Read(const std::vector<std::string>& arguments)
{
    std::string read;
    try {
        TOptionReader reader(Options, arguments);
        while (const auto given = reader.Next()) {
            read += std::string(Options[given->Option].Name);
            if (!Options[given->Option].ValueName.empty())
                read += "=" + given->Value;
            read += " ";
        }
        read += "|";
        for (const std::string& operand : reader.Operands())
            read += " " + operand;
    } catch (const EUsageError& error) {
        return error.Message();
    }
    return read;
}

} // namespace

TEST(CommandLine, ReadsTheFormsGetoptLongReads)
{
    const struct {
        std::vector<std::string> arguments;
        std::string read;
    } cases[] = {
        {{}, "|"},
        {{"-a", "-b", "5"}, "-a -b=5 |"},
        {{"-b5"}, "-b=5 |"},
        {{"-ab5"}, "-a -b=5 |"},
        {{"-aa"}, "-a -a |"},
        {{"-ba"}, "-b=a |"},
        {{"-b", "-a"}, "-b=-a |"},
        {{"-b", "--"}, "-b=-- |"},
        {{"-b", ""}, "-b= |"},
        {{"-b="}, "-b== |"},
        {{"--allow=x"}, "--allow=x |"},
        {{"--allow", "x"}, "--allow=x |"},
        {{"--allow="}, "--allow= |"},
        {{"--allow=a=b"}, "--allow=a=b |"},
        {{"--allo", "x"}, "--allow=x |"},
        {{"--all"}, "--all |"},
        {{"--verb"}, "--verbose |"},
        {{"--versio"}, "--version |"},
        {{"one", "-a", "-", "two"}, "-a | one - two"},
        {{"-a", "--", "-b", "--"}, "-a | -b --"},
        {{"--"}, "|"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.arguments), c.read) << ::testing::PrintToString(c.arguments);
}

TEST(CommandLine, RefusesWhatGetoptLongRefuses)
{
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"-c"}, "unknown option '-c'"},
        {{"-ac"}, "unknown option '-c'"},
        {{"--size"}, "unknown option '--size'"},
        {{"--size=3"}, "unknown option '--size=3'"},
        {{"--allows"}, "unknown option '--allows'"},
        {{"---all"}, "unknown option '---all'"},
        {{"--=x"}, "unknown option '--=x'"},
        {{"--al"}, "option '--al' is ambiguous; possibilities: '--all' '--allow'"},
        {{"--ver=1"}, "option '--ver=1' is ambiguous; possibilities: '--verbose' '--version'"},
        {{"-b"}, "option '-b' needs a value"},
        {{"-ab"}, "option '-b' needs a value"},
        {{"--allow"}, "option '--allow' needs a value"},
        {{"--allo"}, "option '--allow' needs a value"},
        {{"--all=1"}, "option '--all' takes no value"},
        {{"--verb="}, "option '--verbose' takes no value"},
        {{"one", "-a", "-c"}, "unknown option '-c'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.arguments), c.message) << ::testing::PrintToString(c.arguments);
}

TEST(CommandLine, TheSynopsisShowsTheTableInItsOrder)
{
    EXPECT_EQ(UsageSynopsis("tool", Options), "Usage: tool [-a] [-b B] [--all] [--allow WHAT] [--verbose]\n"
                                              "       tool --version\n");
}
