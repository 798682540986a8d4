/*
 * Polls every 5 ms for the active modal message box while a caller's action runs, records what it
 * shows and closes it; Settle drains queued events.
 */
#include "support/BoxCloser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>

std::vector<BoxSeen> CloseBoxesDuring(const std::function<void()>& action)
{
    std::vector<BoxSeen> seen;
    QTimer watcher;
    watcher.setInterval(5);
    // Fires only while an event loop runs, as a box's own exec does.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        BoxSeen shown{box->windowTitle(), box->text(), box->icon(), {}, box->textFormat(), box->iconPixmap()};
        for (QAbstractButton* button : box->buttons())
            shown.buttons << button->text();
        seen.push_back(shown);
        // A box with several buttons is rejected instead of clicked.
        if (box->buttons().size() == 1)
            QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
        else
            box->reject();
    });
    watcher.start();
    action();
    watcher.stop();
    return seen;
}

void Settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
