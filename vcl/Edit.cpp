#include "vcl/Edit.h"

TEdit::TEdit(QWidget* owner) : QLineEdit(owner) {}

std::string TEdit::Text() const
{
    return text().toStdString();
}

void TEdit::SetText(const std::string& text)
{
    setText(QString::fromStdString(text));
}
