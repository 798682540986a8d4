#pragma once

#include <QAccessibleWidget>

#include <algorithm>
#include <cstddef>
#include <limits>

// A span of characters, From up to To.
struct TReaderSpan {
    std::size_t From = 0;
    std::size_t To = 0;
};

// An offset or a count in the int that screen readers take: a text longer than that is cut at the
// end for them.
inline int ReaderInt(std::size_t offset) noexcept
{
    return static_cast<int>(std::min<std::size_t>(offset, std::numeric_limits<int>::max()));
}

// The unit of text before and after the one at an offset, from the unit at any offset (unitAt):
// the one that ends where it starts, and the one that starts where it ends; where there is none,
// an empty span at the start or at the end of a text of length characters.
template <class TUnitAt>
TReaderSpan UnitBefore(const TUnitAt& unitAt, std::size_t offset)
{
    const TReaderSpan here = unitAt(offset);
    return here.From == 0 ? TReaderSpan{0, 0} : unitAt(here.From - 1);
}
template <class TUnitAt>
TReaderSpan UnitAfter(const TUnitAt& unitAt, std::size_t length, std::size_t offset)
{
    const TReaderSpan here = unitAt(offset);
    return here.To >= length ? TReaderSpan{length, length} : unitAt(here.To);
}

// What the text area's and the text field's screen reader interfaces share: both are an editable
// text to readers, whose units before and after an offset follow from the unit at it, which
// deletes and inserts as replacements, takes one selection, and has one font and one colour
// throughout: one run of text attributes, of no attributes, over the whole text.
class TAccessibleText : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface {
public:
    explicit TAccessibleText(QWidget* widget);

    void* interface_cast(QAccessible::InterfaceType type) override;

    void addSelection(int startOffset, int endOffset) override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;

protected:
    // The unit of a kind at an offset of the text as it may be read, the characters in it, and
    // the text of a span.
    virtual TReaderSpan UnitAt(QAccessible::TextBoundaryType type, std::size_t offset) const = 0;
    virtual std::size_t ReadableLength() const = 0;
    virtual QString TextOf(TReaderSpan span) const = 0;
    // A reader asked for the text interface.
    virtual void TextAsked() {}

private:
    QString Give(TReaderSpan span, int* startOffset, int* endOffset) const;
};
