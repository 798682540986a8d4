#pragma once

#include "vcl/Classes.h"

#include <QPushButton>

#include <string>

// A push button. Never a default button: Enter does not press it from elsewhere.
class TButton : public QPushButton {
public:
    explicit TButton(QWidget* owner);

    void SetCaption(const std::string& caption);

    // Raised by a click, inside the application's handler boundary.
    TNotifyEvent OnClick;
};
