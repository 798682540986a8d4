#include "vcl/Label.h"

#include "vcl/QtText.h"

#include <time.h>

namespace {

// A clock of a few milliseconds' resolution that costs a fraction of the precise one: fine enough
// to keep repaints to the display's frames, and cheap enough to read once per item.
std::chrono::nanoseconds CoarseNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace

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
    const std::chrono::nanoseconds now = CoarseNow();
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
