#include "vcl/Dialogs.h"

#include "vcl/Application.h"
#include "vcl/Label.h"

namespace {

QString BoxText(const std::string& text)
{
    return QString::fromStdString(text).replace(QChar(u'\0'), QChar::ReplacementCharacter);
}

} // namespace

void ShowMessageBox(const std::string& text, QMessageBox::Icon icon)
{
    TLabel::RepaintOwed();
    // No parent: Qt centres a box without one on the screen.
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(Application->Title()));
    box.setTextFormat(Qt::PlainText); // typed text is never read as markup
    box.setText(BoxText(text));
    box.setIcon(icon);
    box.setDefaultButton(box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
    box.exec();
}
