// The text area's view: geometry, scrolling, painting the lines in view, the caret, and what input
// methods ask about the place they compose at.

#include "vcl/Memo.h"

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
    return QAbstractScrollArea::event(event);
}

bool TMemo::viewportEvent(QEvent* event)
{
    ShowPending();
    return QAbstractScrollArea::viewportEvent(event);
}

std::size_t TMemo::TopLine() const
{
    return FTopLine;
}

std::size_t TMemo::LastTopLine() const
{
    const auto visible = static_cast<std::size_t>(VisibleLines());
    return FLines.Lines() > visible ? FLines.Lines() - visible : 0;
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
    const std::string_view bytes = FLines.Line(line).substr(0, column);
    return fontMetrics().horizontalAdvance(ToQString(bytes));
}

QString TMemo::ShownLine(std::size_t line) const
{
    return ToQString(FLines.Line(line));
}

std::size_t TMemo::PositionOnLine(std::size_t line, int x) const
{
    const QString text = ShownLine(line);
    const QFontMetrics metrics = fontMetrics();
    // The last column whose left edge is at or before x, then whichever edge is nearer.
    int low = 0;
    int high = static_cast<int>(text.size());
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(text, middle) <= x)
            low = middle;
        else
            high = middle - 1;
    }
    if (low < text.size()) {
        const int left = metrics.horizontalAdvance(text, low);
        const int right = metrics.horizontalAdvance(text, low + 1);
        if (x - left > right - x)
            ++low;
    }
    return FLines.LineStart(line) + static_cast<std::size_t>(low);
}

std::size_t TMemo::PositionAt(QPoint point) const
{
    const int y = point.y() - Margin;
    const long long offset = y >= 0 ? y / LineHeight() : -((-y + LineHeight() - 1) / LineHeight());
    const long long last = static_cast<long long>(FLines.Lines()) - 1;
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
    const std::size_t line = FLines.LineOf(position);
    const std::size_t column = position - FLines.LineStart(line);
    const std::string_view text = FLines.Line(line);
    const int x = XOf(line, column);
    const int width = column < text.size() ? XOf(line, column + 1) - x : 1;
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
}

void TMemo::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        UpdateScrollRanges();
    viewport()->update();
}

void TMemo::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QPalette& colours = palette();
    const QFontMetrics metrics = fontMetrics();
    const int height = LineHeight();
    const int left = Margin - horizontalScrollBar()->value();
    const QRect area = event->rect();

    const std::size_t from = std::min(FAnchor, FCaret);
    const std::size_t to = std::max(FAnchor, FCaret);
    const std::size_t caretLine = FLines.LineOf(FCaret);
    const std::size_t caretColumn = FCaret - FLines.LineStart(caretLine);

    const std::size_t first = TopLine();
    const std::size_t end = std::min(FLines.Lines(), first + static_cast<std::size_t>(VisibleLines()) + 1);
    for (std::size_t line = first; line < end; ++line) {
        const int top = LineTop(line);
        if (top > area.bottom() || top + height <= area.top())
            continue;
        const std::size_t start = FLines.LineStart(line);
        const std::string_view bytes = FLines.Line(line);
        QString text = ToQString(bytes);
        // Composed input method text stands at the caret; columns after it move on by its length.
        int preeditAt = -1;
        if (line == caretLine && !FPreedit.isEmpty()) {
            preeditAt = static_cast<int>(caretColumn);
            text.insert(preeditAt, FPreedit);
        }
        const auto shownColumn = [&](std::size_t column) {
            const int shown = static_cast<int>(column);
            return preeditAt >= 0 && shown > preeditAt ? shown + static_cast<int>(FPreedit.size()) : shown;
        };
        const QPoint baseline(left, top + metrics.ascent());
        painter.setPen(colours.color(QPalette::Text));
        painter.drawText(baseline, text);

        if (from < to && from <= start + bytes.size() && to > start) {
            const int x0 = left + metrics.horizontalAdvance(text, shownColumn(std::max(from, start) - start));
            int x1 = left +
                     metrics.horizontalAdvance(text, shownColumn(std::min(to, start + bytes.size()) - start));
            if (to > start + bytes.size())
                x1 += metrics.horizontalAdvance(QLatin1Char(' ')); // the line end is selected too
            const QRect selected(x0, top, x1 - x0, height);
            painter.fillRect(selected, colours.brush(QPalette::Highlight));
            painter.save();
            painter.setClipRect(selected);
            painter.setPen(colours.color(QPalette::HighlightedText));
            painter.drawText(baseline, text);
            painter.restore();
        }
        if (preeditAt >= 0) {
            const int x0 = left + metrics.horizontalAdvance(text, preeditAt);
            const int x1 =
                left + metrics.horizontalAdvance(text, preeditAt + static_cast<int>(FPreedit.size()));
            const int y = top + metrics.ascent() + metrics.underlinePos();
            painter.drawLine(x0, y, x1, y);
        }
    }

    if (hasFocus() && FCaretShown)
        painter.fillRect(CaretRect(), colours.brush(QPalette::Text));
    if (FDropShown) {
        const std::size_t line = FLines.LineOf(FDropPosition);
        const int x = left + XOf(line, FDropPosition - FLines.LineStart(line));
        painter.fillRect(QRect(x, LineTop(line), CaretRect().width(), height), colours.brush(QPalette::Text));
    }
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    ShowPending();
    const std::size_t line = FLines.LineOf(FCaret);
    const std::size_t start = FLines.LineStart(line);
    const auto column = [&](std::size_t position) {
        return static_cast<int>(std::clamp(position, start, start + FLines.Line(line).size()) - start);
    };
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
        return ShownLine(line);
    case Qt::ImCurrentSelection:
        return ToQString(SelText());
    case Qt::ImTextBeforeCursor:
        return ToQString(FLines.Line(line).substr(0, FCaret - start));
    case Qt::ImTextAfterCursor:
        return ToQString(FLines.Line(line).substr(FCaret - start));
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}
