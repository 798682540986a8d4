#include "vcl/Memo.h"
#include "vcl/QtText.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

TEST(TMemo, CountsLinesAndReadsThemWithCrLfBreaks)
{
    const struct {
        QString shown;
        int lines;
        std::string text;
    } cases[] = {
        {"", 0, ""},
        {"a", 1, "a"},
        {"a\n", 1, "a\r\n"},
        {"a\n\nb", 3, "a\r\n\r\nb"},
        {"\n\ncredit\n", 3, "\r\n\r\ncredit\r\n"},
        {"\u00A0tab\there", 1, "\xA0tab\there"},
    };
    TMemo memo(nullptr);
    for (const auto& c : cases) {
        memo.setPlainText(c.shown);
        EXPECT_EQ(memo.LineCount(), c.lines) << c.shown.toStdString();
        EXPECT_EQ(memo.Text(), c.text) << c.shown.toStdString();
    }
}

TEST(TMemo, ShowsAppendedLinesWhenTheEventLoopRunsAndCountsThemAtOnce)
{
    TMemo memo(nullptr);
    memo.setPlainText("typed");
    memo.Clear();
    memo.AddLine("one");
    memo.AddLine("two");
    EXPECT_EQ(memo.toPlainText(), "typed") << "nothing is laid out while a command runs";

    EXPECT_EQ(memo.LineCount(), 2);
    EXPECT_EQ(memo.Text(), "one\r\ntwo\r\n");
    memo.AddLine("three");
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(memo.toPlainText(), "one\ntwo\nthree\n");
    EXPECT_FALSE(memo.document()->isUndoAvailable());
}

TEST(TMemo, ShiftEnterAndPastedLineSeparatorsStartRealLines)
{
    TMemo memo(nullptr);
    QTest::keyClicks(&memo, "a");
    QTest::keyClick(&memo, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&memo, "b");
    EXPECT_EQ(memo.LineCount(), 2);
    EXPECT_EQ(memo.Text(), "a\r\nb");

    QGuiApplication::clipboard()->setText(QString("c") + QChar::LineSeparator + "d\ne\n");
    memo.paste();
    EXPECT_EQ(memo.LineCount(), 4);
    EXPECT_EQ(memo.Text(), "a\r\nbc\r\nd\r\ne\r\n");
}

TEST(QtText, ConvertsBetweenTheCodePageAndQtStrings)
{
    EXPECT_EQ(ToQString("caf\xE9 \x80"), QString("caf\u00E9 \u20AC"));
    EXPECT_EQ(FromQString("caf\u00E9 \u20AC \u4E2D \U0001F600"), "caf\xE9 \x80 ? ?");
    EXPECT_EQ(FromQString(QString("a") + QChar::ParagraphSeparator + "b"), "a\r\nb");
    EXPECT_EQ(FromQString(QString(QChar(0xD800))), "?");
}
