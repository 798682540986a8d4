/*
 * Gives screen readers a one-line field's state, text, selection, caret and character positions,
 * each read from the TEdit through Edit(). A factory, installed once, builds a TEditAccessible for
 * each TEdit. ReadableText is empty where the field hides its input; reads by range and by unit go
 * through it. UnitAt cuts that text into characters, word moves or the whole text, and the base
 * class builds the units before and after from these.
 */
#include "vcl/EditAccessible.h"

#include "vcl/Edit.h"

#include <QCompleter>
#include <QFontMetricsF>
#include <QTextLayout>
#include <QValidator>

#include <algorithm>

namespace {

QAccessibleInterface* EditAccessibleFactory(const QString&, QObject* object)
{
    // For any other object the factory returns null, and Qt goes on to its own interfaces.
    if (auto* edit = dynamic_cast<TEdit*>(object))
        return new TEditAccessible(edit);
    return nullptr;
}

// The field has one line, so each of these kinds spans the whole text.
bool IsWholeTextUnit(QAccessible::TextBoundaryType type)
{
    return type == QAccessible::LineBoundary || type == QAccessible::SentenceBoundary ||
           type == QAccessible::ParagraphBoundary || type == QAccessible::NoBoundary;
}

} // namespace

void InstallEditAccessibility()
{
    // The static's initialiser runs once per process, so only the first call installs the factory.
    static const bool installed = [] {
        QAccessible::installFactory(&EditAccessibleFactory);
        return true;
    }();
    (void)installed;
}

TEditAccessible::TEditAccessible(TEdit* edit) : TAccessibleText(edit) {}

TEdit* TEditAccessible::Edit() const
{
    return static_cast<TEdit*>(widget());
}

QAccessible::State TEditAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.readOnly = Edit()->isReadOnly();
    // Every echo mode but Normal counts as password entry, NoEcho included.
    state.passwordEdit = Edit()->echoMode() != QLineEdit::Normal;
    state.selectableText = true;
    state.supportsAutoCompletion =
        Edit()->completer() != nullptr &&
        Edit()->completer()->completionMode() != QCompleter::UnfilteredPopupCompletion;
    return state;
}

QString TEditAccessible::ReadableText() const
{
    return Edit()->echoMode() == QLineEdit::Normal ? Edit()->text() : QString();
}

QString TEditAccessible::text(QAccessible::Text type) const
{
    QString value;
    if (type == QAccessible::Value) {
        // NoEcho reads as empty, Normal as the text, and any other mode as one star per character:
        // "abc" gives "***".
        value = Edit()->echoMode() == QLineEdit::NoEcho   ? QString()
                : Edit()->echoMode() == QLineEdit::Normal ? Edit()->text()
                                                          : QString(Edit()->text().size(), u'*');
    }
    // An empty result, and every kind but Value, falls back to the widget's own text, such as the
    // name taken from the buddy caption.
    if (value.isEmpty())
        value = QAccessibleWidget::text(type);
    if (value.isEmpty() && type == QAccessible::Description)
        value = Edit()->placeholderText();
    return value;
}

void TEditAccessible::setText(QAccessible::Text type, const QString& text)
{
    if (type != QAccessible::Value) {
        QAccessibleWidget::setText(type, text);
        return;
    }
    QString value = text;
    int at = 0;
    // A value the validator does not find Acceptable, Intermediate included, is dropped, and the
    // field keeps its text.
    if (Edit()->validator() && Edit()->validator()->validate(value, at) != QValidator::Acceptable)
        return;
    Edit()->setText(value);
}

void TEditAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    // Only selection 0 exists; any other index, or no selected text, reads as 0..0.
    if (selectionIndex != 0 || !Edit()->hasSelectedText())
        return;
    *startOffset = Edit()->selectionStart();
    *endOffset = *startOffset + Edit()->selectionLength();
}

int TEditAccessible::selectionCount() const
{
    return Edit()->hasSelectedText() ? 1 : 0;
}

void TEditAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        Edit()->deselect();
}

void TEditAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    // QLineEdit takes a start and a length: 2..5 selects three characters from 2.
    if (selectionIndex == 0)
        Edit()->setSelection(startOffset, endOffset - startOffset);
}

int TEditAccessible::cursorPosition() const
{
    return Edit()->cursorPosition();
}

void TEditAccessible::setCursorPosition(int position)
{
    Edit()->setCursorPosition(position);
}

QString TEditAccessible::text(int startOffset, int endOffset) const
{
    if (startOffset > endOffset)
        return {};
    // mid stops at the end of the text, so a hidden field reads as empty for every range.
    return ReadableText().mid(startOffset, endOffset - startOffset);
}

TReaderSpan TEditAccessible::UnitAt(QAccessible::TextBoundaryType type, std::size_t at) const
{
    // As the class's comment says.
    const QString text = ReadableText();
    const int length = static_cast<int>(text.size());
    // An offset past the end is read as the end.
    const int offset = static_cast<int>(std::min<std::size_t>(at, static_cast<std::size_t>(length)));
    const auto span = [](int from, int to) {
        return TReaderSpan{static_cast<std::size_t>(from), static_cast<std::size_t>(to)};
    };
    if (IsWholeTextUnit(type))
        return span(0, length);
    // There is no character or word at the end, so the span there is empty; this lets UnitAfter
    // stop.
    if (offset == length)
        return span(length, length);
    // The moves of the field's own keys: QLineEdit's go by its text layout's cursor positions.
    QTextLayout layout(text);
    if (type == QAccessible::WordBoundary) {
        // A word move back from just after the offset finds the start of the word that holds it,
        // and the next word move from there gives its end.
        const int from = layout.previousCursorPosition(offset + 1, QTextLayout::SkipWords);
        return span(from, layout.nextCursorPosition(from, QTextLayout::SkipWords));
    }
    // The next cursor position skips a whole character cluster, so a surrogate pair counts as one
    // unit.
    return span(offset, layout.nextCursorPosition(offset, QTextLayout::SkipCharacters));
}

std::size_t TEditAccessible::ReadableLength() const
{
    return static_cast<std::size_t>(ReadableText().size());
}

QString TEditAccessible::TextOf(TReaderSpan span) const
{
    return text(ReaderInt(span.From), ReaderInt(span.To));
}

int TEditAccessible::characterCount() const
{
    // The real text's length is counted even where ReadableText is empty.
    return static_cast<int>(Edit()->text().size());
}

QRect TEditAccessible::characterRect(int offset) const
{
    const QString character = text(offset, offset + 1);
    if (character.isEmpty())
        return {};
    // The field tells only where its caret stands; a character stands as far from there as the
    // text between them is wide.
    const QFontMetricsF metrics(Edit()->font());
    const QString shown = ReadableText();
    const QRect caret = Edit()->CaretRect();
    // With the caret at position 2 centred at x 40, offset 5 lies at 40 plus the width of five
    // characters minus the width of two.
    const qreal x = caret.center().x() + metrics.horizontalAdvance(shown.left(offset)) -
                    metrics.horizontalAdvance(shown.left(Edit()->cursorPosition()));
    const QRect rect(qRound(x), caret.top(), qRound(metrics.horizontalAdvance(character)), caret.height());
    // Screen readers take screen coordinates, so the field's rectangle is mapped to global ones.
    return QRect(Edit()->mapToGlobal(rect.topLeft()), rect.size());
}

int TEditAccessible::offsetAtPoint(const QPoint& point) const
{
    return Edit()->cursorPositionAt(Edit()->mapFromGlobal(point));
}

void TEditAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    Edit()->setCursorPosition(endIndex);
    // The caret goes to the end first and then to the start, so the field scrolls to each in turn
    // and the start is shown last.
    Edit()->setCursorPosition(startIndex);
}

void TEditAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    // The start and end become a start and a length for QString::replace, and the result is set as
    // the field's whole text.
    Edit()->setText(Edit()->text().replace(startOffset, endOffset - startOffset, text));
}
