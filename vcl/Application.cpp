#include "vcl/Application.h"

#include "rtl/Exceptions.h"
#include "vcl/ApplicationTexts.h"
#include "vcl/Dialogs.h"
#include "vcl/Form.h"
#include "vcl/Label.h"
#include "vcl/WindowingFailure.h"

#include <QApplication>
#include <QDirIterator>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

TApplication* Application = nullptr;

namespace {

// Qt's start-up ends the process with a fatal message, and a core dump, where the windowing system
// cannot start. While it starts, its messages are held back. On a fatal one the process ends with
// a plain failure code: where each windowing system Qt tried is missing, after one clear line that
// names them; for any other cause, after Qt's own messages, which name it. Without a fatal one they
// are passed on once Qt has started.
struct StartupMessages {
    struct THeld {
        QtMsgType type;
        QByteArray category; // null where the message has none
        QString message;
    };

    static inline std::string Title;
    static inline QtMessageHandler Previous = nullptr;
    static inline std::vector<THeld> Held;

    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        Held.push_back({type, QByteArray(context.category), message});
        if (type != QtFatalMsg)
            return;
        const std::string missing = MissingWindowingSystems(PlatformMessages(), DisplaySettings());
        if (!missing.empty())
            std::fprintf(stderr, "%s: cannot open its window: %s\n", Title.c_str(), missing.c_str());
        else
            PassOn();
        std::_Exit(EXIT_FAILURE);
    }

    static std::vector<TPlatformMessage> PlatformMessages()
    {
        std::vector<TPlatformMessage> messages;
        for (const THeld& held : Held)
            messages.push_back({held.category.toStdString(), held.message.toStdString()});
        return messages;
    }

    static TDisplaySettings DisplaySettings()
    {
        const auto value = [](const char* name) { return qEnvironmentVariable(name).toStdString(); };
        return {value("WAYLAND_DISPLAY"), value("XDG_RUNTIME_DIR"), value("DISPLAY")};
    }

    // To the handler that was in place before, a fatal message as a critical one: the process
    // then ends as this decides, without a core dump. A message without a category is passed on
    // without one, not with an empty one, which the handler would print as a bare ": ".
    static void PassOn()
    {
        for (const auto& [type, category, message] : std::exchange(Held, {})) {
            const QMessageLogContext context(nullptr, 0, nullptr,
                                             category.isNull() ? nullptr : category.constData());
            Previous(type == QtFatalMsg ? QtCriticalMsg : type, context, message);
        }
    }
};

QIcon BuiltInIcon(const QString& id)
{
    QIcon icon;
    QDirIterator images(QStringLiteral(":/icons/") + id, QDir::Files, QDirIterator::Subdirectories);
    while (images.hasNext())
        icon.addFile(images.next());
    return icon;
}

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
    QApplication::setWindowIcon(QIcon::fromTheme(name, BuiltInIcon(name)));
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
    // Memory running out is told in words, whichever command it stopped, not as the library's
    // name for it.
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        ShowException(EOutOfMemory());
        return;
    }
    const auto* exception = dynamic_cast<const Exception*>(&error);
    ShowMessageBox(ErrorBoxText(exception != nullptr ? exception->Message() : error.what()),
                   QMessageBox::Critical);
}
