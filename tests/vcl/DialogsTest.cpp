// The message boxes' place among the windows: transient for the main window, modal, centred on it.
// A program of its own: it makes the application's main window, which then lives as long as the
// application does.

#include "vcl/Application.h"
#include "vcl/Dialogs.h"
#include "vcl/Form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

// Where the box a call shows stands among the windows, seen while it is open.
struct BoxPlace {
    bool shown = false;
    QWindow* transientParent = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    QString caption;
    QPoint centre;
};

BoxPlace PlaceOfBoxDuring(const std::function<void()>& action)
{
    BoxPlace place;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || box->windowHandle() == nullptr)
            return;
        place = {true, box->windowHandle()->transientParent(), box->windowModality(), box->windowTitle(),
                 box->frameGeometry().center()};
        box->accept();
    });
    watcher.start();
    action();
    watcher.stop();
    return place;
}

} // namespace

TEST(ShowMessageBox, IsTransientForTheMainWindowAndCentredOnIt)
{
    const BoxPlace before = PlaceOfBoxDuring([] { ShowMessage("Save ok"); });
    ASSERT_TRUE(before.shown);
    EXPECT_EQ(before.transientParent, nullptr) << "no main window yet";

    TForm* main = nullptr;
    Application->CreateForm(main);
    ASSERT_EQ(Application->MainForm(), main);
    main->setGeometry(200, 150, 577, 257);
    main->Show();
    QCoreApplication::processEvents();
    ASSERT_NE(main->windowHandle(), nullptr);

    for (const QMessageBox::Icon icon : {QMessageBox::NoIcon, QMessageBox::Critical}) {
        SCOPED_TRACE(icon);
        const BoxPlace place = PlaceOfBoxDuring([icon] { ShowMessageBox("Stream write error.", icon); });
        ASSERT_TRUE(place.shown);
        EXPECT_EQ(place.transientParent, main->windowHandle());
        EXPECT_EQ(place.modality, Qt::ApplicationModal);
        EXPECT_EQ(place.caption, QString::fromStdString(Application->Title()));
        EXPECT_LE((place.centre - main->frameGeometry().center()).manhattanLength(), 2)
            << "centred on the main window";
    }
    main->hide();
}
