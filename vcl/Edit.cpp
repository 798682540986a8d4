/*
 * Moves a line edit's text in and out as UTF-8, and registers the screen reader factory as each
 * field is built.
 */
#include "vcl/Edit.h"

#include "vcl/EditAccessible.h"

TEdit::TEdit(QWidget* owner) : QLineEdit(owner)
{
    InstallEditAccessibility();
}

std::string TEdit::Text() const
{
    return text().toStdString();
}

void TEdit::SetText(const std::string& text)
{
    setText(QString::fromStdString(text));
}
