/*
 * Measures and draws single-byte text with one advance per byte, taken from a table that SetFont
 * builds, so a column's x is a plain sum of advances. XOf and PositionBefore convert between
 * positions and x. For short spans they sum directly; for long lines they go through checkpoints
 * kept per line start in a small least-recently-used list, which LineAt hands out and MeasureTo
 * extends. Edited and TextChanged trim or shift those checkpoints as the text changes, and SetFont
 * drops them all. Draw places glyphs by the same table.
 */
#include "vcl/MemoWidths.h"

#include "rtl/LineEnd.h"
#include "vcl/QtText.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>

#include <algorithm>
#include <limits>

void TMemoWidths::SetFont(const QFont& font)
{
    // Kerning and shaping are turned off so that each byte's glyph keeps the one advance the table
    // records, whatever its neighbours.
    QFont plain = font;
    plain.setKerning(false);
    plain.setStyleStrategy(QFont::PreferNoShaping);
    FRaw = QRawFont::fromFont(plain);
    const QFontMetrics metrics(plain);
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        // Each byte goes through ToQString, so bytes of 0x80 and above are looked up as the
        // character the code page maps them to.
        const QString shown = ToQString(std::string_view(&c, 1));
        const QList<quint32> glyphs = FRaw.glyphIndexesForString(shown);
        // A byte with no glyph gets glyph 0. A negative advance is clamped to 0, so checkpoint X
        // values never decrease as bytes are added, which the search on X in PositionBefore relies
        // on.
        FGlyphs[static_cast<std::size_t>(byte)] = glyphs.isEmpty() ? 0 : glyphs.front();
        FAdvances[static_cast<std::size_t>(byte)] = std::max(0, metrics.horizontalAdvance(shown));
    }
    // Every kept checkpoint was summed with the old advances.
    Forget();
}

long long TMemoWidths::Width(std::string_view bytes) const noexcept
{
    // Four sums, so that the additions need not wait on each other.
    long long sums[4] = {};
    std::size_t i = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (; i + 4 <= bytes.size(); i += 4) {
        sums[0] += FAdvances[data[i]];
        sums[1] += FAdvances[data[i + 1]];
        sums[2] += FAdvances[data[i + 2]];
        sums[3] += FAdvances[data[i + 3]];
    }
    // The 0 to 3 bytes left after the blocks of four go into the first sum: for 7 bytes, the
    // blocks cover bytes 0 to 3 and this loop covers bytes 4 to 6.
    for (; i < bytes.size(); ++i)
        sums[0] += FAdvances[data[i]];
    return sums[0] + sums[1] + sums[2] + sums[3];
}

long long TMemoWidths::Sum(const TLineStore& lines, std::size_t from, std::size_t to) const
{
    long long x = 0;
    // ForEachPiece hands over the range in the pieces the store holds it in; an empty or reversed
    // range sums to 0 without calling it.
    if (from < to)
        lines.ForEachPiece(from, to, [&](std::string_view piece) { x += Width(piece); });
    return x;
}

TMemoWidths::TLine& TMemoWidths::LineAt(std::size_t start)
{
    // FUses grows on every lookup, so Used orders the lines by last access.
    ++FUses;
    for (TLine& line : FLines) {
        if (line.Start == start) {
            line.Used = FUses;
            return line;
        }
    }
    // When KeptLines lines are kept, the one least recently looked up is dropped. The returned
    // reference holds only until the next LineAt, since erase and push_back may move the vector's
    // elements.
    if (FLines.size() == KeptLines) {
        const auto oldest = std::min_element(FLines.begin(), FLines.end(),
                                             [](const TLine& a, const TLine& b) { return a.Used < b.Used; });
        FLines.erase(oldest);
    }
    // A new line knows nothing past its start. Its only checkpoint, at column 0 and x 0,
    // guarantees that the searches in XOf and PositionBefore always find one at or before their
    // target.
    FLines.push_back({start, start, {{0, 0}}, FUses});
    return FLines.back();
}

void TMemoWidths::MeasureTo(const TLineStore& lines, TLine& line, std::size_t end, std::size_t position,
                            long long x)
{
    // Steps of up to CheckpointBytes go on while the line is not measured up to end, and either
    // Measured has not passed position or no checkpoint yet lies past x. Example: with position
    // and end both at column 10000, checkpoints land at 0, 4096, 8192 and 10000.
    while (line.Measured < end && (line.Measured <= position || line.Checkpoints.back().X <= x)) {
        const std::size_t to = std::min(end, line.Measured + CheckpointBytes);
        const long long width = Sum(lines, line.Measured, to);
        // Only a column past the last checkpoint is added, keeping columns strictly increasing for
        // the binary searches.
        if (to - line.Start > line.Checkpoints.back().Column)
            line.Checkpoints.push_back({to - line.Start, line.Checkpoints.back().X + width});
        line.Measured = to;
    }
}

bool TMemoWidths::MeasureAhead(const TLineStore& lines, std::size_t start, std::size_t end, std::size_t bytes)
{
    // A line shorter than CheckpointBytes is never cached, so nothing is measured ahead and false
    // is returned.
    if (end - start < CheckpointBytes)
        return false;
    TLine& line = LineAt(start);
    // The step counts from what is already measured, so repeated idle calls advance along the line
    // by about bytes each time.
    const std::size_t to = std::min(end, line.Measured + bytes);
    MeasureTo(lines, line, to, to, std::numeric_limits<long long>::max());
    return line.Measured < end;
}

long long TMemoWidths::XOf(const TLineStore& lines, std::size_t start, std::size_t position)
{
    // The test is on the column, not the line's length: positions within the first CheckpointBytes
    // are summed directly even on a long line.
    if (position - start < CheckpointBytes)
        return Sum(lines, start, position);
    TLine& line = LineAt(start);
    MeasureTo(lines, line, position, position, std::numeric_limits<long long>::max());
    const std::size_t column = position - start;
    // The checkpoint before the first one past the column is the last at or before it. Example:
    // with checkpoints 0, 4096, 8192 and 12288 from earlier measuring, column 9000 gives the X at
    // 8192 plus the sum of bytes 8192 to 9000.
    const auto after = std::upper_bound(line.Checkpoints.begin(), line.Checkpoints.end(), column,
                                        [](std::size_t c, const TCheckpoint& p) { return c < p.Column; });
    const TCheckpoint& before = *(after - 1);
    return before.X + Sum(lines, start + before.Column, position);
}

std::size_t TMemoWidths::PositionBefore(const TLineStore& lines, std::size_t start, std::size_t end,
                                        long long x)
{
    // A non-positive x, or an empty line, gives start.
    if (x <= 0 || start == end)
        return start;
    std::size_t from = start;
    long long fromX = 0;
    if (end - start >= CheckpointBytes) {
        TLine& line = LineAt(start);
        // A position of start asks for nothing by position, so measuring stops once a checkpoint's
        // X passes x or the end is reached.
        MeasureTo(lines, line, end, start, x);
        const auto after = std::upper_bound(line.Checkpoints.begin(), line.Checkpoints.end(), x,
                                            [](long long v, const TCheckpoint& p) { return v < p.X; });
        from = start + (after - 1)->Column;
        fromX = (after - 1)->X;
    }
    // On a byte at a time from the checkpoint, a piece at a time, until the next byte would pass x.
    std::size_t found = end;
    bool done = false;
    while (!done && from < end) {
        const std::size_t to = std::min(end, from + CheckpointBytes);
        lines.ForEachPiece(from, to, [&](std::string_view piece) {
            for (std::size_t i = 0; i < piece.size() && !done; ++i) {
                const int advance = FAdvances[static_cast<unsigned char>(piece[i])];
                // A byte whose advance would take the sum past x ends the walk at its own
                // position; zero-width bytes are always passed. Example: with advances of 8 and x
                // of 20, two bytes are passed (reaching x 16), and start + 2 is returned.
                if (fromX + advance > x) {
                    done = true;
                    found = from;
                } else {
                    fromX += advance;
                    ++from;
                }
            }
        });
    }
    // If no byte passes x, the whole line fits and end is returned.
    return done ? found : end;
}

void TMemoWidths::Edited(std::size_t from, std::size_t to, std::size_t inserted)
{
    for (auto it = FLines.begin(); it != FLines.end();) {
        TLine& line = *it;
        if (from >= line.Start) {
            // The line's start stays; what is known of it stays up to the edit.
            if (from < line.Measured) {
                const std::size_t column = from - line.Start;
                // Checkpoints past the edit's column go, while one at the column itself stays,
                // since the bytes before it are unchanged. Example: checkpoints at 0, 4096 and
                // 8192 with an edit at column 5000 leave 0 and 4096, with Measured at Start +
                // 4096.
                while (line.Checkpoints.back().Column > column)
                    line.Checkpoints.pop_back();
                line.Measured = line.Start + line.Checkpoints.back().Column;
            }
            ++it;
        } else if (to + LineEndSize <= line.Start) {
            // Before the line and its line break: the line moves as a whole.
            line.Start = line.Start - (to - from) + inserted;
            line.Measured = line.Measured - (to - from) + inserted;
            ++it;
        } else {
            // An edit that reaches the line's start, or the line break before it, can change where
            // the line begins, so its entry is dropped.
            it = FLines.erase(it);
        }
    }
}

void TMemoWidths::TextChanged(const TLineStore&, const TTextChange& change)
{
    // An added line leaves every line before it as it was.
    if (change.Kind == TChangeKind::Cleared)
        Forget();
    else if (change.Kind != TChangeKind::Added)
        Edited(change.At, change.At + change.Removed, change.Inserted);
}

void TMemoWidths::Draw(QPainter& painter, long long x, int baseline, std::string_view bytes) const
{
    if (bytes.empty())
        return;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(static_cast<qsizetype>(bytes.size()));
    positions.reserve(static_cast<qsizetype>(bytes.size()));
    // Each glyph sits at the running sum of the table's advances, the same sums XOf returns, so
    // glyph and caret agree; the whole run is then offset to x.
    long long at = 0;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        glyphs.push_back(FGlyphs[byte]);
        positions.push_back(QPointF(static_cast<double>(at), 0));
        at += FAdvances[byte];
    }
    QGlyphRun run;
    run.setRawFont(FRaw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.drawGlyphRun(QPointF(static_cast<double>(x), baseline), run);
}
