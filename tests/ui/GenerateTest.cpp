#include "WindowTesting.h"

#include "ExpectBox.h"

#include <QRegularExpression>
#include <QTest>

namespace {

const QRegularExpression
    AddressLine("^[a-y]{1,29}@[a-y]{1,19}(\\.com|\\.net|\\.org|\\.ac\\.ir|\\.ir|\\.co\\.ir|\\.info|\\.ws)$");

} // namespace

using GenerateTest = WindowTest;

TEST_F(GenerateTest, FillsTheTextAreaWithAsManyAddressesAsTheCountSays)
{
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
        {"1000001", 0, "1000001 addresses are too many: Quillfog makes at most 1000000 at a time."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("count \"") + c.count + '"');
        SetMemoText("typed by hand\nand kept?");
        TypeCount(c.count);

        const std::vector<BoxSeen> boxes = Click("Button1");

        const QStringList lines = MemoLines();
        ASSERT_EQ(lines.size(), c.addresses);
        EXPECT_EQ(form->Memo1->LineCount(), c.addresses);
        for (const QString& line : lines)
            ASSERT_TRUE(AddressLine.match(line).hasMatch()) << line.toStdString();
        EXPECT_EQ(Shown("Label5"), c.addresses > 0 ? QString::number(c.addresses) : "0");
        EXPECT_EQ(Shown("Edit1"), c.count);
        if (c.error == nullptr)
            EXPECT_TRUE(boxes.empty());
        else
            ExpectErrorBox(boxes, c.error);
    }
}

TEST_F(GenerateTest, ATypedCountIsQuotedAsTypedAndNeverReadAsMarkup)
{
    form->Edit1->setText("<b>é</b>");
    ExpectErrorBox(Click("Button1"), "'<b>é</b>' is not a valid integer value.");
}

TEST_F(GenerateTest, PutsGeneratedTextOutsideTheUndoHistory)
{
    QTest::keyClicks(form->Memo1, "typed");
    ASSERT_TRUE(form->Memo1->CanUndo());
    TypeCount("3");
    Click("Button1");
    EXPECT_FALSE(form->Memo1->CanUndo()) << "a Generate starts a new history";
    EXPECT_EQ(form->Memo1->Lines().LineOf(form->Memo1->CaretPosition()), 3u)
        << "the caret rests after the last address";
}
