// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: which arguments are options, what --help and --version say, the German message
// for an option the program does not know, and the "wait:" text, which stays as it was given.
#include "CommandLine.h"
#include "basMain.h"

#include <QtTest>

// Checks CommandLine directly, without starting the program. QtTest pairs parse with parse_data by
// name and runs it once for each row, comparing the action, the text left for waiting and the
// options named in the error. For lines that run, it also holds the result against
// basMain::WaitMilliseconds, so that parsing cannot change the delay. The help and version texts
// are tested on their own.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("waitText");
        QTest::addColumn<QString>("errorNames");
        // The actions are kept as int, a column type QtTest can store and print without further
        // help.
        const int run = int(CommandLine::Action::Run), help = int(CommandLine::Action::Help),
                  version = int(CommandLine::Action::Version), error = int(CommandLine::Action::Error);
        QTest::newRow("nothing") << QStringList{} << run << ""
                                 << "";
        QTest::newRow("wait") << QStringList{"wait:1500"} << run << "wait:1500"
                              << "";
        QTest::newRow("WAIT in capitals") << QStringList{"WAIT:1500"} << run << "WAIT:1500"
                                          << "";
        // Separate arguments are joined with one blank each, so three of them give "wait: 1500
        // more".
        QTest::newRow("wait, blank, more") << QStringList{"wait:", "1500", "more"} << run << "wait: 1500 more"
                                           << "";
        // A leading dash alone does not make an option: "-5" reads as a number and stays in the
        // wait text.
        QTest::newRow("negative number is no option") << QStringList{"wait:", "-5"} << run << "wait: -5"
                                                      << "";
        QTest::newRow("number with a fraction") << QStringList{"wait:", "-1.5"} << run << "wait: -1.5"
                                                << "";
        QTest::newRow("lone dash") << QStringList{"-"} << run << "-"
                                   << "";
        // The "--" stays in the text as well, and "--bogus" behind it raises no error.
        QTest::newRow("after --, nothing is an option")
            << QStringList{"--", "--bogus", "wait:5"} << run << "-- --bogus wait:5"
            << "";
        QTest::newRow("--help") << QStringList{"--help"} << help << ""
                                << "";
        QTest::newRow("-h") << QStringList{"-h"} << help << ""
                            << "";
        QTest::newRow("-?") << QStringList{"-?"} << help << ""
                            << "";
        // The long word is accepted after a single dash too, unlike "-platform" below, which is an
        // error.
        QTest::newRow("-help") << QStringList{"-help"} << help << ""
                               << "";
        // The wait text is collected even when the action is not Run; only the option is left out
        // of it.
        QTest::newRow("help beside wait") << QStringList{"wait:100", "--help"} << help << "wait:100"
                                          << "";
        QTest::newRow("--version") << QStringList{"--version"} << version << ""
                                   << "";
        QTest::newRow("-v") << QStringList{"-v"} << version << ""
                            << "";
        QTest::newRow("unknown long") << QStringList{"--bogus"} << error << ""
                                      << "'--bogus'";
        QTest::newRow("unknown short before wait") << QStringList{"-x", "wait:10"} << error << "wait:10"
                                                   << "'-x'";
        QTest::newRow("unknown word after one dash") << QStringList{"-platform"} << error << ""
                                                     << "'-platform'";
        // Errors list the unknown options in the order given, each quoted whole, with "=1" still
        // attached.
        QTest::newRow("two unknown") << QStringList{"--a", "--b=1"} << error << ""
                                     << "'--a', '--b=1'";
        // The error wins although --help comes first, so the action cannot be settled at the first
        // known option.
        QTest::newRow("unknown beats help") << QStringList{"--help", "--bogus"} << error << ""
                                            << "'--bogus'";
        // Help takes no value; with one attached, the whole argument counts as unknown.
        QTest::newRow("value for help") << QStringList{"--help=yes"} << error << ""
                                        << "'--help=yes'";
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QString, waitText);
        QFETCH(QString, errorNames);
        // The program's name goes first, as in argv. It must not reach the wait text: the row
        // "nothing" expects that to be empty.
        const CommandLine::Parsed parsed =
            CommandLine::Parse(QStringList{QStringLiteral("vellamor")} + arguments);
        QCOMPARE(int(parsed.action), action);
        QCOMPARE(parsed.waitText, waitText);
        if (action == int(CommandLine::Action::Error)) {
            // Only the quoted names and the pointer to --help are fixed here; the wording around
            // them may change.
            QVERIFY2(parsed.error.contains(errorNames), qPrintable(parsed.error));
            QVERIFY2(parsed.error.contains(QStringLiteral("vellamor --help")), qPrintable(parsed.error));
        } else {
            QVERIFY(parsed.error.isEmpty());
        }
        // A command line the program runs with waits exactly as the whole line did before.
        if (action == int(CommandLine::Action::Run))
            QCOMPARE(basMain::WaitMilliseconds(parsed.waitText),
                     basMain::WaitMilliseconds(arguments.join(u' ')));
    }

    void helpNamesEveryOption()
    {
        const QString text = CommandLine::HelpText(QStringLiteral("vellamor"));
        QVERIFY(text.startsWith(QStringLiteral("Aufruf: vellamor [wait:MILLISEKUNDEN]\n")));
        // The option doubles as the failure message, showing which one the help text lacks.
        for (const char *option : {"wait:MILLISEKUNDEN", "-h, --help", "-v, --version", "Optionen:"})
            QVERIFY2(text.contains(QLatin1String(option)), option);
        QVERIFY(text.endsWith(u'\n'));
    }

    void versionMatchesTheWindow()
    {
        // The main window shows "Version: 1.03.000"; the command line the same digits.
        QCOMPARE(CommandLine::VersionText(), QStringLiteral("Vellamor Version 1.03.000\n"));
    }
};

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
