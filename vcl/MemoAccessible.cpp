/*
 * Presents the text area to screen readers as editable multi-line text. A factory, installed once,
 * gives each TMemo a TMemoAccessible, which reads the memo's TLineStore and moves its caret and
 * selection only through TMemo::Select and SetSelText. Readers speak in reader offsets:
 * PositionOfReaderOffset turns them into byte positions, and AccessibleOffset turns positions
 * back. TextAsked sets the memo's FReadersAsked, so that from then on its ReadersListen holds and
 * it tells readers of each change even while QAccessible is not active.
 */
#include "vcl/MemoAccessible.h"

#include "rtl/TextMoves.h"
#include "vcl/Memo.h"
#include "vcl/QtText.h"

#include <QScrollBar>

#include <algorithm>

namespace {

// Past this size the whole text is not handed out as the area's value: readers of a list of
// millions of lines use the text interface, a piece at a time.
constexpr std::size_t LargestValue = 64 * 1024;

QAccessibleInterface* MemoAccessibleFactory(const QString&, QObject* object)
{
    if (auto* memo = dynamic_cast<TMemo*>(object))
        return new TMemoAccessible(memo);
    return nullptr;
}

} // namespace

void InstallMemoAccessibility()
{
    // A static is initialised once, so the factory is installed once however many memos are made.
    static const bool installed = [] {
        QAccessible::installFactory(&MemoAccessibleFactory);
        return true;
    }();
    (void)installed;
}

TMemoAccessible::TMemoAccessible(TMemo* memo) : TAccessibleText(memo) {}

void TMemoAccessible::TextAsked()
{
    // The memo's ReadersListen holds from here on, so Reselect and Changed send caret, selection
    // and text events.
    Memo()->FReadersAsked = true;
}

TReaderSpan TMemoAccessible::UnitAt(QAccessible::TextBoundaryType type, std::size_t offset) const
{
    return ReaderUnitAt(Store(), type, offset);
}

std::size_t TMemoAccessible::ReadableLength() const
{
    return ReaderLength(Store());
}

QString TMemoAccessible::TextOf(TReaderSpan span) const
{
    return ReaderText(Store(), PositionOfReaderOffset(Store(), span.From),
                      PositionOfReaderOffset(Store(), span.To));
}

TMemo* TMemoAccessible::Memo() const
{
    return static_cast<TMemo*>(widget());
}

QAccessible::State TMemoAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString TMemoAccessible::text(QAccessible::Text type) const
{
    if (type != QAccessible::Value)
        return QAccessibleWidget::text(type);
    // The limit is on the store's bytes, not reader characters: a 100 000-byte text has an empty
    // value, and readers must ask for pieces through text(int, int).
    return Store().Size() <= LargestValue ? ReaderText(Store(), 0, Store().Size()) : QString();
}

const TLineStore& TMemoAccessible::Store() const
{
    return Memo()->Lines();
}

std::size_t TMemoAccessible::PositionOf(int offset) const
{
    // A negative offset counts as 0, the text's start.
    return PositionOfReaderOffset(Store(), static_cast<std::size_t>(std::max(offset, 0)));
}

void TMemoAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    // There is at most one selection; any other index, or no selection, leaves both offsets at 0.
    // The start is the smaller of anchor and caret, whichever way the selection runs.
    if (selectionIndex != 0 || !Memo()->HasSelection())
        return;
    *startOffset = AccessibleOffset(Store(), std::min(Memo()->AnchorPosition(), Memo()->CaretPosition()));
    *endOffset = AccessibleOffset(Store(), std::max(Memo()->AnchorPosition(), Memo()->CaretPosition()));
}

int TMemoAccessible::selectionCount() const
{
    return Memo()->HasSelection() ? 1 : 0;
}

void TMemoAccessible::removeSelection(int selectionIndex)
{
    // The selection collapses onto the caret, which stays where it is.
    if (selectionIndex == 0)
        Memo()->Select(Memo()->CaretPosition(), Memo()->CaretPosition());
}

void TMemoAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0 && startOffset >= 0 && endOffset >= 0)
        Memo()->Select(PositionOf(startOffset), PositionOf(endOffset));
}

int TMemoAccessible::cursorPosition() const
{
    return AccessibleOffset(Store(), Memo()->CaretPosition());
}

void TMemoAccessible::setCursorPosition(int position)
{
    if (position >= 0)
        Memo()->Select(PositionOf(position), PositionOf(position));
}

QString TMemoAccessible::text(int startOffset, int endOffset) const
{
    // A question about more than a reader may be given at once, such as the whole of a selection
    // of millions of lines, gets its first part (MemoReaderText.h).
    const std::size_t length = ReaderLength(Store());
    const std::size_t from = std::min<std::size_t>(std::max(startOffset, 0), length);
    // A negative end asks for everything to the end of the text.
    const std::size_t asked = endOffset < 0 ? length : static_cast<std::size_t>(endOffset);
    // The end is never below from, so start 10 with end 4 gives empty text, and at most
    // LargestReaderAnswer offsets are returned past from.
    const std::size_t to = std::clamp<std::size_t>(asked, from, std::min(length, from + LargestReaderAnswer));
    return ReaderText(Store(), PositionOfReaderOffset(Store(), from), PositionOfReaderOffset(Store(), to));
}

int TMemoAccessible::characterCount() const
{
    return ReaderInt(ReaderLength(Store()));
}

QRect TMemoAccessible::characterRect(int offset) const
{
    const QRect shown = Memo()->PositionRect(PositionOf(offset));
    // PositionRect is in the viewport's coordinates; readers are given global ones.
    return QRect(Memo()->viewport()->mapToGlobal(shown.topLeft()), shown.size());
}

int TMemoAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPoint inside = Memo()->viewport()->mapFromGlobal(point);
    // A point outside the viewport, over a scroll bar for instance, has no offset: -1.
    if (!Memo()->viewport()->rect().contains(inside))
        return -1;
    return AccessibleOffset(Store(), Memo()->PositionAt(inside));
}

void TMemoAccessible::scrollToSubstring(int startIndex, int)
{
    const std::size_t line = Store().LineOf(PositionOf(startIndex));
    const std::size_t top = Memo()->TopLine();
    // The view scrolls only if the start's line is not shown already, and then puts it at the top;
    // the end index is not used.
    if (line < top || line >= top + static_cast<std::size_t>(Memo()->VisibleLines()))
        Memo()->ScrollToLine(line);
}

void TMemoAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    const std::size_t from = PositionOf(startOffset);
    // An end before the start is taken as the start, so the text is inserted at from without
    // removing anything.
    const std::size_t to = std::max(from, PositionOf(endOffset));
    Memo()->Select(from, to);
    Memo()->SetSelText(text);
}
