#pragma once

#include "rtl/LineStore.h"
#include "support/LineBreakModel.h"

#include <string>
#include <utility>
#include <vector>

// The line store's model for the seeded test and the fuzz target: what the store must hold, as one
// plain string, with its history kept the same simple way. Its typing rule is written once here,
// as the store's is once in its history (TLineHistory::GoesOnTyping).
class TLineStoreModel {
public:
    // One step of the history, as plain strings.
    struct TStep {
        std::size_t At;
        std::string Removed;
        std::string Inserted;
        bool Typing;
    };

    const std::string& Text() const noexcept { return FText; }

    // A position from a number: never between the CR and the LF of a line end.
    std::size_t Position(std::size_t number) const noexcept
    {
        std::size_t position = number % (FText.size() + 1);
        if (position > 0 && position < FText.size() && FText[position] == '\n')
            --position;
        return position;
    }

    void Clear()
    {
        FText.clear();
        FUndone.clear();
        FRedone.clear();
        FTyping = false;
    }

    void AddLine(std::string line)
    {
        FTyping = false;
        if (!FText.empty() && !FText.ends_with('\n'))
            FText += "\r\n";
        FText += WithCrLfBreaks(line) + "\r\n";
    }

    std::size_t Replace(std::size_t from, std::size_t to, const std::string& text)
    {
        FTyping = false;
        const std::string normal = WithCrLfBreaks(text);
        if (from == to && normal.empty())
            return from;
        FUndone.push_back({from, FText.substr(from, to - from), normal, false});
        FRedone.clear();
        FText.replace(from, to - from, normal);
        return from + normal.size();
    }

    // Typing goes on in the last step while that step is typing and the store has not been told
    // otherwise, and it inserts right after what that step inserted, or removes right before or
    // after what that step removed.
    static bool GoesOnTyping(bool typing, const TStep& step, std::size_t from, std::size_t to,
                             const std::string& normal) noexcept
    {
        const bool typesOn =
            from == to && !normal.empty() && !step.Inserted.empty() && from == step.At + step.Inserted.size();
        const bool deletesOn = normal.empty() && step.Inserted.empty() && (to == step.At || from == step.At);
        return typing && step.Typing && (typesOn || deletesOn);
    }

    std::size_t Type(std::size_t from, std::size_t to, const std::string& text)
    {
        const std::string normal = WithCrLfBreaks(text);
        if (from == to && normal.empty())
            return from;
        if (FUndone.empty() || !GoesOnTyping(FTyping, FUndone.back(), from, to, normal)) {
            const std::size_t end = Replace(from, to, text);
            FUndone.back().Typing = true;
            FTyping = true;
            return end;
        }
        TStep& step = FUndone.back();
        FRedone.clear();
        if (!normal.empty()) {
            step.Inserted += normal;
        } else if (to == step.At) {
            step.Removed.insert(0, FText, from, to - from);
            step.At = from;
        } else {
            step.Removed.append(FText, from, to - from);
        }
        FText.replace(from, to - from, normal);
        return from + normal.size();
    }

    void EndTyping() noexcept { FTyping = false; }
    bool CanUndo() const noexcept { return !FUndone.empty(); }
    bool CanRedo() const noexcept { return !FRedone.empty(); }

    TLineStore::TChange Undo()
    {
        FTyping = false;
        if (FUndone.empty())
            return {};
        TStep step = std::move(FUndone.back());
        FUndone.pop_back();
        FText.replace(step.At, step.Inserted.size(), step.Removed);
        const std::size_t caret = step.At + step.Removed.size();
        const TLineStore::TChange change{
            step.At, step.Inserted.size(), step.Removed.size(), {caret, caret}, {}};
        FRedone.push_back(std::move(step));
        return change;
    }

    TLineStore::TChange Redo()
    {
        FTyping = false;
        if (FRedone.empty())
            return {};
        TStep step = std::move(FRedone.back());
        FRedone.pop_back();
        FText.replace(step.At, step.Removed.size(), step.Inserted);
        const std::size_t caret = step.At + step.Inserted.size();
        const TLineStore::TChange change{
            step.At, step.Removed.size(), step.Inserted.size(), {caret, caret}, {}};
        FUndone.push_back(std::move(step));
        return change;
    }

private:
    std::string FText;
    std::vector<TStep> FUndone;
    std::vector<TStep> FRedone;
    bool FTyping = false;
};
