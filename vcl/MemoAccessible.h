#pragma once

#include "rtl/LineStore.h"
#include "vcl/AccessibleText.h"
#include "vcl/MemoReaderText.h"

#include <cstddef>

class TMemo;

// The text area as screen readers see it: an editable, multi-line text, with offsets and text as
// MemoReaderText.h gives them.
class TMemoAccessible final : public TAccessibleText {
public:
    explicit TMemoAccessible(TMemo* memo);

    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;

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
    // Screen readers that read the text as text are told of its changes from then on.
    void TextAsked() override;

private:
    TMemo* Memo() const;
    const TLineStore& Store() const;
    std::size_t PositionOf(int offset) const;
};

// Lets screen readers find TMemoAccessible for every text area; once per process.
void InstallMemoAccessibility();
