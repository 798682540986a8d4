// What a maze page costs to make, with and without tags.

#include "serve/Maze.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_MazePage(benchmark::State& state)
{
    const int tagged = static_cast<int>(state.range(0));
    TMazeKey key;
    key.Bytes.fill(1);
    const TMaze maze(key, {.Addresses = 100, .Links = 10, .Domains = {"example.org"}, .Tagged = tagged});
    const TVisitor visitor{.Address = "203.0.113.7", .Time = 1'797'518'100};
    TMazePage page;
    std::string target = "/some/page/aaaaaaa";
    std::size_t bytes = 0;
    std::size_t count = 0;
    for (auto _ : state) {
        // Each page another, as a crawl asks for them.
        ++target[target.size() - 1 - (count++ % 7)];
        maze.MakePage(target, visitor, page);
        bytes += page.Body.size();
        benchmark::DoNotOptimize(page.Body.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetLabel("target: at most 20 us a page of 100 addresses");
}
BENCHMARK(BM_MazePage)->ArgName("tagged")->Arg(0)->Arg(5)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
