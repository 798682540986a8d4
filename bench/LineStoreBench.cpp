// How fast, and in how much memory, the text area's store takes a generated list, edits in the
// middle of ten million lines, and finds a line by number or by offset. No window: the store alone.

#include "ResidentMemory.h"

#include "address/AddressMaker.h"
#include "address/RandomSource.h"
#include "rtl/LineStore.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t TenMillion = 10'000'000;

// Addresses made beforehand, so that the store's work is measured, not the address maker's.
const std::vector<std::string>& Addresses()
{
    static const std::vector<std::string> addresses = [] {
        RandomSource().Seed(3);
        std::vector<std::string> made(1 << 16);
        for (std::string& address : made)
            address = MakeAddress().View();
        return made;
    }();
    return addresses;
}

void AddAddresses(TLineStore& store, std::size_t count)
{
    const std::vector<std::string>& addresses = Addresses();
    for (std::size_t i = 0; i < count; ++i)
        store.AddLine(addresses[i % addresses.size()]);
}

// Ten million addresses, made once and shared by the editing and lookup benchmarks.
TLineStore& TenMillionLines()
{
    static TLineStore store = [] {
        TLineStore made;
        AddAddresses(made, TenMillion);
        return made;
    }();
    return store;
}

void BM_LineStoreAddLine(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    Addresses();
    double peak = 0;
    double text = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResidentMemory::ResetPeak();
        const std::size_t before = ResidentMemory::Current();
        state.ResumeTiming();
        {
            TLineStore store;
            AddAddresses(store, count);
            state.PauseTiming();
            peak = static_cast<double>(ResidentMemory::Peak() - before);
            text = static_cast<double>(store.Size());
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
    state.counters["text_MB"] = text / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_per_text"] = peak / text;
    state.SetLabel(count == TenMillion ? "target: at most 1 s, peak_per_text under 1.2"
                                       : "target: at most 100 ms, peak_per_text under 1.2");
}
BENCHMARK(BM_LineStoreAddLine)->Arg(1'000'000)->Arg(TenMillion)->Unit(benchmark::kMillisecond);

// Keys pressed in the middle of ten million lines, each one step of typing as the text area
// gives it to the store. The time per key includes the next lookup that finds the shown line.
void BM_LineStoreKeyInTheMiddle(benchmark::State& state)
{
    TLineStore& store = TenMillionLines();
    const std::size_t line = store.Lines() / 2;
    std::size_t at = store.LineStart(line) + 3;
    const int key = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (key == 0) {
            at = store.Type(at, at, "x");
        } else if (key == 1) {
            at = store.Type(at, at, "\r\n");
        } else {
            const std::size_t from = store.Text(at - 1, at) == "\n" ? at - 2 : at - 1;
            at = store.Type(from, at, "");
        }
        benchmark::DoNotOptimize(store.Line(store.LineOf(at)));
    }
    store.EndTyping();
    state.SetLabel(key == 0   ? "a character; target: at most 200 ms"
                   : key == 1 ? "Enter; target: at most 200 ms"
                              : "Backspace; target: at most 200 ms");
}
BENCHMARK(BM_LineStoreKeyInTheMiddle)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Select all, delete, undo: the history holds the blocks, so both move references, not bytes.
void BM_LineStoreDeleteAllAndUndo(benchmark::State& state)
{
    TLineStore& store = TenMillionLines();
    double deleteSeconds = 0;
    double undoSeconds = 0;
    ResidentMemory::ResetPeak();
    const std::size_t before = ResidentMemory::Current();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        store.Remove(0, store.Size());
        benchmark::DoNotOptimize(store.Lines());
        const auto deleted = std::chrono::steady_clock::now();
        store.Undo();
        benchmark::DoNotOptimize(store.Line(store.Lines() / 2));
        const auto undone = std::chrono::steady_clock::now();
        deleteSeconds = std::max(deleteSeconds, std::chrono::duration<double>(deleted - start).count());
        undoSeconds = std::max(undoSeconds, std::chrono::duration<double>(undone - deleted).count());
    }
    state.counters["delete_ms"] = deleteSeconds * 1e3;
    state.counters["undo_ms"] = undoSeconds * 1e3;
    state.counters["peak_MB"] = static_cast<double>(ResidentMemory::Peak() - before) / 1e6;
    state.SetLabel("10M lines; target: delete and undo each at most 200 ms, peak_MB under 1000");
}
BENCHMARK(BM_LineStoreDeleteAllAndUndo)->Unit(benchmark::kMillisecond)->Iterations(5);

// Lines looked up at random, as scrolling to any place and clicking into it does.
void BM_LineStoreLineByNumber(benchmark::State& state)
{
    const TLineStore& store = TenMillionLines();
    std::mt19937_64 random(4);
    std::vector<std::size_t> lines(4096);
    for (std::size_t& line : lines)
        line = random() % store.Lines();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.Line(lines[i++ % lines.size()]));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("10M lines; target: at most 10 us");
}
BENCHMARK(BM_LineStoreLineByNumber);

void BM_LineStoreLineOf(benchmark::State& state)
{
    const TLineStore& store = TenMillionLines();
    std::mt19937_64 random(5);
    std::vector<std::size_t> positions(4096);
    for (std::size_t& position : positions) {
        const std::size_t line = random() % store.Lines();
        position = store.LineStart(line) + random() % (store.Line(line).size() + 1);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.LineOf(positions[i++ % positions.size()]));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("10M lines; target: at most 10 us");
}
BENCHMARK(BM_LineStoreLineOf);

} // namespace
