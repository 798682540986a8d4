/*
 * Tests TMemo, the multi-line text area, through the events and calls a user, the program, an
 * input method and a screen reader make. Most behaviour tests write a text with its caret and
 * selection as one marked string: Start parses it into the area as an edit, the row acts through
 * helpers that send mouse, key and drop events straight to the area or its viewport, and Marked
 * writes the area back in the same form for comparison. Watchers check each change to the line
 * store, accessibility handlers record what readers are told, and further tests cover painting,
 * transfers in pieces, the scroll scale, code-page conversion and word classes.
 */
#include "rtl/CodePage.h"
#include "rtl/TextMoves.h"
#include "vcl/Memo.h"
#include "vcl/MemoMimeData.h"
#include "vcl/MemoReaderText.h"
#include "vcl/QtText.h"
#include "vcl/ScrollScale.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QImage>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QTest>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// A text with its caret and selection written into it, for reading and writing in one string:
// '|' is the caret, '^' the anchor where something is selected, and "\n" stands for CR LF (a lone
// CR or LF in the area would show as <CR> or <LF>).
struct TMarked {
    // The text as the area holds it, each line end two bytes; Anchor and Caret are byte positions
    // in it.
    std::string Text;
    std::size_t Anchor = 0;
    std::size_t Caret = 0;
};

// Markers take the text's size so far and add nothing to it: "a^bc|d" gives "abcd" with anchor 1
// and caret 3, and "ab\n|c" gives "ab\r\nc" with caret 4, the line end counting two bytes.
TMarked Parse(std::string_view marked)
{
    TMarked result;
    bool anchorGiven = false;
    for (char c : marked) {
        if (c == '|') {
            result.Caret = result.Text.size();
        } else if (c == '^') {
            result.Anchor = result.Text.size();
            anchorGiven = true;
        } else if (c == '\n') {
            result.Text += "\r\n";
        } else {
            result.Text += c;
        }
    }
    // Without '^' nothing is selected and the anchor sits on the caret; with no '|' as well, both
    // stay at 0.
    if (!anchorGiven)
        result.Anchor = result.Caret;
    return result;
}

// Writes the area back in Parse's form so a row's start and expected text read alike; '^' is
// written only while something is selected, so an empty selection round-trips.
std::string Marked(const TMemo& memo)
{
    const std::string text = memo.Text();
    std::string result;
    // Runs to the text's size inclusive so markers at the very end are written before the break.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == memo.AnchorPosition() && memo.HasSelection())
            result += '^';
        if (i == memo.CaretPosition())
            result += '|';
        if (i == text.size())
            break;
        // A CR LF pair is one '\n' and the loop steps over its LF; lone CR and LF are spelled out
        // so they cannot pass for a pair.
        if (text.compare(i, 2, "\r\n") == 0) {
            result += '\n';
            ++i;
        } else if (text[i] == '\r') {
            result += "<CR>";
        } else if (text[i] == '\n') {
            result += "<LF>";
        } else {
            result += text[i];
        }
    }
    return result;
}

// Puts the marked text in as the user's edit, then the caret and selection as marked.
void Start(TMemo& memo, std::string_view marked)
{
    // Replacing everything through SetSelText makes the start text a user's edit with its own undo
    // step, which the context-menu row relies on when it finds Undo enabled.
    const TMarked start = Parse(marked);
    memo.SelectAll();
    memo.SetSelText(ToQString(start.Text));
    memo.Select(start.Anchor, start.Caret);
}

QPoint PointOf(const TMemo& memo, std::size_t position)
{
    // Just inside the left edge of the position's rectangle, at its vertical middle.
    const QRect place = memo.PositionRect(position);
    return {place.left() + 1, place.center().y()};
}

void Mouse(TMemo& memo, QEvent::Type type, QPoint point, Qt::MouseButton button, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Sent synchronously to the viewport with the matching global point, so the area has handled
    // it when this returns.
    QMouseEvent event(type, point, memo.viewport()->mapToGlobal(point), button, buttons, modifiers);
    QApplication::sendEvent(memo.viewport(), &event);
}

void Click(TMemo& memo, std::size_t position, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPoint point = PointOf(memo, position);
    // Press with the button held, then release with no button left down.
    Mouse(memo, QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton, modifiers);
    Mouse(memo, QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton, modifiers);
}

void DoubleClick(TMemo& memo, std::size_t position)
{
    // Qt's order for a double click: press and release, then a double-click event in place of the
    // second press, then its release. A Click straight after it is taken as a triple click in the
    // rows below.
    Click(memo, position);
    const QPoint point = PointOf(memo, position);
    Mouse(memo, QEvent::MouseButtonDblClick, point, Qt::LeftButton, Qt::LeftButton);
    Mouse(memo, QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
}

void Keys(TMemo& memo, std::initializer_list<QKeySequence> keys)
{
    for (const QKeySequence& key : keys)
        QTest::keySequence(&memo, key);
}

QAction* Action(QMenu& menu, const QString& name)
{
    for (QAction* action : menu.actions()) {
        // Mnemonic ampersands are removed and the name matched as a prefix; an action not found
        // records a failure and gives nullptr.
        if (action->text().remove('&').startsWith(name))
            return action;
    }
    ADD_FAILURE() << "no " << name.toStdString() << " in the menu";
    return nullptr;
}

void Drop(TMemo& memo, std::size_t position, QMimeData* data)
{
    const QPoint point = PointOf(memo, position);
    // The enter comes before the drop, as in a real drag, and both offer copy or move; the data
    // stays the caller's.
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(memo.viewport(), &enter);
    QDropEvent drop(point, Qt::CopyAction | Qt::MoveAction, data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(memo.viewport(), &drop);
}

// A shown text area in a window of its own, ten lines high.
class MemoTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Ten line spacings plus 8 pixels high; the rows that page read the real count from
        // VisibleLines rather than assume ten.
        memo.resize(300, memo.fontMetrics().lineSpacing() * 10 + 8);
        memo.show();
        memo.activateWindow();
        // QTest sends keys to the focused widget, so the window must be active before any row
        // types.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&memo));
        // Cleared so nothing copied in an earlier test can be pasted, or enable Paste, in a later
        // one.
        QGuiApplication::clipboard()->clear();
    }

    TMemo memo{nullptr};
};

struct TRow {
    const char* Name;
    std::string Start;
    std::function<void(TMemo&)> Act;
    std::string Expected;
};

TEST_F(MemoTest, EachBehaviourFromASmallText)
{
    // Forty numbered lines, for the rows that page and scroll.
    std::string numbered;
    // Forty lines, each but the last ended by '\n', which Start turns into CR LF.
    for (int line = 0; line < 40; ++line)
        numbered += "line " + std::to_string(line) + (line < 39 ? "\n" : "");
    const auto atLine = [&](int line, int column) {
        std::string marked = numbered;
        std::size_t place = 0;
        for (int i = 0; i < line; ++i)
            place = marked.find('\n', place) + 1;
        place += static_cast<std::size_t>(column);
        return marked.substr(0, place) + '|' + marked.substr(place);
    };
    // The paging rows move a whole page and still need lines beyond it, so a view of three lines
    // or fewer could not test them.
    const int page = memo.VisibleLines();
    ASSERT_GT(page, 3);

    const std::vector<TRow> rows = {
        // Typing and line ends.
        {"typing inserts at the caret", "ab|c", [](TMemo& m) { QTest::keyClicks(&m, "xy"); }, "abxy|c"},
        {"typing replaces the selection", "a^bc|d", [](TMemo& m) { QTest::keyClicks(&m, "X"); }, "aX|d"},
        {"Enter starts a line with CR LF", "ab|c", [](TMemo& m) { QTest::keyClick(&m, Qt::Key_Return); },
         "ab\n|c"},
        {"Shift+Enter and keypad Enter too", "a|b",
         [](TMemo& m) {
             QTest::keyClick(&m, Qt::Key_Return, Qt::ShiftModifier);
             QTest::keyClick(&m, Qt::Key_Enter, Qt::KeypadModifier);
         },
         "a\n\n|b"},
        {"Backspace at a line's start joins it to the line before", "ab\n|cd",
         [](TMemo& m) { QTest::keyClick(&m, Qt::Key_Backspace); }, "ab|cd"},
        {"Delete at a line's end joins the next line", "ab|\ncd",
         [](TMemo& m) { QTest::keyClick(&m, Qt::Key_Delete); }, "ab|cd"},
        {"Backspace and Delete remove a selection", "a^bc|d\nxyz",
         [](TMemo& m) {
             QTest::keyClick(&m, Qt::Key_Backspace);
             // After the Backspace the text is "ad\r\nxyz", so 5 to 6 selects the "y".
             m.Select(5, 6);
             QTest::keyClick(&m, Qt::Key_Delete);
         },
         "ad\nx|z"},
        {"Backspace at the start and Delete at the end do nothing", "|ab",
         [](TMemo& m) {
             QTest::keyClick(&m, Qt::Key_Backspace);
             // Position 2 is the end of "ab"; Backspace at 0 and Delete here leave the text as it
             // was.
             m.Select(2, 2);
             QTest::keyClick(&m, Qt::Key_Delete);
         },
         "ab|"},
        {"Ctrl+Backspace removes the word before", "one two|",
         [](TMemo& m) { QTest::keyClick(&m, Qt::Key_Backspace, Qt::ControlModifier); }, "one |"},
        {"a character outside the code page is typed as ?", "|",
         [](TMemo& m) {
             // Each string is one character in UTF-8; é and € have code-page bytes E9 and 80,
             // while the CJK character has none and becomes '?'.
             for (const char* typed : {"\xC3\xA9", "\xE2\x82\xAC", "\xE4\xB8\xAD"}) {
                 QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(typed));
                 QApplication::sendEvent(&m, &key);
             }
         },
         "\xE9\x80?|"},

        // The caret and the selection by keys.
        {"Right and Left go over a line end as one step", "ab|\ncd",
         [](TMemo& m) { Keys(m, {QKeySequence(Qt::Key_Right)}); }, "ab\n|cd"},
        {"Left goes back over it", "ab\n|cd", [](TMemo& m) { Keys(m, {QKeySequence(Qt::Key_Left)}); },
         "ab|\ncd"},
        {"Home and End", "ab\nc|de",
         [](TMemo& m) {
             Keys(m, {QKeySequence(Qt::Key_End)});
             EXPECT_EQ(Marked(m), "ab\ncde|");
             Keys(m, {QKeySequence(Qt::Key_Home)});
         },
         "ab\n|cde"},
        {"Ctrl+Right goes to the next word, stopping at a line end", "|one two\nthree",
         [](TMemo& m) {
             Keys(m, {QKeySequence(Qt::CTRL | Qt::Key_Right)});
             EXPECT_EQ(Marked(m), "one |two\nthree");
             // The first of these two stops at the line end after "two", the second crosses it to
             // the next line's start.
             Keys(m, {QKeySequence(Qt::CTRL | Qt::Key_Right), QKeySequence(Qt::CTRL | Qt::Key_Right)});
         },
         "one two\n|three"},
        {"Ctrl+Left goes to the word's start, an address's marks are words of their own", "ab@cd.com|",
         [](TMemo& m) {
             // From the end the first Ctrl+Left stops before "com", the second before the '.',
             // which is a word of its own.
             Keys(m, {QKeySequence(Qt::CTRL | Qt::Key_Left), QKeySequence(Qt::CTRL | Qt::Key_Left)});
         },
         "ab@cd|.com"},
        {"Ctrl+Home and Ctrl+End", "ab\nc|d\nef",
         [](TMemo& m) {
             Keys(m, {QKeySequence(Qt::CTRL | Qt::Key_End)});
             EXPECT_EQ(Marked(m), "ab\ncd\nef|");
             Keys(m, {QKeySequence(Qt::CTRL | Qt::Key_Home)});
         },
         "|ab\ncd\nef"},
        {"Down and Up keep the column across a short line", "abcd|ef\nab\nabcdef",
         [](TMemo& m) {
             // The column 4 is remembered: the short line "ab" takes the caret to its end at 2,
             // and the next line gives column 4 back.
             Keys(m, {QKeySequence(Qt::Key_Down)});
             EXPECT_EQ(Marked(m), "abcdef\nab|\nabcdef");
             Keys(m, {QKeySequence(Qt::Key_Down)});
             EXPECT_EQ(Marked(m), "abcdef\nab\nabcd|ef");
             Keys(m, {QKeySequence(Qt::Key_Up), QKeySequence(Qt::Key_Up)});
         },
         "abcd|ef\nab\nabcdef"},
        {"Up on the first line goes to its start, Down on the last to its end", "a|b\ncd",
         [](TMemo& m) {
             Keys(m, {QKeySequence(Qt::Key_Up)});
             EXPECT_EQ(Marked(m), "|ab\ncd");
             Keys(m, {QKeySequence(Qt::Key_Down), QKeySequence(Qt::Key_Down)});
         },
         "ab\ncd|"},
        {"PgDn and PgUp move the caret and the view by a page", atLine(1, 2),
         [page](TMemo& m) {
             const std::size_t top = m.TopLine();
             Keys(m, {QKeySequence(Qt::Key_PageDown)});
             // The view moves by exactly the count VisibleLines gave.
             EXPECT_EQ(m.TopLine(), top + static_cast<std::size_t>(page));
             Keys(m, {QKeySequence(Qt::Key_PageDown), QKeySequence(Qt::Key_PageUp)});
         },
         atLine(1 + page, 2)},
        {"Shift extends the selection with any move", "a|bc\nde",
         [](TMemo& m) {
             // The anchor stays at 1 while each move carries the caret: one character, the line's
             // end, the next line, then the text's start.
             Keys(m, {QKeySequence(Qt::SHIFT | Qt::Key_Right)});
             EXPECT_EQ(Marked(m), "a^b|c\nde");
             Keys(m, {QKeySequence(Qt::SHIFT | Qt::Key_End)});
             EXPECT_EQ(Marked(m), "a^bc|\nde");
             Keys(m, {QKeySequence(Qt::SHIFT | Qt::Key_Down)});
             EXPECT_EQ(Marked(m), "a^bc\nde|");
             Keys(m, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Home)});
         },
         "|a^bc\nde"},
        {"Left and Right without Shift close a selection at its ends", "a^bc|d",
         [](TMemo& m) {
             // With a selection, Left closes it at its start; Right, after a fresh Select(1, 3),
             // closes it at its end, 3.
             Keys(m, {QKeySequence(Qt::Key_Left)});
             EXPECT_EQ(Marked(m), "a|bcd");
             m.Select(1, 3);
             Keys(m, {QKeySequence(Qt::Key_Right)});
         },
         "abc|d"},

        // The mouse.
        {"a click places the caret", "abc\n|def", [](TMemo& m) { Click(m, 2); }, "ab|c\ndef"},
        {"a drag selects", "|abc\ndef",
         [](TMemo& m) {
             Mouse(m, QEvent::MouseButtonPress, PointOf(m, 1), Qt::LeftButton, Qt::LeftButton);
             // The anchor stays where the press was; only the last move decides the caret.
             Mouse(m, QEvent::MouseMove, PointOf(m, 3), Qt::NoButton, Qt::LeftButton);
             Mouse(m, QEvent::MouseMove, PointOf(m, 7), Qt::NoButton, Qt::LeftButton);
             Mouse(m, QEvent::MouseButtonRelease, PointOf(m, 7), Qt::LeftButton, Qt::NoButton);
         },
         "a^bc\nde|f"},
        {"a drag below the view goes on selecting and scrolling", atLine(0, 0),
         [page](TMemo& m) {
             Mouse(m, QEvent::MouseButtonPress, PointOf(m, 0), Qt::LeftButton, Qt::LeftButton);
             // Five pixels below the viewport with the button held; the 400 ms wait lets the area
             // go on scrolling and selecting from there.
             const QPoint below(20, m.viewport()->height() + 5);
             Mouse(m, QEvent::MouseMove, below, Qt::NoButton, Qt::LeftButton);
             QTest::qWait(400);
             Mouse(m, QEvent::MouseButtonRelease, below, Qt::LeftButton, Qt::NoButton);
             EXPECT_TRUE(m.HasSelection());
             // The caret must have run past the first page and two lines more.
             EXPECT_GT(m.Lines().LineOf(m.CaretPosition()), static_cast<std::size_t>(page + 2));
             // Clears the selection so the row ends as it started; the scroll is not part of the
             // marked text.
             m.Select(0, 0);
         },
         atLine(0, 0)},
        {"Shift+click extends the selection", "a|bc\ndef", [](TMemo& m) { Click(m, 6, Qt::ShiftModifier); },
         "a^bc\nd|ef"},
        {"a double click selects a word", "|one two", [](TMemo& m) { DoubleClick(m, 5); }, "one ^two|"},
        {"a triple click selects a line with its line end", "|ab\ncd cd\nef",
         [](TMemo& m) {
             // A press straight after the double click at the same point is the third click; it
             // selects "cd cd" with its CR LF, 4 to 11.
             DoubleClick(m, 5);
             Click(m, 5);
         },
         "ab\n^cd cd\n|ef"},
        {"a double click then a drag selects by words, either way", "|one two three",
         [](TMemo& m) {
             // The double-click event after this click selects "two"; moving to 10, inside
             // "three", extends by whole words to 13.
             Click(m, 5);
             Mouse(m, QEvent::MouseButtonDblClick, PointOf(m, 5), Qt::LeftButton, Qt::LeftButton);
             Mouse(m, QEvent::MouseMove, PointOf(m, 10), Qt::NoButton, Qt::LeftButton);
             EXPECT_EQ(Marked(m), "one ^two three|");
             // Going back into "one" moves the anchor to the far end of the double-clicked word,
             // 7, and the caret to 0.
             Mouse(m, QEvent::MouseMove, PointOf(m, 1), Qt::NoButton, Qt::LeftButton);
             Mouse(m, QEvent::MouseButtonRelease, PointOf(m, 1), Qt::LeftButton, Qt::NoButton);
         },
         "|one two^ three"},
        {"a triple click then a drag selects by lines, either way", "|ab\ncd cd\nef\ngh",
         [](TMemo& m) {
             DoubleClick(m, 5);
             // The third press selects the line from 4 to 11; dragging to 12, on "ef", takes that
             // line with its end, up to 15, and going back to 1 moves the anchor to 11 and the
             // caret to 0.
             Mouse(m, QEvent::MouseButtonPress, PointOf(m, 5), Qt::LeftButton, Qt::LeftButton);
             Mouse(m, QEvent::MouseMove, PointOf(m, 12), Qt::NoButton, Qt::LeftButton);
             EXPECT_EQ(Marked(m), "ab\n^cd cd\nef\n|gh");
             Mouse(m, QEvent::MouseMove, PointOf(m, 1), Qt::NoButton, Qt::LeftButton);
             Mouse(m, QEvent::MouseButtonRelease, PointOf(m, 1), Qt::LeftButton, Qt::NoButton);
         },
         "|ab\ncd cd\n^ef\ngh"},
        {"a click inside a selection, without moving, places the caret", "^abcd|",
         [](TMemo& m) { Click(m, 2); }, "ab|cd"},
        {"the wheel scrolls the view and leaves the caret", atLine(0, 0),
         [](TMemo& m) {
             const QPoint point = PointOf(m, 0);
             // One notch down, an angle of -120; the view scrolls by the application's wheel line
             // count while the caret stays at 0.
             QWheelEvent wheel(point, m.viewport()->mapToGlobal(point), {}, {0, -120}, Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(m.viewport(), &wheel);
             EXPECT_EQ(m.TopLine(), static_cast<std::size_t>(QApplication::wheelScrollLines()));
         },
         atLine(0, 0)},

        // The clipboard.
        {"Ctrl+A selects everything", "ab|\ncd", [](TMemo& m) { Keys(m, {QKeySequence::SelectAll}); },
         "^ab\ncd|"},
        {"Ctrl+C copies, Ctrl+V pastes it elsewhere", "a^bc\nd|e",
         [](TMemo& m) {
             Keys(m, {QKeySequence::Copy});
             EXPECT_EQ(QGuiApplication::clipboard()->text(), "bc\nd") << "LF alone for other programs";
             // Moving to the end drops the selection, so "bc\nd" is inserted after "de".
             Keys(m, {QKeySequence::MoveToEndOfDocument, QKeySequence::Paste});
         },
         "abc\ndebc\nd|"},
        {"Ctrl+X cuts", "a^bc|d",
         [](TMemo& m) {
             Keys(m, {QKeySequence::Cut});
             EXPECT_EQ(QGuiApplication::clipboard()->text(), "bc");
         },
         "a|d"},
        {"a paste replaces the selection, its every line break made CR LF", "x^y|z",
         [](TMemo& m) {
             // CR LF, a lone CR, a lone LF, U+2028 and U+2029 each become one CR LF; the CJK
             // character has no code-page byte and becomes '?'.
             QGuiApplication::clipboard()->setText(QString::fromUtf8("1\r\n2\r3\n4\xE2\x80\xA8"
                                                                     "5\xE2\x80\xA9"
                                                                     "6\xE4\xB8\xAD"));
             Keys(m, {QKeySequence::Paste});
         },
         "x1\n2\n3\n4\n5\n6?|z"},
        {"the primary selection is pasted by a middle click", "ab^cd|\nef",
         [](TMemo& m) {
             // Position 7 lies between 'e' and 'f' of "abcd\r\nef"; where the platform has a
             // primary selection, the selected "cd" goes in there.
             const QPoint point = PointOf(m, 7);
             Mouse(m, QEvent::MouseButtonPress, point, Qt::MiddleButton, Qt::MiddleButton);
             Mouse(m, QEvent::MouseButtonRelease, point, Qt::MiddleButton, Qt::NoButton);
         },
         // Only X11 has one: elsewhere nothing is pasted (the end-to-end test pastes it in X).
         QGuiApplication::clipboard()->supportsSelection() ? "abcd\necd|f" : "ab^cd|\nef"},

        // Undo and redo.
        {"a run of typing is undone in one step", "ab|",
         [](TMemo& m) {
             // Three keys in a row make one step, so one undo takes all of them.
             QTest::keyClicks(&m, "cde");
             Keys(m, {QKeySequence::Undo});
         },
         "ab|"},
        {"Ctrl+Shift+Z and Ctrl+Y redo", "ab|",
         [](TMemo& m) {
             QTest::keyClicks(&m, "c");
             // The Left key ends the run, so "c" and "d" are two steps: "ab|", then "abc|",
             // "ab|c", "abd|c"; two undos return to "ab|".
             Keys(m, {QKeySequence(Qt::Key_Left)});
             QTest::keyClicks(&m, "d");
             Keys(m, {QKeySequence::Undo, QKeySequence::Undo});
             EXPECT_EQ(Marked(m), "ab|");
             // Ctrl+Shift+Z and Ctrl+Y each redo one of the two steps, in order.
             Keys(m, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
         },
         "abd|c"},
        {"a run of typing ends at Enter, which is a step of its own", "|",
         [](TMemo& m) {
             QTest::keyClicks(&m, "hello");
             QTest::keyClick(&m, Qt::Key_Return);
             QTest::keyClicks(&m, "world");
             Keys(m, {QKeySequence::Undo});
             EXPECT_EQ(Marked(m), "hello\n|");
             Keys(m, {QKeySequence::Undo});
         },
         "hello|"},
        {"a run of typing ends at a click and when the area loses focus", "|",
         [](TMemo& m) {
             QTest::keyClicks(&m, "ab");
             // A click at 2, the end of "ab", ends the first run and losing and regaining focus
             // ends the second, so "ab", "cd" and "ef" are three steps.
             Click(m, 2);
             QTest::keyClicks(&m, "cd");
             m.clearFocus();
             m.setFocus();
             QTest::keyClicks(&m, "ef");
             Keys(m, {QKeySequence::Undo});
             EXPECT_EQ(Marked(m), "abcd|");
             Keys(m, {QKeySequence::Undo});
         },
         "ab|"},
        {"undo puts back the selection an edit replaced, redo the caret after it", "a^bc|d",
         [](TMemo& m) {
             QTest::keyClicks(&m, "X");
             Keys(m, {QKeySequence::Undo});
             EXPECT_EQ(Marked(m), "a^bc|d");
             Keys(m, {QKeySequence::Redo});
         },
         "aX|d"},
        {"undo of Delete and Backspace puts the caret where it was before them", "ab|cd",
         [](TMemo& m) {
             // Two Deletes in a row are one step: one undo puts "cd" back with the caret at 2.
             QTest::keyClick(&m, Qt::Key_Delete);
             QTest::keyClick(&m, Qt::Key_Delete);
             Keys(m, {QKeySequence::Undo});
             EXPECT_EQ(Marked(m), "ab|cd");
             Keys(m, {QKeySequence::MoveToEndOfLine});
             QTest::keyClick(&m, Qt::Key_Backspace);
             Keys(m, {QKeySequence::Undo});
         },
         "abcd|"},
        {"a window's shortcut does not take the area's move keys", "a|b\ncd",
         [](TMemo& m) {
             // The shortcut belongs to the area itself, yet Ctrl+End must move the caret to the
             // end instead of triggering it.
             QAction shortcut(&m);
             shortcut.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_End));
             m.addAction(&shortcut);
             bool triggered = false;
             QObject::connect(&shortcut, &QAction::triggered, [&] { triggered = true; });
             QTest::keyClick(&m, Qt::Key_End, Qt::ControlModifier);
             EXPECT_FALSE(triggered);
         },
         "ab\ncd|"},
        {"program text is outside the history, and Clear starts a new one", "ab|",
         [](TMemo& m) {
             // After Clear and AddLine there is nothing to undo, so the Undo key leaves the line,
             // its CR LF and the caret after it.
             QTest::keyClicks(&m, "c");
             m.Clear();
             m.AddLine("one");
             EXPECT_FALSE(m.CanUndo());
             Keys(m, {QKeySequence::Undo});
         },
         "one\n|"},

        // The context menu.
        {"the context menu offers what applies, and runs it", "a^b|c",
         [](TMemo& m) {
             // Enabled states are read from a menu made now, and each later check makes a fresh
             // one after the last action; with the clipboard empty, Paste is off.
             QGuiApplication::clipboard()->clear();
             std::unique_ptr<QMenu> menu(m.CreateContextMenu());
             EXPECT_TRUE(Action(*menu, "Undo")->isEnabled()) << "the start text is an edit";
             EXPECT_FALSE(Action(*menu, "Redo")->isEnabled());
             EXPECT_TRUE(Action(*menu, "Cut")->isEnabled());
             EXPECT_TRUE(Action(*menu, "Copy")->isEnabled());
             EXPECT_FALSE(Action(*menu, "Paste")->isEnabled()) << "the clipboard is empty";
             EXPECT_TRUE(Action(*menu, "Delete")->isEnabled());
             EXPECT_TRUE(Action(*menu, "Select All")->isEnabled());
             // Removes the "b", leaving "a|c" with nothing selected, so Cut, Copy and Delete turn
             // off.
             Action(*menu, "Delete")->trigger();

             menu.reset(m.CreateContextMenu());
             EXPECT_FALSE(Action(*menu, "Cut")->isEnabled());
             EXPECT_FALSE(Action(*menu, "Copy")->isEnabled());
             EXPECT_FALSE(Action(*menu, "Delete")->isEnabled());
             Action(*menu, "Select All")->trigger();
             menu.reset(m.CreateContextMenu());
             EXPECT_FALSE(Action(*menu, "Select All")->isEnabled()) << "all is selected";
             Action(*menu, "Copy")->trigger();
             menu.reset(m.CreateContextMenu());
             EXPECT_TRUE(Action(*menu, "Paste")->isEnabled());
             // Select All and Copy change no text, so this Undo takes back the Delete and restores
             // the selection of "b".
             Action(*menu, "Undo")->trigger();
         },
         "a^b|c"},

        // Drag and drop.
        {"text dropped in is put at the drop place and selected", "abc\ndef|",
         [](TMemo& m) {
             auto* data = new QMimeData;
             data->setText("X\nY");
             // Dropped at 1, the text goes in as "X\r\nY" and is selected; undo takes it out with
             // the caret back at the end, and redo puts it back selected.
             Drop(m, 1, data);
             // The drop was delivered synchronously, so the data can go as soon as Drop returns.
             delete data;
             Keys(m, {QKeySequence::Undo});
             EXPECT_EQ(Marked(m), "abc\ndef|");
             Keys(m, {QKeySequence::Redo});
         },
         "a^X\nY|bc\ndef"},
        {"a drag from the selection carries its text out", "a^bc|d",
         [](TMemo& m) {
             Mouse(m, QEvent::MouseButtonPress, PointOf(m, 2), Qt::LeftButton, Qt::LeftButton);
             // A 40-pixel move with the button held, after a press inside the selection, must
             // leave a QDrag among the area's children carrying the selected "bc".
             Mouse(m, QEvent::MouseMove, PointOf(m, 2) + QPoint(0, 40), Qt::NoButton, Qt::LeftButton);
             auto* drag = m.findChild<QDrag*>();
             ASSERT_NE(drag, nullptr);
             EXPECT_EQ(drag->mimeData()->text(), "bc");
             Mouse(m, QEvent::MouseButtonRelease, PointOf(m, 2), Qt::LeftButton, Qt::NoButton);
             // Delivers the deletions still pending, so no object queued for deletion outlives the
             // row.
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         },
         "a^bc|d"},

        // Input methods.
        {"an input method's preedit is shown at the caret and its commit inserted", "ab|c",
         [](TMemo& m) {
             const QRect before = m.inputMethodQuery(Qt::ImCursorRectangle).toRect();
             // A preedit of "ni" with its cursor attribute at 2: it is shown but not in the text,
             // so the caret rectangle moves right while the surrounding text and cursor position
             // stay those of "abc" and 2.
             QInputMethodEvent compose("ni", {{QInputMethodEvent::Cursor, 2, 1, {}}});
             QApplication::sendEvent(&m, &compose);
             EXPECT_EQ(m.Text(), "abc") << "composed text is not in the text yet";
             EXPECT_GT(m.inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), before.left());
             EXPECT_EQ(m.inputMethodQuery(Qt::ImSurroundingText).toString(), "abc");
             EXPECT_EQ(m.inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
             QInputMethodEvent commit;
             // The commit "é\n中" goes in as E9, CR LF and '?', with the caret after it.
             commit.setCommitString(QString::fromUtf8("\xC3\xA9\n\xE4\xB8\xAD"));
             QApplication::sendEvent(&m, &commit);
         },
         "ab\xE9\n?|c"},
    };

    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        Start(memo, row.Start);
        // Checks that Parse and Marked agree on each start before acting, so a failure at the end
        // belongs to the row.
        ASSERT_EQ(Marked(memo), row.Start);
        row.Act(memo);
        EXPECT_EQ(Marked(memo), row.Expected);
    }
}

TEST_F(MemoTest, ProgramTextIsCountedAtOnceShownLaterAndLeftOutOfTheHistory)
{
    // Each added line gets a CR LF and empty lines count; with nothing added the area has no line
    // at all.
    const struct {
        std::vector<std::string> added;
        int lines;
        std::string text;
    } cases[] = {
        {{}, 0, ""},
        {{"a"}, 1, "a\r\n"},
        {{"", "", "credit"}, 3, "\r\n\r\ncredit\r\n"},
        {{"\xA0tab\there", "b"}, 2, "\xA0tab\there\r\nb\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Start(memo, "typed|");
        memo.Clear();
        for (const std::string& line : c.added)
            memo.AddLine(line);
        EXPECT_EQ(memo.LineCount(), c.lines);
        EXPECT_EQ(memo.Text(), c.text);
        EXPECT_EQ(memo.Lines().Size(), c.text.size());
        EXPECT_FALSE(memo.CanUndo());
        // The caret is read only once posted events have been delivered.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(memo.CaretPosition(), c.text.size()) << "the caret rests after the last line";
        EXPECT_FALSE(memo.HasSelection());
    }
}

// A watcher of a store that checks each change against the text it saw before it, and logs the
// kinds it was told of.
class TCheckingWatcher final : public TTextWatcher {
public:
    std::vector<TChangeKind> Kinds;

    void TextChanging(const TLineStore& text, TChangeKind kind, std::size_t from, std::size_t to) override
    {
        // Changes must not nest: each TextChanging is followed by its TextChanged before the next
        // is announced.
        EXPECT_FALSE(FComing) << "a change announced while another is coming";
        FComing = true;
        FKind = kind;
        FFrom = from;
        FTo = to;
        // The whole text is copied before the change so TextChanged can compare everything outside
        // it.
        FBefore = text.Text();
    }

    void TextChanged(const TLineStore& text, const TTextChange& change) override
    {
        ASSERT_TRUE(FComing) << "a change told without being announced first";
        FComing = false;
        EXPECT_EQ(change.Kind, FKind);
        EXPECT_EQ(change.At, FFrom);
        // At plus Removed must equal the end announced: typing "x" at 8 in "one\r\ntwo\r\nthree"
        // is announced as 8 to 8 and told as At 8, Removed 0.
        EXPECT_EQ(change.At + change.Removed, FTo) << "what went is what was to go";
        ASSERT_LE(change.End(), text.Size());
        // Rebuilds the text from the old prefix, the new bytes from At to End, and the old bytes
        // after those removed; for the "x" that is "one\r\ntwo" + "x" + "\r\nthree".
        EXPECT_EQ(text.Text(), FBefore.substr(0, change.At) + text.Text(change.At, change.End()) +
                                   FBefore.substr(change.At + change.Removed))
            << "the rest of the text is as it was";
        // The selection a change carries must be made of positions, never one between a CR and its
        // LF.
        EXPECT_TRUE(text.IsPosition(change.Selection.Anchor) && text.IsPosition(change.Selection.Caret));
        Kinds.push_back(change.Kind);
    }

    bool Coming() const noexcept { return FComing; }

private:
    bool FComing = false;
    TChangeKind FKind = TChangeKind::Edit;
    std::size_t FFrom = 0;
    std::size_t FTo = 0;
    std::string FBefore;
};

TEST_F(MemoTest, EveryKindOfChangeReachesEveryWatcherOnce)
{
    using K = TChangeKind;
    const struct {
        const char* Name;
        std::function<void(TMemo&)> Before; // not watched
        std::function<void(TMemo&)> Act;
        std::vector<TChangeKind> Kinds;
    } rows[] = {
        {"typing", {}, [](TMemo& m) { QTest::keyClicks(&m, "x"); }, {K::Edit}},
        {"Backspace", {}, [](TMemo& m) { QTest::keyClick(&m, Qt::Key_Backspace); }, {K::Edit}},
        {"Enter over a selection",
         [](TMemo& m) { m.Select(0, 4); },
         [](TMemo& m) { QTest::keyClick(&m, Qt::Key_Return); },
         {K::Edit}},
        {"replace", [](TMemo& m) { m.Select(1, 5); }, [](TMemo& m) { m.SetSelText("X\nY"); }, {K::Edit}},
        {"paste",
         [](TMemo&) { QGuiApplication::clipboard()->setText("p\nq"); },
         [](TMemo& m) { Keys(m, {QKeySequence::Paste}); },
         {K::Edit}},
        {"drop",
         {},
         [](TMemo& m) {
             QMimeData data;
             data.setText("d\ne");
             Drop(m, 1, &data);
         },
         {K::Edit}},
        {"undo", [](TMemo& m) { QTest::keyClicks(&m, "xy"); }, [](TMemo& m) { m.Undo(); }, {K::Undo}},
        {"redo",
         [](TMemo& m) {
             QTest::keyClicks(&m, "xy");
             m.Undo();
         },
         [](TMemo& m) { m.Redo(); },
         {K::Redo}},
        {"clear", {}, [](TMemo& m) { m.Clear(); }, {K::Cleared}},
        {"generate",
         {},
         [](TMemo& m) {
             m.Clear();
             m.AddLine("a@b.example");
             const char made[] = "c@d.example";
             // Asks for room for 13 bytes, writes 11 into it, and AddWrittenLine(11) adds those as
             // a line; with the AddLine calls before and after, each added line is told once as
             // Added.
             std::copy(made, made + 11, m.LineRoom(11 + 2));
             m.AddWrittenLine(11);
             m.AddLine(std::string(40'000, 'l'));
         },
         {K::Cleared, K::Added, K::Added, K::Added}},
        {"a move and nothing to undo change nothing",
         {},
         [](TMemo& m) {
             // A move, a Redo with nothing to redo, a Select and a Backspace at position 0 must
             // tell the watchers nothing.
             QTest::keyClick(&m, Qt::Key_Left);
             m.Redo();
             m.Select(0, 0);
             QTest::keyClick(&m, Qt::Key_Backspace);
         },
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // Each row starts from this edit, with the caret after "two", before the watchers are
        // attached, so the start is not logged.
        Start(memo, "one\ntwo|\nthree");
        if (row.Before)
            row.Before(memo);
        TCheckingWatcher first;
        TCheckingWatcher second;
        // Two watchers at once check that each watcher, not only the first, gets every change.
        memo.Lines().Watch(first);
        memo.Lines().Watch(second);
        row.Act(memo);
        memo.Lines().StopWatching(first);
        memo.Lines().StopWatching(second);
        EXPECT_EQ(first.Kinds, row.Kinds);
        EXPECT_EQ(second.Kinds, row.Kinds);
        // Every announced change must have been told by the time the row ends.
        EXPECT_FALSE(first.Coming() || second.Coming());
    }
}

TEST_F(MemoTest, TypedAndPastedTextIsCountedAsAPageCountsIt)
{
    // Line breaks count as a page counts them: "a\n" is one line, "a\n\nb" three, and
    // LineSeparator and ParagraphSeparator each end one; NBSP and € become their code-page bytes.
    const struct {
        QString entered;
        int lines;
        std::string text;
    } cases[] = {
        {"", 0, ""},
        {"a", 1, "a"},
        {"a\n", 1, "a\r\n"},
        {"a\n\nb", 3, "a\r\n\r\nb"},
        {QString("c") + QChar::LineSeparator + "d" + QChar::ParagraphSeparator, 2, "c\r\nd\r\n"},
        {"\u00A0tab\there \u20AC", 1, "\xA0tab\there \x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entered.toStdString());
        memo.SelectAll();
        memo.SetSelText(c.entered);
        EXPECT_EQ(memo.LineCount(), c.lines);
        EXPECT_EQ(memo.Text(), c.text);
    }
}

TEST_F(MemoTest, PaintsOnlyWhatIsInViewInThePalettesColours)
{
    // Pure colours, so the selection and its text can be told apart by the colour of each pixel.
    QPalette colours = memo.palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    colours.setColor(QPalette::Highlight, QColor(255, 0, 0));
    colours.setColor(QPalette::HighlightedText, QColor(0, 0, 255));
    memo.setPalette(colours);

    // A million lines: a paint must not cost more than the lines in view.
    memo.Clear();
    for (int line = 0; line < 1'000'000; ++line)
        memo.AddLine("address" + std::to_string(line) + "@example.com");
    // Posted events are delivered before scrolling and selecting.
    QCoreApplication::sendPostedEvents();
    memo.verticalScrollBar()->setValue(500'000);
    memo.Select(memo.Lines().LineStart(500'001), memo.Lines().LineStart(500'003) + 3);

    const QImage shown = memo.viewport()->grab().toImage();
    int highlight = 0;
    int highlightedText = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            highlight += pixel == QColor(255, 0, 0);
            // Anti-aliased glyphs are not the exact blue, so any clearly blue pixel counts as
            // selected text.
            highlightedText += pixel.blue() > 128 && pixel.red() < 128 && pixel.green() < 128;
        }
    }
    const int lineHeight = memo.fontMetrics().lineSpacing();
    // More highlight pixels than twenty across each pixel row of two lines.
    EXPECT_GT(highlight, 2 * lineHeight * 20) << "two lines and a bit selected";
    EXPECT_GT(highlightedText, 0);
    const QRect second = memo.PositionRect(memo.Lines().LineStart(500'002));
    EXPECT_EQ(second.top(), memo.PositionRect(memo.Lines().LineStart(500'000)).top() + 2 * lineHeight);

    memo.Select(0, 0);
    EXPECT_EQ(memo.TopLine(), 0u) << "the view follows the caret";
    const QImage unselected = memo.viewport()->grab().toImage();
    // With nothing selected, no pixel of the highlight colour may remain anywhere in view.
    for (int y = 0; y < unselected.height(); ++y) {
        for (int x = 0; x < unselected.width(); ++x)
            ASSERT_NE(unselected.pixelColor(x, y), QColor(255, 0, 0)) << "nothing selected is drawn as such";
    }
}

TEST_F(MemoTest, KeepsInputMethodsAtTheCaret)
{
    // Input methods place their candidate window where the area last told them the caret is.
    std::vector<QRect> told;
    // Logs the rectangle the area answers each time the caret rectangle is said to have changed;
    // the last one logged is the one that counts.
    const QMetaObject::Connection listening =
        QObject::connect(QGuiApplication::inputMethod(), &QInputMethod::cursorRectangleChanged,
                         [&] { told.push_back(memo.inputMethodQuery(Qt::ImCursorRectangle).toRect()); });
    const auto caretRect = [this] {
        // Position rectangles are in viewport coordinates and the query in the area's own, so the
        // viewport's offset is added; the size comes from the query, so only the place is
        // compared.
        const QRect place = memo.PositionRect(memo.CaretPosition()).translated(memo.viewport()->pos());
        return QRect(place.topLeft(), memo.inputMethodQuery(Qt::ImCursorRectangle).toRect().size());
    };
    std::string numbered;
    for (int line = 0; line < 40; ++line)
        numbered += "line " + std::to_string(line) + "\n";
    // A preedit of the given text with its cursor at 2.
    const auto compose = [](TMemo& m, const char* text) {
        QInputMethodEvent event(text, {{QInputMethodEvent::Cursor, 2, 1, {}}});
        QApplication::sendEvent(&m, &event);
    };

    const std::vector<TRow> rows = {
        {"typed text", "ab|c", [](TMemo& m) { QTest::keyClicks(&m, "xyz"); }, "abxyz|c"},
        {"a new line", "ab|c", [](TMemo& m) { QTest::keyClick(&m, Qt::Key_Return); }, "ab\n|c"},
        {"a move by key", "ab|c\nd", [](TMemo& m) { Keys(m, {QKeySequence(Qt::Key_Down)}); }, "abc\nd|"},
        {"a selection by key", "ab|c", [](TMemo& m) { Keys(m, {QKeySequence(Qt::SHIFT | Qt::Key_Left)}); },
         "a|b^c"},
        {"a click", "ab|c\nd", [](TMemo& m) { Click(m, 1); }, "a|bc\nd"},
        {"an undo", "ab|c",
         [](TMemo& m) {
             QTest::keyClicks(&m, "x");
             Keys(m, {QKeySequence::Undo});
         },
         "ab|c"},
        {"a scroll of the view", "|" + numbered, [](TMemo& m) { m.verticalScrollBar()->setValue(5); },
         "|" + numbered},
        {"a click during a preedit commits it first, then places the caret", "ab|c\ndef",
         [&](TMemo& m) {
             // Click takes position 6 of "abc\r\ndef", between 'd' and 'e'; the press commits "ni"
             // first, and the same point then lies after 'd' at 8 in "abnic\r\ndef".
             compose(m, "ni");
             Click(m, 6);
         },
         "abnic\nd|ef"},
        {"focus loss commits the preedit", "ab|c",
         [&](TMemo& m) {
             compose(m, "ni");
             m.clearFocus();
             m.setFocus();
         },
         "abni|c"},
        {"the undo and redo keys during a preedit keep it, and take back nothing on another line", "ab|c\nd",
         [&](TMemo& m) {
             // Typing and undoing "xy" leaves a redo step on the first line; the caret then moves
             // to the second.
             QTest::keyClicks(&m, "xy");
             Keys(m, {QKeySequence::Undo, QKeySequence(Qt::Key_Down)});
             compose(m, "ni");
             const QRect composing = m.inputMethodQuery(Qt::ImCursorRectangle).toRect();
             // Redo, Ctrl+Y, Ctrl+Shift+Z and Undo while composing must change neither the text
             // nor the caret, and the caret rectangle must stay where the preedit put it.
             Keys(m, {QKeySequence::Redo, QKeySequence(Qt::CTRL | Qt::Key_Y),
                      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence::Undo});
             EXPECT_EQ(Marked(m), "abc\nd|");
             EXPECT_EQ(m.inputMethodQuery(Qt::ImCursorRectangle).toRect(), composing)
                 << "the preedit is gone";
             QInputMethodEvent commit;
             commit.setCommitString("ni");
             // The commit then lands at the caret on the second line.
             QApplication::sendEvent(&m, &commit);
         },
         "abc\ndni|"},
        {"Undo() during a preedit drops it", "ab|c",
         [&](TMemo& m) {
             QTest::keyClicks(&m, "x");
             compose(m, "ni");
             // Undo() called by the program drops the preedit and takes back the typed "x".
             m.Undo();
         },
         "ab|c"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        Start(memo, row.Start);
        told.clear();
        row.Act(memo);
        EXPECT_EQ(Marked(memo), row.Expected);
        ASSERT_FALSE(told.empty()) << "input methods were not told";
        // The last rectangle told must be where the caret stands after the row.
        EXPECT_EQ(told.back(), caretRect());
    }
    QObject::disconnect(listening);

    // What they read of the text is a few KB of the caret's line around the caret.
    const std::string half(100000, 'a');
    // One line of 200,000 characters with the caret in the middle: what input methods read around
    // it holds a's before the cursor position and b's after.
    Start(memo, half + "|" + std::string(100000, 'b'));
    const QString around = memo.inputMethodQuery(Qt::ImSurroundingText).toString();
    const int at = memo.inputMethodQuery(Qt::ImCursorPosition).toInt();
    EXPECT_LE(around.size(), 4096);
    EXPECT_EQ(around.left(at), QString(at, 'a'));
    EXPECT_EQ(around.mid(at), QString(around.size() - at, 'b'));
    EXPECT_EQ(memo.inputMethodQuery(Qt::ImTextBeforeCursor).toString(), around.left(at));
    memo.SelectAll();
    // Both the whole-text selection and the surrounding text, with everything selected, stay
    // within 4096 characters.
    EXPECT_LE(memo.inputMethodQuery(Qt::ImCurrentSelection).toString().size(), 4096);
    EXPECT_LE(memo.inputMethodQuery(Qt::ImSurroundingText).toString().size(), 4096);
}

TEST_F(MemoTest, AnUndoOrRedoPutsBackNoSelectionLargerThanScreenReadersTake)
{
    // Lines of one letter, each two characters to a reader and three bytes: a bound counted in
    // bytes would fail the first case.
    std::string atBound;
    // With L for LargestRestoredSelection, L / 2 of these lines make L reader characters; the
    // second case adds one "b" more.
    for (std::size_t line = 0; line < LargestRestoredSelection / 2; ++line)
        atBound += "a\n";
    const struct {
        const char* Name;
        std::string Text;
        bool Restored;
    } cases[] = {
        {"as many characters as readers take", atBound, true},
        {"one more", atBound + "b", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Start(memo, "|" + c.Text);
        const std::string text = memo.Text();
        const std::size_t end = text.size();
        const auto expectSelectedOrCaretAtEnd = [&](const char* after) {
            SCOPED_TRACE(after);
            EXPECT_EQ(memo.Text(), text);
            // Within the bound the whole selection comes back from 0; past it only the caret comes
            // back, at the end.
            EXPECT_EQ(memo.AnchorPosition(), c.Restored ? 0 : end);
            EXPECT_EQ(memo.CaretPosition(), end);
        };
        Keys(memo, {QKeySequence::SelectAll});
        EXPECT_EQ(memo.AnchorPosition(), 0u) << "Ctrl+A selects it all, whatever its size";
        EXPECT_EQ(memo.CaretPosition(), end);
        // Delete takes everything, and the undo of it is what is checked.
        Keys(memo, {QKeySequence::Delete, QKeySequence::Undo});
        expectSelectedOrCaretAtEnd("the undo of Ctrl+A, Delete");

        // What a drop selects, a redo of it selects again.
        Keys(memo, {QKeySequence::Redo});
        ASSERT_EQ(memo.Text(), "");
        // Holds a copy of the text's bytes; it is owned here and deleted once the synchronous drop
        // is done.
        QMimeData* data = TMemoMimeData::Holding(text);
        Drop(memo, 0, data);
        delete data;
        // An undo and a redo of the drop, so the redo decides what is selected.
        Keys(memo, {QKeySequence::Undo, QKeySequence::Redo});
        expectSelectedOrCaretAtEnd("the redo of a drop");
    }
}

TEST_F(MemoTest, TakesAnyNumberFromOutsideAsTheNearestPosition)
{
    // In a Debug build a lookup asserts on a number that is no position; none may reach one.
    QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    ASSERT_NE(platform, nullptr);
    // Switched on as a screen reader would, and off again at the end of the test.
    platform->setActive(true);
    constexpr std::size_t Huge = std::numeric_limits<std::size_t>::max();
    const std::vector<std::pair<std::size_t, std::size_t>> rows = {
        // given, taken as: in "ab\r\ncd"
        {3, 2},    // between the CR and the LF: the line's end
        {6, 6},    // the end
        {7, 6},    // past it
        {Huge, 6}, // far past it
    };
    for (const auto& [given, taken] : rows) {
        SCOPED_TRACE(given);
        Start(memo, "ab\ncd|");
        // A caret set to the number must land on the position taken, and a selection from 0 to it
        // must select the bytes up to there.
        memo.Select(given, given);
        EXPECT_EQ(memo.CaretPosition(), taken);
        memo.Select(0, given);
        EXPECT_EQ(memo.SelText(), memo.Text().substr(0, taken));
        EXPECT_EQ(memo.PositionRect(given), memo.PositionRect(taken));

        QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&memo)->textInterface();
        ASSERT_NE(text, nullptr);
        // The reader interface takes int, so the huge number is clamped to the largest int.
        const int offset = static_cast<int>(std::min<std::size_t>(given, std::numeric_limits<int>::max()));
        // Each call is made with the other end at 0, at the offset and at -1; the answers are not
        // checked, only that the caret is still a position afterwards.
        for (int other : {0, offset, -1}) {
            text->setSelection(0, other, offset);
            text->setCursorPosition(offset);
            text->text(other, offset);
            text->characterRect(offset);
            text->scrollToSubstring(offset, offset);
            int start = 0;
            int end = 0;
            for (auto boundary :
                 {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::LineBoundary}) {
                text->textAtOffset(offset, boundary, &start, &end);
                text->textBeforeOffset(offset, boundary, &start, &end);
                text->textAfterOffset(offset, boundary, &start, &end);
            }
        }
        EXPECT_TRUE(memo.Lines().IsPosition(memo.CaretPosition()));

        // An input method's replacement reaches only as far as the caret's line.
        memo.Select(2, 2);
        QInputMethodEvent replace;
        // The replacement starts offset characters before the caret at 2 and is as long, so it
        // always ends at the caret; clamped at the line's start it replaces "ab" in every row.
        replace.setCommitString("x", -offset, offset);
        QApplication::sendEvent(&memo, &replace);
        EXPECT_EQ(memo.Text(), "x\r\ncd");
    }
    platform->setActive(false);
}

TEST_F(MemoTest, IsAnEditableTextToScreenReaders)
{
    // QAccessible takes a plain function pointer, so the handler is a lambda without captures and
    // its log has to be static.
    static std::vector<std::pair<QAccessible::Event, QString>> events;
    events.clear();
    // The handler in place before is kept and put back at the end.
    const auto previous = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
        QString text;
        if (event->type() == QAccessible::TextInserted)
            text = static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
        if (event->type() == QAccessible::TextRemoved)
            text = static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved();
        if (event->type() == QAccessible::TextCaretMoved)
            text = QString::number(static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition());
        events.emplace_back(event->type(), text);
    });
    // As a screen reader switches it on.
    QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    ASSERT_NE(platform, nullptr);
    platform->setActive(true);

    Start(memo, "one two\nthr|ee");
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&memo);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::EditableText);
    EXPECT_TRUE(reader->state().editable);
    EXPECT_TRUE(reader->state().multiLine);
    QAccessibleTextInterface* text = reader->textInterface();
    QAccessibleEditableTextInterface* editable = reader->editableTextInterface();
    ASSERT_NE(text, nullptr);
    ASSERT_NE(editable, nullptr);

    // Each CR LF is one "\n" to a reader, and offsets count characters.
    EXPECT_EQ(text->characterCount(), 13);
    // The caret after "thr" is byte 12 and reader offset 11, the CR LF before it being one
    // character.
    EXPECT_EQ(text->cursorPosition(), 11);
    EXPECT_EQ(text->text(4, 7), "two");
    int start = 0;
    int end = 0;
    EXPECT_EQ(text->textAtOffset(5, QAccessible::LineBoundary, &start, &end), "one two\n");
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 8));
    EXPECT_EQ(text->textAtOffset(5, QAccessible::WordBoundary, &start, &end), "two");
    EXPECT_EQ(text->textAfterOffset(5, QAccessible::LineBoundary, &start, &end), "three");
    EXPECT_EQ(text->textBeforeOffset(10, QAccessible::LineBoundary, &start, &end), "one two\n");
    // Offset 7 is the line end, read as one "\n"; offset 8 is the "t" of "three".
    EXPECT_EQ(text->textAtOffset(7, QAccessible::CharBoundary, &start, &end), "\n");
    EXPECT_EQ(text->textAtOffset(8, QAccessible::CharBoundary, &start, &end), "t");
    text->setCursorPosition(9);
    // Reader offset 9 is byte 10, past the CR LF.
    EXPECT_EQ(memo.CaretPosition(), 10u);
    EXPECT_EQ(text->text(6, 9), "o\nt");
    // The point drawn at position 5 reads back as offset 5, and character rectangles are answered
    // in screen coordinates.
    EXPECT_EQ(text->offsetAtPoint(memo.viewport()->mapToGlobal(PointOf(memo, 5))), 5);
    EXPECT_EQ(text->characterRect(5).topLeft(), memo.viewport()->mapToGlobal(memo.PositionRect(5).topLeft()));

    events.clear();
    text->setSelection(0, 4, 7);
    EXPECT_EQ(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(4, 7));
    // Replaces "two" with "2\n", which becomes "2\r\n"; the caret after it is reader offset 6.
    editable->replaceText(4, 7, "2\n");
    EXPECT_EQ(memo.Text(), "one 2\r\n\r\nthree");
    EXPECT_EQ(text->cursorPosition(), 6);

    const auto has = [](QAccessible::Event type, const QString& what) {
        return std::find(events.begin(), events.end(), std::make_pair(type, what)) != events.end();
    };
    EXPECT_TRUE(has(QAccessible::TextCaretMoved, "6"));
    EXPECT_TRUE(has(QAccessible::TextRemoved, "two"));
    EXPECT_TRUE(has(QAccessible::TextInserted, "2\n"));
    // A selection change is logged with empty text.
    EXPECT_TRUE(has(QAccessible::TextSelectionChanged, ""));

    platform->setActive(false);
    QAccessible::installUpdateHandler(previous);
}

// What a screen reader is told: each event's kind, its text and its offset.
struct TToldEvent {
    QAccessible::Event Type;
    QString Text;
    int Offset;
};

// Global, because Tell is handed to QAccessible as a plain function.
std::vector<TToldEvent> Told;

void Tell(QAccessibleEvent* event)
{
    // Only insertions, removals and caret moves are kept; other events are ignored.
    if (event->type() == QAccessible::TextInserted) {
        const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
        Told.push_back({event->type(), inserted->textInserted(), inserted->changePosition()});
    } else if (event->type() == QAccessible::TextRemoved) {
        const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
        Told.push_back({event->type(), removed->textRemoved(), removed->changePosition()});
    } else if (event->type() == QAccessible::TextCaretMoved) {
        Told.push_back(
            {event->type(), {}, static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition()});
    }
}

// The text events told since the last call, as "+offset:text" and "-offset:text".
std::vector<std::string> TextTold()
{
    // Caret events are left out of the answer, but the whole log, caret events included, is
    // cleared.
    std::vector<std::string> texts;
    for (const TToldEvent& event : Told) {
        if (event.Type != QAccessible::TextInserted && event.Type != QAccessible::TextRemoved)
            continue;
        std::string told = event.Type == QAccessible::TextInserted ? "+" : "-";
        told += std::to_string(event.Offset);
        told += ':';
        told += event.Text.toStdString();
        texts.push_back(told);
    }
    Told.clear();
    return texts;
}

TEST_F(MemoTest, TellsScreenReadersTheRealTextOfEveryEditWithinTheBound)
{
    const auto previous = QAccessible::installUpdateHandler(&Tell);
    QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    ASSERT_NE(platform, nullptr);
    platform->setActive(true);
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&memo)->textInterface();
    using Lines = std::vector<std::string>;

    Start(memo, "ab\nc|d");
    Told.clear();
    // Typed at reader offset 4, after "ab\nc"; each key is told on its own.
    Keys(memo, {Qt::Key_X, Qt::Key_Y});
    EXPECT_EQ(TextTold(), (Lines{"+4:x", "+5:y"}));
    memo.Undo();
    EXPECT_EQ(TextTold(), (Lines{"-4:xy"})) << "undo of typing gives the typed text, not placeholders";
    memo.Redo();
    EXPECT_EQ(TextTold(), (Lines{"+4:xy"}));
    // Bytes 1 to 5 of "ab\r\ncxyd" are "b\r\nc", told as "b\nc" at reader offset 1.
    memo.Select(1, 5);
    Keys(memo, {Qt::Key_Delete});
    EXPECT_EQ(TextTold(), (Lines{"-1:b\nc"}));
    memo.Undo();
    EXPECT_EQ(TextTold(), (Lines{"+1:b\nc"}));
    memo.Redo();
    EXPECT_EQ(TextTold(), (Lines{"-1:b\nc"}));
    memo.Select(0, 0);
    // The NUL is told as U+2400, and the text after it is told too.
    memo.SetSelText(QString("n") + QChar(0) + "l\n");
    EXPECT_EQ(TextTold(), (Lines{"+0:n\u2400l\n"})) << "a NUL does not cut the text";
    // An edit that leaves the caret's position but moves its offset: the caret is told anew.
    memo.Select(0, 5);
    Told.clear();
    // Bytes 0 to 5, "n", the NUL, "l" and CR LF, become "12345\r\n"; the caret ends at byte 7,
    // reader offset 6, and the last event must tell it.
    memo.SetSelText("12345\n");
    ASSERT_FALSE(Told.empty());
    EXPECT_EQ(Told.back().Type, QAccessible::TextCaretMoved);
    EXPECT_EQ(Told.back().Offset, text->cursorPosition());
    EXPECT_EQ(text->cursorPosition(), 6);

    // A list too large for one event: none carries more than the bound, and after each edit the
    // caret is told, from which a reader reads the count, the caret and the line around it anew.
    const std::size_t lines = LargestReaderText / 20;
    // LargestReaderText / 20 lines of 26 letters and a line end, 27 characters each, are more than
    // the bound in all.
    memo.Clear();
    for (std::size_t line = 0; line < lines; ++line)
        memo.AddLine("abcdefghijklmnopqrstuvwxyz");
    QCoreApplication::processEvents();
    const int count = text->characterCount();
    ASSERT_GT(static_cast<std::size_t>(count), LargestReaderText);
    const auto expectView = [&](const char* what, int characters, int caret, const QString& line) {
        SCOPED_TRACE(what);
        for (const TToldEvent& event : Told)
            EXPECT_LE(static_cast<std::size_t>(event.Text.size()), LargestReaderText);
        ASSERT_FALSE(Told.empty());
        EXPECT_EQ(Told.back().Type, QAccessible::TextCaretMoved);
        EXPECT_EQ(Told.back().Offset, caret);
        // After each change the count, the caret and the line at the caret are read anew.
        EXPECT_EQ(text->characterCount(), characters);
        EXPECT_EQ(text->cursorPosition(), caret);
        int start = 0;
        int end = 0;
        EXPECT_EQ(text->textAtOffset(caret, QAccessible::LineBoundary, &start, &end), line);
        Told.clear();
    };
    Told.clear();
    memo.SelectAll();
    // The full range asked for is answered with exactly LargestReaderAnswer characters.
    EXPECT_EQ(text->text(0, count).size(), static_cast<qsizetype>(LargestReaderAnswer))
        << "the selected text is given in a part a reader can take at once";
    Keys(memo, {Qt::Key_Delete});
    expectView("deleting all", 0, 0, "");
    memo.Undo();
    // The undo brings everything back with the caret at the end, on the empty line after the last
    // CR LF.
    expectView("its undo", count, count, "");
    memo.Select(0, 0);
    Told.clear();
    memo.Redo();
    expectView("its redo, the caret where it was", 0, 0, "");
    memo.Undo();
    Told.clear();
    memo.Select(3, 3);
    Told.clear();
    // Inserting the whole text at reader offset 3 doubles the count; the caret ends after it, and
    // since that text ends with a line end, the line at the caret is the rest of the first line.
    memo.SetSelText(ToQString(memo.Text()));
    expectView("pasting it all in", 2 * count, count + 3, "defghijklmnopqrstuvwxyz\n");

    platform->setActive(false);
    QAccessible::installUpdateHandler(previous);
}

TEST(QtText, ConvertsBetweenTheCodePageAndQtStrings)
{
    EXPECT_EQ(ToQString("caf\xE9 \x80"), QString("caf\u00E9 \u20AC"));
    // Characters outside the code page become '?', and the emoji, a surrogate pair, becomes a
    // single '?'.
    EXPECT_EQ(FromQString("caf\u00E9 \u20AC \u4E2D \U0001F600"), "caf\xE9 \x80 ? ?");
    // ParagraphSeparator becomes CR LF; below, a lone surrogate becomes '?'.
    EXPECT_EQ(FromQString(QString("a") + QChar::ParagraphSeparator + "b"), "a\r\nb");
    EXPECT_EQ(FromQString(QString(QChar(0xD800))), "?");
}

TEST(TMemoMimeData, GivesOtherProgramsUtf8WithLfAndOurAreasTheBytes)
{
    TLineStore lines;
    lines.Insert(0, "caf\xE9\r\n\x80\r\n");
    // The span ends at 8, between the second CR and its LF; the bytes given stop at 7, the end of
    // the second line.
    const TMemoMimeData data(SelectionSource(lines, [] { return TTextSpan{0, 8}; }));
    EXPECT_TRUE(data.hasText());
    EXPECT_EQ(data.text(), QString("caf\u00E9\n\u20AC"));
    EXPECT_EQ(data.data("text/plain"), QByteArray("caf\xC3\xA9\n\xE2\x82\xAC"));
    // The raw code-page bytes with CR LF kept, as the area holds them.
    EXPECT_EQ(data.Bytes(), "caf\xE9\r\n\x80");
    // Only text/plain is offered, and its data is the UTF-8 with LF checked above.
    EXPECT_EQ(data.formats(), QStringList{"text/plain"});
    EXPECT_FALSE(data.hasFormat("text/plain;charset=utf-8"));
}

// All the pieces of a text, joined.
QByteArray JoinedPieces(TTextPieces& pieces, std::size_t largest)
{
    // Takes pieces until an empty one, each no larger than largest; once the text is done, a
    // further call must give an empty piece too.
    QByteArray joined;
    QByteArray piece;
    for (pieces.Next(piece); !piece.isEmpty(); pieces.Next(piece)) {
        EXPECT_LE(static_cast<std::size_t>(piece.size()), largest);
        joined += piece;
    }
    pieces.Next(piece);
    EXPECT_TRUE(piece.isEmpty());
    return joined;
}

// The pieces a large text is sent in, from a selection in a store and from a copy: they make the
// same UTF-8 as Utf8(), and the same Latin-1 as Qt makes of it, whatever the size of a piece, with no
// CR LF parted between two (its CR would stay), each of at most its share of the bytes; a text over
// many of the store's blocks too.
TEST(TMemoMimeData, GivesTheSameTextInPiecesOfAnySize)
{
    // Lines of 0 to 36 bytes, alternately of 'a' and of byte E9, which is two bytes in UTF-8, each
    // ended by CR LF, until there are 50,000 bytes.
    std::string longText;
    for (int line = 0; longText.size() < 50'000; ++line)
        longText +=
            std::string(static_cast<std::size_t>(line % 37), static_cast<char>(line % 2 ? '\xE9' : 'a')) +
            "\r\n";
    const struct {
        std::string text;
        std::vector<std::size_t> pieceInputs; // empty: every size up to the text's and one more
    } cases[] = {
        {"ab\r\ncd\xE9\r\n\x80\x81\x9Fxyz\r\n\r\n\r\ntail", {}},
        {longText, {1, 2, 3, 1000, 16383, 16384, 16385, 40'000, longText.size() + 1}},
    };
    for (const auto& c : cases) {
        TLineStore lines;
        lines.Insert(0, c.text);
        // One source reads the selection from the store, the other holds a copy of the text; both
        // must give the same bytes and the same UTF-8.
        const TMemoMimeData selection(SelectionSource(lines, [&] { return TTextSpan{0, lines.Size()}; }));
        const std::unique_ptr<TMemoMimeData> copy(TMemoMimeData::Holding(c.text));
        ASSERT_EQ(selection.Bytes(), c.text);
        const QByteArray utf8 = selection.Utf8();
        ASSERT_EQ(copy->Utf8(), utf8);
        // The Latin-1 expected is what Qt makes of the same UTF-8.
        const QByteArray latin1 = QString::fromUtf8(utf8).toLatin1();
        std::vector<std::size_t> pieceInputs = c.pieceInputs;
        // For the short text every piece size from 1 to one past its length is tried.
        if (pieceInputs.empty()) {
            for (std::size_t size = 1; size <= c.text.size() + 1; ++size)
                pieceInputs.push_back(size);
        }
        for (const std::size_t pieceInput : pieceInputs) {
            for (const TMemoMimeData* data : std::vector<const TMemoMimeData*>{&selection, copy.get()}) {
                for (const TTextEncoding encoding : {TTextEncoding::Utf8, TTextEncoding::Latin1}) {
                    const bool inUtf8 = encoding == TTextEncoding::Utf8;
                    SCOPED_TRACE(std::string(data == copy.get() ? "a copy" : "a selection") +
                                 (inUtf8 ? " in UTF-8" : " in Latin-1") + ", pieces of " +
                                 std::to_string(pieceInput));
                    const std::unique_ptr<TTextPieces> pieces = data->Pieces(encoding, pieceInput);
                    const QByteArray& whole = inUtf8 ? utf8 : latin1;
                    // A requested size of 1 is checked as 2; in UTF-8 the bound is Utf8Room of
                    // that size.
                    const std::size_t input = std::max<std::size_t>(pieceInput, 2);
                    // Size must give the whole length in the encoding before any piece is taken.
                    EXPECT_EQ(pieces->Size(), static_cast<std::size_t>(whole.size()));
                    EXPECT_EQ(JoinedPieces(*pieces, inUtf8 ? Utf8Room(input) : input), whole);
                }
            }
        }
    }
}

} // namespace

// A transfer that has begun gives the text as it was when it was asked for, whatever changes the
// text area's text before it has taken all its pieces, and the area's going too: each change makes
// the rest of the pieces first.
TEST_F(MemoTest, ATransferGivesTheTextAsItWasAskedForThroughChanges)
{
    const struct {
        const char* name;
        std::function<void(TMemo&)> before; // then everything is selected
        std::function<void(TMemo&)> change;
    } cases[] = {
        {"typing over it", nullptr, [](TMemo& m) { QTest::keyClicks(&m, "x"); }},
        {"Delete", nullptr, [](TMemo& m) { QTest::keyClick(&m, Qt::Key_Delete); }},
        {"an undo", nullptr, [](TMemo& m) { m.Undo(); }},
        {"a redo", [](TMemo& m) { m.Undo(); }, [](TMemo& m) { m.Redo(); }},
        {"Clear", nullptr, [](TMemo& m) { m.Clear(); }},
    };
    // 300 lines of program text and one typed step, so Delete, Undo and Redo each have something
    // to change.
    const auto fill = [](TMemo& m) {
        m.Clear();
        for (int line = 0; line < 300; ++line)
            m.AddLine("line \xE9\x80 " + std::to_string(line));
        m.setFocus();
        QTest::keyClicks(&m, "typed"); // a step to undo
    };
    const auto check = [](TMemo& m, const std::function<void(TMemo&)>& change,
                          const std::function<void()>& going) {
        // The span is read through the lambda, so it is the whole text as it stands when the
        // pieces are asked for.
        const TMemoMimeData data(SelectionSource(m.Lines(), [&] { return TTextSpan{0, m.Lines().Size()}; }));
        // Two transfers at once, in UTF-8 and in Latin-1.
        const QByteArray utf8 = data.Utf8();
        const QByteArray latin1 = QString::fromUtf8(utf8).toLatin1();
        const std::unique_ptr<TTextPieces> inUtf8 = data.Pieces(TTextEncoding::Utf8, 100);
        const std::unique_ptr<TTextPieces> inLatin1 = data.Pieces(TTextEncoding::Latin1, 100);
        QByteArray firstInUtf8;
        QByteArray firstInLatin1;
        // The first piece of each is taken before the change, so both transfers have begun.
        inUtf8->Next(firstInUtf8);
        inLatin1->Next(firstInLatin1);
        const std::string text = m.Lines().Text();
        // Either the change or the area's destruction comes between the first piece and the rest.
        if (change)
            change(m);
        else
            going();
        if (change) {
            EXPECT_NE(m.Lines().Text(), text) << "the text changed";
        }
        // The first piece and the rest together must make the text as it was before the change.
        EXPECT_EQ(firstInUtf8 + JoinedPieces(*inUtf8, Utf8Room(100)), utf8);
        EXPECT_EQ(firstInLatin1 + JoinedPieces(*inLatin1, 100), latin1);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fill(memo);
        if (c.before)
            c.before(memo);
        memo.SelectAll();
        check(memo, c.change, nullptr);
    }
    SCOPED_TRACE("the area going");
    auto going = std::make_unique<TMemo>(nullptr);
    fill(*going);
    // Resetting going destroys the area while both transfers still have pieces to give.
    check(*going, nullptr, [&] { going.reset(); });
}

// On a long line scrolled sideways, each column's glyph is drawn where the caret stands at that
// column: a mark among spaces starts its ink at the caret's x plus the mark's own left bearing.
TEST_F(MemoTest, CaretAndGlyphsAgreeToThePixelAlongALongLine)
{
    QPalette colours = memo.palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    memo.setPalette(colours);
    // Columns near the start and far along a 300,000-space line, with a '#' at each.
    const std::vector<std::size_t> marks = {3, 5'000, 70'001, 150'002, 299'000};
    std::string line(300'000, ' ');
    for (const std::size_t mark : marks)
        line[mark] = '#';
    memo.Clear();
    memo.AddLine(line);
    QCoreApplication::sendPostedEvents();

    // Where a lone mark's ink starts, drawn by the toolkit itself from x = 20.
    QImage alone(100, 60, QImage::Format_RGB32);
    // Qt draws a lone '#' at x 20 in the area's font; its first ink column less 20 is the mark's
    // left bearing, which may be negative.
    alone.fill(Qt::white);
    {
        QPainter painter(&alone);
        painter.setFont(memo.font());
        painter.setPen(Qt::black);
        painter.drawText(QPoint(20, 40), QStringLiteral("#"));
    }
    // The first column, left to right, holding any non-white pixel within the given rows, or -1.
    const auto firstInk = [](const QImage& image, int fromX, int toX, int top, int bottom) {
        for (int x = std::max(0, fromX); x < std::min(image.width(), toX); ++x)
            for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y)
                if (image.pixelColor(x, y) != QColor(Qt::white))
                    return x;
        return -1;
    };
    const int bearing = firstInk(alone, 0, alone.width(), 0, alone.height()) - 20;
    ASSERT_GT(bearing, -20) << "the mark has ink";

    for (const std::size_t mark : marks) {
        SCOPED_TRACE("column " + std::to_string(mark));
        memo.setFocus();
        // With focus, moving the caret scrolls the view sideways to it; focus is then removed so
        // the grab shows the mark without the caret over it.
        memo.Select(mark, mark);
        const QRect caret = memo.PositionRect(mark);
        memo.clearFocus(); // no caret drawn over the mark
        const QImage shown = memo.viewport()->grab().toImage();
        ASSERT_GE(caret.left(), 0);
        ASSERT_LT(caret.left(), shown.width()) << "the view follows the caret sideways";
        // Within 30 pixels either side of the caret and in its rows, the mark's ink must start
        // exactly at the caret's x plus the bearing.
        EXPECT_EQ(firstInk(shown, caret.left() - 30, caret.left() + 30, caret.top(), caret.bottom() + 1),
                  caret.left() + bearing);
    }
}

// A caret blink on a long line repaints the caret's rectangle and nothing else.
TEST_F(MemoTest, ABlinkRepaintsOnlyTheCaret)
{
    // A flash time of 0 or less means no blinking, so there would be no paint to wait for.
    if (QGuiApplication::styleHints()->cursorFlashTime() <= 0)
        GTEST_SKIP() << "the caret does not blink here";
    memo.Clear();
    memo.AddLine(std::string(200'000, 'w'));
    QCoreApplication::sendPostedEvents();
    memo.Select(100'000, 100'000);
    QTest::qWait(50);

    struct TPaints : QObject {
        std::vector<QRect> Rects;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                Rects.push_back(static_cast<QPaintEvent*>(event)->rect());
            // Returning false lets each paint go through; the filter only records its rectangle.
            return false;
        }
    } paints;
    memo.viewport()->installEventFilter(&paints);
    // Waits up to five seconds for the first paint to arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !paints.Rects.empty(); }, 5000)) << "the caret blinked";
    memo.viewport()->removeEventFilter(&paints);
    // Each painted rectangle, joined with the caret's, must stay within one line's height and be
    // at most twice the caret width across, taking that width as at least 1.
    for (const QRect& rect : paints.Rects)
        EXPECT_TRUE(memo.PositionRect(100'000).united(rect).height() <= memo.fontMetrics().lineSpacing() &&
                    rect.width() <= 2 * std::max(1, memo.style()->pixelMetric(QStyle::PM_TextCursorWidth)))
            << "painted " << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

// Past the scroll bar's range, values stand for lines by scale: every line is within one step of a
// value, the last value shows the last line, and a value set for a line reads back as itself.
TEST(ScrollScale, ReachesEveryLineOfAnyNumber)
{
    const std::size_t range = ScrollScale::Range;
    for (const std::size_t last : {std::size_t{0}, std::size_t{7}, range - 1, range, range + 1,
                                   std::size_t{3} << 30, std::size_t{1} << 40, std::size_t{1} << 62}) {
        SCOPED_TRACE("last top line " + std::to_string(last));
        const int maximum = ScrollScale::Maximum(last);
        // Up to the range a value is a line; beyond it the bar stops at Range.
        EXPECT_EQ(static_cast<std::size_t>(maximum), std::min(last, range));
        EXPECT_EQ(ScrollScale::LineOf(0, last), 0u);
        EXPECT_EQ(ScrollScale::LineOf(maximum, last), last);
        EXPECT_EQ(ScrollScale::ValueOf(last, last), maximum);
        // How many lines one value may span: 1 for any last up to Range - 1, so every line has its
        // own value, and 2 at Range itself.
        const std::size_t step = last / range + 1;
        for (std::size_t i = 0; i <= 64; ++i) {
            // Samples lines spread from 0 to last, most of them shifted off the even grid by their
            // index; any past last are skipped.
            const std::size_t line = last / 64 * i + (i % 3 == 0 ? 0 : i);
            if (line > last)
                continue;
            const int value = ScrollScale::ValueOf(line, last);
            ASSERT_GE(value, 0);
            ASSERT_LE(value, maximum);
            // A value must show its line or one less than a step after it, map back to itself, and
            // the next value must show a later line.
            const std::size_t shown = ScrollScale::LineOf(value, last);
            EXPECT_GE(shown, line);
            EXPECT_LT(shown - line, step) << "line " << line;
            EXPECT_EQ(ScrollScale::ValueOf(shown, last), value) << "line " << line;
            if (value < maximum) {
                EXPECT_GT(ScrollScale::LineOf(value + 1, last), shown) << "each step moves on";
            }
        }
    }
}

TEST(TextMoves, TheWordRuleClassesEveryByteAsQtClassesItsCharacter)
{
    for (int byte = 0; byte < 256; ++byte) {
        const char b = static_cast<char>(byte);
        // The byte's character as ToQString gives it.
        const QChar shown = ToQString(std::string(1, b)).front();
        // Blanks are Space, letters, digits and '_' are Word, and everything else is Other.
        const TCharClass expected = shown.isSpace()                        ? TCharClass::Space
                                    : shown.isLetterOrNumber() || b == '_' ? TCharClass::Word
                                                                           : TCharClass::Other;
        EXPECT_EQ(ClassOf(b), expected) << "byte " << byte;
    }
}
