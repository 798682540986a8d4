#include "vcl/Application.h"

#include "rtl/Exceptions.h"
#include "vcl/ApplicationTexts.h"
#include "vcl/Dialogs.h"
#include "vcl/Form.h"
#include "vcl/Label.h"

#include <QApplication>
#include <QIcon>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

TApplication* Application = nullptr;

namespace {

// Qt's start-up ends the process with a fatal message, and a core dump, where the windowing system
// cannot start. While it starts, its messages are held back. On a fatal one the process ends with
// a plain failure code: where Qt could not reach the display, after one clear line that says so;
// for any other cause, after Qt's own messages, which name it. Without a fatal one they are passed
// on once Qt has started.
struct StartupMessages {
    struct THeld {
        QtMsgType type;
        QByteArray category;
        QString message;
    };

    static inline std::string Title;
    static inline QtMessageHandler Previous = nullptr;
    static inline std::vector<THeld> Held;

    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        Held.push_back({type, context.category, message});
        if (type != QtFatalMsg)
            return;
        if (DisplayUnreachable()) {
            const char* display = std::getenv("DISPLAY");
            const std::string reason = display && *display
                                           ? "no display could be opened at DISPLAY=" + std::string(display)
                                           : std::string("no display is set (DISPLAY is empty)");
            std::fprintf(stderr, "%s: cannot open its window: %s\n", Title.c_str(), reason.c_str());
        } else {
            PassOn();
        }
        std::_Exit(EXIT_FAILURE);
    }

    // Qt's X11 platform reports in its own category that it could not connect.
    static bool DisplayUnreachable()
    {
        return std::any_of(Held.begin(), Held.end(), [](const THeld& held) {
            return held.category == "qt.qpa.xcb" && held.message.startsWith("could not connect to display");
        });
    }

    // To the handler that was in place before, a fatal message as a critical one: the process
    // then ends as this decides, without a core dump.
    static void PassOn()
    {
        for (const auto& [type, category, message] : std::exchange(Held, {})) {
            const QMessageLogContext context(nullptr, 0, nullptr, category.constData());
            Previous(type == QtFatalMsg ? QtCriticalMsg : type, context, message);
        }
    }
};

std::string ExecutablePath(const char* argv0)
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string(argv0);
}

} // namespace

TApplication::TApplication(int argc, char** argv)
{
    static char fallbackName[] = "quillfog";
    FQtArgv[0] = argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName;
    FTitle = ApplicationTitleFromExeName(ExecutablePath(FQtArgv[0]));

    StartupMessages::Title = FTitle;
    StartupMessages::Previous = qInstallMessageHandler(&StartupMessages::Handle);
    FQtApplication = std::make_unique<QApplication>(FQtArgc, FQtArgv);
    qInstallMessageHandler(StartupMessages::Previous);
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
    TLabel::RepaintOwed();
}

void TApplication::ShowException(const std::exception& error)
{
    const auto* exception = dynamic_cast<const Exception*>(&error);
    ShowMessageBox(ErrorBoxText(exception != nullptr ? exception->Message() : error.what()),
                   QMessageBox::Critical);
}
