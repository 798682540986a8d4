/*
 * Drives the Generate button through the window fixture. Each typed count, whether decimal, hex,
 * signed, spaced or not a number at all, must give exactly that many address lines or an error box
 * that quotes the text. A count above the form's maximum must leave the list alone. The counter
 * label must be painted with its final value, and generating must clear the text area's undo
 * history.
 */
#include "WindowTesting.h"

#include "support/ExpectBox.h"
#include "support/PaintWatcher.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// Every generated line must match this pattern as a whole: letters from a to y only, in the local
// part and the domain, then one of a fixed set of endings.
const QRegularExpression
    AddressLine("^[a-y]{1,29}@[a-y]{1,19}(\\.com|\\.net|\\.org|\\.ac\\.ir|\\.ir|\\.co\\.ir|\\.info|\\.ws)$");

} // namespace

using GenerateTest = WindowTest;

TEST_F(GenerateTest, FillsTheTextAreaWithAsManyAddressesAsTheCountSays)
{
    // A leading space and a $ or 0x hex prefix are accepted. Zero and negative counts give no
    // lines and no box. A trailing space, empty text and words give the error box.
    const struct {
        const char* count;
        int addresses;
        const char* error; // the error box's text, or none
    } cases[] = {
        {"5000", 5000, nullptr},
        {" 12", 12, nullptr},
        {"$10", 16, nullptr},
        {"0x10", 16, nullptr},
        {"0", 0, nullptr},
        {"-5", 0, nullptr},
        {"1000000", 1000000, nullptr},
        {"12 ", 0, "'12 ' is not a valid integer value."},
        {"", 0, "'' is not a valid integer value."},
        {"twelve", 0, "'twelve' is not a valid integer value."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("count \"") + c.count + '"');
        // Text already in the area shows that Generate replaces it rather than appending, since
        // the line count must equal the expected count exactly.
        SetMemoText("typed by hand\nand kept?");
        TypeCount(c.count);

        const std::vector<BoxSeen> boxes = Click("Button1");

        const QStringList lines = MemoLines();
        ASSERT_EQ(lines.size(), c.addresses);
        EXPECT_EQ(form->Memo1->LineCount(), c.addresses);
        for (const QString& line : lines)
            ASSERT_TRUE(AddressLine.match(line).hasMatch()) << line.toStdString();
        EXPECT_EQ(Shown("Label5"), c.addresses > 0 ? QString::number(c.addresses) : "0");
        // The field keeps exactly what was typed, even when the count was rejected.
        EXPECT_EQ(Shown("Edit1"), c.count);
        if (c.error == nullptr)
            EXPECT_TRUE(boxes.empty());
        else
            ExpectErrorBox(boxes, c.error);
    }
}

TEST_F(GenerateTest, ACountAboveTheMaximumIsRefusedWithTheListUntouched)
{
    TypeCount("3");
    Click("Button1");
    const QString list = Shown("Memo1");
    const QString tooMany = QString::number(TForm1::MaxAddressCount + 1);

    TypeCount(tooMany);
    ExpectErrorBox(Click("Button1"), tooMany + " addresses are too many: Quillfog makes at most " +
                                         QString::number(TForm1::MaxAddressCount) + " at a time.");
    EXPECT_EQ(Shown("Memo1"), list);
    EXPECT_EQ(Shown("Label5"), "3");
}

TEST_F(GenerateTest, ATypedCountIsQuotedWholeAndAsTypedAndNeverReadAsMarkup)
{
    const struct {
        QString typed;
        QString quoted;
    } cases[] = {
        {"<b>\u00E9</b>", "<b>\u00E9</b>"},
        {"\u06F1\u06F2", "\u06F1\u06F2"}, // 12 in Persian digits
        {"\u4E2D \U0001F600", "\u4E2D \U0001F600"},
        {QString("1") + QChar(u'\0') + "2", "1\uFFFD2"}, // the NUL shown, the rest not cut off
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quoted.toStdString());
        form->Edit1->setText(c.typed);
        ExpectErrorBox(Click("Button1"), "'" + c.quoted + "' is not a valid integer value.");
        EXPECT_EQ(Shown("Edit1"), c.typed);
    }
}

TEST_F(GenerateTest, TheCounterIsDrawnOnItsLastNumberWhenTheCommandEnds)
{
    const PaintWatcher painted(form->Label5);
    std::string drawnAtTheEnd;
    // Connected after the command's own handler, so run as soon as it returns.
    QObject::connect(form->Button1, &QPushButton::clicked,
                     [&] { drawnAtTheEnd = painted.Last().toStdString(); });
    TypeCount("5000");
    Click("Button1");
    EXPECT_EQ(drawnAtTheEnd, "5000");
}

TEST_F(GenerateTest, PutsGeneratedTextOutsideTheUndoHistory)
{
    QTest::keyClicks(form->Memo1, "typed");
    ASSERT_TRUE(form->Memo1->CanUndo());
    TypeCount("3");
    Click("Button1");
    EXPECT_FALSE(form->Memo1->CanUndo()) << "a Generate starts a new history";
    // Index 3 is the fourth line, which is the empty one after the three addresses, because the
    // last address ends with a line break.
    EXPECT_EQ(form->Memo1->Lines().LineOf(form->Memo1->CaretPosition()), 3u)
        << "the caret rests after the last address";
}
