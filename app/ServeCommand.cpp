#include "app/ServeCommand.h"

#include "app/CommandLine.h"
#include "app/CommandRun.h"
#include "rtl/Exceptions.h"
#include "rtl/IntConvert.h"
#include "serve/HttpServer.h"
#include "serve/Maze.h"
#include "serve/MazeKey.h"
#include "serve/SystemdSockets.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr std::string_view ProgramName = "quillfog-serve";
constexpr std::string_view DefaultListen = "127.0.0.1:8025";
constexpr std::string_view KeyInStateDirectory = "key";
constexpr std::string_view KeyInCurrentFolder = "quillfog-serve.key";
constexpr int DefaultTaggedWithDomain = 5;

// Far above any machine's cores, low enough that no typing slip starts more threads than it holds.
constexpr int MostThreads = 1024;

// The rows of ServeOptions, in its order.
enum TServeOption : std::size_t {
    ListenOption,
    PrefixOption,
    KeyFileOption,
    AddressesOption,
    LinksOption,
    ThreadsOption,
    DomainOption,
    TaggedOption,
    TrustProxyOption,
    DripOption,
    MaxConnectionsOption,
    MaxPerClientOption,
    DecodeOption,
    HelpOption,
    VersionOption
};

// The command's options: what it reads, and the synopsis its usage and manual page show.
constexpr TOption ServeOptions[] = {
    {.Name = "--listen", .ValueName = "ADDRESS:PORT"},   // ListenOption
    {.Name = "--prefix", .ValueName = "PATH"},           // PrefixOption
    {.Name = "--key-file", .ValueName = "FILE"},         // KeyFileOption
    {.Name = "--addresses", .ValueName = "N"},           // AddressesOption
    {.Name = "--links", .ValueName = "N"},               // LinksOption
    {.Name = "--threads", .ValueName = "N"},             // ThreadsOption
    {.Name = "--domain", .ValueName = "DOMAIN"},         // DomainOption
    {.Name = "--tagged", .ValueName = "N"},              // TaggedOption
    {.Name = "--trust-proxy", .ValueName = "ADDRESS"},   // TrustProxyOption
    {.Name = "--drip", .ValueName = "BYTES_PER_SECOND"}, // DripOption
    {.Name = "--max-connections", .ValueName = "N"},     // MaxConnectionsOption
    {.Name = "--max-per-client", .ValueName = "N"},      // MaxPerClientOption
    {.Name = "--decode", .ValueName = "ADDRESS..."},     // DecodeOption
    {.Name = "--help", .Alone = true},                   // HelpOption
    {.Name = "--version", .Alone = true},                // VersionOption
};
static_assert(std::size(ServeOptions) == VersionOption + 1);

constexpr std::string_view Description =
    "Serves harvesting robots an endless maze of pages of made-up e-mail addresses, each page\n"
    "linking to further ones, at every path under PATH (/ unless given). The same path always\n"
    "gives the same page. With --domain, --tagged addresses of each page (5 unless given) are at\n"
    "those domains and name the visitor, the hour and the page they were given on; the other\n"
    "options' defaults: --listen 127.0.0.1:8025 (repeatable, [IPV6]:PORT for IPv6; sockets passed\n"
    "by systemd are served instead), --key-file $STATE_DIRECTORY/key or ./quillfog-serve.key\n"
    "(made when missing), --addresses 100, --links 10, --threads the CPUs it may use, --drip 0\n"
    "(off), --max-connections 10000, --max-per-client 16. X-Forwarded-For and Forwarded are\n"
    "believed from --trust-proxy peers only (an address or a network, repeatable).\n"
    "\n"
    "--decode prints for each address given one line instead, the address then the visitor, the\n"
    "hour and the page id of its tag, or \"not ours\"; it exits with 0 when every address decoded,\n"
    "1 otherwise.\n";

std::string Usage()
{
    return UsageSynopsis(ProgramName, ServeOptions) + std::string(Description);
}

enum class TAction { Serve, Decode, Help, Version };

// What the command line asks for, as typed: the values are converted once it has all been read,
// so that a usage mistake is reported as one wherever it stands.
struct TCommandLine {
    TAction Action = TAction::Serve;
    std::vector<std::string> Listen;
    std::string Prefix = "/";
    std::optional<std::string> KeyFile;
    std::string Addresses = "100";
    std::string Links = "10";
    std::optional<std::string> Threads;
    std::vector<std::string> Domains;
    std::optional<std::string> Tagged;
    std::vector<std::string> TrustedProxies;
    std::string Drip = "0";
    std::string MaxConnections = "10000";
    std::string MaxPerClient = "16";
    std::vector<std::string> Decode;
};

TCommandLine ReadCommandLine(const std::vector<std::string>& arguments)
{
    TCommandLine line;
    TOptionReader reader(ServeOptions, arguments);
    while (const std::optional<TGivenOption> given = reader.Next()) {
        const std::string& value = given->Value;
        switch (static_cast<TServeOption>(given->Option)) {
        case ListenOption:
            line.Listen.push_back(value);
            break;
        case PrefixOption:
            line.Prefix = value;
            break;
        case KeyFileOption:
            line.KeyFile = value;
            break;
        case AddressesOption:
            line.Addresses = value;
            break;
        case LinksOption:
            line.Links = value;
            break;
        case ThreadsOption:
            line.Threads = value;
            break;
        case DomainOption:
            line.Domains.push_back(value);
            break;
        case TaggedOption:
            line.Tagged = value;
            break;
        case TrustProxyOption:
            line.TrustedProxies.push_back(value);
            break;
        case DripOption:
            line.Drip = value;
            break;
        case MaxConnectionsOption:
            line.MaxConnections = value;
            break;
        case MaxPerClientOption:
            line.MaxPerClient = value;
            break;
        case DecodeOption:
            line.Action = TAction::Decode;
            line.Decode.push_back(value);
            break;
        case HelpOption:
            line.Action = TAction::Help;
            return line;
        case VersionOption:
            line.Action = TAction::Version;
            return line;
        }
    }
    // The addresses to decode are the value of --decode and every argument that is not an option.
    if (line.Action == TAction::Decode) {
        line.Decode.insert(line.Decode.end(), reader.Operands().begin(), reader.Operands().end());
    } else if (!reader.Operands().empty()) {
        throw EUsageError("unexpected argument '" + reader.Operands().front() + "'");
    }
    return line;
}

// A count given to an option, converted as quillfog-page converts its count, in [least, most].
int CountValue(std::string_view option, const std::string& text, int least, int most)
{
    const std::int32_t value = StrToInt(text);
    if (value < least || value > most)
        throw Exception("'" + text + "' is out of range for " + std::string(option) + " (" +
                        std::to_string(least) + " to " + std::to_string(most) + ")");
    return value;
}

// The CPUs this process may run on: a container's or a systemd unit's share, not the machine's.
int UsableCpus()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (::sched_getaffinity(0, sizeof cpus, &cpus) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&cpus));
}

std::string KeyFileName(const TCommandLine& line)
{
    if (line.KeyFile)
        return *line.KeyFile;
    // systemd may list several folders, separated by colons: the key lives in the first.
    if (const char* state = std::getenv("STATE_DIRECTORY"); state && *state) {
        const std::string_view folder = std::string_view(state).substr(0, std::string_view(state).find(':'));
        return std::string(folder) + "/" + std::string(KeyInStateDirectory);
    }
    return std::string(KeyInCurrentFolder);
}

TMazeOptions MazeOptions(const TCommandLine& line)
{
    TMazeOptions options;
    options.Prefix = line.Prefix;
    // The maze holds its counts to what a page can hold.
    options.Addresses = StrToInt(line.Addresses);
    options.Links = StrToInt(line.Links);
    options.Domains = line.Domains;
    if (line.Tagged)
        options.Tagged = StrToInt(*line.Tagged);
    else if (!options.Domains.empty())
        options.Tagged = std::clamp(options.Addresses, 0, DefaultTaggedWithDomain);
    return options;
}

THttpServerOptions ServerOptions(const TCommandLine& line)
{
    THttpServerOptions options;
    for (const std::string& address :
         line.Listen.empty() ? std::vector{std::string(DefaultListen)} : line.Listen)
        options.Listen.push_back(ParseListenAddress(address));
    for (const std::string& address : line.TrustedProxies)
        options.TrustedProxies.emplace_back(address);
    options.Threads = line.Threads ? CountValue("--threads", *line.Threads, 1, MostThreads) : UsableCpus();
    options.Drip = CountValue("--drip", line.Drip, 0, INT32_MAX);
    options.MaxConnections = CountValue("--max-connections", line.MaxConnections, 1, INT32_MAX);
    options.MaxPerClient = CountValue("--max-per-client", line.MaxPerClient, 1, INT32_MAX);
    return options;
}

// A server holds a descriptor for each connection: it may take as many as its hard limit allows,
// past the soft limit of 1024 that systemd and shells start programs with.
void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int Serve(const TCommandLine& line)
{
    const TMazeOptions mazeOptions = MazeOptions(line);
    THttpServerOptions serverOptions = ServerOptions(line);
    serverOptions.ListenSockets = SystemdListenSockets();
    const TMaze maze(LoadOrMakeKey(KeyFileName(line)), mazeOptions);
    // A client gone before its reply is written is an error on that connection, not the end of
    // the server; so is a log pipe whose reader went away.
    ::signal(SIGPIPE, SIG_IGN);
    RaiseDescriptorLimit();
    THttpServer server(maze, std::move(serverOptions));
    server.Run();
    return 0;
}

int Decode(const TCommandLine& line)
{
    const std::string keyFile = KeyFileName(line);
    // Decoding with a key made afresh would only say "not ours" of everything.
    if (::access(keyFile.c_str(), F_OK) != 0)
        throw Exception("cannot read the key file '" + keyFile + "': " + std::strerror(errno));
    const TMaze maze(LoadOrMakeKey(keyFile), MazeOptions(line));
    std::string out;
    bool allDecoded = true;
    for (const std::string& address : line.Decode) {
        out += address;
        if (const std::optional<TDecodedTag> tag = maze.Decode(address)) {
            out += ' ' + tag->Visitor + ' ' + tag->Hour + ' ' + tag->PageId + '\n';
        } else {
            out += " not ours\n";
            allDecoded = false;
        }
    }
    Print(stdout, out);
    return allDecoded ? 0 : 1;
}

} // namespace

int RunServeCommand(const std::vector<std::string>& arguments)
{
    return RunCommand(ProgramName, Usage, [&] {
        const TCommandLine line = ReadCommandLine(arguments);
        switch (line.Action) {
        case TAction::Help:
            Print(stdout, Usage());
            return 0;
        case TAction::Version:
            Print(stdout, std::string(ProgramName) + " " + QUILLFOG_VERSION + "\n");
            return 0;
        case TAction::Decode:
            return Decode(line);
        case TAction::Serve:
            break;
        }
        return Serve(line);
    });
}
