#include "vcl/Memo.h"

#include "vcl/QtText.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>

TMemo::TMemo(QWidget* owner) : QPlainTextEdit(owner)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    connect(document(), &QTextDocument::contentsChange, this, [this] {
        if (!FShowing) {
            FProgramTextValid = false;
            std::string().swap(FProgramText);
        }
    });
}

void TMemo::Clear()
{
    FPending.clear();
    FReplacePending = true;
    QueueShowing();
}

void TMemo::AddLine(std::string_view line)
{
    FPending += line;
    FPending += "\r\n";
    QueueShowing();
}

int TMemo::LineCount()
{
    ShowPending();
    // A final empty paragraph is the empty line after a closing line break, or an empty area.
    return document()->blockCount() - (document()->lastBlock().length() == 1);
}

std::string TMemo::Text()
{
    ShowPending();
    return FProgramTextValid ? FProgramText : FromQString(document()->toRawText());
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    // Shift+Enter would break the line inside its paragraph; here every break is a line end.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() & Qt::ShiftModifier) {
        QTextCursor cursor = textCursor();
        cursor.insertBlock();
        setTextCursor(cursor);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TMemo::insertFromMimeData(const QMimeData* source)
{
    if (source->hasText()) {
        QString text = source->text();
        text.replace(QChar::LineSeparator, QChar::ParagraphSeparator);
        insertPlainText(text);
    }
}

bool TMemo::event(QEvent* event)
{
    if (FShowQueued)
        ShowPending();
    return QPlainTextEdit::event(event);
}

bool TMemo::viewportEvent(QEvent* event)
{
    if (FShowQueued)
        ShowPending();
    return QPlainTextEdit::viewportEvent(event);
}

void TMemo::QueueShowing()
{
    if (FShowQueued)
        return;
    FShowQueued = true;
    QMetaObject::invokeMethod(this, [this] { ShowPending(); }, Qt::QueuedConnection);
}

void TMemo::ShowPending()
{
    FShowQueued = false;
    if (!FReplacePending && FPending.empty())
        return;
    const QString text = ToQString(FPending);
    FShowing = true;
    if (FReplacePending) {
        setPlainText(text);   // starts a new undo history
        FProgramText = std::move(FPending);
        FProgramTextValid = true;
    } else {
        QTextDocument* content = document();
        const bool undo = content->isUndoRedoEnabled();
        content->setUndoRedoEnabled(false);
        QTextCursor end(content);
        end.movePosition(QTextCursor::End);
        end.insertText(text);
        content->setUndoRedoEnabled(undo);
        if (FProgramTextValid)
            FProgramText += FPending;
    }
    FShowing = false;
    std::string().swap(FPending);
    FReplacePending = false;
    moveCursor(QTextCursor::End);
}
