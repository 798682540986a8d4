// The text area's commands: keys, the mouse, the context menu, drag and drop, input methods.

#include "vcl/Memo.h"

#include "rtl/CodePage.h"
#include "vcl/MemoMimeData.h"
#include "vcl/QtText.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>

namespace {

enum class TAction {
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    Delete,
    DeleteStartOfWord,
    DeleteEndOfWord,
    NewLine
};

struct TActionKey {
    QKeySequence::StandardKey Key;
    TAction Action;
};

constexpr TActionKey ActionKeys[] = {
    {QKeySequence::Undo, TAction::Undo},
    {QKeySequence::Redo, TAction::Redo},
    {QKeySequence::Cut, TAction::Cut},
    {QKeySequence::Copy, TAction::Copy},
    {QKeySequence::Paste, TAction::Paste},
    {QKeySequence::SelectAll, TAction::SelectAll},
    {QKeySequence::Delete, TAction::Delete},
    {QKeySequence::DeleteStartOfWord, TAction::DeleteStartOfWord},
    {QKeySequence::DeleteEndOfWord, TAction::DeleteEndOfWord},
    {QKeySequence::InsertParagraphSeparator, TAction::NewLine},
    {QKeySequence::InsertLineSeparator, TAction::NewLine},
};

bool IsBackspace(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier);
}

// Ctrl+Y redoes as well, wherever the platform binds Redo to Ctrl+Shift+Z alone.
bool IsCtrlY(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Y && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

// Text a key types: printable, and not a Ctrl combination.
bool IsTyping(const QKeyEvent* event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (modifiers == Qt::ControlModifier)
        return false;
    const QChar first = text.front();
    return first.isPrint() || first.category() == QChar::Other_PrivateUse ||
           (first.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate());
}

enum class TClass { Space, Word, Other };

TClass ClassOf(char byte)
{
    const auto character = CodePageToUnicode(static_cast<unsigned char>(byte));
    const QChar shown(static_cast<char16_t>(character));
    if (shown.isSpace())
        return TClass::Space;
    return shown.isLetterOrNumber() || byte == '_' ? TClass::Word : TClass::Other;
}

QString WithShortcut(const char* text, QKeySequence::StandardKey key)
{
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
    if (bindings.isEmpty())
        return QString::fromUtf8(text);
    return QString::fromUtf8(text) + '\t' + bindings.front().toString(QKeySequence::NativeText);
}

} // namespace

bool TMemo::IsOwnKey(const QKeyEvent* event)
{
    for (const auto& binding : ActionKeys) {
        if (event->matches(binding.Key))
            return true;
    }
    // Alt with a letter stays a window's shortcut, though the area would type the letter.
    const bool plain = !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    return IsBackspace(event) || IsCtrlY(event) || (plain && IsTyping(event));
}

bool TMemo::RunKeyCommand(const QKeyEvent* event)
{
    // Keys are matched as the platform binds them; each move with Shift extends the selection.
    static constexpr struct {
        QKeySequence::StandardKey Move;
        QKeySequence::StandardKey Select;
        TMove Where;
    } MoveKeys[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, TMove::NextChar},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, TMove::PreviousChar},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, TMove::NextWord},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, TMove::PreviousWord},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, TMove::NextLine},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, TMove::PreviousLine},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, TMove::NextPage},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, TMove::PreviousPage},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, TMove::StartOfLine},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, TMove::EndOfLine},
        {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock, TMove::StartOfLine},
        {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock, TMove::EndOfLine},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, TMove::StartOfText},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, TMove::EndOfText},
    };
    for (const auto& binding : MoveKeys) {
        if (event->matches(binding.Move) || event->matches(binding.Select)) {
            RunMove(binding.Where, event->matches(binding.Select));
            return true;
        }
    }

    const std::size_t from = std::min(FAnchor, FCaret);
    const std::size_t to = std::max(FAnchor, FCaret);
    if (IsBackspace(event)) {
        Edit(from < to ? from : PreviousPosition(FCaret), to, {}, TStep::Typing);
        return true;
    }
    if (IsCtrlY(event)) {
        Redo();
        return true;
    }
    for (const auto& binding : ActionKeys) {
        if (!event->matches(binding.Key))
            continue;
        switch (binding.Action) {
        case TAction::Undo:
            Undo();
            break;
        case TAction::Redo:
            Redo();
            break;
        case TAction::Cut:
            CutToClipboard();
            break;
        case TAction::Copy:
            CopyToClipboard();
            break;
        case TAction::Paste:
            PasteFromClipboard();
            break;
        case TAction::SelectAll:
            SelectAll();
            break;
        case TAction::Delete:
            Edit(from, from < to ? to : NextPosition(FCaret), {}, TStep::Typing);
            break;
        case TAction::DeleteStartOfWord:
            Edit(from < to ? from : PreviousWordStart(FCaret), to, {}, TStep::Own);
            break;
        case TAction::DeleteEndOfWord:
            Edit(from, from < to ? to : NextWordStart(FCaret), {}, TStep::Own);
            break;
        case TAction::NewLine:
            Edit(from, to, "\r\n", TStep::Typing);
            break;
        }
        return true;
    }
    if (IsTyping(event)) {
        Edit(from, to, FromQString(event->text()), TStep::Typing);
        return true;
    }
    return false;
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    ShowPending();
    if (RunKeyCommand(event))
        event->accept();
    else
        event->ignore();
}

void TMemo::RunMove(TMove move, bool extend)
{
    const std::size_t from = std::min(FAnchor, FCaret);
    const std::size_t to = std::max(FAnchor, FCaret);
    const std::size_t line = FLines.LineOf(FCaret);
    switch (move) {
    case TMove::NextChar:
        // Without Shift, a selection closes at its end rather than moving on.
        MoveCaret(!extend && from < to ? to : NextPosition(FCaret), extend);
        break;
    case TMove::PreviousChar:
        MoveCaret(!extend && from < to ? from : PreviousPosition(FCaret), extend);
        break;
    case TMove::NextWord:
        MoveCaret(NextWordStart(FCaret), extend);
        break;
    case TMove::PreviousWord:
        MoveCaret(PreviousWordStart(FCaret), extend);
        break;
    case TMove::NextLine:
        MoveCaret(VerticalTarget(1), extend, true);
        break;
    case TMove::PreviousLine:
        MoveCaret(VerticalTarget(-1), extend, true);
        break;
    case TMove::NextPage:
    case TMove::PreviousPage: {
        // The view moves by a page and the caret with it, keeping its place in the view.
        const long long page = move == TMove::NextPage ? VisibleLines() : -VisibleLines();
        ScrollToLine(static_cast<std::size_t>(std::max(0LL, static_cast<long long>(TopLine()) + page)));
        MoveCaret(VerticalTarget(page), extend, true);
        break;
    }
    case TMove::StartOfLine:
        MoveCaret(FLines.LineStart(line), extend);
        break;
    case TMove::EndOfLine:
        MoveCaret(LineEnd(line), extend);
        break;
    case TMove::StartOfText:
        MoveCaret(0, extend);
        break;
    case TMove::EndOfText:
        MoveCaret(FLines.Size(), extend);
        break;
    }
}

std::size_t TMemo::VerticalTarget(long long lines)
{
    // The caret keeps the column it had when it began going up or down, across shorter lines.
    const std::size_t line = FLines.LineOf(FCaret);
    if (FGoalX < 0)
        FGoalX = XOf(line, FCaret - FLines.LineStart(line));
    const long long target = static_cast<long long>(line) + lines;
    if (target < 0)
        return 0;
    if (target >= static_cast<long long>(FLines.Lines()))
        return FLines.Size();
    return PositionOnLine(static_cast<std::size_t>(target), FGoalX);
}

void TMemo::MoveCaret(std::size_t position, bool extend, bool keepGoal)
{
    FLines.EndTyping();
    SetSelection(extend ? FAnchor : position, position, keepGoal);
}

std::size_t TMemo::LineEnd(std::size_t line) const
{
    return FLines.LineEnd(line);
}

std::size_t TMemo::NextPosition(std::size_t position) const
{
    const std::size_t line = FLines.LineOf(position);
    if (position < LineEnd(line))
        return position + 1;
    return line + 1 < FLines.Lines() ? FLines.LineStart(line + 1) : position;
}

std::size_t TMemo::PreviousPosition(std::size_t position) const
{
    if (position == 0)
        return 0;
    const std::size_t line = FLines.LineOf(position);
    return position > FLines.LineStart(line) ? position - 1 : LineEnd(line - 1);
}

std::size_t TMemo::NextWordStart(std::size_t position) const
{
    // Over the rest of the word or run of marks, then over the blanks after it; a line end is a
    // stop of its own.
    const std::size_t line = FLines.LineOf(position);
    const std::size_t start = FLines.LineStart(line);
    const std::string_view text = FLines.Line(line);
    std::size_t column = position - start;
    if (column >= text.size())
        return NextPosition(position);
    const TClass first = ClassOf(text[column]);
    if (first != TClass::Space) {
        while (column < text.size() && ClassOf(text[column]) == first)
            ++column;
    }
    while (column < text.size() && ClassOf(text[column]) == TClass::Space)
        ++column;
    return start + column;
}

std::size_t TMemo::PreviousWordStart(std::size_t position) const
{
    const std::size_t line = FLines.LineOf(position);
    const std::size_t start = FLines.LineStart(line);
    const std::string_view text = FLines.Line(line);
    std::size_t column = position - start;
    if (column == 0)
        return PreviousPosition(position);
    while (column > 0 && ClassOf(text[column - 1]) == TClass::Space)
        --column;
    if (column > 0) {
        const TClass last = ClassOf(text[column - 1]);
        while (column > 0 && ClassOf(text[column - 1]) == last)
            --column;
    }
    return start + column;
}

std::pair<std::size_t, std::size_t> TMemo::WordAt(std::size_t position) const
{
    const std::size_t line = FLines.LineOf(position);
    const std::size_t start = FLines.LineStart(line);
    const std::string_view text = FLines.Line(line);
    if (text.empty())
        return {position, position};
    std::size_t column = std::min(position - start, text.size() - 1);
    const TClass kind = ClassOf(text[column]);
    std::size_t first = column;
    std::size_t last = column + 1;
    while (first > 0 && ClassOf(text[first - 1]) == kind)
        --first;
    while (last < text.size() && ClassOf(text[last]) == kind)
        ++last;
    return {start + first, start + last};
}

void TMemo::mousePressEvent(QMouseEvent* event)
{
    ShowPending();
    FLines.EndTyping();
    const QPoint point = event->position().toPoint();
    const std::size_t position = PositionAt(point);
    if (event->button() == Qt::MiddleButton) {
        PasteSelectionAt(position);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;

    const QStyleHints* hints = QGuiApplication::styleHints();
    if (FDoubleClickTime.isValid() && !FDoubleClickTime.hasExpired(hints->mouseDoubleClickInterval()) &&
        (point - FDoubleClickPoint).manhattanLength() < hints->startDragDistance()) {
        // The third click: the whole line, with its line end.
        FDoubleClickTime.invalidate();
        const std::size_t line = FLines.LineOf(position);
        const std::size_t next = line + 1 < FLines.Lines() ? FLines.LineStart(line + 1) : LineEnd(line);
        SetSelection(FLines.LineStart(line), next);
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const std::size_t from = std::min(FAnchor, FCaret);
    const std::size_t to = std::max(FAnchor, FCaret);
    if (!extend && from < to && position >= from && position < to) {
        // Perhaps the start of a drag of the selection; a click without moving places the caret.
        FDragPending = true;
        FPressPoint = point;
        return;
    }
    MoveCaret(position, extend);
    FMouseSelecting = true;
}

void TMemo::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (FDragPending) {
        if ((point - FPressPoint).manhattanLength() >= QGuiApplication::styleHints()->startDragDistance()) {
            FDragPending = false;
            StartDrag();
        }
        return;
    }
    if (FMouseSelecting && (event->buttons() & Qt::LeftButton)) {
        FMousePoint = point;
        MoveCaret(PositionAt(point), true);
        if (viewport()->rect().contains(point))
            FDragScrollTimer.stop();
        else if (!FDragScrollTimer.isActive())
            FDragScrollTimer.start(50, this);
    }
}

void TMemo::DragScroll()
{
    // The same point outside the view lies one step further each time the view has moved.
    if (!FMouseSelecting || viewport()->rect().contains(FMousePoint)) {
        FDragScrollTimer.stop();
        return;
    }
    MoveCaret(PositionAt(FMousePoint), true);
}

void TMemo::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (FDragPending) {
        FDragPending = false;
        MoveCaret(PositionAt(FPressPoint), false);
    }
    FMouseSelecting = false;
    FDragScrollTimer.stop();
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    ShowPending();
    FDragPending = false;
    FMouseSelecting = false;
    const QPoint point = event->position().toPoint();
    const auto [first, last] = WordAt(PositionAt(point));
    SetSelection(first, last);
    FDoubleClickTime.start();
    FDoubleClickPoint = point;
}

void TMemo::PasteSelectionAt(std::size_t position)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        return;
    const QMimeData* mime = clipboard->mimeData(QClipboard::Selection);
    if (mime == nullptr || !mime->hasText())
        return;
    // Read before the edit: our own selection is read as it is at the time.
    std::string bytes = BytesOf(mime);
    Edit(position, position, std::move(bytes), TStep::Own);
}

QMenu* TMemo::CreateContextMenu()
{
    ShowPending();
    auto* menu = new QMenu(this);
    const auto add = [&](const char* text, QKeySequence::StandardKey key, bool enabled, auto run) {
        QAction* action = menu->addAction(WithShortcut(text, key));
        action->setEnabled(enabled);
        QObject::connect(action, &QAction::triggered, this, run);
    };
    const bool selected = FAnchor != FCaret;
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    add("&Undo", QKeySequence::Undo, CanUndo(), [this] { Undo(); });
    add("&Redo", QKeySequence::Redo, CanRedo(), [this] { Redo(); });
    menu->addSeparator();
    add("Cu&t", QKeySequence::Cut, selected, [this] { CutToClipboard(); });
    add("&Copy", QKeySequence::Copy, selected, [this] { CopyToClipboard(); });
    add("&Paste", QKeySequence::Paste, clipboard != nullptr && clipboard->hasText(),
        [this] { PasteFromClipboard(); });
    add("Delete", QKeySequence::Delete, selected, [this] { ClearSelection(); });
    menu->addSeparator();
    const bool all = std::min(FAnchor, FCaret) == 0 && std::max(FAnchor, FCaret) == FLines.Size();
    add("Select &All", QKeySequence::SelectAll, FLines.Size() > 0 && !all, [this] { SelectAll(); });
    return menu;
}

void TMemo::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = CreateContextMenu();
    // From the keyboard the menu opens at the caret, not wherever the mouse happens to be.
    const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
    menu->exec(keyboard ? viewport()->mapToGlobal(CaretRect().bottomLeft()) : event->globalPos());
    delete menu;
}

void TMemo::StartDrag()
{
    auto* drag = new QDrag(this);
    drag->setMimeData(new TMemoMimeData([bytes = SelText()] { return bytes; }));
    const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // A move into this area was done by its drop; a move elsewhere takes the text away from here.
    if (done == Qt::MoveAction && drag->target() != viewport() && drag->target() != this)
        ClearSelection();
    drag->deleteLater();
}

void TMemo::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    FDropShown = true;
    FDropPosition = PositionAt(event->position().toPoint());
    viewport()->update();
}

void TMemo::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    FDropPosition = PositionAt(event->position().toPoint());
    viewport()->update();
}

void TMemo::dragLeaveEvent(QDragLeaveEvent*)
{
    FDropShown = false;
    viewport()->update();
}

void TMemo::dropEvent(QDropEvent* event)
{
    ShowPending();
    FDropShown = false;
    FLines.EndTyping();
    const std::size_t at = PositionAt(event->position().toPoint());
    std::string bytes = BytesOf(event->mimeData());
    const std::size_t size = bytes.size();
    const std::size_t from = std::min(FAnchor, FCaret);
    const std::size_t to = std::max(FAnchor, FCaret);
    const bool own = event->source() == this || event->source() == viewport();
    if (own && event->dropAction() == Qt::MoveAction) {
        if (at >= from && at <= to) {
            event->setDropAction(Qt::IgnoreAction);
            event->accept();
            viewport()->update();
            return;
        }
        // A move within the area is one edit of the span from the selection to the drop place.
        if (at < from) {
            Edit(at, to, bytes + FLines.Text(at, from), TStep::Own);
            SetSelection(at, at + size);
        } else {
            Edit(from, at, FLines.Text(to, at) + bytes, TStep::Own);
            SetSelection(at - size, at);
        }
    } else {
        const std::size_t end = Edit(at, at, std::move(bytes), TStep::Own);
        SetSelection(at, end);
    }
    event->acceptProposedAction();
    setFocus();
}

void TMemo::inputMethodEvent(QInputMethodEvent* event)
{
    ShowPending();
    std::size_t from = std::min(FAnchor, FCaret);
    std::size_t to = std::max(FAnchor, FCaret);
    if (from == to && event->replacementLength() > 0) {
        // The input method may replace text around the caret, on the caret's line.
        const std::size_t line = FLines.LineOf(FCaret);
        const auto start = static_cast<long long>(FLines.LineStart(line));
        const auto end = static_cast<long long>(LineEnd(line));
        const long long first =
            std::clamp<long long>(static_cast<long long>(FCaret) + event->replacementStart(), start, end);
        from = static_cast<std::size_t>(first);
        to = static_cast<std::size_t>(std::clamp<long long>(first + event->replacementLength(), first, end));
    }
    // Composing over a selection replaces it, as typing does.
    const bool replaces = event->replacementLength() > 0 || !event->preeditString().isEmpty();
    if (!event->commitString().isEmpty() || (from != to && replaces))
        Edit(from, to, FromQString(event->commitString()), TStep::Typing);
    FPreedit = event->preeditString();
    FPreeditCaret = static_cast<int>(FPreedit.size());
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor)
            FPreeditCaret = std::clamp(attribute.start, 0, static_cast<int>(FPreedit.size()));
    }
    EnsureCaretVisible();
    viewport()->update();
    event->accept();
}
