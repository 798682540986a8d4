#include "vcl/Edit.h"

#include "vcl/QtText.h"

TEdit::TEdit(QWidget* owner) : QLineEdit(owner) {}

std::string TEdit::Text() const
{
    return FromQString(text());
}

void TEdit::SetText(const std::string& text)
{
    setText(ToQString(text));
}
