#pragma once

#include "vcl/Classes.h"

#include <QWidget>

#include <string>

enum TPosition { poDesigned, poDesktopCenter };

// A top-level window laid out in pixels. Its controls are its Qt children and die with it.
class TForm : public QWidget {
public:
    TForm();

    void SetCaption(const std::string& caption);

    // Where the window appears when first shown.
    TPosition Position = poDesigned;
    // Sizes the client area to enclose the controls, and keeps it at that size.
    bool AutoSize = false;

    // Runs once, as the last step of the window's creation.
    TNotifyEvent OnCreate;

    void Show();

protected:
    // Ends a subclass's constructor: raises OnCreate.
    void DoCreate();
};
