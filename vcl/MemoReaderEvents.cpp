/*
 * Tells screen readers of a store's changes in two steps. TextChanging, before a change, keeps the
 * text about to go and marks the change as one to tell. TextChanged then sends the removal and the
 * insertion at the change's offset.
 */
#include "vcl/MemoReaderEvents.h"

#include "vcl/MemoReaderText.h"

#include <QAccessible>

#include <utility>

TReaderEvents::TReaderEvents(QObject* area, std::function<bool()> listening)
    : FArea(area), FListening(std::move(listening))
{
}

void TReaderEvents::TextChanging(const TLineStore& text, TChangeKind kind, std::size_t from, std::size_t to)
{
    // Cleared first, so a change skipped below carries no text or flag over from the one before
    // it.
    FTelling = false;
    FRemoved.clear();
    if (kind == TChangeKind::Added || kind == TChangeKind::Cleared || !FListening())
        return;
    const std::size_t length = ReaderLengthBetween(text, from, to);
    if (length > 0 && length <= LargestReaderText)
        FRemoved = ReaderText(text, from, to);
    FTelling = true;
}

void TReaderEvents::TextChanged(const TLineStore& text, const TTextChange& change)
{
    // Only a change that TextChanging chose to tell goes on; the exchange also resets the flag for
    // the next one.
    if (!std::exchange(FTelling, false))
        return;
    const int at = AccessibleOffset(text, change.At);
    if (!FRemoved.isEmpty()) {
        QAccessibleTextRemoveEvent gone(FArea, at, std::exchange(FRemoved, QString()));
        QAccessible::updateAccessibility(&gone);
    }
    const std::size_t length = ReaderLengthBetween(text, change.At, change.End());
    if (length > 0 && length <= LargestReaderText) {
        QAccessibleTextInsertEvent inserted(FArea, at, ReaderText(text, change.At, change.End()));
        QAccessible::updateAccessibility(&inserted);
    }
}

void TReaderEvents::TellCaret(QObject* area, const TLineStore& text, std::size_t caret)
{
    QAccessibleTextCursorEvent moved(area, AccessibleOffset(text, caret));
    QAccessible::updateAccessibility(&moved);
}
