/*
 * Checks the main window as it first appears: its title, start-up text, focus and caret, field and
 * label texts, and accessible names. It also checks the designed position of each control, the tab
 * order with no default button, how the text area scrolls, and that two fresh windows generate
 * different addresses.
 */
#include "WindowTesting.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using StartupTest = WindowTest;

TEST_F(StartupTest, ShowsTheStartUpContent)
{
    EXPECT_EQ(form->windowTitle(), "Quillfog ( anti Robot mail Finder )");
    // Two empty lines, the credit line and a final line break give three lines, and leave the
    // caret on index 3.
    EXPECT_EQ(Shown("Memo1"), QString("\n\n") + TForm1::CreditLine + "\n");
    EXPECT_EQ(form->Memo1->LineCount(), 3);
    // Focus can only be checked once the window has been activated, so the test waits for that
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_EQ(QApplication::focusWidget(), form->Memo1) << "the text area has the focus";
    EXPECT_EQ(form->Memo1->Lines().LineOf(form->Memo1->CaretPosition()), 3u)
        << "the caret rests on the empty fourth line";
    EXPECT_FALSE(form->Memo1->HasSelection());
    EXPECT_EQ(Shown("Edit1"), "5000");
    EXPECT_EQ(Shown("Label5"), "0");
    EXPECT_EQ(Shown("Label4"), TForm1::AuthorWebAddress);
    EXPECT_EQ(Shown("Label6"), TForm1::AuthorHandle);
}

TEST_F(StartupTest, ScreenReadersFindTheWindowTheAreaAndTheCountFieldByName)
{
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), "Quillfog ( anti Robot mail Finder )");

    QAccessibleInterface* area = QAccessible::queryAccessibleInterface(form->Memo1);
    EXPECT_EQ(area->role(), QAccessible::EditableText);
    EXPECT_EQ(area->text(QAccessible::Name), "Addresses");

    QAccessibleInterface* count = QAccessible::queryAccessibleInterface(form->Edit1);
    // The count field is named after the text of Label1, and Label1 must be its single labelling
    // relation.
    EXPECT_EQ(count->text(QAccessible::Name), "Tedad :");
    const auto labels = count->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front().first->object(), form->Label1);
}

TEST_F(StartupTest, PlacesEveryControlAsDesigned)
{
    EXPECT_EQ(form->size(), QSize(577, 257));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "the window is not resizable";

    const struct {
        const char* name;
        QPoint topLeft;
        QSize size; // empty for labels, which size themselves to their text
        QString text;
    } controls[] = {
        {"Memo1", {0, 0}, {425, 257}, {}},
        {"Button1", {480, 72}, {75, 25}, "Generate"},
        {"Edit1", {456, 48}, {121, 21}, "5000"},
        {"Button2", {488, 176}, {75, 25}, "Save To File"},
        {"Label1", {456, 32}, {}, "Tedad :"},
        {"Label5", {512, 104}, {}, "0"},
        {"Label3", {464, 128}, {}, "Save To :"},
        {"Label2", {480, 152}, {}, "email.htm"},
        {"Label4", {472, 216}, {}, TForm1::AuthorWebAddress},
        {"Label6", {504, 240}, {}, TForm1::AuthorHandle},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        auto* control = form->findChild<QWidget*>(c.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->pos(), c.topLeft);
        // An empty size skips the size check, as it does for labels.
        if (!c.size.isEmpty()) {
            EXPECT_EQ(control->size(), c.size);
        }
        // A null QString skips the text check: the {} given for Memo1 is null, whereas an empty
        // literal would not be.
        if (!c.text.isNull()) {
            EXPECT_EQ(Shown(c.name), c.text);
        }
        // right() is left plus width minus 1, so 576 is the last column of the 577-wide window and
        // 256 the last row of the 257-high one.
        EXPECT_LE(control->geometry().right(), 576) << "inside the window";
        EXPECT_LE(control->geometry().bottom(), 256) << "inside the window";
    }
    auto* fileName = form->findChild<QLabel*>("Label2");
    EXPECT_TRUE(fileName->font().bold());
    EXPECT_EQ(fileName->font().pixelSize(), 19);
    EXPECT_EQ(fileName->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    EXPECT_EQ(form->font().pixelSize(), 11);
}

TEST_F(StartupTest, TabWalksTheControlsInOrderAndNoButtonIsADefault)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_EQ(QApplication::focusWidget(), form->Memo1);
    // Tab in the text area must move the focus on rather than type a tab character, visiting each
    // control once and coming back to the area.
    for (const char* next : {"Button1", "Edit1", "Button2", "Memo1"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget()->objectName(), next);
    }
    // Shift+Tab from the area must go back to Button2, the last control in the cycle.
    QTest::keyClick(form->Memo1, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "Button2")
        << "Shift+Tab leaves the text area backwards";
    EXPECT_EQ(Shown("Memo1"), QString("\n\n") + TForm1::CreditLine + "\n") << "no tab typed";
    for (const char* name : {"Button1", "Button2"}) {
        auto* button = form->findChild<QPushButton*>(name);
        EXPECT_FALSE(button->isDefault() || button->autoDefault()) << name;
    }
}

TEST_F(StartupTest, TheTextAreaKeepsLongLinesWholeAndFollowsTheCaretSideways)
{
    auto* memo = form->Memo1;
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    memo->setFocus();
    // Typed on the empty fourth line, 300 characters overflow the 425-pixel area. With no
    // horizontal bar and no wrapping, the text stays on one line, so there are 4 lines and the
    // view scrolls sideways.
    QTest::keyClicks(memo, QString(300, 'w'));
    Settle();
    EXPECT_EQ(MemoLines().size(), 4);
    EXPECT_GT(memo->horizontalScrollBar()->value(), 0);
}

TEST_F(StartupTest, EachStartDrawsADifferentSequence)
{
    const auto generated = [this] {
        // Each call replaces the fixture's window with a newly shown one, so the two lists come
        // from separate windows.
        form = std::make_unique<TForm1>();
        form->Show();
        TypeCount("20");
        Click("Button1");
        return MemoLines();
    };
    // With 20 addresses in each list, two equal lists would mean every start draws the same
    // sequence.
    EXPECT_NE(generated(), generated());
}
