// The boxes on a screen at a scale factor of 2. A program of its own: the factor is read once,
// when the application starts, which this file's set-up comes before.

#include "support/BoxCloser.h"
#include "vcl/Dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace {

const bool Scaled = qputenv("QT_SCALE_FACTOR", "2");

} // namespace

TEST(ShowMessageBox, DrawsTheStopIconInAsManyPixelsAsTheScreenShows)
{
    ASSERT_TRUE(Scaled);
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0);
    const std::vector<BoxSeen> boxes =
        CloseBoxesDuring([] { ShowMessageBox("Stream write error.", QMessageBox::Critical); });
    ASSERT_EQ(boxes.size(), 1u);
    const QPixmap& shown = boxes[0].iconPixmap;

    EXPECT_EQ(shown.devicePixelRatio(), 2.0) << "an image pixel for each of the screen's";
    EXPECT_GE(shown.deviceIndependentSize().width(), 24.0);
    const QImage image = shown.toImage();
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2).alpha(), 255) << "a sign is drawn";
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical) << "the box still knows which icon it shows";
}
