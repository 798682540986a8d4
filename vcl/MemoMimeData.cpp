#include "vcl/MemoMimeData.h"

#include "rtl/CodePage.h"
#include "rtl/LineEnd.h"
#include "rtl/TextMoves.h"
#include "vcl/MemoMimeDataSender.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

const QString PlainText = QStringLiteral("text/plain");

// The pieces still reading a text that may change, for TextChanging.
std::vector<TTextPieces*>& Reading()
{
    static std::vector<TTextPieces*> reading;
    return reading;
}

// How large a text of so many bytes may be in an encoding, how large it is, and writing it.
std::size_t RoomIn(TTextEncoding encoding, std::size_t bytes)
{
    return encoding == TTextEncoding::Utf8 ? Utf8Room(bytes) : bytes;
}

std::size_t SizeIn(TTextEncoding encoding, std::string_view text)
{
    return encoding == TTextEncoding::Utf8 ? Utf8Size(text) : Latin1Size(text);
}

char* WriteIn(TTextEncoding encoding, std::string_view text, char* out)
{
    return encoding == TTextEncoding::Utf8 ? CodePageToUtf8(text, out) : CodePageToLatin1(text, out);
}

// Appends text to pieces, starting a new piece once the last holds pieceInput bytes of the text
// (lastInput counts them); a CR LF goes whole into one piece. A piece is given room for its longest
// form once, so it is never moved while it fills.
void AppendPieces(TTextEncoding encoding, std::string_view text, std::size_t pieceInput,
                  std::deque<QByteArray>& pieces, std::size_t& lastInput)
{
    while (!text.empty()) {
        if (pieces.empty() || lastInput >= pieceInput) {
            pieces.emplace_back();
            pieces.back().reserve(static_cast<qsizetype>(RoomIn(encoding, pieceInput + 1)));
            lastInput = 0;
        }
        std::size_t take = std::min(text.size(), pieceInput - lastInput);
        if (PartsLineEnd(text, take))
            ++take;
        QByteArray& piece = pieces.back();
        const qsizetype used = piece.size();
        piece.resize(used + static_cast<qsizetype>(RoomIn(encoding, take)));
        char* end = WriteIn(encoding, text.substr(0, take), piece.data() + used);
        piece.resize(end - piece.constData());
        lastInput += take;
        text.remove_prefix(take);
    }
}

} // namespace

TTextSource SelectionSource(const TLineStore& lines, std::function<TTextSpan()> selection)
{
    TTextSource text;
    text.Source = &lines;
    text.Range = std::move(selection);
    text.Visit = [&lines](std::size_t from, std::size_t to, const TPieceVisitor& visit) {
        to = ValidPosition(lines, to);
        lines.ForEachPiece(from, to, visit);
        return to;
    };
    return text;
}

TTextPieces::~TTextPieces()
{
    std::erase(Reading(), this);
}

void TTextPieces::Next(QByteArray& piece)
{
    if (!FMade.empty()) {
        piece = std::move(FMade.front());
        FMade.pop_front();
        return;
    }
    // At most FPieceInput bytes of the text, for which the piece has room; Visit stops before a
    // CR LF that the end would part, which the next piece then takes whole (of two bytes or more,
    // a piece always takes some).
    piece.resize(static_cast<qsizetype>(RoomIn(FEncoding, FPieceInput)));
    char* end = piece.data();
    if (FAt < FTo)
        FAt = FText.Visit(FAt, std::min(FTo, FAt + FPieceInput),
                          [&](std::string_view bytes) { end = WriteIn(FEncoding, bytes, end); });
    piece.resize(end - piece.constData());
}

void TTextPieces::MakeTheRest()
{
    std::size_t lastInput = 0;
    if (FAt < FTo)
        FText.Visit(FAt, FTo, [&](std::string_view bytes) {
            AppendPieces(FEncoding, bytes, FPieceInput, FMade, lastInput);
        });
    FAt = FTo;
    std::erase(Reading(), this);
}

TMemoMimeData::TMemoMimeData(TTextSource text) : FText(std::move(text))
{
    TMemoMimeDataSender::Start();
}

TMemoMimeData* TMemoMimeData::Holding(std::string bytes)
{
    auto held = std::make_shared<const std::string>(std::move(bytes));
    TTextSource text;
    text.Range = [size = held->size()] { return TTextSpan{0, size}; };
    text.Visit = [held](std::size_t from, std::size_t to, const TPieceVisitor& visit) {
        const std::string_view all(*held);
        if (PartsLineEnd(all, to))
            --to;
        visit(all.substr(from, to - from));
        return to;
    };
    return new TMemoMimeData(std::move(text));
}

void TMemoMimeData::ForEachPiece(const TPieceVisitor& visit) const
{
    const TTextSpan range = FText.Range();
    if (!range.Empty())
        FText.Visit(range.From, range.To, visit);
}

std::string TMemoMimeData::Bytes() const
{
    std::string bytes;
    ForEachPiece([&](std::string_view piece) { bytes += piece; });
    return bytes;
}

std::size_t TMemoMimeData::ByteCount() const
{
    const TTextSpan range = FText.Range();
    return range.To - range.From;
}

QByteArray TMemoMimeData::Utf8() const
{
    // Each piece gets room for its longest UTF-8 and gives back what it did not use. Growing the
    // array reallocates it, which for a large one moves pages rather than bytes, and the room at
    // the end that is never written is never made resident: the peak stays about one UTF-8 copy
    // (window_bench, BM_SelectionReadByAnotherProgram, before large texts went in pieces).
    QByteArray utf8;
    ForEachPiece([&](std::string_view piece) {
        const qsizetype used = utf8.size();
        utf8.resize(used + static_cast<qsizetype>(Utf8Room(piece.size())));
        char* end = CodePageToUtf8(piece, utf8.data() + used);
        utf8.resize(end - utf8.constData());
    });
    return utf8;
}

std::unique_ptr<TTextPieces> TMemoMimeData::Pieces(TTextEncoding encoding, std::size_t pieceInput) const
{
    // Made as they are taken, a piece at a time in the memory of the last, and not all at once when
    // asked for: in window_bench, BM_SelectionReadByAnotherProgram, a read of a selection of ten
    // million lines added 0.3% of its text to the window's memory instead of 98%, and the window
    // went at most 75 to 100 ms without answering instead of 300 to 370 ms (the count of the
    // UTF-8 below is what is left of that). The read took as long either way.
    auto pieces = std::make_unique<TTextPieces>();
    pieces->FPieceInput = std::max<std::size_t>(pieceInput, 2);
    pieces->FEncoding = encoding;
    pieces->FText = FText;
    const TTextSpan range = FText.Range();
    pieces->FAt = range.From;
    pieces->FTo = range.To;
    std::optional<std::size_t>& size = FSizes[static_cast<std::size_t>(encoding)];
    if (FText.Source != nullptr || !size) {
        size = 0;
        ForEachPiece([&](std::string_view piece) { *size += SizeIn(encoding, piece); });
    }
    pieces->FSize = *size;
    if (FText.Source != nullptr)
        Reading().push_back(pieces.get());
    return pieces;
}

void TMemoMimeData::TextChanging(const void* source)
{
    // Copied first: each one that makes the rest of its pieces leaves the list.
    const std::vector<TTextPieces*> reading = Reading();
    for (TTextPieces* pieces : reading) {
        if (pieces->FText.Source == source)
            pieces->MakeTheRest();
    }
}

bool TMemoMimeData::hasFormat(const QString& mimeType) const
{
    return mimeType == PlainText;
}

QStringList TMemoMimeData::formats() const
{
    return {PlainText};
}

QVariant TMemoMimeData::retrieveData(const QString& mimeType, QMetaType) const
{
    // Given as bytes whatever type is asked for: QMimeData makes a string of UTF-8 for text().
    if (mimeType != PlainText)
        return {};
    return Utf8();
}
