#pragma once

#include "vcl/AccessibleText.h"

class TEdit;

// A one-line text field as screen readers see it: what Qt's own line edit interface gives (role,
// name and label from the buddy caption, states, text, selection, caret, editing), with two of its
// answers mended. Qt's gives each character a text attribute run of no length, and Orca, which
// reads a field run by run, then drops the last character, saying "500" for "5000": here one run
// covers the whole text, one font and colour as it is. And asked for the word at the end of the
// text, Qt's never returns (Qt 6.4): here the units are characters; words from one stop of the
// field's word moves (Ctrl+Left and Ctrl+Right) to the next, as AT-SPI's word start boundary has
// it, the blanks after a word with it; and the whole text for lines, sentences and paragraphs. At
// the end of the text the unit is empty, but for the whole text.
class TEditAccessible final : public TAccessibleText {
public:
    explicit TEditAccessible(TEdit* edit);

    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text type, const QString& text) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;

    void replaceText(int startOffset, int endOffset, const QString& text) override;

protected:
    TReaderSpan UnitAt(QAccessible::TextBoundaryType type, std::size_t offset) const override;
    std::size_t ReadableLength() const override;
    QString TextOf(TReaderSpan span) const override;

private:
    TEdit* Edit() const;
    // The text as it may be read: none where the field hides what is typed.
    QString ReadableText() const;
};

// Lets screen readers find TEditAccessible for every text field; once per process.
void InstallEditAccessibility();
