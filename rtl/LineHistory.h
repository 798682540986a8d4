#pragma once

// The line store's undo history (TLineStore is the only user): steps that hold the runs that went
// and came, shared with the blocks rather than copied, and the rule by which typing goes on in the
// step before.

#include "rtl/LineRuns.h"
#include "rtl/TextSelection.h"
#include "rtl/TextWatcher.h"

#include <cstddef>
#include <vector>

namespace LineStoreParts {

// One step of the history: at At, Removed went and Inserted came.
struct TStep {
    std::size_t At = 0;
    TRuns Removed;
    std::size_t RemovedSize = 0;
    TRuns Inserted;
    std::size_t InsertedSize = 0;
    bool Typing = false;
    bool HasSelections = false;
    TSelection Before;
    TSelection After;
};

// Runs as a step keeps them: short neighbours copied together, longer ones shared.
TRuns Compact(TRuns runs);
// The same where memory allows, or else the runs as they are: for after the text has changed,
// when an edit may no longer fail.
TRuns KeptRuns(TRuns& runs) noexcept;

class TLineHistory {
public:
    bool CanUndo() const noexcept { return !FUndone.empty(); }
    bool CanRedo() const noexcept { return !FRedone.empty(); }
    void Clear() noexcept;

    // Typing goes on in a typing step while it inserts right after what the step inserted, or
    // removes right before or after what the step removed: characters typed one after another,
    // or Backspace or Delete pressed one after another.
    static bool GoesOnTyping(const TStep& step, std::size_t from, std::size_t to,
                             std::size_t inserted) noexcept;
    // The last step, where typing from one position to another goes on in it, until EndTyping or
    // any other change; else none.
    TStep* TypingStep(std::size_t from, std::size_t to, std::size_t inserted) noexcept;
    void EndTyping() noexcept { FTyping = false; }

    // Room for the step a change of the kind adds or moves, made before the text changes, so that
    // Add, Undone or Redone cannot fail after it. An undo moves its step to the steps to redo, which
    // leaves the steps to undo where they are; an edit or a redo puts one among the steps to undo,
    // and the room may move those.
    void MakeRoom(TChangeKind kind) { MakeRoomForOne(kind == TChangeKind::Undo ? FRedone : FUndone); }
    // A new step, once the text has changed: nothing is left to redo.
    void Add(TStep step) noexcept;
    // More typing in the step TypingStep gave, once the text has changed: what came, or what went.
    // All or nothing: where memory runs out it raises with the step as it was, and the caller
    // adds the key as a step of its own (MakeRoom came first).
    void GoOnTyping(TStep& step, std::size_t from, std::size_t to, const TRuns& inserted,
                    const TRuns& removed);

    // The step to undo or redo stays where it is until the text has changed; then Undone or Redone
    // moves it over, into the room MakeRoom made.
    TStep& NextUndo() noexcept { return FUndone.back(); }
    TStep& NextRedo() noexcept { return FRedone.back(); }
    void Undone() noexcept;
    void Redone() noexcept;

    void SetSelections(TSelection before, TSelection after) noexcept;

    // Each step a change touches matches its runs. Compiled in the builds with assertions.
    void Check() const;

private:
    std::vector<TStep> FUndone; // steps to undo, last one last
    std::vector<TStep> FRedone; // steps to redo, next one last
    bool FTyping = false;       // the last step may take more typing
};

} // namespace LineStoreParts
