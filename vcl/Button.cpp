#include "vcl/Button.h"

#include "vcl/Application.h"
#include "vcl/QtText.h"

TButton::TButton(QWidget* owner) : QPushButton(owner)
{
    setAutoDefault(false);
    setDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { Application->HandleEvent(OnClick, this); });
}

void TButton::SetCaption(const std::string& caption)
{
    setText(ToQString(caption));
}
