// The text area when memory runs out in the middle of a user's edit. This program replaces the
// global allocator (support/FailingAllocator.h), so that an allocation of the edit fails as it
// would for a paste larger than memory allows; no other test meets it.

#include "rtl/TextSelection.h"
#include "support/ExpectBox.h"
#include "support/FailingAllocator.h"
#include "vcl/Memo.h"
#include "vcl/QtText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace {

// Lines of a thousand letters each, ended by CR LF.
std::string LongLines(int count, char letter)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::string(1000, letter) + "\r\n";
    return text;
}

struct TRow {
    const char* Name;
    std::string Text;
    TSelection Selection;
    std::function<void(TMemo&)> Prepare; // unarmed
    std::size_t FailFrom;
    std::function<void(TMemo&)> Act; // armed once, then again unarmed
    std::string Expected;            // after the second, unarmed, run
};

class MemoOutOfMemoryTest : public testing::Test {
protected:
    void SetUp() override
    {
        memo.resize(300, 200);
        memo.show();
        memo.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&memo));
    }

    TMemo memo{nullptr};
};

TEST_F(MemoOutOfMemoryTest, AnEditThatFindsNoMemoryChangesNothingAndSaysSo)
{
    const std::string ten = LongLines(10, 'b');
    const std::string twenty = LongLines(20, 'a');
    const std::size_t line5 = 5 * 1002;
    const auto paste = [](TMemo& m) { QTest::keySequence(&m, QKeySequence::Paste); };
    const auto undo = [](TMemo& m) { QTest::keySequence(&m, QKeySequence::Undo); };

    const std::vector<TRow> rows = {
        {"a paste whose conversion finds no memory",
         "keep\r\n",
         {4, 4},
         [](TMemo&) { QGuiApplication::clipboard()->setText(QString(1 << 20, 'x')); },
         256 * 1024,
         paste,
         "keep" + std::string(1 << 20, 'x') + "\r\n"},
        {"typing into a block the history shares, with no memory for the copy beside the key",
         ten,
         {1000, 1000},
         [](TMemo&) {},
         1000,
         [](TMemo& m) { QTest::keyClick(&m, Qt::Key_X); },
         ten.substr(0, 1000) + "x" + ten.substr(1000)},
        // The kilobyte that went comes back as a copy beside the blocks it left.
        {"an undo that finds no memory keeps its step",
         twenty,
         {line5 + 500, line5 + 1500},
         [](TMemo& m) { QTest::keyClick(&m, Qt::Key_Delete); },
         1000,
         undo,
         twenty},
    };

    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        memo.SelectAll();
        memo.SetSelText(ToQString(row.Text));
        memo.Select(row.Selection.Anchor, row.Selection.Caret);
        row.Prepare(memo);
        const std::string before = memo.Text();
        const TSelection selection{memo.AnchorPosition(), memo.CaretPosition()};
        const bool couldUndo = memo.CanUndo();

        const std::vector<BoxSeen> boxes = CloseBoxesDuring([&] {
            FailingAllocator::FailFrom(row.FailFrom);
            row.Act(memo);
        });
        ASSERT_TRUE(FailingAllocator::Disarm()) << "no allocation was large enough to fail";
        ExpectErrorBox(boxes, "Out of memory.");
        EXPECT_EQ(memo.Text(), before);
        EXPECT_EQ((TSelection{memo.AnchorPosition(), memo.CaretPosition()}), selection);
        EXPECT_EQ(memo.CanUndo(), couldUndo);

        // The window goes on, and nothing was lost: the same command now does its work.
        row.Act(memo);
        EXPECT_EQ(memo.Text(), row.Expected);
    }
}

} // namespace
