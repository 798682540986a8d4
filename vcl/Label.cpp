#include "vcl/Label.h"

#include "vcl/QtText.h"

TLabel::TLabel(QWidget* owner, std::string caption) : QLabel(owner), FCaption(std::move(caption))
{
    ShowCaption();
}

void TLabel::SetCaption(std::string caption)
{
    FCaption = std::move(caption);
    if (!FShowQueued) {
        FShowQueued = true;
        QMetaObject::invokeMethod(this, [this] { ShowCaption(); }, Qt::QueuedConnection);
    }
}

void TLabel::Repaint()
{
    const Clock::time_point now = Clock::now();
    if (now - FLastRepaint < FrameInterval)
        return;
    FLastRepaint = now;
    ShowCaption();
    repaint();
}

void TLabel::ShowCaption()
{
    FShowQueued = false;
    const QString caption = ToQString(FCaption);
    if (caption != text()) {
        setText(caption);
        adjustSize();
    }
}
