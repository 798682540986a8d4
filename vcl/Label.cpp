#include "vcl/Label.h"

#include "vcl/ReadableColour.h"

#include <QEvent>

#include <utility>
#include <vector>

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

// The labels that owe a repaint; rarely more than one.
std::vector<TLabel*>& Owing()
{
    static std::vector<TLabel*> labels;
    return labels;
}

} // namespace

TLabel::TLabel(QWidget* owner, std::string caption) : QLabel(owner), FCaption(std::move(caption))
{
    ShowCaption();
}

TLabel::~TLabel()
{
    if (FRepaintOwed)
        std::erase(Owing(), this);
}

void TLabel::SetCaption(std::string caption)
{
    FCaption = std::move(caption);
    if (!FShowQueued) {
        FShowQueued = true;
        QMetaObject::invokeMethod(
            this, [this] { ShowCaption(); }, Qt::QueuedConnection);
    }
}

void TLabel::Repaint()
{
    if (CoarseNow() - FLastRepaint < FrameInterval) {
        if (!FRepaintOwed) {
            FRepaintOwed = true;
            Owing().push_back(this);
        }
        return;
    }
    Draw();
}

void TLabel::RepaintOwed()
{
    for (TLabel* label : std::exchange(Owing(), {}))
        label->Draw();
}

void TLabel::Draw()
{
    if (std::exchange(FRepaintOwed, false))
        std::erase(Owing(), this);
    FLastRepaint = CoarseNow();
    ShowCaption();
    repaint();
}

void TLabel::ShowCaption()
{
    FShowQueued = false;
    const QString caption = QString::fromStdString(FCaption);
    if (caption != text()) {
        setText(caption);
        adjustSize();
    }
}

void TLabel::SetFontColor(const QColor& colour)
{
    FFontColor = colour;
    ShowFontColor();
}

void TLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && FFontColor)
        ShowFontColor();
}

void TLabel::ShowFontColor()
{
    const QColor shown = ReadableColour(*FFontColor, palette().color(QPalette::Window));
    if (palette().color(QPalette::WindowText) == shown &&
        palette().isBrushSet(QPalette::Active, QPalette::WindowText))
        return; // also what ends the palette change that setting it makes
    // A palette of the one role: the others, the window colour among them, go on following the
    // window's.
    QPalette own;
    own.setColor(QPalette::WindowText, shown);
    setPalette(own);
}
