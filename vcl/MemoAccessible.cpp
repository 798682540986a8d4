#include "vcl/MemoAccessible.h"

#include "rtl/TextMoves.h"
#include "vcl/Memo.h"
#include "vcl/QtText.h"

#include <QScrollBar>

#include <algorithm>
#include <limits>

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
    static const bool installed = [] {
        QAccessible::installFactory(&MemoAccessibleFactory);
        return true;
    }();
    (void)installed;
}

int AccessibleOffset(std::size_t position)
{
    return static_cast<int>(std::min<std::size_t>(position, std::numeric_limits<int>::max()));
}

TMemoAccessible::TMemoAccessible(TMemo* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

TMemo* TMemoAccessible::Memo() const
{
    return static_cast<TMemo*>(widget());
}

void* TMemoAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface) {
        Memo()->FReadersAsked = true;
        return static_cast<QAccessibleTextInterface*>(this);
    }
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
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
    const TLineStore& lines = Memo()->Lines();
    return lines.Size() <= LargestValue ? ToQString(lines.Text()) : QString();
}

void TMemoAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !Memo()->HasSelection())
        return;
    *startOffset = AccessibleOffset(std::min(Memo()->AnchorPosition(), Memo()->CaretPosition()));
    *endOffset = AccessibleOffset(std::max(Memo()->AnchorPosition(), Memo()->CaretPosition()));
}

int TMemoAccessible::selectionCount() const
{
    return Memo()->HasSelection() ? 1 : 0;
}

void TMemoAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void TMemoAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        Memo()->Select(Memo()->CaretPosition(), Memo()->CaretPosition());
}

void TMemoAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0 && startOffset >= 0 && endOffset >= 0)
        Memo()->Select(static_cast<std::size_t>(startOffset), static_cast<std::size_t>(endOffset));
}

int TMemoAccessible::cursorPosition() const
{
    return AccessibleOffset(Memo()->CaretPosition());
}

void TMemoAccessible::setCursorPosition(int position)
{
    if (position >= 0)
        Memo()->Select(static_cast<std::size_t>(position), static_cast<std::size_t>(position));
}

QString TMemoAccessible::text(int startOffset, int endOffset) const
{
    const TLineStore& lines = Memo()->Lines();
    const std::size_t from = ValidPosition(lines, static_cast<std::size_t>(std::max(startOffset, 0)));
    const std::size_t to =
        std::max(from, ValidPosition(lines, static_cast<std::size_t>(std::max(endOffset, 0))));
    return ToQString(Memo()->Lines().Text(from, to));
}

std::pair<std::size_t, std::size_t> TMemoAccessible::UnitAt(std::size_t position,
                                                            QAccessible::TextBoundaryType type) const
{
    const TMemo* memo = Memo();
    const TLineStore& lines = memo->Lines();
    position = ValidPosition(lines, position);
    switch (type) {
    case QAccessible::CharBoundary:
        return {position, NextPosition(lines, position)};
    case QAccessible::WordBoundary: {
        const TSelection word = WordAt(lines, position);
        return {word.From(), word.To()};
    }
    case QAccessible::NoBoundary:
        return {0, lines.Size()};
    default: {
        // Sentences, paragraphs and lines are all lines here, with their line ends.
        const std::size_t line = lines.LineOf(position);
        const std::size_t next = line + 1 < lines.Lines() ? lines.LineStart(line + 1) : lines.Size();
        return {lines.LineStart(line), next};
    }
    }
}

QString TMemoAccessible::Give(std::pair<std::size_t, std::size_t> span, int* startOffset,
                              int* endOffset) const
{
    *startOffset = AccessibleOffset(span.first);
    *endOffset = AccessibleOffset(span.second);
    return ToQString(Memo()->Lines().Text(span.first, span.second));
}

QString TMemoAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                      int* startOffset, int* endOffset) const
{
    return Give(UnitAt(static_cast<std::size_t>(std::max(offset, 0)), boundaryType), startOffset, endOffset);
}

QString TMemoAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                          int* startOffset, int* endOffset) const
{
    const auto here = UnitAt(static_cast<std::size_t>(std::max(offset, 0)), boundaryType);
    if (here.first == 0) {
        *startOffset = *endOffset = 0;
        return {};
    }
    return Give(UnitAt(PreviousPosition(Memo()->Lines(), here.first), boundaryType), startOffset, endOffset);
}

QString TMemoAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset, int* endOffset) const
{
    const auto here = UnitAt(static_cast<std::size_t>(std::max(offset, 0)), boundaryType);
    if (here.second >= Memo()->Lines().Size()) {
        *startOffset = *endOffset = characterCount();
        return {};
    }
    return Give(UnitAt(here.second, boundaryType), startOffset, endOffset);
}

int TMemoAccessible::characterCount() const
{
    return AccessibleOffset(Memo()->Lines().Size());
}

QRect TMemoAccessible::characterRect(int offset) const
{
    const QRect shown =
        Memo()->PositionRect(ValidPosition(Memo()->Lines(), static_cast<std::size_t>(std::max(offset, 0))));
    return QRect(Memo()->viewport()->mapToGlobal(shown.topLeft()), shown.size());
}

int TMemoAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPoint inside = Memo()->viewport()->mapFromGlobal(point);
    if (!Memo()->viewport()->rect().contains(inside))
        return -1;
    return AccessibleOffset(Memo()->PositionAt(inside));
}

void TMemoAccessible::scrollToSubstring(int startIndex, int)
{
    const TLineStore& lines = Memo()->Lines();
    const std::size_t line =
        lines.LineOf(ValidPosition(Memo()->Lines(), static_cast<std::size_t>(std::max(startIndex, 0))));
    const std::size_t top = Memo()->TopLine();
    if (line < top || line >= top + static_cast<std::size_t>(Memo()->VisibleLines()))
        Memo()->ScrollToLine(line);
}

QString TMemoAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    // One font and one colour throughout: no attributes of a run of text.
    *startOffset = 0;
    *endOffset = characterCount();
    (void)offset;
    return {};
}

void TMemoAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, {});
}

void TMemoAccessible::insertText(int offset, const QString& text)
{
    replaceText(offset, offset, text);
}

void TMemoAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    TMemo* memo = Memo();
    const std::size_t from = ValidPosition(memo->Lines(), static_cast<std::size_t>(std::max(startOffset, 0)));
    const std::size_t to =
        std::max(from, ValidPosition(memo->Lines(), static_cast<std::size_t>(std::max(endOffset, 0))));
    memo->Select(from, to);
    memo->SetSelText(text);
}
