#pragma once

#include <QMimeData>

#include <functional>
#include <string>

// Text of a text area on the clipboard, in a selection or in a drag: its bytes in the code page,
// turned into a string only when another program asks for it. So copying a million lines is one
// copy of the bytes, and pasting them back into a text area of ours takes the bytes as they are.
class TMemoMimeData : public QMimeData {
public:
    // The bytes are asked for when needed: a copy gives them held; the primary selection gives
    // what is selected at the time.
    explicit TMemoMimeData(std::function<std::string()> bytes);

    std::string Bytes() const { return FBytes(); }

    bool hasFormat(const QString& mimeType) const override;
    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    std::function<std::string()> FBytes;
};
