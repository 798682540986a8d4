/*
 * Each click runs OnClick inside the application's handler boundary.
 */
#include "vcl/Button.h"

#include "vcl/Application.h"

TButton::TButton(QWidget* owner) : QPushButton(owner)
{
    // Both flags are off, so Enter pressed in another control never clicks it.
    setAutoDefault(false);
    setDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { Application->HandleEvent(OnClick, this); });
}

void TButton::SetCaption(const std::string& caption)
{
    setText(QString::fromStdString(caption));
}
