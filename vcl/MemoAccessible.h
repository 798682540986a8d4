#pragma once

#include <QAccessibleWidget>

#include <cstddef>

class TMemo;

// The text area as screen readers see it: an editable, multi-line text. Offsets are the store's
// byte positions, so that every question costs a lookup in the store, whatever the caret's place.
class TMemoAccessible : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface {
public:
    explicit TMemoAccessible(TMemo* memo);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    TMemo* Memo() const;
    // The span of the unit of text around a position.
    std::pair<std::size_t, std::size_t> UnitAt(std::size_t position,
                                               QAccessible::TextBoundaryType type) const;
    QString Give(std::pair<std::size_t, std::size_t> span, int* startOffset, int* endOffset) const;
};

// Lets screen readers find TMemoAccessible for every text area; once per process.
void InstallMemoAccessibility();

// A position as screen readers count it: in an int, so a text longer than that is cut at the end
// for them.
int AccessibleOffset(std::size_t position);
