#include "vcl/MemoMimeData.h"

#include "rtl/CodePage.h"
#include "vcl/MemoMimeDataSender.h"

#include <QStringList>

#include <algorithm>

namespace {

const QString PlainText = QStringLiteral("text/plain");

// Appends the UTF-8 of text to pieces, starting a new piece once the last holds the UTF-8 of
// pieceInput bytes of the text (lastInput counts them); a CR LF goes whole into one piece. A piece
// is given room for its longest UTF-8 once, so it is never moved while it fills.
void AppendUtf8(std::string_view text, std::size_t pieceInput, std::deque<QByteArray>& pieces,
                std::size_t& lastInput)
{
    while (!text.empty()) {
        if (pieces.empty() || lastInput >= pieceInput) {
            pieces.emplace_back();
            pieces.back().reserve(static_cast<qsizetype>(Utf8Room(pieceInput + 1)));
            lastInput = 0;
        }
        std::size_t take = std::min(text.size(), pieceInput - lastInput);
        if (take < text.size() && text[take - 1] == '\r' && text[take] == '\n')
            ++take;
        QByteArray& piece = pieces.back();
        const qsizetype used = piece.size();
        piece.resize(used + static_cast<qsizetype>(Utf8Room(take)));
        char* end = CodePageToUtf8(text.substr(0, take), piece.data() + used);
        piece.resize(end - piece.constData());
        lastInput += take;
        text.remove_prefix(take);
    }
}

} // namespace

void TUtf8Pieces::Next(QByteArray& piece)
{
    if (FHeld) {
        const std::string_view rest = std::string_view(*FHeld).substr(FAt);
        std::size_t take = std::min(rest.size(), FPieceInput);
        if (take < rest.size() && rest[take - 1] == '\r' && rest[take] == '\n')
            ++take;
        piece.resize(static_cast<qsizetype>(Utf8Room(take)));
        piece.resize(CodePageToUtf8(rest.substr(0, take), piece.data()) - piece.constData());
        FAt += take;
        return;
    }
    if (FMade.empty()) {
        piece.clear();
        return;
    }
    piece = std::move(FMade.front());
    FMade.pop_front();
}

TMemoMimeData::TMemoMimeData(std::function<void(const TPieceVisitor&)> forEachPiece)
    : FForEachPiece(std::move(forEachPiece))
{
    TMemoMimeDataSender::Start();
}

TMemoMimeData* TMemoMimeData::Holding(std::string bytes)
{
    auto held = std::make_shared<const std::string>(std::move(bytes));
    auto* data = new TMemoMimeData([held](const TPieceVisitor& visit) { visit(*held); });
    data->FHeld = std::move(held);
    return data;
}

std::string TMemoMimeData::Bytes() const
{
    std::string bytes;
    FForEachPiece([&](std::string_view piece) { bytes += piece; });
    return bytes;
}

std::size_t TMemoMimeData::ByteCount() const
{
    std::size_t count = 0;
    FForEachPiece([&](std::string_view piece) { count += piece.size(); });
    return count;
}

QByteArray TMemoMimeData::Utf8() const
{
    // Room for the longest UTF-8 of the whole text at once: the room at the end that is never
    // written is never made resident, and the array is never grown. Growing it piece by piece
    // copied it whole wherever the allocator kept it below its mmap threshold, which it raises as
    // large blocks are freed: a selection of a million lines then peaked at 1.48 times its text
    // in window_bench, BM_SelectionReadByAnotherProgram, against 0.97 for a copy.
    QByteArray utf8;
    utf8.resize(static_cast<qsizetype>(Utf8Room(ByteCount())));
    char* end = utf8.data();
    FForEachPiece([&](std::string_view piece) { end = CodePageToUtf8(piece, end); });
    utf8.resize(end - utf8.constData());
    return utf8;
}

std::unique_ptr<TUtf8Pieces> TMemoMimeData::Utf8Pieces(std::size_t pieceInput) const
{
    auto pieces = std::make_unique<TUtf8Pieces>();
    pieces->FPieceInput = std::max<std::size_t>(pieceInput, 1);
    if (FHeld) {
        if (!FHeldUtf8Size)
            FHeldUtf8Size = Utf8Size(*FHeld);
        pieces->FHeld = FHeld;
        pieces->FSize = *FHeldUtf8Size;
        return pieces;
    }
    std::size_t lastInput = 0;
    FForEachPiece(
        [&](std::string_view piece) { AppendUtf8(piece, pieces->FPieceInput, pieces->FMade, lastInput); });
    for (const QByteArray& piece : pieces->FMade)
        pieces->FSize += static_cast<std::size_t>(piece.size());
    return pieces;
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
