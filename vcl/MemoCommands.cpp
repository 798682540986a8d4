// The text area's commands: keys, the mouse, the context menu, drag and drop, input methods.

#include "vcl/Memo.h"

#include "rtl/TextMoves.h"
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

QString WithShortcut(const char* text, QKeySequence::StandardKey key)
{
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
    if (bindings.isEmpty())
        return QString::fromUtf8(text);
    return QString::fromUtf8(text) + '\t' + bindings.front().toString(QKeySequence::NativeText);
}

} // namespace

enum class TMemo::TCommand {
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    Delete,
    DeleteStartOfWord,
    DeleteEndOfWord,
    NewLine,
    NextChar,
    PreviousChar,
    NextWord,
    PreviousWord,
    NextLine,
    PreviousLine,
    NextPage,
    PreviousPage,
    StartOfLine,
    EndOfLine,
    StartOfText,
    EndOfText
};

struct TMemo::TCommandKey {
    QKeySequence::StandardKey Key;
    TCommand Command;
    bool Extend; // a move that extends the selection
};

const TMemo::TCommandKey* TMemo::CommandKeyOf(const QKeyEvent* event)
{
    // Keys are matched as the platform binds them; each move with Shift extends the selection.
    static constexpr TCommandKey CommandKeys[] = {
        {QKeySequence::Undo, TCommand::Undo, false},
        {QKeySequence::Redo, TCommand::Redo, false},
        {QKeySequence::Cut, TCommand::Cut, false},
        {QKeySequence::Copy, TCommand::Copy, false},
        {QKeySequence::Paste, TCommand::Paste, false},
        {QKeySequence::SelectAll, TCommand::SelectAll, false},
        {QKeySequence::Delete, TCommand::Delete, false},
        {QKeySequence::DeleteStartOfWord, TCommand::DeleteStartOfWord, false},
        {QKeySequence::DeleteEndOfWord, TCommand::DeleteEndOfWord, false},
        {QKeySequence::InsertParagraphSeparator, TCommand::NewLine, false},
        {QKeySequence::InsertLineSeparator, TCommand::NewLine, false},
        {QKeySequence::MoveToNextChar, TCommand::NextChar, false},
        {QKeySequence::SelectNextChar, TCommand::NextChar, true},
        {QKeySequence::MoveToPreviousChar, TCommand::PreviousChar, false},
        {QKeySequence::SelectPreviousChar, TCommand::PreviousChar, true},
        {QKeySequence::MoveToNextWord, TCommand::NextWord, false},
        {QKeySequence::SelectNextWord, TCommand::NextWord, true},
        {QKeySequence::MoveToPreviousWord, TCommand::PreviousWord, false},
        {QKeySequence::SelectPreviousWord, TCommand::PreviousWord, true},
        {QKeySequence::MoveToNextLine, TCommand::NextLine, false},
        {QKeySequence::SelectNextLine, TCommand::NextLine, true},
        {QKeySequence::MoveToPreviousLine, TCommand::PreviousLine, false},
        {QKeySequence::SelectPreviousLine, TCommand::PreviousLine, true},
        {QKeySequence::MoveToNextPage, TCommand::NextPage, false},
        {QKeySequence::SelectNextPage, TCommand::NextPage, true},
        {QKeySequence::MoveToPreviousPage, TCommand::PreviousPage, false},
        {QKeySequence::SelectPreviousPage, TCommand::PreviousPage, true},
        {QKeySequence::MoveToStartOfLine, TCommand::StartOfLine, false},
        {QKeySequence::SelectStartOfLine, TCommand::StartOfLine, true},
        {QKeySequence::MoveToEndOfLine, TCommand::EndOfLine, false},
        {QKeySequence::SelectEndOfLine, TCommand::EndOfLine, true},
        {QKeySequence::MoveToStartOfBlock, TCommand::StartOfLine, false},
        {QKeySequence::SelectStartOfBlock, TCommand::StartOfLine, true},
        {QKeySequence::MoveToEndOfBlock, TCommand::EndOfLine, false},
        {QKeySequence::SelectEndOfBlock, TCommand::EndOfLine, true},
        {QKeySequence::MoveToStartOfDocument, TCommand::StartOfText, false},
        {QKeySequence::SelectStartOfDocument, TCommand::StartOfText, true},
        {QKeySequence::MoveToEndOfDocument, TCommand::EndOfText, false},
        {QKeySequence::SelectEndOfDocument, TCommand::EndOfText, true},
    };
    for (const TCommandKey& binding : CommandKeys) {
        if (event->matches(binding.Key))
            return &binding;
    }
    return nullptr;
}

bool TMemo::IsOwnKey(const QKeyEvent* event)
{
    // Alt with a letter stays a window's shortcut, though the area would type the letter.
    const bool plain = !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    return CommandKeyOf(event) != nullptr || IsBackspace(event) || IsCtrlY(event) ||
           (plain && IsTyping(event));
}

bool TMemo::RunKeyCommand(const QKeyEvent* event)
{
    const TSelection selection = Selection();
    if (IsBackspace(event)) {
        Edit(selection.Empty() ? PreviousPosition(FLines, FCaret) : selection.From(), selection.To(), {},
             TUndoUnit::Typing);
        return true;
    }
    const TCommandKey* binding = CommandKeyOf(event);
    const bool undoOrRedo =
        IsCtrlY(event) ||
        (binding != nullptr && (binding->Command == TCommand::Undo || binding->Command == TCommand::Redo));
    if (undoOrRedo && !FPreedit.isEmpty()) {
        // While composing, the input method keeps its composition for Return to commit; an undo
        // or redo would take back an edit made before it, elsewhere.
        return true;
    }
    if (IsCtrlY(event)) {
        Redo();
        return true;
    }
    if (binding != nullptr) {
        RunCommand(binding->Command, binding->Extend);
        return true;
    }
    if (IsTyping(event)) {
        Edit(selection.From(), selection.To(), FromQString(event->text()), TUndoUnit::Typing);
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

void TMemo::RunCommand(TCommand command, bool extend)
{
    const TSelection selection = Selection();
    const std::size_t from = selection.From();
    const std::size_t to = selection.To();
    const std::size_t line = FLines.LineOf(FCaret);
    switch (command) {
    case TCommand::Undo:
        Undo();
        break;
    case TCommand::Redo:
        Redo();
        break;
    case TCommand::Cut:
        CutToClipboard();
        break;
    case TCommand::Copy:
        CopyToClipboard();
        break;
    case TCommand::Paste:
        PasteFromClipboard();
        break;
    case TCommand::SelectAll:
        SelectAll();
        break;
    case TCommand::Delete:
        Edit(from, selection.Empty() ? NextPosition(FLines, FCaret) : to, {}, TUndoUnit::Typing);
        break;
    case TCommand::DeleteStartOfWord:
        Edit(selection.Empty() ? PreviousWordStart(FLines, FCaret) : from, to, {}, TUndoUnit::Own);
        break;
    case TCommand::DeleteEndOfWord:
        Edit(from, selection.Empty() ? NextWordStart(FLines, FCaret) : to, {}, TUndoUnit::Own);
        break;
    case TCommand::NewLine:
        // A line end closes the run of typing before it, and is a step of its own.
        Edit(from, to, "\r\n", TUndoUnit::Own);
        break;
    case TCommand::NextChar:
        // Without Shift, a selection closes at its end rather than moving on.
        MoveCaret(!extend && !selection.Empty() ? to : NextPosition(FLines, FCaret), extend);
        break;
    case TCommand::PreviousChar:
        MoveCaret(!extend && !selection.Empty() ? from : PreviousPosition(FLines, FCaret), extend);
        break;
    case TCommand::NextWord:
        MoveCaret(NextWordStart(FLines, FCaret), extend);
        break;
    case TCommand::PreviousWord:
        MoveCaret(PreviousWordStart(FLines, FCaret), extend);
        break;
    case TCommand::NextLine:
        MoveCaret(VerticalTarget(1), extend, true);
        break;
    case TCommand::PreviousLine:
        MoveCaret(VerticalTarget(-1), extend, true);
        break;
    case TCommand::NextPage:
    case TCommand::PreviousPage: {
        // The view moves by a page and the caret with it, keeping its place in the view.
        const long long page = command == TCommand::NextPage ? VisibleLines() : -VisibleLines();
        ScrollToLine(static_cast<std::size_t>(std::max(0LL, static_cast<long long>(TopLine()) + page)));
        MoveCaret(VerticalTarget(page), extend, true);
        break;
    }
    case TCommand::StartOfLine:
        MoveCaret(FLines.LineStart(line), extend);
        break;
    case TCommand::EndOfLine:
        MoveCaret(FLines.LineEnd(line), extend);
        break;
    case TCommand::StartOfText:
        MoveCaret(0, extend);
        break;
    case TCommand::EndOfText:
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
    if (target >= static_cast<long long>(FLines.ShownLines()))
        return FLines.Size();
    return PositionOnLine(static_cast<std::size_t>(target), FGoalX);
}

void TMemo::MoveCaret(std::size_t position, bool extend, bool keepGoal)
{
    FLines.EndTyping();
    SetSelection(extend ? FAnchor : position, position, keepGoal);
}

void TMemo::mousePressEvent(QMouseEvent* event)
{
    ShowPending();
    CommitPreedit();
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
        FFirstUnit = LineAt(FLines, position);
        FSelectingBy = TUnit::Line;
        FMouseSelecting = true;
        SetSelection(FFirstUnit.From, FFirstUnit.To);
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const std::size_t from = Selection().From();
    const std::size_t to = Selection().To();
    if (!extend && from < to && position >= from && position < to) {
        // Perhaps the start of a drag of the selection; a click without moving places the caret.
        FDragPending = true;
        FPressPoint = point;
        return;
    }
    MoveCaret(position, extend);
    FSelectingBy = TUnit::Character;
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
        SelectTo(point);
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
    SelectTo(FMousePoint);
}

void TMemo::SelectTo(QPoint point)
{
    const std::size_t position = PositionAt(point);
    if (FSelectingBy == TUnit::Character) {
        MoveCaret(position, true);
        return;
    }
    // By whole words or lines: the first one stays selected, whichever way the drag goes.
    const TTextSpan reached =
        FSelectingBy == TUnit::Word ? WordAt(FLines, position) : LineAt(FLines, position);
    if (reached.From < FFirstUnit.From)
        SetSelection(FFirstUnit.To, reached.From);
    else
        SetSelection(FFirstUnit.From, std::max(reached.To, FFirstUnit.To));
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
    const QPoint point = event->position().toPoint();
    FFirstUnit = WordAt(FLines, PositionAt(point));
    FSelectingBy = TUnit::Word;
    FMouseSelecting = true;
    SetSelection(FFirstUnit.From, FFirstUnit.To);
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
    Edit(position, position, std::move(bytes), TUndoUnit::Own);
}

QMenu* TMemo::CreateContextMenu()
{
    ShowPending();
    auto* menu = new QMenu(this);
    const auto add = [&](const char* text, QKeySequence::StandardKey key, bool enabled, auto run) {
        QAction* action = menu->addAction(WithShortcut(text, key));
        action->setEnabled(enabled);
        // The menu runs its command in an event loop of its own, which an exception must not leave.
        QObject::connect(action, &QAction::triggered, this, [this, run] {
            Guarded([&run] {
                run();
                return true;
            });
        });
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
    const bool all = Selection().From() == 0 && Selection().To() == FLines.Size();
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
    drag->setMimeData(TMemoMimeData::Holding(SelText()));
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
    const std::size_t from = Selection().From();
    const std::size_t to = Selection().To();
    const bool own = event->source() == this || event->source() == viewport();
    if (own && event->dropAction() == Qt::MoveAction) {
        if (at >= from && at <= to) {
            event->setDropAction(Qt::IgnoreAction);
            event->accept();
            viewport()->update();
            return;
        }
        // A move within the area is one edit of the span from the selection to the drop place;
        // what was dropped is selected, after a redo too.
        if (at < from)
            Edit(at, to, bytes + FLines.Text(at, from), TUndoUnit::Own,
                 [at, size](const TLineStore::TChange&) {
                     return TSelection{at, at + size};
                 });
        else
            Edit(from, at, FLines.Text(to, at) + bytes, TUndoUnit::Own,
                 [at, size](const TLineStore::TChange&) {
                     return TSelection{at - size, at};
                 });
    } else {
        Edit(at, at, std::move(bytes), TUndoUnit::Own, [at](const TLineStore::TChange& change) {
            return TSelection{at, change.End()};
        });
    }
    event->acceptProposedAction();
    setFocus();
}

void TMemo::inputMethodEvent(QInputMethodEvent* event)
{
    ShowPending();
    std::size_t from = Selection().From();
    std::size_t to = Selection().To();
    if (from == to && event->replacementLength() > 0) {
        // The input method may replace text around the caret, on the caret's line.
        const std::size_t line = FLines.LineOf(FCaret);
        const auto start = static_cast<long long>(FLines.LineStart(line));
        const auto end = static_cast<long long>(FLines.LineEnd(line));
        const long long first =
            std::clamp<long long>(static_cast<long long>(FCaret) + event->replacementStart(), start, end);
        from = static_cast<std::size_t>(first);
        to = static_cast<std::size_t>(std::clamp<long long>(first + event->replacementLength(), first, end));
    }
    // Composing over a selection replaces it, as typing does.
    const bool replaces = event->replacementLength() > 0 || !event->preeditString().isEmpty();
    if (!event->commitString().isEmpty() || (from != to && replaces))
        Edit(from, to, FromQString(event->commitString()), TUndoUnit::Typing);
    FPreedit = event->preeditString();
    FPreeditCaret = static_cast<int>(FPreedit.size());
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor)
            FPreeditCaret = std::clamp(attribute.start, 0, static_cast<int>(FPreedit.size()));
    }
    EnsureCaretVisible();
    viewport()->update();
    updateMicroFocus();
    event->accept();
}

void TMemo::CommitPreedit()
{
    if (FPreedit.isEmpty())
        return;
    // The input method hands over what it composes, as a commit, while the area has the focus.
    if (QGuiApplication::focusObject() == this)
        QGuiApplication::inputMethod()->commit();
    if (FPreedit.isEmpty())
        return;
    // One that did not, or that has lost the area already, forgets it, and the area keeps it.
    const QString composed = FPreedit;
    FPreedit.clear();
    QGuiApplication::inputMethod()->reset();
    Edit(Selection().From(), Selection().To(), FromQString(composed), TUndoUnit::Own);
}

void TMemo::DropPreedit()
{
    if (FPreedit.isEmpty())
        return;
    FPreedit.clear();
    QGuiApplication::inputMethod()->reset();
    viewport()->update();
}

TTextSpan TMemo::SurroundingSpan() const
{
    // A few KB of the caret's line around the caret: a line may be as long as the whole text.
    constexpr std::size_t Room = 4096;
    const std::size_t line = FLines.LineOf(FCaret);
    const std::size_t start = FLines.LineStart(line);
    const std::size_t end = FLines.LineEnd(line);
    const std::size_t from = FCaret - std::min(FCaret - start, Room / 2);
    const std::size_t to = std::min(end, from + Room);
    return {std::max(start, to - std::min(to - start, Room)), to};
}
