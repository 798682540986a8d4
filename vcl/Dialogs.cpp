#include "vcl/Dialogs.h"

#include "vcl/Application.h"
#include "vcl/Form.h"
#include "vcl/Label.h"

#include <QLabel>
#include <QPainter>
#include <QStyle>

namespace {

// The stop sign in as many pixels as the screen shows, in the shape the styles give it: a red disc
// with a white cross.
QPixmap DrawnStopIcon(QSize size, qreal ratio)
{
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(size));
    painter.setPen(QPen(QColor(140, 0, 0), 1));
    painter.setBrush(QColor(214, 32, 32));
    painter.drawEllipse(area.adjusted(1, 1, -1, -1));
    const qreal inset = area.width() * 0.3;
    const QRectF cross = area.adjusted(inset, inset, -inset, -inset);
    painter.setPen(QPen(Qt::white, area.width() / 8, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
    return pixmap;
}

// A message box whose stop icon is sharp on a screen at a scale factor of 2 or more. QMessageBox
// shows the style's image as it is, and the styles hold the stop sign in 32 pixels only, which such
// a screen blows up blurred. The style's icon is taken at the pixel density of the screen the box
// is shown on; where it has no image of that many pixels, the sign is drawn at that density.
class TMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        if (icon() == Critical)
            SharpenStopIcon();
    }

private:
    void SharpenStopIcon()
    {
        // QMessageBox's own label for its icon: setIconPixmap would forget which icon it shows.
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
        if (label == nullptr)
            return;
        const QSize size = label->pixmap().deviceIndependentSize().toSize();
        const qreal ratio = devicePixelRatio();
        QPixmap pixmap =
            style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(size, ratio);
        if (pixmap.width() < qRound(size.width() * ratio))
            pixmap = DrawnStopIcon(size, ratio);
        label->setPixmap(pixmap);
    }
};

QString BoxText(const std::string& text)
{
    return QString::fromStdString(text).replace(QChar(u'\0'), QChar::ReplacementCharacter);
}

} // namespace

void ShowMessageBox(const std::string& text, QMessageBox::Icon icon)
{
    TLabel::RepaintOwed();
    // The main window as parent: Qt centres the box on it and marks the box's window transient for
    // it, which is what a Wayland compositor places it by (xdg_toplevel.set_parent); X11 window
    // managers keep the box above it.
    TMessageBox box(Application->MainForm());
    box.setWindowTitle(QString::fromStdString(Application->Title()));
    box.setTextFormat(Qt::PlainText); // typed text is never read as markup
    box.setText(BoxText(text));
    box.setIcon(icon);
    box.setDefaultButton(box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
    box.exec();
}
