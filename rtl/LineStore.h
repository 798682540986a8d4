#pragma once

#include "rtl/TextSelection.h"
#include "rtl/TextWatcher.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The text of a text area: single-byte lines in the program's code page, every line ended by
// CR LF but perhaps the last, which may also be empty. The store holds no other line break: every
// CR LF, lone CR and lone LF that enters becomes one CR LF.
//
// Lines are numbered from 0. ShownLines() counts every line, the last one even when empty, as a
// text area shows them; LineCount() leaves out a final empty line, as a page counts them.
//
// Positions are byte offsets into the text, from 0 to Size(). A position never falls between the
// CR and the LF of a line end.
//
// The text is held in blocks of at most about 16 KB, shared with the undo history and with where
// their bytes came from; a long line goes on over many blocks. An edit copies at most a little of
// the blocks either side of it, and the bytes it puts in, into a block of its own, which the next
// keys typed there edit in place. Each block knows its size and its line ends; the first line and
// first byte of each block are summed lazily, from the first block an edit changed on. So an edit
// costs one block's work whatever the length of its line, and the lookups a binary search.
//
// User edits (Insert, Remove, Replace) are recorded for Undo and Redo; text the program puts in
// (AddLine, Clear) is not, and Clear starts a new history. The store announces each change of any
// kind, a line added too, to the watchers it is given.
class TLineStore {
public:
    TLineStore();
    ~TLineStore();
    TLineStore(TLineStore&&) noexcept;
    TLineStore& operator=(TLineStore&&) noexcept;
    TLineStore(const TLineStore&) = delete;
    TLineStore& operator=(const TLineStore&) = delete;

    // Bytes in the text, line ends included.
    std::size_t Size() const noexcept;

    // Every line, a final empty one included: one more than the line ends. At least 1.
    std::size_t ShownLines() const noexcept;

    // The lines a page is made of: a final empty line is not counted.
    std::size_t LineCount() const noexcept;

    // The bytes of a line, without its CR LF, valid until the next change. A line that lies over
    // several blocks is copied whole, once until the next change: for a long line, what is shown
    // of it is better read with ForEachPiece between LineStart and LineEnd.
    std::string_view Line(std::size_t line) const;

    // Where a line starts, and where its bytes end, before its CR LF.
    std::size_t LineStart(std::size_t line) const;
    std::size_t LineEnd(std::size_t line) const;

    // Whether a number is a position of the text: within it, and not between a CR and its LF.
    bool IsPosition(std::size_t position) const;

    // The line a position lies on; a position just before a line's CR LF is on that line.
    std::size_t LineOf(std::size_t position) const;

    // Screen readers count each line end as one character. The character offset of a position is
    // the position less the lines before it; this is the inverse, a search over the blocks and a walk
    // through one, as LineOf is. An offset past the last character gives the end of the text.
    std::size_t PositionOfCharacter(std::size_t character) const;

    // The lines from first on, count of them, in order, each without its CR LF, without copying
    // but for a line over several blocks: a walk through the blocks, not a lookup per line.
    void ForEachLine(std::size_t first, std::size_t count,
                     const std::function<void(std::string_view)>& visit) const;

    // The bytes from one position to another, in order, a piece at a time, without copying.
    void ForEachPiece(std::size_t from, std::size_t to,
                      const std::function<void(std::string_view)>& visit) const;

    // The whole text, or part of it, as one copy.
    std::string Text() const;
    std::string Text(std::size_t from, std::size_t to) const;

    // Program text: empties the store and its history.
    void Clear();
    // Program text: the line and a CR LF after the last line, outside the history. Where the text
    // does not end in a line end, one is added first, so that the line is a line of its own.
    // Costs an append into the last block.
    void AddLine(std::string_view line);
    // The same, for a caller that makes the line in place, as a generator does: LineRoom gives room
    // for at least room bytes at the end of the store's own memory, and AddWrittenLine makes the
    // first length of them, which hold no line break, the next line, as AddLine would. Nothing else
    // may touch the store in between. So a generated line is written once, where it stays.
    char* LineRoom(std::size_t room);
    void AddWrittenLine(std::size_t length);

    // What a change did (TextWatcher.h).
    using TChange = TTextChange;

    // User edits, each one step of the history. Replace puts text in the place of the bytes from
    // one position to another; a text given by value is taken over as the new blocks' storage, so
    // that a large paste is not copied again. Insert and Remove return the position just after the
    // text put in.
    std::size_t Insert(std::size_t at, std::string text);
    std::size_t Remove(std::size_t from, std::size_t to);
    TChange Replace(std::size_t from, std::size_t to, std::string text);

    // Typing: like Replace, but merged into the step before when it goes on from where that one
    // ended (characters typed one after another, or Backspace and Delete pressed one after another),
    // until EndTyping.
    TChange Type(std::size_t from, std::size_t to, std::string text);
    void EndTyping() noexcept;

    // The caller's selection before and after the last step, kept with it. A step that typing
    // goes on keeps the selection from before its first key.
    void SetStepSelections(TSelection before, TSelection after) noexcept;

    bool CanUndo() const noexcept;
    bool CanRedo() const noexcept;
    // Undoes or redoes the last step; nothing when there is none.
    TChange Undo();
    TChange Redo();

    // Every change from now on is announced to the watcher (TextWatcher.h), until it stops
    // watching; the watchers are not part of the text, so a store read-only to the caller takes them.
    // A watcher that has no use for added lines, which leave what is there as it was, may be spared
    // them: a generator adds millions, and each announcement costs it (BM_Generate).
    void Watch(TTextWatcher& watcher, bool addedLinesToo = true) const;
    void StopWatching(const TTextWatcher& watcher) const noexcept;

private:
    struct TState;
    std::unique_ptr<TState> FState;
};
