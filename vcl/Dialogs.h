#pragma once

#include <QMessageBox>

#include <string>

// A modal box with the application title as caption, the text, and one "OK" button, transient for
// the main window and centred on it (on the screen while there is none, or it is hidden). Returns when the
// box is closed. The text is UTF-8 and shown whole: a NUL in it, which would end the text on the screen,
// shows as U+FFFD. Labels that owe a repaint are drawn first.
void ShowMessageBox(const std::string& text, QMessageBox::Icon icon);

// The same box without an icon.
inline void ShowMessage(const std::string& text)
{
    ShowMessageBox(text, QMessageBox::NoIcon);
}
