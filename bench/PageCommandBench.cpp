// quillfog-page as a cron job runs it: the time and the peak resident memory of the whole process
// writing a page, and the same page made by a short script, side by side.

#include "support/TempFolder.h"

#include "address/RandomSource.h"
#include "page/GeneratedPage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct TRunResult {
    bool succeeded = false;
    double seconds = 0;
    // The processor time the child took, user and system: on a busy machine, what it needed of
    // the wall time it waited for.
    double cpuSeconds = 0;
    double peakMegabytes = 0;
};

double Seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Runs a program to its end in the current folder, as wall time and the child's peak resident
// memory as the kernel counted it.
TRunResult RunProgram(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, elapsed.count(),
            Seconds(usage.ru_utime) + Seconds(usage.ru_stime),
            static_cast<double>(usage.ru_maxrss) * 1024 / 1e6};
}

// Takes the bytes and keeps nothing, so that only making the page is measured.
class TDiscardingStream : public TStream {
public:
    void WriteBuffer(std::string_view bytes) override { benchmark::DoNotOptimize(bytes.data()); }
};

// The pipeline quillfog-page runs, in this process: addresses made into the page writer's buffer.
void BM_WriteGeneratedPage(benchmark::State& state)
{
    const auto count = static_cast<std::int32_t>(state.range(0));
    RandomSource().Seed(3);
    TDiscardingStream stream;
    for (auto _ : state)
        WriteGeneratedPage(stream, count);
    state.SetItemsProcessed(state.iterations() * count);
    state.SetLabel("what the 10M page costs before its bytes reach the disk");
}
BENCHMARK(BM_WriteGeneratedPage)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

std::vector<std::string> PageCommand(int count)
{
    return {QUILLFOG_PAGE_PROGRAM, "-n", std::to_string(count), "-o", "email.htm"};
}

// The real program writing a new page, or replacing one that is already there, as a nightly
// refresh does; replacing also frees the old page's blocks, which the rename waits for.
void BM_PageCommand(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const bool replace = state.range(1) != 0;
    const TempFolder folder;
    double peak = 0, cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (replace && !fs::exists("email.htm"))
            RunProgram(PageCommand(count));
        if (!replace)
            fs::remove("email.htm");
        state.ResumeTiming();
        const TRunResult run = RunProgram(PageCommand(count));
        if (!run.succeeded) {
            state.SkipWithError("quillfog-page failed");
            return;
        }
        state.SetIterationTime(run.seconds);
        peak = std::max(peak, run.peakMegabytes);
        cpu += run.cpuSeconds;
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["page_MB"] = static_cast<double>(fs::file_size("email.htm")) / 1e6;
    state.counters["peak_MB"] = peak;
    state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations()) * 1e3;
    state.SetLabel("target: at most 0.8 s and peak_MB 16 for 10M");
}
BENCHMARK(BM_PageCommand)
    ->ArgNames({"count", "replace"})
    ->Args({10'000'000, 0})
    ->Args({10'000'000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// The same page of a million addresses by quillfog-page and by bench/page_script.py with one of
// its generators, each run in turn; the time is quillfog-page's.
void BM_PageCommandBesideScript(benchmark::State& state, const char* generator)
{
    constexpr int Count = 1'000'000;
    const TempFolder folder;
    const std::vector<std::string> script = {"/usr/bin/python3", QUILLFOG_PAGE_SCRIPT, generator,
                                             std::to_string(Count), "email.htm"};
    double ours = 0, theirs = 0, oursCpu = 0, theirsCpu = 0;
    for (auto _ : state) {
        const TRunResult page = RunProgram(PageCommand(Count));
        const TRunResult scripted = RunProgram(script);
        if (!page.succeeded || !scripted.succeeded) {
            state.SkipWithError("a run failed");
            return;
        }
        state.SetIterationTime(page.seconds);
        ours += page.seconds;
        theirs += scripted.seconds;
        oursCpu += page.cpuSeconds;
        theirsCpu += scripted.cpuSeconds;
    }
    state.counters["script_ms"] = theirs / static_cast<double>(state.iterations()) * 1e3;
    state.counters["times_faster"] = theirs / ours;
    state.counters["times_less_cpu"] = theirsCpu / oursCpu;
    state.SetLabel("target: times_faster at least 30");
}
BENCHMARK_CAPTURE(BM_PageCommandBesideScript, python_random, "random")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_PageCommandBesideScript, numpy_generator, "numpy")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

} // namespace

BENCHMARK_MAIN();
