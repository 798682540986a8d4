#include "vcl/MemoMimeData.h"

#include "rtl/CodePage.h"

#include <QStringList>

namespace {

const QString PlainText = QStringLiteral("text/plain");

} // namespace

TMemoMimeData::TMemoMimeData(std::function<void(const TPieceVisitor&)> forEachPiece)
    : FForEachPiece(std::move(forEachPiece))
{
}

TMemoMimeData* TMemoMimeData::Holding(std::string bytes)
{
    return new TMemoMimeData([bytes = std::move(bytes)](const TPieceVisitor& visit) { visit(bytes); });
}

std::string TMemoMimeData::Bytes() const
{
    std::string bytes;
    FForEachPiece([&](std::string_view piece) { bytes += piece; });
    return bytes;
}

QByteArray TMemoMimeData::Utf8() const
{
    // Each piece gets room for its longest UTF-8 and gives back what it did not use. Growing the
    // array reallocates it, which for a large one moves pages rather than bytes, and the room at
    // the end that is never written is never made resident: the peak stays about one UTF-8 copy
    // (window_bench, BM_SelectionReadByAnotherProgram).
    QByteArray utf8;
    FForEachPiece([&](std::string_view piece) {
        const qsizetype used = utf8.size();
        utf8.resize(used + static_cast<qsizetype>(Utf8Room(piece.size())));
        char* end = CodePageToUtf8(piece, utf8.data() + used);
        utf8.resize(end - utf8.constData());
    });
    return utf8;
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
