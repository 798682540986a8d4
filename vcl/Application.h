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
    // Starts the windowing system. Where no display can be opened it says so in one line on the
    // error output and ends the process with a failure code.
    TApplication(int& argc, char** argv);
    ~TApplication();

    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    const std::string& Title() const { return FTitle; }

    // Names the desktop entry and the icon the program is installed with, so that desktops show
    // its windows with that icon and under that entry.
    void SetDesktopEntry(const std::string& id);

    // Creates a form, which the application then owns; the first one becomes the main window.
    template <class TFormClass>
    void CreateForm(TFormClass*& reference)
    {
        auto form = std::make_unique<TFormClass>();
        reference = form.get();
        AddForm(std::move(form));
    }

    // Shows the main window and serves the event loop until it is closed.
    int Run();

    // Runs a handler; whatever it raises ends it there and is shown in the error box.
    void HandleEvent(const TNotifyEvent& handler, TObject* sender);

    // The error box: the message with a stop icon, one OK button and the title as caption.
    void ShowException(const std::exception& error);

private:
    void AddForm(std::unique_ptr<TForm> form);

    std::string FTitle;
    std::unique_ptr<QApplication> FQtApplication;
    std::vector<std::unique_ptr<TForm>> FForms;   // after FQtApplication: they go first
};

// The one application object, while it exists.
extern TApplication* Application;
