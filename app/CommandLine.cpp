// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include "Version.h"
#include "basMain.h"

#include <QCommandLineParser>
#include <QLocale>

namespace {

// Sorts command-line arguments into options and other words, decides what the program should do
// and supplies the German help, version and error texts. Parse does the sorting itself with
// looksLikeOption and gives QCommandLineParser the options alone; the other words are joined into
// waitText, and are an error for the service. When the parser refuses, optionName and quotedList
// turn its unknown names back into the arguments as typed.
bool isNumber(const QString &argument)
{
    bool ok = false;
    QLocale::c().toDouble(argument, &ok);
    return ok;
}

bool looksLikeOption(const QString &argument)
{
    // The size test lets a lone "-" through as a word, and the number test does the same for "-5".
    return argument.size() > 1 && argument.startsWith(u'-') && !isNumber(argument);
}

// "--name=value" and "-name" both name "name".
QString optionName(const QString &argument)
{
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    // "--verbose=1" becomes "verbose", the form in which the parser reports unknown names.
    const qsizetype equals = name.indexOf(u'=');
    if (equals >= 0)
        name.truncate(equals);
    return name;
}

QString quotedList(const QStringList &arguments)
{
    QStringList quoted;
    for (const QString &a : arguments)
        quoted << u'\'' + a + u'\'';
    return quoted.join(QStringLiteral(", "));
}

} // namespace

namespace CommandLine {

Parsed Parse(const QStringList &arguments, Program program)
{
    QStringList options;
    QStringList rest;
    bool optionsEnded = false;
    for (const QString &argument : arguments.mid(1)) {
        // Only the first "--" ends the options; a second one falls through to the last branch and
        // is kept as a word too.
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            rest << argument; // the text stays as it was given
        } else if (!optionsEnded && looksLikeOption(argument)) {
            options << argument;
        } else {
            rest << argument;
        }
    }

    QCommandLineParser parser;
    // "-help" as well as "--help"; a word after one dash is not a row of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
                                  QStringLiteral("Diese Hilfe zeigen und beenden."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Die Version zeigen und beenden."));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Auch den Austausch mit jaLCDs ausgeben."));
    parser.addOption(help);
    parser.addOption(version);
    // The window program does not know --verbose, so there it ends up as an unknown option.
    if (program == Program::Service)
        parser.addOption(verbose);
    const QString hint = program == Program::Service
                             ? QStringLiteral("Eine Übersicht zeigt 'vellamord --help'.")
                             : QStringLiteral("Eine Übersicht zeigt 'vellamor --help'.");

    Parsed parsed;
    // Set before parsing, so it is filled in on the error path as well. Words are joined with one
    // space: "wait:" and "500" give "wait: 500".
    parsed.waitText = rest.join(u' ');
    // The parser skips its first entry as the program name, so one is put back; value(0) gives an
    // empty string when the list is empty.
    if (!parser.parse(QStringList{arguments.value(0)} + options)) {
        parsed.action = Action::Error;
        const QStringList unknownNames = parser.unknownOptionNames();
        QStringList unknown;
        QStringList withValue;
        // The parser reports bare names while the message quotes what was typed, so each option is
        // matched by its name. What is not unknown was refused for another reason, such as a value
        // on an option that takes none.
        for (const QString &option : options)
            (unknownNames.contains(optionName(option)) ? unknown : withValue) << option;
        // Unknown options are reported first. With "--foo --help=1" the message names only --foo;
        // "--help=1" alone reaches the branch for values.
        if (!unknown.isEmpty())
            parsed.error = (unknown.size() == 1 ? QStringLiteral("Unbekannte Option: %1. ")
                                                : QStringLiteral("Unbekannte Optionen: %1. "))
                               .arg(quotedList(unknown)) +
                           hint;
        else if (const QStringList given = withValue.filter(QStringLiteral("=")); !given.isEmpty())
            parsed.error =
                QStringLiteral("Die Option %1 nimmt keinen Wert an. ").arg(quotedList(given)) + hint;
        else
            parsed.error = QStringLiteral("Falsche Option: %1. ").arg(quotedList(options)) + hint;
        return parsed;
    }
    // Help wins over version, and both win over the service's refusal of words, so "vellamord foo
    // --help" still shows the help. With none of these, action keeps its default.
    if (parser.isSet(help))
        parsed.action = Action::Help;
    else if (parser.isSet(version))
        parsed.action = Action::Version;
    else if (program == Program::Service && !rest.isEmpty()) {
        // The service has no "wait:" and takes no words.
        parsed.action = Action::Error;
        parsed.error =
            QStringLiteral("vellamord nimmt keine Argumente an: %1. ").arg(quotedList(rest)) + hint;
    }
    // The program test comes first because only the service's parser has this option defined.
    parsed.verbose = program == Program::Service && parser.isSet(verbose);
    return parsed;
}

// arg() puts the program name in place of %1, so no other percent sign followed by a digit may
// stand in these texts.
QString HelpText(const QString &programName, Program program)
{
    if (program == Program::Service)
        return QStringLiteral(
                   "Aufruf: %1 [--verbose]\n"
                   "\n"
                   "vellamord ist Vellamor als Dienst ohne Fenster, etwa auf einem Server mit aMule als\n"
                   "Daemon und einem LCD an LCDd: Er liest dieselben Einstellungen wie das Programm mit\n"
                   "Fenster und gibt die Downloads an jaLCDs und an LCDd weiter. Meldungen gehen auf die\n"
                   "Standardfehlerausgabe (unter systemd ins Journal). Es läuft nur eines von beiden je\n"
                   "Benutzer: vellamor oder vellamord.\n"
                   "\n"
                   "Optionen:\n"
                   "  --verbose      Auch den Austausch mit jaLCDs ausgeben (wie die Befehlsansicht).\n"
                   "  -h, --help     Diese Hilfe zeigen und beenden.\n"
                   "  -v, --version  Die Version zeigen und beenden.\n"
                   "\n"
                   "Signale: SIGTERM und SIGINT beenden den Dienst geordnet, SIGHUP liest die\n"
                   "Einstellungen neu und übernimmt Änderungen ohne Neustart.\n"
                   "\n"
                   "Die Einstellungen stehen in $XDG_CONFIG_HOME/Halkeno/Vellamor.conf (meist\n"
                   "~/.config/Halkeno/Vellamor.conf).\n")
            .arg(programName);
    return QStringLiteral(
               "Aufruf: %1 [wait:MILLISEKUNDEN]\n"
               "\n"
               "Vellamor zeigt die Downloads eines eDonkey-Programms (etwa aMule) über jaLCDs auf einem\n"
               "LCD an. Es läuft im Hintergrund mit einem Symbol im Infobereich. Läuft Vellamor schon,\n"
               "zeigt ein weiterer Start nur das Fenster \"Vellamor - Info...\" des laufenden und endet.\n"
               "\n"
               "Optionen:\n"
               "  wait:MILLISEKUNDEN  So lange warten, bevor die Einstellungen gelesen werden\n"
               "                      (ohne diese Angabe 250 ms).\n"
               "  -h, --help          Diese Hilfe zeigen und beenden.\n"
               "  -v, --version       Die Version zeigen und beenden.\n"
               "\n"
               "Die Einstellungen stehen in $XDG_CONFIG_HOME/Halkeno/Vellamor.conf (meist\n"
               "~/.config/Halkeno/Vellamor.conf) und werden im Fenster \"Optionen...\" bearbeitet.\n")
        .arg(programName);
}

// The text ends with its own line break, as the help texts do, so it can be printed as it is.
QString VersionText()
{
    // The window's "Version: 1.03.000" without its colon.
    return QStringLiteral(VELLAMOR_PRODUCT_NAME " ") + basMain::VersionText().remove(u':') + u'\n';
}

} // namespace CommandLine
