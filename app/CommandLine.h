// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The program's command line. "--help" and "--version" answer at once; everything that is not an
// option is the text in which "wait:" is looked for, as it always was.
namespace CommandLine {

enum class Action { Run, Help, Version, Error };

// The window program vellamor, or the service vellamord: the service takes --verbose and no other
// arguments.
enum class Program { Window, Service };

struct Parsed {
    Action action = Action::Run;
    // The arguments that are not options, joined by blanks (the text for the "wait:" option).
    QString waitText;
    // For Error: the German message for standard error.
    QString error;
    // The service's --verbose: the command view's exchanges go to standard error too.
    bool verbose = false;
};

// arguments: as the process received them, the program's name first. A blank-free number such as
// "-5" (after "wait:") is no option, and everything after "--" is no option either.
Parsed Parse(const QStringList &arguments, Program program = Program::Window);

// German texts for standard output.
QString HelpText(const QString &programName, Program program = Program::Window);
QString VersionText();

// Exit code of a command line the program does not understand.
constexpr int UsageExitCode = 2;

} // namespace CommandLine
