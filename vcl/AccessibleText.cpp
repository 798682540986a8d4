/*
 * Answers a screen reader's text and editable text requests in the way the text area and the text
 * field share. The units before, at and after an offset are built from the subclass's UnitAt,
 * ReadableLength and TextOf. Give turns the chosen span into the offsets and text a reader
 * receives. Deleting and inserting both go through the subclass's replaceText, and an added
 * selection goes through setSelection with index 0.
 */
#include "vcl/AccessibleText.h"

TAccessibleText::TAccessibleText(QWidget* widget) : QAccessibleWidget(widget, QAccessible::EditableText) {}

void* TAccessibleText::interface_cast(QAccessible::InterfaceType type)
{
    // TextAsked runs before the interface is handed out, so a subclass hears of every request for
    // the text interface.
    if (type == QAccessible::TextInterface) {
        TextAsked();
        return static_cast<QAccessibleTextInterface*>(this);
    }
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

void TAccessibleText::addSelection(int startOffset, int endOffset)
{
    // Only one selection is kept, so adding one sets selection 0 instead of adding a second.
    setSelection(0, startOffset, endOffset);
}

QString TAccessibleText::Give(TReaderSpan span, int* startOffset, int* endOffset) const
{
    *startOffset = ReaderInt(span.From);
    *endOffset = ReaderInt(span.To);
    return TextOf(span);
}

QString TAccessibleText::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                      int* startOffset, int* endOffset) const
{
    // A negative offset from a reader is taken as 0 before it becomes a size_t, where it would
    // wrap to a huge value.
    return Give(UnitAt(boundaryType, static_cast<std::size_t>(std::max(offset, 0))), startOffset, endOffset);
}

QString TAccessibleText::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                          int* startOffset, int* endOffset) const
{
    const auto unitAt = [&](std::size_t at) { return UnitAt(boundaryType, at); };
    // If the unit at the offset spans 3..5, the unit that holds offset 2 is returned; a unit
    // starting at 0 has none before it.
    return Give(UnitBefore(unitAt, static_cast<std::size_t>(std::max(offset, 0))), startOffset, endOffset);
}

QString TAccessibleText::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset, int* endOffset) const
{
    const auto unitAt = [&](std::size_t at) { return UnitAt(boundaryType, at); };
    // The readable length marks the end: a unit that reaches it has no successor, and an empty
    // span at the end is returned.
    return Give(UnitAfter(unitAt, ReadableLength(), static_cast<std::size_t>(std::max(offset, 0))),
                startOffset, endOffset);
}

QString TAccessibleText::attributes(int, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = characterCount();
    // The offset is ignored; the run of no attributes spans 0 to characterCount, so a reader that
    // reads run by run covers every character.
    return {};
}

void TAccessibleText::deleteText(int startOffset, int endOffset)
{
    // A delete is a replacement by nothing.
    replaceText(startOffset, endOffset, {});
}

void TAccessibleText::insertText(int offset, const QString& text)
{
    // An insert replaces the empty span at the offset.
    replaceText(offset, offset, text);
}
