#include "app/PageCommand.h"

#include "address/AddressMaker.h"
#include "address/RandomSource.h"
#include "app/CommandLine.h"
#include "app/CommandRun.h"
#include "page/AddressPage.h"
#include "page/GeneratedPage.h"
#include "rtl/CreateError.h"
#include "rtl/Exceptions.h"
#include "rtl/FileSizeSignal.h"
#include "rtl/HandleStream.h"
#include "rtl/IntConvert.h"
#include "rtl/ReplaceFileStream.h"
#include "rtl/SysError.h"

#include <charconv>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <new>
#include <optional>
#include <string_view>

#include <unistd.h>

namespace {

constexpr std::string_view ProgramName = "quillfog-page";

// The count the window's count field starts with.
constexpr std::string_view DefaultCount = "5000";

constexpr std::string_view StandardOutputName = "-";

// The rows of PageOptions, in its order.
enum TPageOption : std::size_t {
    CountOption,
    FileOption,
    SeedOption,
    DomainOption,
    HelpOption,
    VersionOption
};

// The command's options: what it reads, and the synopsis its usage and manual page show.
constexpr TOption PageOptions[] = {
    {.Name = "-n", .ValueName = "COUNT"},        // CountOption
    {.Name = "-o", .ValueName = "FILE"},         // FileOption
    {.Name = "--seed", .ValueName = "N"},        // SeedOption
    {.Name = "--domain", .ValueName = "DOMAIN"}, // DomainOption
    {.Name = "--help", .Alone = true},           // HelpOption
    {.Name = "--version", .Alone = true},        // VersionOption
};
static_assert(std::size(PageOptions) == VersionOption + 1);

constexpr std::string_view Description =
    "Writes a page of COUNT made-up e-mail addresses (5000 unless given), each followed by <br>\n"
    "and CR LF, to FILE (email.htm in the current folder unless given, - for standard output).\n"
    "The page is written beside FILE and renamed over it once complete, so that a web server\n"
    "never serves half a page. The same N for --seed makes the same page again. With --domain\n"
    "(which may be given again) every address is at one of the DOMAINs given.\n";

constexpr std::string_view Example = "\nA fresh page every night at 3:15, as a crontab line:\n"
                                     "  15 3 * * * quillfog-page -n 20000 -o /var/www/html/email.htm\n";

std::string Usage()
{
    return UsageSynopsis(ProgramName, PageOptions) + std::string(Description);
}

enum class TAction { WritePage, Help, Version };

// What the command line asks for, as typed: the values are converted once it has all been read,
// so that a usage mistake is reported as one wherever it stands.
struct TCommandLine {
    TAction Action = TAction::WritePage;
    std::string Count = std::string(DefaultCount);
    std::string FileName = std::string(AddressPageName);
    std::optional<std::string> Seed;
    std::vector<std::string> Domains;
};

TCommandLine ReadCommandLine(const std::vector<std::string>& arguments)
{
    TCommandLine line;
    TOptionReader reader(PageOptions, arguments);
    while (const std::optional<TGivenOption> given = reader.Next()) {
        switch (static_cast<TPageOption>(given->Option)) {
        case CountOption:
            line.Count = given->Value;
            break;
        case FileOption:
            line.FileName = given->Value;
            break;
        case SeedOption:
            line.Seed = given->Value;
            break;
        case DomainOption:
            line.Domains.push_back(given->Value);
            break;
        case HelpOption:
            line.Action = TAction::Help;
            return line;
        case VersionOption:
            line.Action = TAction::Version;
            return line;
        }
    }
    // The page is named by -o: the command takes no other arguments.
    if (!reader.Operands().empty())
        throw EUsageError("unexpected argument '" + reader.Operands().front() + "'");
    return line;
}

// A seed: decimal digits for an unsigned 64-bit number, nothing else.
std::uint64_t SeedValue(const std::string& text)
{
    std::uint64_t seed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw IntegerError(text);
    return seed;
}

// The temporary file being written, for a signal that ends the program before it is renamed:
// cron's timeout, a person's Ctrl+C, a CPU time limit. The handler may only read a plain buffer.
char TemporaryName[PATH_MAX + 64];

extern "C" void RemoveTemporaryFileAndEnd(int signalNumber)
{
    if (TemporaryName[0] != '\0')
        ::unlink(TemporaryName);
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

constexpr int EndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGXCPU};

// While the page is written a signal that ends the program first removes the temporary file;
// the program then ends as the signal would have ended it. A signal the program was started
// with ignoring (SIGHUP under nohup) stays ignored. The signals wait from the guard's start until
// Watch knows the temporary file, so that none comes between its making and its watching, and
// again from Hold to the guard's end, while the file is named and renamed over the page.
class TTemporaryFileGuard {
public:
    TTemporaryFileGuard()
    {
        sigemptyset(&FEnding);
        for (const int signalNumber : EndingSignals)
            sigaddset(&FEnding, signalNumber);
        ::sigprocmask(SIG_BLOCK, &FEnding, &FPreviousMask);

        struct sigaction removing {};
        removing.sa_handler = RemoveTemporaryFileAndEnd;
        for (std::size_t i = 0; i < std::size(EndingSignals); ++i) {
            ::sigaction(EndingSignals[i], nullptr, &FPrevious[i]);
            if (FPrevious[i].sa_handler != SIG_IGN)
                ::sigaction(EndingSignals[i], &removing, nullptr);
        }
    }
    ~TTemporaryFileGuard()
    {
        TemporaryName[0] = '\0';
        for (std::size_t i = 0; i < std::size(EndingSignals); ++i)
            ::sigaction(EndingSignals[i], &FPrevious[i], nullptr);
        ::sigprocmask(SIG_SETMASK, &FPreviousMask, nullptr);
    }

    TTemporaryFileGuard(const TTemporaryFileGuard&) = delete;
    TTemporaryFileGuard& operator=(const TTemporaryFileGuard&) = delete;

    void Watch(const std::string& temporaryName)
    {
        if (temporaryName.size() < sizeof TemporaryName) {
            temporaryName.copy(TemporaryName, temporaryName.size());
            TemporaryName[temporaryName.size()] = '\0';
        }
        ::sigprocmask(SIG_SETMASK, &FPreviousMask, nullptr);
    }

    void Hold() { ::sigprocmask(SIG_BLOCK, &FEnding, nullptr); }

private:
    sigset_t FEnding{};
    sigset_t FPreviousMask{};
    struct sigaction FPrevious[std::size(EndingSignals)] = {};
};

void WritePage(const TCommandLine& line)
{
    const std::int32_t count = StrToInt(line.Count);
    for (const std::string& domain : line.Domains)
        CheckDomainName(domain);
    if (line.Seed)
        RandomSource().Seed(SeedValue(*line.Seed));
    else
        RandomSource().SeedFromClock();

    if (line.FileName == StandardOutputName) {
        THandleStream output(STDOUT_FILENO);
        WriteGeneratedPage(output, count, line.Domains);
        return;
    }
    TTemporaryFileGuard guard;
    TReplaceFileStream page(line.FileName);
    guard.Watch(page.TemporaryName());
    WriteGeneratedPage(page, count, line.Domains);
    guard.Hold();
    page.Commit();
}

} // namespace

int RunPageCommand(const std::vector<std::string>& arguments)
{
    // For the whole run, so that neither the page nor the one line on a standard error past its
    // own limit can end it without a word, leaving the temporary file behind.
    const TFileSizeSignalIgnored fileSizeSignalIgnored;
    return RunCommand(ProgramName, Usage, [&] {
        const TCommandLine line = ReadCommandLine(arguments);
        switch (line.Action) {
        case TAction::Help:
            Print(stdout, Usage() + std::string(Example));
            break;
        case TAction::Version:
            Print(stdout, std::string(ProgramName) + " " + QUILLFOG_VERSION + "\n");
            break;
        case TAction::WritePage:
            WritePage(line);
            break;
        }
        return 0;
    });
}
