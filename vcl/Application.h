#pragma once

#include "vcl/Classes.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

class QApplication;
class TForm;

// The application object: start-up, the forms, the event loop, and the boundary that turns a
// failure inside an event handler into the error box.
class TApplication {
public:
    // Starts the windowing system. The program takes no options, so Qt gets only the program's
    // name: none of its own options (-platform, -reverse, ...) applies. Where the windowing system
    // cannot start, the process ends with a failure code after one line on the error output that
    // names the Wayland compositor, X display or plugin that is missing, where that is the cause,
    // or else after Qt's own messages.
    TApplication(int argc, char** argv);
    ~TApplication();

    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    const std::string& Title() const { return FTitle; }

    // Names the desktop entry and the icon the program is installed with, so that desktops show
    // its windows with that icon and under that entry. The icon comes from the icon theme; where
    // the theme has none, from the images built into the program under :/icons/<id>/, one for
    // each size it holds.
    void SetDesktopEntry(const std::string& id);

    // Creates a form, which the application then owns; the first one becomes the main window.
    template <class TFormClass>
    void CreateForm(TFormClass*& reference)
    {
        auto form = std::make_unique<TFormClass>();
        reference = form.get();
        AddForm(std::move(form));
    }

    // The main window: the first form created. Null before that.
    TForm* MainForm() const { return FForms.empty() ? nullptr : FForms.front().get(); }

    // Shows the main window and serves the event loop until it is closed.
    int Run();

    // Runs a handler; whatever it raises ends it there and is shown in the error box. Labels that
    // owe a repaint are drawn as it ends.
    void HandleEvent(const TNotifyEvent& handler, TObject* sender);

    // The error box: the message with a stop icon, one OK button and the title as caption. An
    // Exception's message is shown whole, every byte of it.
    void ShowException(const std::exception& error);

private:
    void AddForm(std::unique_ptr<TForm> form);

    std::string FTitle; // UTF-8
    int FQtArgc = 1;
    char* FQtArgv[2] = {}; // the program's name: what Qt is given of the command line
    std::unique_ptr<QApplication> FQtApplication;
    std::vector<std::unique_ptr<TForm>> FForms; // after FQtApplication: they go first
};

// The one application object, while it exists.
extern TApplication* Application;
