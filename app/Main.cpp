// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the program: answer --help and --version, hand over to a running instance, honour
// "wait:", read the settings and load the main window hidden, or with the options window when the
// settings are not usable.
#include "ActivityLog.h"
#include "Application.h"
#include "CommandLine.h"
#include "QuitSignals.h"
#include "SingleInstance.h"
#include "Version.h"
#include "basError.h"
#include "basFileInfo.h"
#include "basMain.h"
#include "frmInfo.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

namespace {

// The program's modal boxes, over its main window once there is one.
ActivityLog::BoxHandler criticalBoxes(Application &application)
{
    return [&application](const QString &prompt, const QString &title) {
        QMessageBox box(QMessageBox::Critical, title, prompt, QMessageBox::Ok, application.mainWindow());
        box.exec();
        return basError::BoxButton::Ok;
    };
}

// --help and --version print their text; true when the command line asked for one of them.
bool answered(const CommandLine::Parsed &parsed, const QString &program)
{
    QString text;
    if (parsed.action == CommandLine::Action::Help)
        text = CommandLine::HelpText(QFileInfo(program).fileName());
    else if (parsed.action == CommandLine::Action::Version)
        text = CommandLine::VersionText();
    else
        return false;
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    return true;
}

// A start that cannot run says why on standard error and, when there is a screen to show it on,
// in a message box.
void tellStartFailure(ActivityLog &log, const QString &message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        ShowErrorBox(log, message, QStringLiteral(VELLAMOR_PRODUCT_NAME));
}

} // namespace

namespace basMain {

int Main(QApplication &app, const QString &commandLine)
{
    // The program's one log, handed to whoever logs; it lives as long as the program.
    ActivityLog log;
    // The settings, the core and the windows, made once the start may go on.
    Application application(log);
    log.setBoxHandler(criticalBoxes(application));

    // kill, Ctrl+C and the end of the session quit as "Beenden" does; they have been routed since the
    // process began, and one that came during the start so far is delivered on the first turn of
    // the event loop. Before the main window is loaded there is nothing to shut down yet, and the
    // start simply goes no further.
    QuitSignals quitSignals;

    // A running instance shows its main window; this process ends without reading a setting.
    SingleInstance instance(log);
    instance.setQuitPending(&QuitSignals::pending);

    bool loaded = false;
    bool quitPending = false;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app,
                     [&application, &instance, &log, &loaded, &quitPending] {
                         instance.stopListening();
                         if (loaded) {
                             application.Quit();
                             return;
                         }
                         quitPending = true;
                         // A message box of the start (a settings store that cannot be read, a
                         // running instance that does not answer) would hold the start until
                         // someone answers it: answer it, and every later one, as the user's OK.
                         log.setBoxHandler(
                             [](const QString &, const QString &) { return basError::BoxButton::Ok; });
                         if (QWidget *modal = QApplication::activeModalWidget()) {
                             if (auto *dialog = qobject_cast<QDialog *>(modal))
                                 dialog->reject();
                             else
                                 modal->close();
                         }
                     });

    const SingleInstance::Start start = instance.start();
    switch (start.outcome) {
    case SingleInstance::Outcome::HandedOver:
        return 0;
    case SingleInstance::Outcome::AlreadyRunning:
    case SingleInstance::Outcome::NotResponding:
    case SingleInstance::Outcome::Refused:
        tellStartFailure(log, start.message);
        return 1;
    case SingleInstance::Outcome::Running:
        break;
    }
    bool showPending = false;
    QObject::connect(&instance, &SingleInstance::showRequested, &app, [&application, &showPending] {
        if (application.mainWindow())
            application.ShowMainWindow();
        else
            showPending = true;
    });
    // Whatever begins the quit, a start from then on no longer hands over to this instance.
    application.setQuitStarted([&instance] { instance.stopListening(); });

    // A signal not delivered yet counts as well: the start goes no further.
    auto quitting = [&quitPending] { return quitPending || QuitSignals::pending(); };

    // The "wait:" option. The wait serves events, so a later start is answered and a signal ends
    // it early; no window exists yet.
    const qint32 wait = WaitMilliseconds(commandLine);
    if (wait > 0) {
        QEventLoop waiting;
        QTimer::singleShot(wait, &waiting, &QEventLoop::quit);
        QObject::connect(&quitSignals, &QuitSignals::quitRequested, &waiting, &QEventLoop::quit);
        waiting.exec();
    }
    QCoreApplication::processEvents();
    if (quitting())
        return 0;

    const bool usable = application.ReadSettings();
    if (quitting())
        return 0;

    application.Load(usable, showPending);
    loaded = true;
    if (quitPending)
        application.Quit();
    // A quit during the load (a signal, or jaLCDs's end with autostop) has already shut down.
    if (application.HasQuit())
        return 0;
    return app.exec();
}

} // namespace basMain

int main(int argc, char *argv[])
{
    // First of all, so that a quit signal in the first moments of the start is no different from
    // a later one: the orderly quit with 0, and no instance socket left behind.
    QuitSignals::route();
    // --help and --version answer before anything else: they need no display and leave a running
    // instance alone.
    QStringList given;
    for (int i = 0; i < argc; ++i)
        given << QString::fromLocal8Bit(argv[i]);
    CommandLine::Parsed parsed = CommandLine::Parse(given);
    if (answered(parsed, given.value(0)))
        return 0;

    QApplication app(argc, argv);
    if (parsed.action == CommandLine::Action::Error) {
        // Qt takes its own options (-platform, -display, -style ...) out of the arguments; what is
        // left decides.
        parsed = CommandLine::Parse(QCoreApplication::arguments());
        if (parsed.action == CommandLine::Action::Error) {
            std::fprintf(stderr, "%s\n", parsed.error.toLocal8Bit().constData());
            return CommandLine::UsageExitCode;
        }
        if (answered(parsed, given.value(0)))
            return 0;
    }
    QApplication::setApplicationName(QStringLiteral(VELLAMOR_PRODUCT_NAME));
    QApplication::setApplicationVersion(QStringLiteral(VELLAMOR_VERSION_STRING));
    QApplication::setDesktopFileName(QStringLiteral("vellamor"));
    // The program lives while its main window is loaded, shown or hidden.
    QApplication::setQuitOnLastWindowClosed(false);
    // The program speaks German; Qt's own dialogs (file and folder choosers, the replace question)
    // should too, whatever the system language.
    QTranslator qtGerman;
    if (qtGerman.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtGerman);
    // Every window and message box of the program carries its picture.
    QApplication::setWindowIcon(basFileInfo::AppImage());
    // Outside a full desktop Qt knows no icon theme; file-type icons then come from Adwaita if present.
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    return basMain::Main(app, parsed.waitText);
}
