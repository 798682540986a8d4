#pragma once

#include <QLineEdit>

#include <string>

// A one-line text field. Its text is UTF-8, every character as typed.
class TEdit : public QLineEdit {
public:
    explicit TEdit(QWidget* owner);

    std::string Text() const;
    void SetText(const std::string& text);
};
