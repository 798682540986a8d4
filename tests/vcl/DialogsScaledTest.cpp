// The boxes on a screen at a scale factor of 2. A program of its own: the factor is read once,
// when the application starts, which this file's set-up comes before.

#include "vcl/Dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

namespace {

const bool Scaled = qputenv("QT_SCALE_FACTOR", "2");

} // namespace

TEST(ShowMessageBox, DrawsTheStopIconInAsManyPixelsAsTheScreenShows)
{
    ASSERT_TRUE(Scaled);
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0);
    QPixmap shown;
    QMessageBox::Icon kind = QMessageBox::NoIcon;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        shown = box->iconPixmap();
        kind = box->icon();
        box->accept();
    });
    watcher.start();
    ShowMessageBox("Stream write error.", QMessageBox::Critical);

    EXPECT_EQ(shown.devicePixelRatio(), 2.0) << "an image pixel for each of the screen's";
    EXPECT_GE(shown.deviceIndependentSize().width(), 24.0);
    const QImage image = shown.toImage();
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2).alpha(), 255) << "a sign is drawn";
    EXPECT_EQ(kind, QMessageBox::Critical) << "the box still knows which icon it shows";
}
