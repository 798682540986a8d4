#pragma once

#include "rtl/Exceptions.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A program's options as a table, one row each: the command line is read by it, and the usage's
// synopsis is made from it, so that the two cannot disagree.
struct TOption {
    // As typed: "-n" for a short option, "--seed" for a long one.
    std::string_view Name = {};
    // What the value stands for in the usage ("COUNT"); empty for an option that takes none.
    std::string_view ValueName = {};
    // Given alone, on a synopsis line of its own ("--help", "--version"), rather than in brackets
    // among the others.
    bool Alone = false;
};

// A command line the program cannot read: answered with the usage.
class EUsageError : public Exception {
public:
    using Exception::Exception;
};

// One option found on the command line: its row in the table, and its value when it takes one.
struct TGivenOption {
    std::size_t Option = 0;
    std::string Value;
};

// Reads a command line as GNU getopt_long does, one option at a time, so that the program may
// stop at one (--help) without reading the rest:
// - a short option's value is the rest of its argument (-n5000) or else the next argument;
//   short options that take none may share one argument (-ab);
// - a long option's value follows an '=' (--seed=7) or else is the next argument; it may be
//   shortened to any beginning that names it alone (--se), and an exact name always wins;
// - a value is taken whatever it is (-n -5, -n --); "--" ends the options;
// - the other arguments, "-" among them, are set aside as operands, wherever they stand.
// A mistake raises EUsageError: "unknown option '--count=5'", "unknown option '-x'",
// "option '--s' is ambiguous; possibilities: '--seed' '--size'", "option '--seed' needs a value",
// "option '--help' takes no value".
class TOptionReader {
public:
    // Keeps both by reference: they must outlive the reader.
    TOptionReader(std::span<const TOption> options, const std::vector<std::string>& arguments);

    // The next option given, or none once the command line is read.
    std::optional<TGivenOption> Next();

    // The arguments that are not options, in their order; all of them once Next has said none.
    const std::vector<std::string>& Operands() const { return FOperands; }

private:
    TGivenOption ReadLong(const std::string& argument);
    TGivenOption ReadShort();
    const std::string& NextArgumentAsValue(std::string_view name);

    std::span<const TOption> FOptions;
    const std::vector<std::string>& FArguments;
    std::size_t FNext = 0;
    // Within a group of short options (-ab): the argument and where its next letter stands.
    std::size_t FShortArgument = 0;
    std::size_t FShortAt = 0;
    std::vector<std::string> FOperands;
};

// The usage's first lines: "Usage: NAME" with the options in brackets, in the table's order, then
// one line "NAME --help | --version" for those given alone.
std::string UsageSynopsis(std::string_view programName, std::span<const TOption> options);
