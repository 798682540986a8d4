/*
 * Reads a command line against a table of options, one option per call to Next, and builds the
 * usage synopsis from the same table. Next walks the arguments through FNext, handing long options
 * to ReadLong and short groups to ReadShort. ReadShort keeps its place in a group through
 * FShortArgument and FShortAt. Both take a following argument as a value through
 * NextArgumentAsValue. Arguments that are not options pile up in FOperands as Next passes them.
 */
#include "app/CommandLine.h"

#include <cassert>

namespace {

constexpr std::string_view EndOfOptions = "--";

bool IsLong(std::string_view name)
{
    // The bare "--" also passes, so Next tests for it before calling this.
    return name.starts_with(EndOfOptions);
}

bool TakesValue(const TOption& option)
{
    return !option.ValueName.empty();
}

// "-x" with a letter that is not '-', or "--" and a name without '='.
[[maybe_unused]] bool IsWellFormed(const TOption& option)
{
    const std::string_view name = option.Name;
    if (IsLong(name))
        return name.size() > EndOfOptions.size() && name.find('=') == std::string_view::npos;
    return name.size() == 2 && name[0] == '-' && name[1] != '-';
}

} // namespace

TOptionReader::TOptionReader(std::span<const TOption> options, const std::vector<std::string>& arguments)
    : FOptions(options), FArguments(arguments)
{
    // The table is checked only where assert is compiled in.
    for ([[maybe_unused]] const TOption& option : options)
        assert(IsWellFormed(option));
}

std::optional<TGivenOption> TOptionReader::Next()
{
    // A nonzero FShortAt means a group such as "-ab" is partly read, so its next letter comes
    // before any further argument.
    if (FShortAt != 0)
        return ReadShort();
    while (FNext < FArguments.size()) {
        const std::string& argument = FArguments[FNext++];
        if (argument == EndOfOptions) {
            // Everything after "--" is an operand. Moving FNext to the end makes the loop finish
            // and return none.
            FOperands.insert(FOperands.end(), FArguments.begin() + static_cast<std::ptrdiff_t>(FNext),
                             FArguments.end());
            FNext = FArguments.size();
        } else if (IsLong(argument)) {
            return ReadLong(argument);
        } else if (argument.size() > 1 && argument[0] == '-') {
            // FNext has already moved past this argument, hence the minus one. A lone "-" fails
            // the size test and becomes an operand.
            FShortArgument = FNext - 1;
            FShortAt = 1;
            return ReadShort();
        } else {
            FOperands.push_back(argument);
        }
    }
    return std::nullopt;
}

TGivenOption TOptionReader::ReadLong(const std::string& argument)
{
    const std::size_t equals = argument.find('=');
    const std::string_view name = std::string_view(argument).substr(0, equals);
    std::vector<std::size_t> matches;
    // Searching only names longer than "--" means "--=5" matches nothing and is reported as
    // unknown.
    for (std::size_t i = 0; i < FOptions.size() && name.size() > EndOfOptions.size(); ++i) {
        if (FOptions[i].Name == name) {
            // An exact name replaces any prefixes found so far and stops the search.
            matches = {i};
            break;
        }
        if (IsLong(FOptions[i].Name) && FOptions[i].Name.starts_with(name))
            matches.push_back(i);
    }
    if (matches.empty())
        throw EUsageError("unknown option '" + argument + "'");
    if (matches.size() > 1) {
        std::string message = "option '" + argument + "' is ambiguous; possibilities:";
        for (const std::size_t i : matches)
            message += " '" + std::string(FOptions[i].Name) + "'";
        throw EUsageError(message);
    }

    const TOption& option = FOptions[matches.front()];
    TGivenOption given{matches.front(), {}};
    if (!TakesValue(option)) {
        if (equals != std::string::npos)
            throw EUsageError("option '" + std::string(option.Name) + "' takes no value");
    } else if (equals != std::string::npos) {
        // The value starts after the first '=', so "--seed=a=b" gives "a=b".
        given.Value = argument.substr(equals + 1);
    } else {
        given.Value = NextArgumentAsValue(option.Name);
    }
    return given;
}

TGivenOption TOptionReader::ReadShort()
{
    const std::string& argument = FArguments[FShortArgument];
    const std::string name{'-', argument[FShortAt++]};
    // FShortAt has already moved past the letter. For "-ab", reading 'a' leaves it at 2 (not the
    // end) and reading 'b' leaves it at 3, the size.
    const bool groupEnds = FShortAt == argument.size();
    for (std::size_t i = 0; i < FOptions.size(); ++i) {
        if (FOptions[i].Name != name)
            continue;
        TGivenOption given{i, {}};
        if (TakesValue(FOptions[i]))
            given.Value = groupEnds ? NextArgumentAsValue(name) : argument.substr(FShortAt);
        if (groupEnds || TakesValue(FOptions[i]))
            FShortAt = 0;
        return given;
    }
    throw EUsageError("unknown option '" + name + "'");
}

const std::string& TOptionReader::NextArgumentAsValue(std::string_view name)
{
    if (FNext == FArguments.size())
        throw EUsageError("option '" + std::string(name) + "' needs a value");
    return FArguments[FNext++];
}

std::string UsageSynopsis(std::string_view programName, std::span<const TOption> options)
{
    std::string synopsis = "Usage: ";
    synopsis += programName;
    std::string alone;
    for (const TOption& option : options) {
        if (option.Alone) {
            alone += alone.empty() ? " " : " | ";
            alone += option.Name;
            continue;
        }
        synopsis += " [";
        synopsis += option.Name;
        if (TakesValue(option)) {
            synopsis += ' ';
            synopsis += option.ValueName;
        }
        synopsis += ']';
    }
    synopsis += '\n';
    if (!alone.empty()) {
        // Seven spaces line this up under "Usage: ".
        synopsis += "       ";
        synopsis += programName;
        synopsis += alone;
        synopsis += '\n';
    }
    return synopsis;
}
