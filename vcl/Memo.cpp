// The text area's content: program text, the caret and selection, edits, undo and the clipboard.

#include "vcl/Memo.h"

#include "rtl/TextMoves.h"
#include "vcl/Application.h"
#include "vcl/MemoAccessible.h"
#include "vcl/MemoReaderText.h"
#include "vcl/QtText.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <cassert>

TMemo::TMemo(QWidget* owner)
    : QAbstractScrollArea(owner), FReaderEvents(this, [this] { return ReadersListen(); })
{
    // None of them has a use for added lines: the view takes them up, and screen readers hear of
    // the caret, once the event loop runs.
    FLines.Watch(FWidths, false);
    FLines.Watch(FTransfers, false);
    FLines.Watch(FReaderEvents, false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    InstallMemoAccessibility();
    FWidths.SetFont(font());
    UpdateScrollRanges();
}

TMemo::~TMemo()
{
    // The text goes with the area.
    TMemoMimeData::TextChanging(&FLines);
    if (OwnsPrimarySelection())
        QGuiApplication::clipboard()->clear(QClipboard::Selection);
}

void TMemo::Clear()
{
    DropPreedit();
    FLines.Clear();
    PutCaretAtEnd();
}

void TMemo::AddLine(std::string_view line)
{
    FLines.AddLine(line);
    PutCaretAtEnd();
}

char* TMemo::LineRoom(std::size_t room)
{
    return FLines.LineRoom(room);
}

void TMemo::AddWrittenLine(std::size_t length)
{
    FLines.AddWrittenLine(length);
    PutCaretAtEnd();
}

int TMemo::LineCount() const
{
    return static_cast<int>(FLines.LineCount());
}

std::string TMemo::Text() const
{
    return FLines.Text();
}

bool TMemo::Guarded(const std::function<bool()>& action)
{
    try {
        return action();
    } catch (const std::bad_alloc& error) {
        FLines.EndTyping();
        Application->ShowException(error);
        return true;
    }
}

void TMemo::PutCaretAtEnd()
{
    const std::size_t end = FLines.Size();
    if (FAnchor != FCaret) {
        Reselect({end, end});
    } else {
        // A line of a list being made: no selection to give up, and readers hear of the caret
        // once, when the view catches up.
        FAnchor = FCaret = end;
        FGoalX = -1;
    }
    QueueShowing();
}

void TMemo::QueueShowing()
{
    if (FShowQueued)
        return;
    FShowQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { ShowPending(); }, Qt::QueuedConnection);
}

void TMemo::ShowPending()
{
    if (FShowQueued)
        ShowProgramText();
}

void TMemo::ShowProgramText()
{
    // Deferred, so that a list of millions of lines is laid out once, not at every line
    // (BM_Generate).
    FShowQueued = false;
    horizontalScrollBar()->setRange(0, 0);
    UpdateScrollRanges();
    if (ReadersListen()) {
        QAccessibleTextCursorEvent event(this, AccessibleOffset(FLines, FCaret));
        QAccessible::updateAccessibility(&event);
    }
    ShowCaret();
}

std::size_t TMemo::CaretPosition() const
{
    return FCaret;
}

std::size_t TMemo::AnchorPosition() const
{
    return FAnchor;
}

bool TMemo::HasSelection() const
{
    return FCaret != FAnchor;
}

void TMemo::Select(std::size_t anchor, std::size_t caret)
{
    ShowPending();
    FLines.EndTyping();
    SetSelection(ValidPosition(FLines, anchor), ValidPosition(FLines, caret));
}

void TMemo::SelectAll()
{
    Select(0, FLines.Size());
}

std::string TMemo::SelText() const
{
    return FLines.Text(Selection().From(), Selection().To());
}

void TMemo::SetSelText(const QString& text)
{
    Edit(Selection().From(), Selection().To(), FromQString(text), TUndoUnit::Own);
}

void TMemo::ClearSelection()
{
    if (HasSelection())
        Edit(Selection().From(), Selection().To(), {}, TUndoUnit::Own);
}

std::size_t TMemo::Edit(std::size_t from, std::size_t to, std::string bytes, TUndoUnit unit,
                        const TSelected& selected)
{
    ShowPending();
    FPreedit.clear();
    const TSelection before = Selection();
    TLineStore::TChange change = unit == TUndoUnit::Typing ? FLines.Type(from, to, std::move(bytes))
                                                           : FLines.Replace(from, to, std::move(bytes));
    if (selected)
        change.Selection = selected(change);
    Changed(change);
    if (change.Removed > 0 || change.Inserted > 0)
        FLines.SetStepSelections(before, Selection());
    return change.End();
}

bool TMemo::CanUndo() const
{
    return FLines.CanUndo();
}

bool TMemo::CanRedo() const
{
    return FLines.CanRedo();
}

void TMemo::Undo()
{
    ShowPending();
    DropPreedit();
    if (FLines.CanUndo())
        Changed(FLines.Undo());
}

void TMemo::Redo()
{
    ShowPending();
    DropPreedit();
    if (FLines.CanRedo())
        Changed(FLines.Redo());
}

bool TMemo::ReadersListen() const
{
    return FReadersAsked || QAccessible::isActive();
}

void TMemo::Changed(const TLineStore::TChange& change)
{
    FPreedit.clear();
    // The caret first: the scroll bars' new range reaches the view, which asks where the caret is.
    const std::size_t caret = FCaret;
    // An undo or redo puts back what screen readers can take of the selection.
    const bool undoOrRedo = change.Kind == TChangeKind::Undo || change.Kind == TChangeKind::Redo;
    Reselect(undoOrRedo ? Restorable(change.Selection) : change.Selection);
    if (FCaret == caret && ReadersListen())
        TReaderEvents::TellCaret(this, FLines, FCaret);
    UpdateScrollRanges();
    ShowCaret();
}

TSelection TMemo::Restorable(TSelection selection) const
{
    // Whether or not a reader listens now: one may start at any time, and the area behaves alike.
    const std::size_t end = selection.To();
    if (ReaderLengthBetween(FLines, selection.From(), end) > LargestRestoredSelection)
        return {end, end};
    return selection;
}

void TMemo::Reselect(TSelection selection, bool keepGoal)
{
    assert(FLines.IsPosition(selection.Anchor) && FLines.IsPosition(selection.Caret));
    const TSelection old = Selection();
    FAnchor = selection.Anchor;
    FCaret = selection.Caret;
    if (!keepGoal)
        FGoalX = -1;
    const bool selectionChanged =
        old.Empty() != selection.Empty() ||
        (!selection.Empty() && (selection.From() != old.From() || selection.To() != old.To()));
    if (!selection.Empty())
        ClaimPrimarySelection();
    else if (!old.Empty())
        ReleasePrimarySelection();
    if (ReadersListen()) {
        if (selection.Caret != old.Caret) {
            QAccessibleTextCursorEvent event(this, AccessibleOffset(FLines, FCaret));
            QAccessible::updateAccessibility(&event);
        }
        if (selectionChanged) {
            QAccessibleTextSelectionEvent event(this, AccessibleOffset(FLines, selection.From()),
                                                AccessibleOffset(FLines, selection.To()));
            QAccessible::updateAccessibility(&event);
        }
    }
}

void TMemo::SetSelection(std::size_t anchor, std::size_t caret, bool keepGoal)
{
    Reselect({anchor, caret}, keepGoal);
    ShowCaret();
}

void TMemo::ShowCaret()
{
    EnsureCaretVisible();
    RestartBlinking();
    viewport()->update();
    // Input methods place their candidate window by the caret.
    updateMicroFocus();
}

void TMemo::ClaimPrimarySelection()
{
    // X11's primary selection is whatever is selected now, read only when a program asks for it:
    // selecting ten million lines costs no copy. Claimed once while the selection lasts.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection() || OwnsPrimarySelection())
        return;
    QPointer<TMemo> self(this);
    FPrimary = new TMemoMimeData(
        SelectionSource(FLines, [self] { return self ? self->Selection().Span() : TTextSpan{}; }));
    clipboard->setMimeData(FPrimary, QClipboard::Selection);
}

void TMemo::ReleasePrimarySelection()
{
    // Nothing is selected any more, so there is no primary selection to offer.
    if (OwnsPrimarySelection())
        QGuiApplication::clipboard()->clear(QClipboard::Selection);
}

bool TMemo::OwnsPrimarySelection() const
{
    // The clipboard deletes our data once another takes the selection, in this program or another.
    return FPrimary && QGuiApplication::clipboard()->ownsSelection();
}

void TMemo::CopyToClipboard()
{
    if (!HasSelection())
        return;
    QGuiApplication::clipboard()->setMimeData(TMemoMimeData::Holding(SelText()));
}

void TMemo::CutToClipboard()
{
    if (!HasSelection())
        return;
    CopyToClipboard();
    ClearSelection();
}

void TMemo::PasteFromClipboard()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (mime == nullptr || !mime->hasText())
        return;
    Edit(Selection().From(), Selection().To(), BytesOf(mime), TUndoUnit::Own);
}

std::string TMemo::BytesOf(const QMimeData* mime) const
{
    // Our own text comes as the bytes it was; anything else is converted, line breaks and all.
    if (const auto* own = dynamic_cast<const TMemoMimeData*>(mime))
        return own->Bytes();
    return FromQString(mime->text());
}
