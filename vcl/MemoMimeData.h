#pragma once

#include <QByteArray>
#include <QMimeData>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The text as other programs take it (TMemoMimeData::Utf8), in pieces, for a transfer that sends
// it so: each piece is the UTF-8 of about a given number of the text's bytes, and a CR LF is never
// parted between two pieces.
class TUtf8Pieces {
public:
    // Bytes of UTF-8 in all the pieces together.
    std::size_t Size() const noexcept { return FSize; }
    // Puts the next piece in piece, or empties it after the last. A piece made ahead is handed over
    // and no longer held; one of a copy is made as it is taken, over the last in its memory, so
    // that its memory is not made resident again for every piece.
    void Next(QByteArray& piece);

private:
    friend class TMemoMimeData;
    std::size_t FSize = 0;
    std::size_t FPieceInput = 0;
    // A selection that may change is made whole at once, as it is now;
    std::deque<QByteArray> FMade;
    // bytes that never change are made a piece at a time, as the pieces are taken.
    std::shared_ptr<const std::string> FHeld;
    std::size_t FAt = 0;
};

// Text of a text area on the clipboard, in a selection or in a drag: its bytes in the code page,
// made into UTF-8 only when another program asks for it. So copying or selecting ten million lines
// costs at most one copy of the bytes, and pasting them back into a text area of ours takes the
// bytes as they are.
//
// One format, "text/plain": from it Qt's X11 clipboard offers the targets text/plain, UTF8_STRING,
// STRING and TEXT, and it asks retrieveData for "text/plain" as a byte array once for each request
// of any of them (STRING and TEXT it then makes Latin-1 of). A format of its own, such as
// "text/plain;charset=utf-8", would be a second target with the same bytes that no program needs.
// Under X11, a large text asked for as UTF8_STRING or text/plain is sent by TMemoMimeDataSender
// instead, from Utf8Pieces.
class TMemoMimeData : public QMimeData {
public:
    using TPieceVisitor = std::function<void(std::string_view)>;
    // The bytes, a piece at a time and in order, each time they are needed: the primary selection
    // gives what is selected at the time, straight from the store.
    explicit TMemoMimeData(std::function<void(const TPieceVisitor&)> forEachPiece);
    // A copy: the bytes held as they were.
    static TMemoMimeData* Holding(std::string bytes);

    std::string Bytes() const;
    // How many bytes Bytes() would give, without copying them.
    std::size_t ByteCount() const;
    // The text as other programs take it: UTF-8 with LF line ends, made in one pass over the bytes.
    QByteArray Utf8() const;
    // The same in pieces of the UTF-8 of about pieceInput bytes each: a copy's made as they are
    // taken, a selection's made now, so that what is sent is what was selected when it was asked.
    std::unique_ptr<TUtf8Pieces> Utf8Pieces(std::size_t pieceInput) const;

    bool hasFormat(const QString& mimeType) const override;
    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    std::function<void(const TPieceVisitor&)> FForEachPiece;
    std::shared_ptr<const std::string> FHeld;         // a copy's bytes, else null
    mutable std::optional<std::size_t> FHeldUtf8Size; // a copy's UTF-8 size, once counted
};
