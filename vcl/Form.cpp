#include "vcl/Form.h"

#include "vcl/Application.h"

#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QScreen>

namespace {

// A form is a plain widget, which Qt presents to screen readers as a mere filler: as a window,
// a reader finds the window and reads its title.
QAccessibleInterface* FormAccessibleFactory(const QString&, QObject* object)
{
    if (auto* form = dynamic_cast<TForm*>(object))
        return new QAccessibleWidget(form, QAccessible::Window);
    return nullptr;
}

} // namespace

TForm::TForm()
{
    static const bool installed = [] {
        QAccessible::installFactory(&FormAccessibleFactory);
        return true;
    }();
    (void)installed;
}

void TForm::SetCaption(const std::string& caption)
{
    setWindowTitle(QString::fromStdString(caption));
}

void TForm::DoCreate()
{
    Application->HandleEvent(OnCreate, this);
}

void TForm::Show()
{
    if (AutoSize) {
        const QRect controls = childrenRect();
        setFixedSize(controls.x() + controls.width(), controls.y() + controls.height());
    }
    if (Position == poDesktopCenter) {
        CentreFrame();
        FCentreOnceFramed = true;
    }
    show();
}

void TForm::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (FCentreOnceFramed && frameGeometry() != geometry()) {
        FCentreOnceFramed = false;
        CentreFrame();
    }
}

// Before the window manager has framed the window, its frame is its client area.
void TForm::CentreFrame()
{
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(desktop.center());
    move(frame.topLeft()); // a window's position is its frame's
}
