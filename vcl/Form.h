#pragma once

#include "vcl/Classes.h"

#include <QWidget>

#include <string>

enum TPosition { poDesigned, poDesktopCenter };

// A top-level window laid out in pixels. Its controls are its Qt children and die with it.
class TForm : public QWidget {
public:
    TForm();

    // UTF-8.
    void SetCaption(const std::string& caption);

    // Where the window appears when first shown: poDesktopCenter centres its frame, title bar and
    // borders included, on the desktop's free area.
    TPosition Position = poDesigned;
    // Sizes the client area to enclose the controls, and keeps it at that size.
    bool AutoSize = false;

    // Runs once, as the last step of the window's creation.
    TNotifyEvent OnCreate;

    void Show();

protected:
    // Ends a subclass's constructor: raises OnCreate.
    void DoCreate();

    void moveEvent(QMoveEvent* event) override;

private:
    void CentreFrame();

    // The window manager puts its frame around the window only once it is shown; until then the
    // frame's size is not known, and the window is centred again once it is.
    bool FCentreOnceFramed = false;
};
