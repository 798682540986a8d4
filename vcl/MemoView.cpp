// The text area's view: geometry, scrolling, painting the lines in view, the caret, and what input
// methods ask about the place they compose at.

#include "vcl/Memo.h"

#include "rtl/TextMoves.h"
#include "vcl/QtText.h"
#include "vcl/ScrollScale.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Between the frame and the text.
constexpr int Margin = 3;

// Pixels and scroll bar values as ints; kept to half the range, so that a sum of two still fits.
int ClampToInt(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min() / 2,
                                                  std::numeric_limits<int>::max() / 2));
}

} // namespace

bool TMemo::event(QEvent* event)
{
    ShowPending();
    if (event->type() == QEvent::ShortcutOverride) {
        // The area's own keys (Ctrl+A, Ctrl+Z, ...) are not taken by a window's shortcut.
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsOwnKey(key)) {
            event->accept();
            return true;
        }
    }
    return Guarded([this, event] { return QAbstractScrollArea::event(event); });
}

bool TMemo::viewportEvent(QEvent* event)
{
    ShowPending();
    return Guarded([this, event] { return QAbstractScrollArea::viewportEvent(event); });
}

std::size_t TMemo::TopLine() const
{
    return FTopLine;
}

std::size_t TMemo::LastTopLine() const
{
    const auto visible = static_cast<std::size_t>(VisibleLines());
    return FLines.ShownLines() > visible ? FLines.ShownLines() - visible : 0;
}

void TMemo::ScrollToLine(std::size_t line)
{
    const std::size_t top = std::min(line, LastTopLine());
    if (top != FTopLine)
        viewport()->update();
    FTopLine = top;
    FScrollingToLine = true;
    verticalScrollBar()->setValue(ScrollScale::ValueOf(top, LastTopLine()));
    FScrollingToLine = false;
}

int TMemo::LineHeight() const
{
    return std::max(1, fontMetrics().lineSpacing());
}

int TMemo::VisibleLines() const
{
    return std::max(1, (viewport()->height() - Margin) / LineHeight());
}

int TMemo::LineTop(std::size_t line) const
{
    const long long offset = static_cast<long long>(line) - static_cast<long long>(TopLine());
    return ClampToInt(Margin + offset * LineHeight());
}

int TMemo::XOf(std::size_t line, std::size_t column) const
{
    const std::size_t start = FLines.LineStart(line);
    return ClampToInt(FWidths.XOf(FLines, start, start + column));
}

std::size_t TMemo::PositionOnLine(std::size_t line, int x) const
{
    // The last column whose left edge is at or before x, then whichever edge is nearer.
    const std::size_t start = FLines.LineStart(line);
    const std::size_t end = FLines.LineEnd(line);
    const std::size_t before = FWidths.PositionBefore(FLines, start, end, x);
    if (before == end)
        return end;
    const long long left = FWidths.XOf(FLines, start, before);
    const long long right =
        left + FWidths.Advance(static_cast<unsigned char>(FLines.Text(before, before + 1)[0]));
    return x - left > right - x ? before + 1 : before;
}

std::size_t TMemo::PositionAt(QPoint point) const
{
    const int y = point.y() - Margin;
    const long long offset = y >= 0 ? y / LineHeight() : -((-y + LineHeight() - 1) / LineHeight());
    const long long last = static_cast<long long>(FLines.ShownLines()) - 1;
    const long long line = std::clamp<long long>(static_cast<long long>(TopLine()) + offset, 0, last);
    return PositionOnLine(static_cast<std::size_t>(line),
                          point.x() - Margin + horizontalScrollBar()->value());
}

QRect TMemo::CaretRect() const
{
    const std::size_t line = FLines.LineOf(FCaret);
    int x = XOf(line, FCaret - FLines.LineStart(line));
    if (!FPreedit.isEmpty())
        x += fontMetrics().horizontalAdvance(FPreedit, FPreeditCaret);
    const int width = std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));
    return {Margin + x - horizontalScrollBar()->value(), LineTop(line), width, LineHeight()};
}

QRect TMemo::PositionRect(std::size_t position) const
{
    position = ValidPosition(FLines, position);
    const std::size_t line = FLines.LineOf(position);
    const std::size_t column = position - FLines.LineStart(line);
    const int x = XOf(line, column);
    const int width =
        position < FLines.LineEnd(line)
            ? FWidths.Advance(static_cast<unsigned char>(FLines.Text(position, position + 1)[0]))
            : 1;
    return {Margin + x - horizontalScrollBar()->value(), LineTop(line), width, LineHeight()};
}

void TMemo::UpdateScrollRanges()
{
    const int visible = VisibleLines();
    QScrollBar* bar = verticalScrollBar();
    const std::size_t last = LastTopLine();
    FScrollingToLine = true;
    bar->setRange(0, ScrollScale::Maximum(last));
    FScrollingToLine = false;
    bar->setPageStep(visible);
    bar->setSingleStep(1);
    ScrollToLine(FTopLine);
    horizontalScrollBar()->setSingleStep(fontMetrics().averageCharWidth());
}

void TMemo::EnsureCaretVisible()
{
    const std::size_t line = FLines.LineOf(FCaret);
    const std::size_t top = TopLine();
    const auto visible = static_cast<std::size_t>(VisibleLines());
    if (line < top)
        ScrollToLine(line);
    else if (line >= top + visible)
        ScrollToLine(line - visible + 1);

    // Sideways the view jumps by a quarter of its width, so that typing along a long line does not
    // scroll at every key.
    int x = XOf(line, FCaret - FLines.LineStart(line));
    if (!FPreedit.isEmpty())
        x += fontMetrics().horizontalAdvance(FPreedit);
    QScrollBar* horizontal = horizontalScrollBar();
    const int width = std::max(1, viewport()->width() - 2 * Margin);
    int scroll = horizontal->value();
    if (x < scroll)
        scroll = std::max(0, x - width / 4);
    else if (x >= scroll + width)
        scroll = x - width + width / 4;
    if (scroll > horizontal->maximum())
        horizontal->setMaximum(scroll);
    horizontal->setValue(scroll);
}

void TMemo::RestartBlinking()
{
    FCaretShown = true;
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flashTime > 0)
        FBlinkTimer.start(flashTime / 2, this);
    else
        FBlinkTimer.stop();
}

void TMemo::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == FDragScrollTimer.timerId()) {
        DragScroll();
        return;
    }
    if (event->timerId() == FMeasureTimer.timerId()) {
        // A few milliseconds at a time, so that keys and clicks wait no longer than that.
        constexpr std::size_t Bytes = 4 * 1024 * 1024;
        const std::size_t line = FLines.LineOf(FCaret);
        if (!FWidths.MeasureAhead(FLines, FLines.LineStart(line), FLines.LineEnd(line), Bytes))
            FMeasureTimer.stop();
        return;
    }
    if (event->timerId() != FBlinkTimer.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    FCaretShown = !FCaretShown;
    viewport()->update(CaretRect());
}

void TMemo::focusInEvent(QFocusEvent* event)
{
    RestartBlinking();
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void TMemo::focusOutEvent(QFocusEvent* event)
{
    // What was being composed stays where it was written, and typing after the area comes back is
    // an undo step of its own. A menu of the area's own leaves both as they are.
    if (event->reason() != Qt::PopupFocusReason) {
        CommitPreedit();
        FLines.EndTyping();
    }
    FBlinkTimer.stop();
    FCaretShown = false;
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

void TMemo::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRanges();
}

void TMemo::scrollContentsBy(int, int dy)
{
    // The bar moved by the user, or by Qt keeping it within its range.
    if (dy != 0 && !FScrollingToLine)
        FTopLine = ScrollScale::LineOf(verticalScrollBar()->value(), LastTopLine());
    viewport()->update();
    updateMicroFocus(Qt::ImCursorRectangle);
}

void TMemo::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        FWidths.SetFont(font());
        UpdateScrollRanges();
    }
    viewport()->update();
}

void TMemo::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QPalette& colours = palette();
    const QFontMetrics metrics = fontMetrics();
    const int height = LineHeight();
    const int scroll = horizontalScrollBar()->value();
    const int left = Margin - scroll;
    const QRect area = event->rect();

    const std::size_t from = Selection().From();
    const std::size_t to = Selection().To();
    const std::size_t caretLine = FLines.LineOf(FCaret);
    // Composed input method text stands at the caret; the columns after it move on by its width.
    const int preeditWidth = FPreedit.isEmpty() ? 0 : metrics.horizontalAdvance(FPreedit);
    // Only the columns in the part to paint are looked at and drawn, however long the line.
    const long long shownLeft = std::max(0, area.left() - Margin + scroll - preeditWidth);
    const long long shownRight = static_cast<long long>(area.right()) - Margin + scroll + 1;

    const std::size_t first = TopLine();
    const std::size_t end =
        std::min(FLines.ShownLines(), first + static_cast<std::size_t>(VisibleLines()) + 1);
    for (std::size_t line = first; line < end; ++line) {
        const int top = LineTop(line);
        if (top > area.bottom() || top + height <= area.top())
            continue;
        const std::size_t start = FLines.LineStart(line);
        const std::size_t lineEnd = FLines.LineEnd(line);
        const std::size_t shownFrom = FWidths.PositionBefore(FLines, start, lineEnd, shownLeft);
        const std::size_t shownTo =
            std::min(lineEnd, FWidths.PositionBefore(FLines, start, lineEnd, shownRight) + 1);
        const bool composing = line == caretLine && preeditWidth > 0;
        const auto xOf = [&](std::size_t position) {
            const long long x = left + FWidths.XOf(FLines, start, position);
            return composing && position >= FCaret ? x + preeditWidth : x;
        };
        const int baseline = top + metrics.ascent();
        const auto drawShown = [&] {
            // A piece at a time, each from where the one before ended.
            const auto draw = [&](std::size_t a, std::size_t b) {
                long long x = xOf(a);
                FLines.ForEachPiece(a, b, [&](std::string_view piece) {
                    FWidths.Draw(painter, x, baseline, piece);
                    x += FWidths.Width(piece);
                });
            };
            if (composing && FCaret > shownFrom && FCaret < shownTo) {
                draw(shownFrom, FCaret);
                draw(FCaret, shownTo);
            } else {
                draw(shownFrom, shownTo);
            }
        };
        painter.setPen(colours.color(QPalette::Text));
        drawShown();

        if (from < to && from <= lineEnd && to > start) {
            const long long x0 = xOf(std::max(from, start));
            long long x1 = xOf(std::min(to, lineEnd));
            if (to > lineEnd)
                x1 += metrics.horizontalAdvance(QLatin1Char(' ')); // the line end is selected too
            // Kept to the part painted, so that the band's numbers hold it on any line.
            const long long clipLeft = area.left() - 1;
            const long long clipRight = area.right() + 2;
            const auto bandLeft = static_cast<qreal>(std::clamp(x0, clipLeft, clipRight));
            const auto bandRight = static_cast<qreal>(std::clamp(x1, clipLeft, clipRight));
            // The band covers the line and every device pixel of its glyphs' ink, which at a
            // fractional scale can reach past the line's whole-pixel height, so that none of it
            // stays in the text colour. The glyphs are drawn from the whole device pixel nearest
            // the baseline's place, which may be up or down.
            const qreal ratio = viewport()->devicePixelRatio();
            const qreal snap = std::abs(std::round(baseline * ratio) - baseline * ratio);
            const QFontMetricsF ink(font());
            const qreal bandTop =
                std::min<qreal>(top, std::floor((baseline - ink.ascent()) * ratio - snap) / ratio);
            const qreal bandBottom =
                std::max<qreal>(top + height, std::ceil((baseline + ink.descent()) * ratio + snap) / ratio);
            const QRectF selected(bandLeft, bandTop, bandRight - bandLeft, bandBottom - bandTop);
            if (selected.width() > 0) {
                painter.fillRect(selected, colours.brush(QPalette::Highlight));
                painter.save();
                painter.setClipRect(selected);
                painter.setPen(colours.color(QPalette::HighlightedText));
                drawShown();
                painter.restore();
            }
        }
        if (composing) {
            const auto x0 = static_cast<int>(std::clamp<long long>(
                left + FWidths.XOf(FLines, start, FCaret), area.left() - preeditWidth, area.right() + 1));
            painter.drawText(QPoint(x0, baseline), FPreedit);
            const int y = baseline + metrics.underlinePos();
            painter.drawLine(x0, y, x0 + preeditWidth, y);
        }
    }

    if (hasFocus() && FCaretShown)
        painter.fillRect(CaretRect(), colours.brush(QPalette::Text));
    if (FLines.LineEnd(caretLine) - FLines.LineStart(caretLine) > 1024 * 1024 && !FMeasureTimer.isActive())
        FMeasureTimer.start(0, this);
    if (FDropShown) {
        const std::size_t line = FLines.LineOf(FDropPosition);
        const int x = left + XOf(line, FDropPosition - FLines.LineStart(line));
        painter.fillRect(QRect(x, LineTop(line), CaretRect().width(), height), colours.brush(QPalette::Text));
    }
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Positions are counted within the part of the caret's line input methods are told of.
    const TTextSpan span = SurroundingSpan();
    const auto column = [&](std::size_t position) {
        return static_cast<int>(std::clamp(position, span.From, span.To) - span.From);
    };
    // The text from one position to another within those few KB, read from the store: the whole
    // of a long line would be copied at every question.
    const auto around = [&](std::size_t from, std::size_t to) { return ToQString(FLines.Text(from, to)); };
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhMultiLine | Qt::ImhNoPredictiveText);
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:
        return QRectF(CaretRect().translated(viewport()->pos()));
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return column(FCaret);
    case Qt::ImAnchorPosition:
        return column(FAnchor);
    case Qt::ImSurroundingText:
        return around(span.From, span.To);
    case Qt::ImCurrentSelection: {
        const auto first = static_cast<std::size_t>(std::min(column(FAnchor), column(FCaret)));
        const auto last = static_cast<std::size_t>(std::max(column(FAnchor), column(FCaret)));
        return around(span.From + first, span.From + last);
    }
    case Qt::ImTextBeforeCursor:
        return around(span.From, FCaret);
    case Qt::ImTextAfterCursor:
        return around(FCaret, span.To);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}
