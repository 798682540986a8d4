#pragma once

#include "rtl/LineStore.h"
#include "rtl/TextWatcher.h"

#include <QString>

#include <cstddef>
#include <functional>

class QObject;

// What screen readers are told of a user's edit, an undo or a redo of a text area, as a watcher of
// its store: the text that went and the text that came, each where it fits in one event
// (LargestReaderText), sent once the text has changed and before the caret moves; then the area
// tells the caret (TellCaret). A reader asks for what it reads from the text as it is now, so after
// an edit too large to carry, the caret's event is what sets its view right: it reads the count,
// the caret and the text around it anew. Program text is told by the caret alone.
class TReaderEvents final : public TTextWatcher {
public:
    // Events go to the area, while listening says that a reader listens.
    TReaderEvents(QObject* area, std::function<bool()> listening);

    void TextChanging(const TLineStore& text, TChangeKind kind, std::size_t from, std::size_t to) override;
    void TextChanged(const TLineStore& text, const TTextChange& change) override;

    // Once the caret has its place, unless the caret's move was told already: the text before it
    // may have changed even where its position has not.
    static void TellCaret(QObject* area, const TLineStore& text, std::size_t caret);

private:
    QObject* FArea;
    std::function<bool()> FListening;
    bool FTelling = false; // a change is coming that readers hear of
    QString FRemoved;
};
