// The text area's content: program text, the caret and selection, edits, undo and the clipboard.

#include "vcl/Memo.h"

#include "vcl/MemoAccessible.h"
#include "vcl/MemoMimeData.h"
#include "vcl/QtText.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>

TMemo::TMemo(QWidget* owner) : QAbstractScrollArea(owner)
{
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
    if (OwnsPrimarySelection())
        QGuiApplication::clipboard()->clear(QClipboard::Selection);
}

void TMemo::Clear()
{
    FLines.Clear();
    FWidths.Forget();
    FCaret = FAnchor = 0;
    FPreedit.clear();
    QueueShowing();
}

void TMemo::AddLine(std::string_view line)
{
    FLines.AddLine(line);
    if (!FShowQueued)
        QueueShowing();
}

char* TMemo::LineRoom(std::size_t room)
{
    return FLines.LineRoom(room);
}

void TMemo::AddWrittenLine(std::size_t length)
{
    FLines.AddWrittenLine(length);
    if (!FShowQueued)
        QueueShowing();
}

int TMemo::LineCount() const
{
    return static_cast<int>(FLines.LineCount());
}

std::string TMemo::Text() const
{
    return FLines.Text();
}

void TMemo::QueueShowing()
{
    if (FShowQueued)
        return;
    FShowQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { ShowPending(); }, Qt::QueuedConnection);
}

void TMemo::ShowPending() const
{
    // The program's text is in the store already; only the view and the caret are behind.
    if (FShowQueued)
        const_cast<TMemo*>(this)->ShowProgramText();
}

void TMemo::ShowProgramText()
{
    FShowQueued = false;
    horizontalScrollBar()->setRange(0, 0);
    UpdateScrollRanges();
    SetSelection(FLines.Size(), FLines.Size());
}

std::size_t TMemo::CaretPosition() const
{
    ShowPending();
    return FCaret;
}

std::size_t TMemo::AnchorPosition() const
{
    ShowPending();
    return FAnchor;
}

bool TMemo::HasSelection() const
{
    ShowPending();
    return FCaret != FAnchor;
}

void TMemo::Select(std::size_t anchor, std::size_t caret)
{
    ShowPending();
    FLines.EndTyping();
    SetSelection(Within(anchor), Within(caret));
}

std::size_t TMemo::Within(std::size_t position) const
{
    position = std::min(position, FLines.Size());
    return std::min(position, LineEnd(FLines.LineOf(position)));
}

void TMemo::SelectAll()
{
    Select(0, FLines.Size());
}

std::string TMemo::SelText() const
{
    ShowPending();
    return FLines.Text(std::min(FAnchor, FCaret), std::max(FAnchor, FCaret));
}

void TMemo::SetSelText(const QString& text)
{
    ShowPending();
    Edit(std::min(FAnchor, FCaret), std::max(FAnchor, FCaret), FromQString(text), TStep::Own);
}

void TMemo::ClearSelection()
{
    if (HasSelection())
        Edit(std::min(FAnchor, FCaret), std::max(FAnchor, FCaret), {}, TStep::Own);
}

std::size_t TMemo::Edit(std::size_t from, std::size_t to, std::string bytes, TStep step)
{
    ShowPending();
    FPreedit.clear();
    const bool accessible = ReadersListen();
    QString removed;
    if (accessible && to > from)
        removed = ToQString(FLines.Text(from, to));

    const std::size_t end = step == TStep::Typing ? FLines.Type(from, to, std::move(bytes))
                                                  : FLines.Replace(from, to, std::move(bytes));
    FWidths.Edited(from, to, end - from);
    if (accessible) {
        if (!removed.isEmpty()) {
            QAccessibleTextRemoveEvent gone(this, AccessibleOffset(from), removed);
            QAccessible::updateAccessibility(&gone);
        }
        if (end > from) {
            QAccessibleTextInsertEvent came(this, AccessibleOffset(from), ToQString(FLines.Text(from, end)));
            QAccessible::updateAccessibility(&came);
        }
    }
    UpdateScrollRanges();
    SetSelection(end, end);
    return end;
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
    if (FLines.CanUndo())
        AfterUndoOrRedo(FLines.Undo());
}

void TMemo::Redo()
{
    ShowPending();
    if (FLines.CanRedo())
        AfterUndoOrRedo(FLines.Redo());
}

bool TMemo::ReadersListen() const
{
    return FReadersAsked || QAccessible::isActive();
}

void TMemo::AfterUndoOrRedo(const TLineStore::TChange& change)
{
    FPreedit.clear();
    FWidths.Edited(change.At, change.At + change.Removed, change.Inserted);
    if (ReadersListen()) {
        // The store gives back how much went, not what: a reader learns the length and the place.
        if (change.Removed > 0) {
            QAccessibleTextRemoveEvent gone(
                this, AccessibleOffset(change.At),
                QString(AccessibleOffset(change.Removed), QChar::ObjectReplacementCharacter));
            QAccessible::updateAccessibility(&gone);
        }
        if (change.Inserted > 0) {
            QAccessibleTextInsertEvent came(this, AccessibleOffset(change.At),
                                            ToQString(FLines.Text(change.At, change.At + change.Inserted)));
            QAccessible::updateAccessibility(&came);
        }
    }
    UpdateScrollRanges();
    const std::size_t end = change.At + change.Inserted;
    SetSelection(end, end);
}

void TMemo::SetSelection(std::size_t anchor, std::size_t caret, bool keepGoal)
{
    const bool moved = caret != FCaret;
    const bool hadSelection = FAnchor != FCaret;
    const std::size_t oldFrom = std::min(FAnchor, FCaret);
    const std::size_t oldTo = std::max(FAnchor, FCaret);
    FAnchor = anchor;
    FCaret = caret;
    if (!keepGoal)
        FGoalX = -1;
    const bool hasSelection = FAnchor != FCaret;
    const bool selectionChanged =
        hadSelection != hasSelection ||
        (hasSelection && (std::min(FAnchor, FCaret) != oldFrom || std::max(FAnchor, FCaret) != oldTo));
    if (hasSelection) {
        ClaimPrimarySelection();
    } else if (hadSelection && OwnsPrimarySelection()) {
        // Nothing is selected any more, so there is no primary selection to offer.
        QGuiApplication::clipboard()->clear(QClipboard::Selection);
    }
    if (ReadersListen()) {
        if (moved) {
            QAccessibleTextCursorEvent event(this, AccessibleOffset(FCaret));
            QAccessible::updateAccessibility(&event);
        }
        if (selectionChanged) {
            QAccessibleTextSelectionEvent event(this, AccessibleOffset(std::min(FAnchor, FCaret)),
                                                AccessibleOffset(std::max(FAnchor, FCaret)));
            QAccessible::updateAccessibility(&event);
        }
    }
    EnsureCaretVisible();
    RestartBlinking();
    viewport()->update();
}

void TMemo::ClaimPrimarySelection()
{
    // X11's primary selection is whatever is selected now, read only when a program asks for it:
    // selecting ten million lines costs no copy. Claimed once while the selection lasts.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection() || OwnsPrimarySelection())
        return;
    QPointer<TMemo> self(this);
    FPrimary = new TMemoMimeData([self] { return self ? self->SelText() : std::string(); });
    clipboard->setMimeData(FPrimary, QClipboard::Selection);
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
    QGuiApplication::clipboard()->setMimeData(new TMemoMimeData([bytes = SelText()] { return bytes; }));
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
    ShowPending();
    Edit(std::min(FAnchor, FCaret), std::max(FAnchor, FCaret), BytesOf(mime), TStep::Own);
}

std::string TMemo::BytesOf(const QMimeData* mime) const
{
    // Our own text comes as the bytes it was; anything else is converted, line breaks and all.
    if (const auto* own = dynamic_cast<const TMemoMimeData*>(mime))
        return own->Bytes();
    return FromQString(mime->text());
}
