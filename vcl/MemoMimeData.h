#pragma once

#include "rtl/LineStore.h"
#include "rtl/TextSelection.h"
#include "rtl/TextWatcher.h"

#include <QByteArray>
#include <QMimeData>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

using TPieceVisitor = std::function<void(std::string_view)>;

// Bytes of a text that a transfer reads from where they are, a part at a time, and not a copy:
// Range gives where the bytes offered lie now; Visit gives the bytes from one position up to
// another, or up to the position before it where the second falls between a CR and its LF, a
// piece at a time, and returns where it stopped. Source names what they are read from for
// TMemoMimeData::TextChanging, or is null for bytes that never change.
struct TTextSource {
    const void* Source = nullptr;
    std::function<TTextSpan()> Range;
    std::function<std::size_t(std::size_t from, std::size_t to, const TPieceVisitor& visit)> Visit;
};

// What a text area's selection offers: the selection in its store now.
TTextSource SelectionSource(const TLineStore& lines, std::function<TTextSpan()> selection);

// What another program may ask a text in: UTF-8 (TMemoMimeData::Utf8), or Latin-1, as Qt gives
// text for X11's STRING and TEXT; both with LF line ends.
enum class TTextEncoding { Utf8, Latin1 };

// The text as another program takes it, in pieces, for a transfer that sends it so: each piece is
// about a given number of the text's bytes, and a CR LF is never parted between two pieces. The
// pieces are the text as it was when they were asked for, though each is made only as it is taken,
// from the text where it is.
class TTextPieces {
public:
    TTextPieces() = default;
    TTextPieces(const TTextPieces&) = delete;
    TTextPieces& operator=(const TTextPieces&) = delete;
    ~TTextPieces();

    // Bytes in all the pieces together.
    std::size_t Size() const noexcept { return FSize; }
    // Writes the next piece over piece, in its memory, or empties it after the last. So a transfer
    // that keeps its piece fills the same memory again and again, where new memory for each piece
    // would be made resident page by page.
    void Next(QByteArray& piece);

private:
    friend class TMemoMimeData;
    // Makes all the pieces still to come, before the text they come from changes.
    void MakeTheRest();

    std::size_t FSize = 0;
    std::size_t FPieceInput = 0;
    TTextEncoding FEncoding = TTextEncoding::Utf8;
    TTextSource FText;
    std::size_t FAt = 0;
    std::size_t FTo = 0;
    // The pieces made ahead when their text was about to change.
    std::deque<QByteArray> FMade;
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
// Under X11, a large text is sent by TMemoMimeDataSender instead, from Pieces, and made once.
class TMemoMimeData : public QMimeData {
public:
    using TPieceVisitor = ::TPieceVisitor;
    // The bytes where they are, read each time they are needed: the primary selection gives what
    // is selected at the time, straight from the store.
    explicit TMemoMimeData(TTextSource text);
    // A copy: the bytes held as they were.
    static TMemoMimeData* Holding(std::string bytes);

    std::string Bytes() const;
    // How many bytes Bytes() would give, without copying them.
    std::size_t ByteCount() const;
    // The text as other programs take it: UTF-8 with LF line ends, made in one pass over the bytes.
    QByteArray Utf8() const;
    // The text as it is now in pieces of about pieceInput bytes each, in UTF-8 or Latin-1.
    std::unique_ptr<TTextPieces> Pieces(TTextEncoding encoding, std::size_t pieceInput) const;

    // A text is about to change: every transfer still reading it makes the rest of its pieces
    // first. TTransfersWatcher calls it before each change of a store but an added line, which
    // leaves what is there as it was; a text area calls it as it goes.
    static void TextChanging(const void* source);

    bool hasFormat(const QString& mimeType) const override;
    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    void ForEachPiece(const TPieceVisitor& visit) const;

    TTextSource FText;
    // The size in each encoding of bytes that never change, once counted.
    mutable std::optional<std::size_t> FSizes[2];
};

// Watches a store for the transfers reading from it (TMemoMimeData::TextChanging).
class TTransfersWatcher final : public TTextWatcher {
public:
    void TextChanging(const TLineStore& text, TChangeKind kind, std::size_t, std::size_t) override
    {
        if (kind != TChangeKind::Added)
            TMemoMimeData::TextChanging(&text);
    }
    void TextChanged(const TLineStore&, const TTextChange&) override {}
};
