#include "vcl/Form.h"

#include "vcl/Application.h"
#include "vcl/QtText.h"

#include <QGuiApplication>
#include <QScreen>

TForm::TForm() = default;

void TForm::SetCaption(const std::string& caption)
{
    setWindowTitle(ToQString(caption));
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
        const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
        move(desktop.center() - rect().center());
    }
    show();
}
