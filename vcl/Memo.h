#pragma once

#include "rtl/LineStore.h"
#include "rtl/TextSelection.h"
#include "vcl/MemoMimeData.h"
#include "vcl/MemoReaderEvents.h"
#include "vcl/MemoWidths.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class QMenu;

// A multi-line text area made for lists of millions of lines: single-byte lines in the program's
// code page, each ended by CR LF, no wrap, one font (the widget's, kerning off: TMemoWidths),
// left to right. Only what is in view is drawn and measured, of a long line too; the vertical
// scroll bar is always shown, its values standing for lines by scale past its range (ScrollScale),
// there is no horizontal one, and the view follows the caret sideways along a long line. Tab and
// Shift+Tab move the focus on.
//
// The text is a TLineStore. Text the program puts in (Clear, AddLine) goes straight into the store,
// outside the undo history, and the caret goes after it at once; the view takes it up when the
// event loop runs again, or when any event reaches the area first. What the user types, pastes or drops
// is an edit of the store: every line break in it becomes CR LF, and a character the code page
// cannot hold becomes '?', so that the area shows exactly what a page of it holds.
//
// Positions are byte offsets into the text, as in TLineStore; the selection runs from the anchor to
// the caret. A number given as a position, here or by a screen reader or an input method, is taken
// as the nearest position: past the end as the end, between a CR and its LF as the line's end.
//
// The area draws, scrolls and lays itself out, so callers must not use: setViewport(),
// setViewportMargins(), setHorizontalScrollBar(), setVerticalScrollBar(), the scroll bar policies
// (the layout fixes them), setRange() or setMaximum() of either scroll bar (their ranges follow the
// text; setValue() of the vertical one scrolls), setCornerWidget(), addScrollBarWidget(),
// setSizeAdjustPolicy(), or an event filter on viewport() that eats its events.
class TMemo : public QAbstractScrollArea {
public:
    explicit TMemo(QWidget* owner);
    ~TMemo() override;

    // Program text: empties the area and its undo history.
    void Clear();
    // Program text: the line after the last line, followed by a line break. An append into the
    // store and nothing more: the view catches up when the event loop runs.
    void AddLine(std::string_view line);
    // The same for a line made in place (TLineStore::LineRoom and AddWrittenLine).
    char* LineRoom(std::size_t room);
    void AddWrittenLine(std::size_t length);
    // The lines a page is made of: a final empty line is not counted.
    int LineCount() const;
    // Every line, with CR LF between them as the area holds them.
    std::string Text() const;
    // The text itself, for reading without a copy.
    const TLineStore& Lines() const { return FLines; }

    std::size_t CaretPosition() const;
    std::size_t AnchorPosition() const;
    bool HasSelection() const;
    // Both positions are kept within the text; the view scrolls to the caret.
    void Select(std::size_t anchor, std::size_t caret);
    void SelectAll();
    std::string SelText() const;
    // Puts the text in the place of the selection, as the user's edit.
    void SetSelText(const QString& text);
    // Removes the selected text, as the user's edit.
    void ClearSelection();

    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();

    bool CanUndo() const;
    bool CanRedo() const;
    void Undo();
    void Redo();

    // The context menu: Undo, Redo, Cut, Copy, Paste, Delete, Select All, each enabled only where
    // it applies. The caller owns it.
    QMenu* CreateContextMenu();

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // The view: the first line shown, how many whole lines fit, and where the character at a
    // position is drawn, in the viewport's coordinates.
    std::size_t TopLine() const;
    int VisibleLines() const;
    // Scrolls so that the line is the first shown, as far as the text allows.
    void ScrollToLine(std::size_t line);
    QRect PositionRect(std::size_t position) const;

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    friend class TMemoAccessible;

    // How an edit enters the undo history: a step of its own, or typing that may go on in the
    // step before.
    enum class TUndoUnit { Own, Typing };
    // What a key asks for, and the keys that ask for it (MemoCommands.cpp).
    enum class TCommand;
    struct TCommandKey;

    // Runs what an event asks of the area. A user's edit that runs out of memory changes nothing,
    // the store's edits being all or nothing, and is shown in the error box; the window goes on.
    bool Guarded(const std::function<bool()>& action);

    // Program text puts the caret after it at once; the view takes it up when the event loop runs.
    void PutCaretAtEnd();
    void QueueShowing();
    void ShowPending();
    void ShowProgramText();

    // Edits: the text from one position to another gives way to the bytes, already in the code
    // page; the caret goes after them, or selected says what is selected after the edit, after a
    // redo too. Returns where they end.
    using TSelected = std::function<TSelection(const TLineStore::TChange& change)>;
    std::size_t Edit(std::size_t from, std::size_t to, std::string bytes, TUndoUnit unit,
                     const TSelected& selected = {});
    // The area's own part of a user's edit, an undo or a redo, once the store has changed and told
    // its watchers: the selection the change leaves, the caret told to readers, the view.
    void Changed(const TLineStore::TChange& change);
    // The selection an undo or redo puts back, or the caret at its end where screen readers could
    // not take it (LargestRestoredSelection).
    TSelection Restorable(TSelection selection) const;
    // The bytes of text that comes in from the clipboard, a drop or the primary selection.
    std::string BytesOf(const QMimeData* mime) const;

    // The caret and the selection. Every change of them goes through Reselect, which keeps the
    // primary selection and screen readers up to date; SetSelection also brings the view along
    // (ShowCaret).
    TSelection Selection() const noexcept { return {FAnchor, FCaret}; }
    void Reselect(TSelection selection, bool keepGoal = false);
    void SetSelection(std::size_t anchor, std::size_t caret, bool keepGoal = false);
    void ShowCaret();
    void ClaimPrimarySelection();
    void ReleasePrimarySelection();
    bool OwnsPrimarySelection() const;
    // Screen readers are told of changes once one is active or has read the text as text: the
    // events carry the text that came and went, which nobody should pay for unasked.
    bool ReadersListen() const;

    // Key and mouse commands (MemoCommands.cpp). IsOwnKey tells the keys the area acts on.
    static const TCommandKey* CommandKeyOf(const QKeyEvent* event);
    static bool IsOwnKey(const QKeyEvent* event);
    bool RunKeyCommand(const QKeyEvent* event);
    void RunCommand(TCommand command, bool extend);
    std::size_t VerticalTarget(long long lines);
    void MoveCaret(std::size_t position, bool extend, bool keepGoal = false);
    void StartDrag();
    void DragScroll();
    void SelectTo(QPoint point);
    void PasteSelectionAt(std::size_t position);

    // Input methods: a preedit is committed where the user leaves it (a click, focus loss) and
    // dropped, the input method with it, where the text under it changes otherwise (Undo(),
    // Redo(), program text); the undo and redo keys leave it be. SurroundingSpan is the part of the
    // caret's line they are told of.
    void CommitPreedit();
    void DropPreedit();
    TTextSpan SurroundingSpan() const;

    std::size_t PositionOnLine(std::size_t line, int x) const;

    // The view (MemoView.cpp).
    void UpdateScrollRanges();
    std::size_t LastTopLine() const;
    void EnsureCaretVisible();
    void RestartBlinking();
    int LineHeight() const;
    int LineTop(std::size_t line) const;
    int XOf(std::size_t line, std::size_t column) const;
    std::size_t PositionAt(QPoint point) const;
    QRect CaretRect() const;

    TLineStore FLines;
    // The store's watchers: where columns are drawn (kept sums, filled in as asked), the transfers
    // reading the text, and what screen readers are told of each edit.
    mutable TMemoWidths FWidths;
    TTransfersWatcher FTransfers;
    TReaderEvents FReaderEvents;
    std::size_t FCaret = 0;
    std::size_t FAnchor = 0;
    int FGoalX = -1;          // where up and down keep the caret, in text pixels; -1 where it is at
    bool FShowQueued = false; // the view is behind the program text
    // The first line shown: the vertical scroll bar's value stands for it, by scale past the bar's
    // range (ScrollScale), so it is kept here exactly.
    std::size_t FTopLine = 0;
    bool FScrollingToLine = false;

    QBasicTimer FBlinkTimer;
    QBasicTimer FMeasureTimer;    // measures the caret's line on while idle
    QBasicTimer FDragScrollTimer; // a drag that selects goes on scrolling while outside the view
    QPoint FMousePoint;
    bool FCaretShown = true;

    QString FPreedit; // input method text being composed, shown at the caret
    int FPreeditCaret = 0;

    // Mouse: selecting by a drag, the place of a possible drag of the selection, the last
    // double-click for a triple one, and the drop's place while a drag hovers.
    bool FMouseSelecting = false;
    // What a drag selects by: characters after a click, words after a double click, lines after
    // a triple one; and the word or line it started on.
    enum class TUnit { Character, Word, Line };
    TUnit FSelectingBy = TUnit::Character;
    TTextSpan FFirstUnit;
    bool FDragPending = false;
    QPoint FPressPoint;
    QElapsedTimer FDoubleClickTime;
    QPoint FDoubleClickPoint;
    std::size_t FDropPosition = 0;
    bool FDropShown = false;
    QPointer<QMimeData> FPrimary; // what this area offers as the primary selection
    bool FReadersAsked = false;
};
