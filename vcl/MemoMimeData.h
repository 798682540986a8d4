#pragma once

#include <QMimeData>

#include <functional>
#include <string>
#include <string_view>

// Text of a text area on the clipboard, in a selection or in a drag: its bytes in the code page,
// made into UTF-8 only when another program asks for it. So copying or selecting ten million lines
// costs at most one copy of the bytes, and pasting them back into a text area of ours takes the
// bytes as they are.
//
// One format, "text/plain": from it Qt's X11 clipboard offers the targets text/plain, UTF8_STRING,
// STRING and TEXT, and it asks retrieveData for "text/plain" as a byte array once for each request
// of any of them (STRING and TEXT it then makes Latin-1 of). A format of its own, such as
// "text/plain;charset=utf-8", would be a second target with the same bytes that no program needs.
class TMemoMimeData : public QMimeData {
public:
    using TPieceVisitor = std::function<void(std::string_view)>;
    // The bytes, a piece at a time and in order, each time they are needed: a copy gives the bytes
    // it holds; the primary selection gives what is selected at the time, straight from the store.
    explicit TMemoMimeData(std::function<void(const TPieceVisitor&)> forEachPiece);
    // A copy: the bytes held as they were.
    static TMemoMimeData* Holding(std::string bytes);

    std::string Bytes() const;
    // The text as other programs take it: UTF-8 with LF line ends, made in one pass over the bytes.
    QByteArray Utf8() const;

    bool hasFormat(const QString& mimeType) const override;
    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    std::function<void(const TPieceVisitor&)> FForEachPiece;
};
