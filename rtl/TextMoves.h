#pragma once

#include "rtl/LineStore.h"
#include "rtl/TextSelection.h"

#include <cstddef>

// Moving through a text: by character, by word and by line, and the word rule itself, for the
// keys, the mouse and screen readers alike. Every function takes any number as a position and
// repairs it first (ValidPosition), so a position from outside never reaches a lookup that asserts.

// The word rule: a word is a run of letters, digits and '_', or a run of other marks; blanks part
// them. The classes are those of the character each byte stands for in the code page.
enum class TCharClass { Space, Word, Other };
TCharClass ClassOf(char byte) noexcept;

// The position kept within the text and moved off the LF of a line end to before its CR.
std::size_t ValidPosition(const TLineStore& text, std::size_t position);

// The next and the previous place for a caret: a line end, CR LF, is one step.
std::size_t NextPosition(const TLineStore& text, std::size_t position);
std::size_t PreviousPosition(const TLineStore& text, std::size_t position);

// By words: over the rest of the word or run of marks, then over the blanks after it; backwards
// over blanks, then over the word or marks before them. A line end is a stop of its own.
std::size_t NextWordStart(const TLineStore& text, std::size_t position);
std::size_t PreviousWordStart(const TLineStore& text, std::size_t position);

// The run of one class a position lies in, or the one just before a line's end; empty on an empty
// line.
TTextSpan WordAt(const TLineStore& text, std::size_t position);

// The whole line a position lies on, with its line end.
TTextSpan LineAt(const TLineStore& text, std::size_t position);
