#include "vcl/Application.h"

#include "vcl/ApplicationTexts.h"
#include "vcl/Dialogs.h"
#include "vcl/Form.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

TApplication* Application = nullptr;

namespace {

// Qt's start-up ends the process with a fatal message, and a core dump, where no display can be
// reached. While it starts, its messages are held back: on a fatal one the user gets one clear
// line and a plain failure code instead; otherwise they are passed on once it has started.
struct StartupMessages {
    static inline std::string Title;
    static inline std::vector<std::pair<QtMsgType, QString>> Held;
    static inline QMessageLogContext Context;

    static void Handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type != QtFatalMsg) {
            Held.emplace_back(type, message);
            return;
        }
        const char* display = std::getenv("DISPLAY");
        const std::string reason = display && *display
                                       ? "no display could be opened at DISPLAY=" + std::string(display)
                                       : std::string("no display is set (DISPLAY is empty)");
        std::fprintf(stderr, "%s: cannot open its window: %s\n", Title.c_str(), reason.c_str());
        std::_Exit(EXIT_FAILURE);
    }

    static void PassOn()
    {
        for (const auto& [type, message] : std::exchange(Held, {}))
            qt_message_output(type, Context, message);
    }
};

std::string ExecutablePath(char** argv)
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string(argv[0]);
}

} // namespace

TApplication::TApplication(int& argc, char** argv)
    : FTitle(ApplicationTitleFromExeName(ExecutablePath(argv)))
{
    StartupMessages::Title = FTitle;
    const QtMessageHandler previous = qInstallMessageHandler(&StartupMessages::Handle);
    FQtApplication = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    StartupMessages::PassOn();
    Application = this;
}

TApplication::~TApplication()
{
    FForms.clear();
    Application = nullptr;
}

void TApplication::SetDesktopEntry(const std::string& id)
{
    const QString name = QString::fromStdString(id);
    QGuiApplication::setDesktopFileName(name);
    QApplication::setWindowIcon(QIcon::fromTheme(name));
}

void TApplication::AddForm(std::unique_ptr<TForm> form)
{
    FForms.push_back(std::move(form));
}

int TApplication::Run()
{
    if (!FForms.empty())
        FForms.front()->Show();
    return QApplication::exec();
}

void TApplication::HandleEvent(const TNotifyEvent& handler, TObject* sender)
{
    if (!handler)
        return;
    try {
        handler(sender);
    } catch (const std::exception& error) {
        ShowException(error);
    }
}

void TApplication::ShowException(const std::exception& error)
{
    ShowMessageBox(ErrorBoxText(error.what()), QMessageBox::Critical);
}
