#include "vcl/Dialogs.h"

#include "vcl/Application.h"
#include "vcl/QtText.h"

void ShowMessageBox(const std::string& text, QMessageBox::Icon icon)
{
    // No parent: Qt centres a box without one on the screen.
    QMessageBox box;
    box.setWindowTitle(ToQString(Application->Title()));
    box.setTextFormat(Qt::PlainText);   // typed text is never read as markup
    box.setText(ToQString(text));
    box.setIcon(icon);
    box.setDefaultButton(box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
    box.exec();
}
