#pragma once

#include <QLabel>

#include <chrono>
#include <optional>
#include <string>

// A static text that sizes itself to its caption, growing to the right from its left edge.
//
// A command may set and repaint a label for every one of a million items. Setting the caption
// only stores it; the widget takes it when the event loop runs again, or at a repaint. A repaint
// draws at once, but at most once per display frame: a screen cannot show more (BM_Generate). A
// repaint held back that way is owed, and RepaintOwed draws it: the application calls it when a
// handler ends and before a box, so that the value of a loop's last step is on the screen before
// whatever the command does next.
class TLabel : public QLabel {
public:
    // Shows its first caption at once, so that the window's layout sees its size.
    TLabel(QWidget* owner, std::string caption);
    ~TLabel() override;

    // UTF-8.
    const std::string& Caption() const { return FCaption; }
    void SetCaption(std::string caption);

    void Repaint();

    // A colour of the layout's own for the caption's text, in place of the palette's. It is shown
    // as ReadableColour makes it against the palette's window colour, whichever palette the
    // desktop gives, and again whenever that changes.
    void SetFontColor(const QColor& colour);

    // Draws every label whose last repaint was held back, at once.
    static void RepaintOwed();

protected:
    void changeEvent(QEvent* event) override;

private:
    void ShowCaption();
    void Draw();
    void ShowFontColor();

    static constexpr std::chrono::nanoseconds FrameInterval = std::chrono::microseconds(16'667);

    std::string FCaption;
    std::optional<QColor> FFontColor; // none: the palette's
    bool FShowQueued = false;
    bool FRepaintOwed = false;
    std::chrono::nanoseconds FLastRepaint{};
};
