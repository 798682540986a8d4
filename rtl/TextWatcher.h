#pragma once

#include "rtl/TextSelection.h"

#include <cstddef>
#include <string_view>
#include <vector>

class TLineStore;

// What kind of change a text went through: a user's edit, an undo or a redo (the three the
// history holds), lines the program added, or the program emptying the text.
enum class TChangeKind { Edit, Undo, Redo, Added, Cleared };

// What a change did: at At, Removed bytes went and Inserted bytes came. Selection is what the
// change leaves selected: for an undo what was selected before the step, for a redo what was after
// it, as the caller set them for the step; else, and for every other change, the caret after what
// came.
struct TTextChange {
    std::size_t At = 0;
    std::size_t Removed = 0;
    std::size_t Inserted = 0;
    TSelection Selection;
    // For an undo or redo, the bytes that went, in order, as pieces of the runs the history keeps:
    // no copy, and valid until the store next changes. Watchers of other changes read what goes
    // while it is coming.
    std::vector<std::string_view> RemovedPieces;
    TChangeKind Kind = TChangeKind::Edit;

    // Where what came ends.
    std::size_t End() const noexcept { return At + Inserted; }
};

// Watches a text for its changes, which the text announces itself, every one to every watcher
// once: TextChanging while the text is still as it was (the bytes from one position to another
// are about to give way), TextChanged once it has changed. A change that fails for want of memory
// leaves the text as it was and may have been announced as coming only. A watcher must not change
// the text it watches from either.
class TTextWatcher {
public:
    virtual void TextChanging(const TLineStore& text, TChangeKind kind, std::size_t from, std::size_t to) = 0;
    virtual void TextChanged(const TLineStore& text, const TTextChange& change) = 0;

protected:
    ~TTextWatcher() = default;
};
