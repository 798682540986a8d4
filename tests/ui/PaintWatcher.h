#pragma once

#include <QEvent>
#include <QLabel>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Notes what a label shows each time it is drawn, and what else was true then (note), for as long
// as the watcher lives.
class PaintWatcher : public QObject {
public:
    explicit PaintWatcher(QLabel* label, std::function<QString()> note = {}) : FNote(std::move(note))
    {
        label->installEventFilter(this);
    }

    // Each drawing, as the text shown followed by the note, if any, after a space.
    const QStringList& Drawn() const { return FDrawn; }
    QString Last() const { return FDrawn.isEmpty() ? QString() : FDrawn.back(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const QString text = static_cast<QLabel*>(watched)->text();
            FDrawn << (FNote ? text + ' ' + FNote() : text);
        }
        return false;
    }

private:
    std::function<QString()> FNote;
    QStringList FDrawn;
};
