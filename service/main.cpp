// SPDX-License-Identifier: GPL-3.0-or-later
// vellamord, the service: answer --help and --version, take the user's one instance (or say which
// program has it), then run the core without windows until SIGTERM or SIGINT; SIGHUP reads the
// settings again. The activity log's status lines, and with --verbose the command view's
// exchanges, go to standard error, one line each as it is logged.
#include "ActivityLog.h"
#include "CommandLine.h"
#include "QuitSignals.h"
#include "Service.h"
#include "SingleInstance.h"
#include "Version.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

void printLine(const QString &text)
{
    std::fputs((text + u'\n').toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

int run(QCoreApplication &app, bool verbose)
{
    ActivityLog log;
    // No one to answer a box: its text goes to standard error and counts as OK.
    log.setBoxHandler([](const QString &prompt, const QString &) {
        printLine(prompt);
        return basError::BoxButton::Ok;
    });
    QObject::connect(&log, &ActivityLog::lineAppended, &app,
                     [verbose](ActivityLog::List list, const QString &line, int) {
                         if (list == ActivityLog::List::Status || verbose)
                             printLine(line);
                     });
    // The exchanges are logged only while someone looks at them, as the command view's debug mode.
    log.setDebugMode(verbose);

    QuitSignals signalled(QuitSignals::HangUp::Reloads);
    SingleInstance instance(log, SingleInstance::Kind::Service);
    instance.setQuitPending(&QuitSignals::pending);
    Service service(log);
    bool started = false;
    bool quitPending = false;
    auto quit = [&] {
        instance.stopListening();
        if (started)
            service.Quit();
        else
            quitPending = true;
    };
    QObject::connect(&signalled, &QuitSignals::quitRequested, &app, quit);
    QObject::connect(&service, &Service::quitRequested, &app, quit);
    QObject::connect(&signalled, &QuitSignals::reloadRequested, &app, [&] {
        if (started)
            service.Reload();
    });

    const SingleInstance::Start start = instance.start();
    if (start.outcome != SingleInstance::Outcome::Running) {
        printLine(start.outcome == SingleInstance::Outcome::HandedOver ? SingleInstance::WindowRunningText
                                                                       : start.message);
        return 1;
    }
    QCoreApplication::processEvents();
    if (quitPending || QuitSignals::pending())
        return 0;

    service.Start();
    started = true;
    if (quitPending)
        service.Quit();
    if (service.hasQuit())
        return 0;
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    // First of all, so that a signal in the first moments of the start is handled as a later one.
    QuitSignals::route();
    QStringList given;
    for (int i = 0; i < argc; ++i)
        given << QString::fromLocal8Bit(argv[i]);
    const CommandLine::Parsed parsed = CommandLine::Parse(given, CommandLine::Program::Service);
    switch (parsed.action) {
    case CommandLine::Action::Help:
        std::fputs(CommandLine::HelpText(QFileInfo(given.value(0)).fileName(), CommandLine::Program::Service)
                       .toLocal8Bit()
                       .constData(),
                   stdout);
        return 0;
    case CommandLine::Action::Version:
        std::fputs(CommandLine::VersionText().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::Error:
        printLine(parsed.error);
        return CommandLine::UsageExitCode;
    case CommandLine::Action::Run:
        break;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral(VELLAMOR_PRODUCT_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELLAMOR_VERSION_STRING));
    return run(app, parsed.verbose);
}
