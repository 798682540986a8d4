#include "rtl/LineHistory.h"

#include <new>

namespace LineStoreParts {

// Neighbouring runs shorter than MinSharedSize are copied into one buffer of
// their own, so that a step of a few typed characters keeps neither a buffer per keystroke nor the
// blocks the characters were taken from. Longer runs stay shared with the blocks.
TRuns Compact(TRuns runs)
{
    TRuns kept;
    std::size_t i = 0;
    while (i < runs.size()) {
        if (runs[i].Size >= MinSharedSize) {
            kept.push_back(std::move(runs[i++]));
            continue;
        }
        std::size_t last = i + 1;
        while (last < runs.size() && runs[last].Size < MinSharedSize)
            ++last;
        const bool alone = last == i + 1 && runs[i].Offset == 0 && runs[i].EndsItsBuffer();
        if (alone) {
            kept.push_back(std::move(runs[i]));
        } else {
            std::string bytes;
            for (std::size_t j = i; j < last; ++j)
                bytes += runs[j].View();
            if (!bytes.empty())
                kept.push_back(OwnRun(std::move(bytes)));
        }
        i = last;
    }
    return kept;
}

// The runs compacted where memory allows, or else as they are: called once the text has changed,
// when an edit may no longer fail.
TRuns KeptRuns(TRuns& runs) noexcept
{
    try {
        return Compact(runs);
    } catch (const std::bad_alloc&) {
        return std::move(runs);
    }
}

void TLineHistory::Clear() noexcept
{
    FUndone.clear();
    FRedone.clear();
    FTyping = false;
}

bool TLineHistory::GoesOnTyping(const TStep& step, std::size_t from, std::size_t to,
                                std::size_t inserted) noexcept
{
    const bool typesOn =
        from == to && inserted > 0 && step.InsertedSize > 0 && from == step.At + step.InsertedSize;
    const bool deletesOn = inserted == 0 && step.InsertedSize == 0 && (to == step.At || from == step.At);
    return step.Typing && (typesOn || deletesOn);
}

TStep* TLineHistory::TypingStep(std::size_t from, std::size_t to, std::size_t inserted) noexcept
{
    if (!FTyping || FUndone.empty() || !GoesOnTyping(FUndone.back(), from, to, inserted))
        return nullptr;
    return &FUndone.back();
}

void TLineHistory::Add(TStep step) noexcept
{
    assert(FUndone.size() < FUndone.capacity() && "MakeRoom came first");
    FRedone.clear();
    FTyping = step.Typing;
    FUndone.push_back(std::move(step));
    Check();
}

void TLineHistory::GoOnTyping(TStep& step, std::size_t from, std::size_t to, const TRuns& inserted,
                              const TRuns& removed)
{
    // The step's new runs are made aside, so that where memory runs out the step is as it was.
    const auto joined = [](const TRuns& first, const TRuns& second) {
        TRuns runs;
        runs.reserve(first.size() + second.size());
        runs.insert(runs.end(), first.begin(), first.end());
        runs.insert(runs.end(), second.begin(), second.end());
        return Compact(std::move(runs));
    };
    if (!inserted.empty()) {
        TRuns runs = joined(step.Inserted, inserted);
        step.Inserted = std::move(runs);
        step.InsertedSize += SizeOf(inserted);
    } else if (to == step.At) {
        // Backspace: what went lies before what went already.
        TRuns runs = joined(removed, step.Removed);
        step.Removed = std::move(runs);
        step.RemovedSize += to - from;
        step.At = from;
    } else {
        // Delete: what went lies after what went already.
        TRuns runs = joined(step.Removed, removed);
        step.Removed = std::move(runs);
        step.RemovedSize += to - from;
    }
    FRedone.clear();
    Check();
}

void TLineHistory::Undone() noexcept
{
    FTyping = false;
    FRedone.push_back(std::move(FUndone.back()));
    FUndone.pop_back();
    Check();
}

void TLineHistory::Redone() noexcept
{
    FTyping = false;
    FUndone.push_back(std::move(FRedone.back()));
    FRedone.pop_back();
    Check();
}

void TLineHistory::SetSelections(TSelection before, TSelection after) noexcept
{
    if (FUndone.empty())
        return;
    TStep& step = FUndone.back();
    if (!step.HasSelections)
        step.Before = before;
    step.HasSelections = true;
    step.After = after;
}

void TLineHistory::Check() const
{
#ifndef NDEBUG
    // The steps a change touches: the last of each list.
    for (const std::vector<TStep>* steps : {&FUndone, &FRedone}) {
        if (steps->empty())
            continue;
        const TStep& step = steps->back();
        assert(SizeOf(step.Removed) == step.RemovedSize && "a step's sizes match its runs");
        assert(SizeOf(step.Inserted) == step.InsertedSize);
        assert((step.RemovedSize > 0 || step.InsertedSize > 0) && "a step changes something");
        for (const TRun& run : step.Removed)
            assert(run.Offset + run.Size <= run.Buffer->Size());
        for (const TRun& run : step.Inserted)
            assert(run.Offset + run.Size <= run.Buffer->Size());
    }
    assert(!FTyping || (!FUndone.empty() && FUndone.back().Typing));
#endif
}

} // namespace LineStoreParts
