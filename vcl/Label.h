#pragma once

#include <QLabel>

#include <chrono>
#include <string>

// A static text that sizes itself to its caption, growing to the right from its left edge.
//
// A command may set and repaint a label for every one of a million items. Setting the caption
// only stores it; the widget takes it when the event loop runs again, or at a repaint. A repaint
// draws at once, but at most once per display frame: a screen cannot show more, and the newest
// caption is always shown when the command ends.
class TLabel : public QLabel {
public:
    // Shows its first caption at once, so that the window's layout sees its size.
    TLabel(QWidget* owner, std::string caption);

    const std::string& Caption() const { return FCaption; }
    void SetCaption(std::string caption);

    void Repaint();

private:
    void ShowCaption();

    static constexpr std::chrono::nanoseconds FrameInterval = std::chrono::microseconds(16'667);

    std::string FCaption;
    bool FShowQueued = false;
    std::chrono::nanoseconds FLastRepaint{};
};
