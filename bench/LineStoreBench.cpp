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

// Addresses made straight into the store, as the window's Generate makes them: the maker's work
// and the store's, without the window's.
void BM_LineStoreGenerate(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    double peak = 0;
    double text = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RandomSource().Seed(7);
        ResidentMemory::ResetPeak();
        const std::size_t before = ResidentMemory::Current();
        state.ResumeTiming();
        {
            TLineStore store;
            for (std::size_t i = 0; i < count; ++i)
                AddAddressLine(store);
            state.PauseTiming();
            peak = static_cast<double>(ResidentMemory::Peak() - before);
            text = static_cast<double>(store.Size());
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
    state.counters["peak_per_text"] = peak / text;
    state.SetLabel(count == TenMillion ? "target: at most 0.8 s, peak_per_text at most 1.15"
                                       : "target: at most 80 ms, peak_per_text at most 1.15");
}
BENCHMARK(BM_LineStoreGenerate)->Arg(1'000'000)->Arg(TenMillion)->Unit(benchmark::kMillisecond);

// Keys pressed in the middle of ten million lines, each one step of typing as the text area
// gives it to the store. The time per key includes the next lookup that finds the shown line.
void BM_LineStoreKeyInTheMiddle(benchmark::State& state)
{
    TLineStore& store = TenMillionLines();
    const std::size_t line = store.ShownLines() / 2;
    std::size_t at = store.LineStart(line) + 3;
    const int key = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (key == 0) {
            at = store.Type(at, at, "x").End();
        } else if (key == 1) {
            at = store.Type(at, at, "\r\n").End();
        } else {
            const std::size_t from = store.Text(at - 1, at) == "\n" ? at - 2 : at - 1;
            at = store.Type(from, at, "").End();
        }
        benchmark::DoNotOptimize(store.Line(store.LineOf(at)));
    }
    store.EndTyping();
    state.SetLabel(key == 0   ? "a character; target: at most 200 ms"
                   : key == 1 ? "Enter; target: at most 200 ms"
                              : "Backspace; target: at most 200 ms");
}
BENCHMARK(BM_LineStoreKeyInTheMiddle)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Keys pressed at random lines of ten million, each a step of its own: what the copies an edit
// makes cost in memory, the blocks and the history together.
void BM_LineStoreKeysAtRandomLines(benchmark::State& state)
{
    constexpr std::size_t Keys = 20'000;
    double added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TLineStore store;
        AddAddresses(store, TenMillion);
        std::mt19937_64 random(6);
        const std::size_t before = ResidentMemory::Current();
        state.ResumeTiming();
        for (std::size_t key = 0; key < Keys; ++key) {
            const std::size_t line = random() % store.LineCount();
            const std::size_t at =
                store.LineStart(line) + random() % (store.LineEnd(line) - store.LineStart(line) + 1);
            store.Type(at, at, "k");
            store.EndTyping();
        }
        benchmark::DoNotOptimize(store.Line(store.ShownLines() / 2));
        state.PauseTiming();
        added = static_cast<double>(ResidentMemory::Current()) - static_cast<double>(before);
        state.ResumeTiming();
    }
    state.counters["added_MB"] = added / 1e6;
    state.SetLabel("20,000 keys; target: added_MB at most 40");
}
BENCHMARK(BM_LineStoreKeysAtRandomLines)->Unit(benchmark::kMillisecond)->Iterations(1);

// A character, Enter and Backspace in the middle and at the end of one line of 100 MB, as in
// BM_LineStoreKeyInTheMiddle: the line goes on over thousands of blocks, and a key works on one.
void BM_LineStoreKeyInALongLine(benchmark::State& state)
{
    static TLineStore store = [] {
        TLineStore made;
        std::string line(100'000'000, 'a');
        for (std::size_t i = 0; i < line.size(); i += 7)
            line[i] = ',';
        made.Insert(0, std::move(line));
        made.AddLine("");
        return made;
    }();
    const bool atTheEnd = state.range(0) == 1;
    std::size_t at = atTheEnd ? store.LineEnd(0) : store.LineEnd(0) / 2;
    int key = 0;
    for (auto _ : state) {
        // Typed, Enter, then both taken back: the line stays as long.
        switch (key++ % 4) {
        case 0:
            at = store.Type(at, at, "x").End();
            break;
        case 1:
            at = store.Type(at, at, "\r\n").End();
            break;
        case 2:
            at = store.Type(at - 2, at, "").End();
            break;
        default:
            at = store.Type(at - 1, at, "").End();
            break;
        }
        benchmark::DoNotOptimize(store.LineOf(at));
        benchmark::DoNotOptimize(store.LineEnd(store.LineOf(at)));
    }
    store.EndTyping();
    state.SetLabel(atTheEnd ? "at its end; target: at most 50 us" : "in its middle; target: at most 50 us");
}
BENCHMARK(BM_LineStoreKeyInALongLine)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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
        benchmark::DoNotOptimize(store.ShownLines());
        const auto deleted = std::chrono::steady_clock::now();
        store.Undo();
        benchmark::DoNotOptimize(store.Line(store.ShownLines() / 2));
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
        line = random() % store.ShownLines();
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
        const std::size_t line = random() % store.ShownLines();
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
