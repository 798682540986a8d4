#pragma once

#include "rtl/LineStore.h"
#include "rtl/TextWatcher.h"

#include <QFont>
#include <QRawFont>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class QPainter;

// Where the text area draws each column of a line: every byte has one advance, from a table of
// the font's, with kerning and shaping left out, and the glyphs are placed by that same table, so
// the caret and the glyphs agree to the pixel at every column. A column's x is then a sum over the
// bytes before it; for a long line the sums are kept at checkpoints every CheckpointBytes, so that
// the caret, a click, Up and Down and the paint work on a few kilobytes of a line of any length
// (BM_KeyAtTheEndOfALongLine and BM_MoveOnALongLine in window_bench).
//
// It watches the text it measures: an edit keeps the sums up to it, and emptying the text drops
// them all.
class TMemoWidths final : public TTextWatcher {
public:
    void SetFont(const QFont& font);

    int Advance(unsigned char byte) const noexcept { return FAdvances[byte]; }
    long long Width(std::string_view bytes) const noexcept;

    // The x of a position on the line that starts at start, from the line's left edge.
    long long XOf(const TLineStore& lines, std::size_t start, std::size_t position);
    // The last position of the line from start to end whose x is at or before x.
    std::size_t PositionBefore(const TLineStore& lines, std::size_t start, std::size_t end, long long x);

    // Measures on along a long line by about bytes more; tells whether some of it is left. The text
    // area measures the caret's line so while idle, so that End or a click far along it finds the
    // sums kept (BM_MoveOnALongLine's worst_ms).
    bool MeasureAhead(const TLineStore& lines, std::size_t start, std::size_t end, std::size_t bytes);

    // The text from one position to another gave way to inserted bytes: the sums kept up to the
    // edit stay, those after it go. Forget drops them all (program text, another font).
    void Edited(std::size_t from, std::size_t to, std::size_t inserted);
    void Forget() { FLines.clear(); }

    void TextChanging(const TLineStore&, TChangeKind, std::size_t, std::size_t) override {}
    void TextChanged(const TLineStore& text, const TTextChange& change) override;

    // Draws the bytes with the left edge of the first at x on the baseline.
    void Draw(QPainter& painter, long long x, int baseline, std::string_view bytes) const;

private:
    // Lines shorter than this are summed from their start each time.
    static constexpr std::size_t CheckpointBytes = 4096;
    static constexpr std::size_t KeptLines = 8;

    struct TCheckpoint {
        std::size_t Column;
        long long X;
    };
    // The sums of one long line, known from its start up to Measured, a position.
    struct TLine {
        std::size_t Start = 0;
        std::size_t Measured = 0;
        std::vector<TCheckpoint> Checkpoints; // the first at column 0
        std::uint64_t Used = 0;
    };

    TLine& LineAt(std::size_t start);
    // Measures on from what is known until a checkpoint lies past the position or past x.
    void MeasureTo(const TLineStore& lines, TLine& line, std::size_t end, std::size_t position, long long x);
    long long Sum(const TLineStore& lines, std::size_t from, std::size_t to) const;

    std::array<int, 256> FAdvances{};
    std::array<quint32, 256> FGlyphs{};
    QRawFont FRaw;
    std::vector<TLine> FLines;
    std::uint64_t FUses = 0;
};
