#pragma once

#include <QPlainTextEdit>

#include <string>
#include <string_view>

// A multi-line text area whose lines end in CR LF as the program sees them.
//
// A command may append a million lines. Appends are gathered and given to the widget in one piece
// when the event loop runs again (or when the content is read), so that the text area is laid
// out and drawn once, and text put in by the program never fills the undo history. The text the
// program put in is kept as it was given until someone edits it, so that reading it back costs a
// copy, not a conversion of the whole document.
class TMemo : public QPlainTextEdit {
public:
    explicit TMemo(QWidget* owner);

    // Empties the text area.
    void Clear();

    // Adds the text after the last line, followed by a line break.
    void AddLine(std::string_view line);

    // The lines the text area holds, not counting a final empty line.
    int LineCount();

    // Every line, with CR LF between them as the text area holds them.
    std::string Text();

protected:
    // Every line break in the text area is a paragraph of its own, never a line separator inside
    // one: typed Shift+Enter and pasted or dropped text are made so. The line count is then the
    // document's paragraph count, known without reading the text.
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

    // Whatever reaches the text area first, a key typed while a command ran or a paint, finds the
    // pending lines already in place.
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void QueueShowing();
    void ShowPending();

    std::string FPending;
    bool FReplacePending = false;
    bool FShowQueued = false;

    std::string FProgramText;   // what Text() gives, while FProgramTextValid
    bool FProgramTextValid = false;
    bool FShowing = false;
};
