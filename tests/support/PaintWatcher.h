#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>

// Watches a widget's drawing for as long as the watcher lives. Notes each drawing: for a label the
// text it shows, followed by what else was true then (note), if given; and waits for the next one.
class PaintWatcher : public QObject {
public:
    explicit PaintWatcher(QWidget* widget, std::function<QString()> note = {})
        : FWidget(widget), FNote(std::move(note))
    {
        widget->installEventFilter(this);
    }
    ~PaintWatcher() override
    {
        if (FWidget != nullptr)
            FWidget->removeEventFilter(this);
    }

    PaintWatcher(const PaintWatcher&) = delete;
    PaintWatcher& operator=(const PaintWatcher&) = delete;

    // Each drawing, as the label's text followed by the note after a space, either alone where the
    // other is missing.
    const QStringList& Drawn() const { return FDrawn; }
    QString Last() const { return FDrawn.isEmpty() ? QString() : FDrawn.back(); }

    // Forgets the drawings so far: WaitForPaint then waits for one after this.
    void Start()
    {
        FDrawn.clear();
        FPainted = false;
    }
    // Asks for the widget to be drawn, and serves the event loop until it has been, since Start.
    void WaitForPaint()
    {
        FWidget->update();
        while (!FPainted) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            FPainted = true;
            const auto* label = qobject_cast<QLabel*>(watched);
            QString drawn = label != nullptr ? label->text() : QString();
            if (FNote)
                drawn = drawn.isEmpty() ? FNote() : drawn + ' ' + FNote();
            FDrawn << drawn;
        }
        return false;
    }

private:
    QPointer<QWidget> FWidget;
    std::function<QString()> FNote;
    QStringList FDrawn;
    bool FPainted = false;
};
