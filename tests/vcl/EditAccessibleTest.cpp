/*
 * Checks what a TEdit tells screen readers through Qt's accessibility interfaces, mostly by
 * building a stock QLineEdit beside it in the same captioned layout and comparing the two answer
 * by answer. TCaptionedField builds and shows each window, Reader fetches the interface Qt's
 * factory gives for the field, and LabelNames reads the captions related to it. The other tests
 * check character rectangles against the caret, the single attribute run, and the text units
 * before, at and after every offset, the end offset included.
 */
#include "vcl/Edit.h"
#include "vcl/EditAccessible.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A field with its caption as the window lays it out: a label whose buddy it is.
template <class TField>
struct TCaptionedField {
    // Declared first, so it is built before the two children below that take it as their parent;
    // as their Qt parent it also destroys them.
    QWidget Window;
    QLabel* Caption = new QLabel("Tedad :", &Window);
    TField* Field = new TField(&Window);

    explicit TCaptionedField(const QString& text)
    {
        // Making the field the caption's buddy is what gives both readers the caption as the
        // field's name and as a Label relation, which the comparison test reads as "Tedad :".
        Caption->setBuddy(Field);
        Caption->setGeometry(10, 10, 60, 20);
        Field->setGeometry(10, 30, 120, 24);
        Field->setText(text);
        Window.show();
        // The tests map rectangles to the screen, so construction waits until the window is really
        // shown.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
    }

    QAccessibleInterface* Reader() const { return QAccessible::queryAccessibleInterface(Field); }
};

// Gathers the Name text of each interface the reader lists under a Label relation, in Qt's order;
// a field without a buddy gives an empty vector.
std::vector<std::string> LabelNames(QAccessibleInterface* reader)
{
    std::vector<std::string> names;
    for (const auto& [label, relation] : reader->relations(QAccessible::Label))
        names.push_back(label->text(QAccessible::Name).toStdString());
    return names;
}

TEST(EditAccessible, TellsWhatQtsOwnLineEditTells)
{
    TCaptionedField<TEdit> ours("5000 x");
    TCaptionedField<QLineEdit> stock("5000 x");
    // QLineEdit reads this as a start of 1 and a length of 3, selecting "000"; both fields get the
    // same call, so their selection spans are compared rather than assumed.
    ours.Field->setSelection(1, 3);
    stock.Field->setSelection(1, 3);
    QAccessibleInterface* reader = ours.Reader();
    QAccessibleInterface* qt = stock.Reader();
    // Stops here unless the factory gave our field a TEditAccessible, so the comparisons below
    // exercise that class.
    ASSERT_NE(dynamic_cast<TEditAccessible*>(reader), nullptr);

    EXPECT_EQ(reader->role(), qt->role());
    for (QAccessible::Text type : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
        EXPECT_EQ(reader->text(type).toStdString(), qt->text(type).toStdString()) << type;
    EXPECT_EQ(reader->text(QAccessible::Name).toStdString(), "Tedad :");
    EXPECT_EQ(LabelNames(reader), LabelNames(qt));
    EXPECT_EQ(LabelNames(reader), std::vector<std::string>{"Tedad :"});
    // Of the two windows only one is active, with its field focused.
    QAccessible::State state = reader->state();
    QAccessible::State qtState = qt->state();
    state.focused = qtState.focused = false;
    // State is a struct of flag bits, so one bytewise compare checks every flag once the focus
    // flag, which differs by window, is cleared on both.
    EXPECT_EQ(std::memcmp(&state, &qtState, sizeof state), 0);
    EXPECT_EQ(reader->actionInterface() != nullptr, qt->actionInterface() != nullptr);

    QAccessibleTextInterface* text = reader->textInterface();
    QAccessibleTextInterface* qtText = qt->textInterface();
    ASSERT_NE(reader->editableTextInterface(), nullptr);
    EXPECT_EQ(text->characterCount(), qtText->characterCount());
    EXPECT_EQ(text->text(0, 6).toStdString(), qtText->text(0, 6).toStdString());
    EXPECT_EQ(text->cursorPosition(), qtText->cursorPosition());
    EXPECT_EQ(text->selectionCount(), qtText->selectionCount());
    int from = 0, to = 0, qtFrom = 0, qtTo = 0;
    text->selection(0, &from, &to);
    qtText->selection(0, &qtFrom, &qtTo);
    EXPECT_EQ(std::make_pair(from, to), std::make_pair(qtFrom, qtTo));
    for (int offset = 0; offset < 6; ++offset) {
        text->textAtOffset(offset, QAccessible::CharBoundary, &from, &to);
        qtText->textAtOffset(offset, QAccessible::CharBoundary, &qtFrom, &qtTo);
        EXPECT_EQ(std::make_pair(from, to), std::make_pair(qtFrom, qtTo)) << offset;
    }
}

// Where a character is drawn: where the caret stands before it, as wide as the character and as
// high as the caret. (Qt's own line edit leaves the field's frame out of it.)
TEST(EditAccessible, CharactersStandWhereTheCaretStandsBeforeThem)
{
    TCaptionedField<TEdit> field("5000 x");
    // The rectangles are read once with the caret at 2 and compared below with the caret moved to
    // each offset, so a character's rectangle must not depend on where the caret is.
    field.Field->setCursorPosition(2);
    QAccessibleTextInterface* text = field.Reader()->textInterface();
    std::vector<QRect> rects;
    for (int offset = 0; offset < 6; ++offset)
        rects.push_back(text->characterRect(offset));
    EXPECT_EQ(text->characterRect(6), QRect());
    const QFontMetrics metrics(field.Field->font());
    for (int offset = 0; offset < 6; ++offset) {
        SCOPED_TRACE(offset);
        field.Field->setCursorPosition(offset);
        const QRect caret = field.Field->CaretRect();
        const QRect rect = rects[static_cast<std::size_t>(offset)];
        // characterRect answers in screen coordinates, so the caret is mapped to global first; its
        // centre x is where the thin caret stands, with a pixel allowed for rounding.
        EXPECT_LE(std::abs(rect.left() - field.Field->mapToGlobal(caret.center()).x()), 1);
        EXPECT_EQ(rect.top(), field.Field->mapToGlobal(caret.topLeft()).y());
        EXPECT_EQ(rect.height(), caret.height());
        EXPECT_LE(std::abs(rect.width() - metrics.horizontalAdvance(field.Field->text().mid(offset, 1))), 1);
        // A point a quarter of the way in and half way down must map back to the character: for a
        // rectangle 8 wide and 16 high, 2 pixels in and 8 down.
        EXPECT_EQ(text->offsetAtPoint(rect.topLeft() + QPoint(rect.width() / 4, rect.height() / 2)), offset);
    }
}

// Orca reads a field run of attributes by run; runs of no length lose it the last character.
TEST(EditAccessible, OneRunOfAttributesCoversTheText)
{
    TCaptionedField<TEdit> field("5000");
    QAccessibleTextInterface* text = field.Reader()->textInterface();
    // The end offset 4 is asked too, and must also fall in the run from 0 to 4.
    for (int offset = 0; offset <= 4; ++offset) {
        int from = -1;
        int to = -1;
        EXPECT_EQ(text->attributes(offset, &from, &to).toStdString(), "");
        EXPECT_EQ(std::make_pair(from, to), std::make_pair(0, 4)) << offset;
    }
}

struct TUnitsCase {
    QAccessible::TextBoundaryType Type;
    std::vector<QString> Units; // the text cut into units of the type, in order
};

// Before, at and after every offset, the end of the text among them, where Qt's own line edit
// never answers for a word.
TEST(EditAccessible, UnitsAtEveryOffset)
{
    const QString text = "12 ab, \u00e9t\u00e9";
    TCaptionedField<TEdit> field(text);
    QAccessibleTextInterface* reader = field.Reader()->textInterface();
    const std::vector<TUnitsCase> cases = {
        {QAccessible::CharBoundary, {"1", "2", " ", "a", "b", ",", " ", "\u00e9", "t", "\u00e9"}},
        {QAccessible::WordBoundary, {"12 ", "ab", ", ", "\u00e9t\u00e9"}},
        {QAccessible::LineBoundary, {text}},
        {QAccessible::SentenceBoundary, {text}},
    };
    const int length = static_cast<int>(text.size());
    for (const TUnitsCase& c : cases) {
        std::vector<std::pair<int, int>> spans;
        int at = 0;
        for (const QString& unit : c.Units) {
            // For words the spans are (0,3), (3,5), (5,7), (7,10): each starts where the one
            // before ended.
            spans.emplace_back(at, at + static_cast<int>(unit.size()));
            at = spans.back().second;
        }
        ASSERT_EQ(at, length);
        const bool whole = c.Units.size() == 1;
        for (int offset = 0; offset <= length; ++offset) {
            SCOPED_TRACE("type " + std::to_string(c.Type) + " at " + std::to_string(offset));
            std::size_t index = 0;
            // Finds the first span that ends after the offset, or else the last span; at offset 4
            // for words that is (3,5).
            while (index + 1 < spans.size() && spans[index].second <= offset)
                ++index;
            const std::pair<int, int> here =
                offset < length || whole ? spans[index] : std::pair(length, length);
            // At the end for characters and words the unit here is empty at 10 and index is the
            // last span, so before is that span itself, (7,10) for words; elsewhere it is the span
            // before, and at offset 0 the empty (0,0).
            const std::pair<int, int> before =
                here.first > 0 ? spans[index - (offset < length || whole ? 1 : 0)] : std::pair(0, 0);
            const std::pair<int, int> after =
                here.second < length ? spans[index + 1] : std::pair(length, length);
            int from = 0;
            int to = 0;
            const QString got = reader->textAtOffset(offset, c.Type, &from, &to);
            EXPECT_EQ(std::make_pair(from, to), here);
            EXPECT_EQ(got.toStdString(), text.mid(here.first, here.second - here.first).toStdString());
            reader->textBeforeOffset(offset, c.Type, &from, &to);
            EXPECT_EQ(std::make_pair(from, to), before);
            reader->textAfterOffset(offset, c.Type, &from, &to);
            EXPECT_EQ(std::make_pair(from, to), after);
        }
    }
}

} // namespace
