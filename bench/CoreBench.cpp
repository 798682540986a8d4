// How fast addresses are made and how fast, and in how much memory, a large list is saved.

#include "ResidentMemory.h"
#include "support/TempFolder.h"

#include "address/AddressMaker.h"
#include "address/RandomSource.h"
#include "page/AddressPage.h"
#include "rtl/LineStore.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

void BM_MakeAddress(benchmark::State& state)
{
    RandomSource().Seed(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(MakeAddress());
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("target: at least 10M items/s");
}
BENCHMARK(BM_MakeAddress);

// What the text area holds after generating this many addresses.
TLineStore GeneratedLines(int count)
{
    RandomSource().Seed(2);
    TLineStore lines;
    for (int i = 0; i < count; ++i)
        lines.AddLine(MakeAddress().View());
    return lines;
}

// Counts the lines, then streams them, marked, into the page: the work of a save.
void BM_SavePipeline(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const TLineStore lines = GeneratedLines(count);
    const TempFolder folder;

    ResidentMemory::ResetPeak();
    const std::size_t before = ResidentMemory::Current();
    std::size_t shown = 0;
    for (auto _ : state)
        SaveAddressPage(lines, [&](std::size_t i) { benchmark::DoNotOptimize(shown = i); });
    const double peak = static_cast<double>(ResidentMemory::Peak() - before);
    const double page = static_cast<double>(fs::file_size(AddressPageName));
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["page_MB"] = page / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
    state.SetLabel("target: at most 100 ms, peak_MB under 4");
}
BENCHMARK(BM_SavePipeline)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

BENCHMARK_MAIN();
