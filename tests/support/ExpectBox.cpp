/*
 * Asserts the single OK box a command showed against its text, icon and the application title.
 */
#include "support/ExpectBox.h"

#include "vcl/Application.h"

#include <gtest/gtest.h>

void ExpectOneBox(const std::vector<BoxSeen>& boxes, const QString& text, QMessageBox::Icon icon)
{
    // A wrong count returns here, so boxes[0] is read only when present.
    ASSERT_EQ(boxes.size(), 1u) << "one box, for \"" << text.toStdString() << '"';
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].caption, QString::fromStdString(Application->Title()));
    EXPECT_EQ(boxes[0].icon, icon);
    EXPECT_EQ(boxes[0].buttons, QStringList{"OK"});
    EXPECT_EQ(boxes[0].format, Qt::PlainText) << "a box never reads its text as markup";
}
