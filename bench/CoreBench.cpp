// How fast addresses are made and how fast, and in how much memory, a large list is saved.

#include "ResidentMemory.h"
#include "TempFolder.h"

#include "address/AddressMaker.h"
#include "address/RandomSource.h"
#include "page/AddressPage.h"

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

// The text a window holds after generating this many addresses: each line ended by CR LF.
std::string GeneratedText(int count)
{
    RandomSource().Seed(2);
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += MakeAddress().View();
        text += "\r\n";
    }
    return text;
}

// Splits the text, marks every line and writes the page: the work of a save.
void BM_SavePipeline(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::string text = GeneratedText(count);
    const TempFolder folder;

    ResidentMemory::ResetPeak();
    const std::size_t before = ResidentMemory::Current();
    for (auto _ : state) {
        TStringList lines = SplitLines(text);
        for (int i = 0; i < lines.Count(); ++i)
            lines.Append(i, LineMarker);
        WriteAddressPage(lines);
    }
    const double peak = static_cast<double>(ResidentMemory::Peak() - before);
    const double page = static_cast<double>(fs::file_size(AddressPageName));
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["page_MB"] = page / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_per_page"] = peak / page;
    state.SetLabel("target: at most 150 ms, peak_per_page under 4");
}
BENCHMARK(BM_SavePipeline)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

BENCHMARK_MAIN();
