// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include "Version.h"
#include "basMain.h"

#include <QCommandLineParser>
#include <QLocale>

namespace {

// Sorts the program's arguments into options and free text, and supplies the texts for help and
// version. Parse hands only the words that look like options to Qt's parser, so a free word cannot
// cause a parse error. The rest is joined into the wait text. Nothing here prints or exits: the
// caller acts on the returned action, and may parse again with a shorter argument list.
bool isNumber(const QString &argument)
{
    bool ok = false;
    QLocale::c().toDouble(argument, &ok);
    return ok;
}

// A lone "-" is too short to count, and a negative number such as "-5" stays with the free text.
bool looksLikeOption(const QString &argument)
{
    return argument.size() > 1 && argument.startsWith(u'-') && !isNumber(argument);
}

// "--name=value" and "-name" both name "name".
QString optionName(const QString &argument)
{
    // For "--name=value" two dashes go, leaving "name=value", and the cut at the first equals sign
    // leaves "name".
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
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

Parsed Parse(const QStringList &arguments)
{
    QStringList options;
    QStringList rest;
    bool optionsEnded = false;
    // Skips the program's name; an empty list simply gives no rounds.
    for (const QString &argument : arguments.mid(1)) {
        // Only the first "--" ends the options; a later one is ordinary text like everything after
        // it.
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
    parser.addOption(help);
    parser.addOption(version);

    Parsed parsed;
    // Filled before the parser runs, so it is set for every action, Error included.
    parsed.waitText = rest.join(u' ');
    // The parser expects the program's name first. parse() reports a failure by its result,
    // whereas process() would end the program itself.
    if (!parser.parse(QStringList{arguments.value(0)} + options)) {
        parsed.action = Action::Error;
        // Qt reports bare names, so each option is reduced to its name for the comparison but
        // quoted as typed: "--foo=1" is matched as "foo".
        const QStringList unknownNames = parser.unknownOptionNames();
        QStringList unknown;
        QStringList withValue;
        for (const QString &option : options)
            (unknownNames.contains(optionName(option)) ? unknown : withValue) << option;
        const QString hint = QStringLiteral("Eine Übersicht zeigt 'vellamor --help'.");
        // Unknown options are reported first. Otherwise a known one with an equals sign, such as
        // "--help=1", is named as taking no value; the last branch quotes every option.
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
    // Help wins when both options are given.
    if (parser.isSet(help))
        parsed.action = Action::Help;
    else if (parser.isSet(version))
        parsed.action = Action::Version;
    return parsed;
}

// The text ends with its own line break, as does the version text, since fputs in the caller adds
// none.
QString HelpText(const QString &programName)
{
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

QString VersionText()
{
    // The window's "Version: 1.03.000" without its colon.
    return QStringLiteral(VELLAMOR_PRODUCT_NAME " ") + basMain::VersionText().remove(u':') + u'\n';
}

} // namespace CommandLine
