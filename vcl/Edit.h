#pragma once

#include <QLineEdit>

#include <string>

// A one-line text field. Its text is UTF-8, every character as typed. Screen readers see it as
// TEditAccessible.
class TEdit : public QLineEdit {
public:
    explicit TEdit(QWidget* owner);

    std::string Text() const;
    void SetText(const std::string& text);

    // Where the caret is drawn, in the field's coordinates.
    QRect CaretRect() const { return cursorRect(); }
};
