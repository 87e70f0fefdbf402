// SPDX-License-Identifier: GPL-3.0-or-later
// "cmake --install --strip" into a fresh prefix: the program (stripped), the user's guide and the
// licence in share/doc/vellamor/ where the options window finds them, the desktop entry and the
// AppStream metadata as the desktop's validators accept them, the icon and the man page; the
// installed program starts.
#include "frmOptionen.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

namespace {

// An unreadable file and an empty one both come back as an empty array. The comparisons with a
// non-empty beginning fail on either, so a missing file needs no check of its own there.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// exitCode stays -1 unless the program ended by itself, so 0 means that it started, finished in
// time and did not crash.
struct Run {
    int exitCode = -1;
    QByteArray output;
};

// Runs a program to its end and blocks meanwhile: up to 10 s for the start, up to 120 s for the
// rest. Standard output and standard error come back as one stream, which the callers print when a
// check fails.
Run run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Run r;
    if (!p.waitForStarted(10000)) {
        r.output = p.errorString().toUtf8();
        return r;
    }
    // With its standard input closed, a program that asks for input reads end of file instead of
    // waiting until the time runs out.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        // The killed program is waited for, so that p is not destroyed while it still runs.
        p.kill();
        p.waitForFinished(5000);
        r.output = "timed out";
        return r;
    }
    // exitCode() has a meaning only after a normal exit; a crash is reported as -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = p.readAll();
    return r;
}

// A tool the test set-up installs; its absence is a fault of the set-up, not a reason to skip.
QString tool(const char *name)
{
    return QStandardPaths::findExecutable(QLatin1String(name));
}

// Makes an empty file and the folders above it. The QVERIFY leaves only this helper: the test is
// marked as failed, but its caller runs on.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

} // namespace

// Qt Test runs the slots in the order they are declared, initTestCase() first. That one fills
// m_prefix, and the other tests only read the tree in it, except helpLookup(), which builds small
// trees of its own. If the installation fails, none of the tests run.
class tst_Install : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void installedFiles_data();
    void installedFiles();
    void programIsStripped();
    void guideWhereTheOptionsWindowFindsIt_data();
    void guideWhereTheOptionsWindowFindsIt();
    void helpLookup_data();
    void helpLookup();
    void desktopEntry();
    void desktopEntryValidates();
    void metainfoValidates();
    void installedProgramStarts();

private:
    QString installed(const QString &relative) const { return QDir(m_prefix.path()).filePath(relative); }
    // Holds the installed tree for all tests and removes it together with the test object.
    QTemporaryDir m_prefix;
};

void tst_Install::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    // The two macros must expand to string literals, since QStringLiteral takes nothing else. The
    // build tree has to be built already: installing copies files and compiles nothing.
    const Run install = run(QStringLiteral(VELLAMOR_CMAKE),
                            {QStringLiteral("--install"), QStringLiteral(VELLAMOR_BUILD_DIR),
                             QStringLiteral("--prefix"), m_prefix.path(), QStringLiteral("--strip")});
    QVERIFY2(install.exitCode == 0, install.output.constData());
}

void tst_Install::installedFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("begins");
    // The literal is cut after \x7f because E is a hexadecimal digit and would otherwise be read
    // as part of the escape.
    QTest::newRow("program") << QStringLiteral("bin/vellamor")
                             << QByteArray("\x7f"
                                           "ELF");
    QTest::newRow("guide as PDF") << QStringLiteral("share/doc/vellamor/Vellamor.pdf") << QByteArray("%PDF-");
    QTest::newRow("guide as text") << QStringLiteral("share/doc/vellamor/Vellamor.txt")
                                   << QByteArray("Vellamor");
    QTest::newRow("licence") << QStringLiteral("share/doc/vellamor/LICENSE")
                             << QByteArray("                    GNU GENERAL PUBLIC LICENSE\n"
                                           "                       Version 3, 29 June 2007");
    QTest::newRow("copyright")
        << QStringLiteral("share/doc/vellamor/copyright")
        << QByteArray("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
    QTest::newRow("desktop entry") << QStringLiteral("share/applications/vellamor.desktop")
                                   << QByteArray("[Desktop Entry]");
    QTest::newRow("metainfo") << QStringLiteral("share/metainfo/de.halkeno.vellamor.metainfo.xml")
                              << QByteArray("<?xml");
    QTest::newRow("icon") << QStringLiteral("share/icons/hicolor/scalable/apps/vellamor.svg")
                          << QByteArray("<svg");
    // Compressed as Debian wants them; read through gzip.
    QTest::newRow("man page") << QStringLiteral("share/man/man1/vellamor.1.gz")
                              << QByteArray(".TH VELLAMOR 1");
    // The newest entry must carry the project's version. The closing bracket belongs to the
    // comparison, so 1.2 would not pass for an entry of 1.2.1.
    QTest::newRow("changelog") << QStringLiteral("share/doc/vellamor/changelog.gz")
                               << QByteArray("vellamor (" VELLAMOR_PROJECT_VERSION ") ");
}

void tst_Install::installedFiles()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, begins);
    QByteArray bytes = readAll(installed(path));
    if (path.endsWith(QLatin1String(".gz"))) {
        // The two bytes that open every gzip file are checked first, so a plain file under a .gz
        // name fails here with its path.
        QVERIFY2(bytes.startsWith("\x1f\x8b"), qPrintable(path));
        // Without gzip on the machine tool() returns an empty name, which run() cannot start; the
        // exit code is then -1 and the next check fails.
        const Run gunzip = run(tool("gzip"), {QStringLiteral("-dc"), installed(path)});
        QVERIFY2(gunzip.exitCode == 0, gunzip.output.constData());
        bytes = gunzip.output;
    }
    QVERIFY2(bytes.startsWith(begins), qPrintable(path));
}

void tst_Install::programIsStripped()
{
    const QString readelf = tool("readelf");
    QVERIFY2(!readelf.isEmpty(), "readelf (binutils) is not installed");
    // The section headers are listed with -W, which keeps each section on one line.
    const Run sections =
        run(readelf, {QStringLiteral("-S"), QStringLiteral("-W"), installed(QStringLiteral("bin/vellamor"))});
    QCOMPARE(sections.exitCode, 0);
    // A program has a .text section, so finding it shows that readelf really listed the sections.
    // Without this check an empty output would pass the two that follow.
    QVERIFY2(sections.output.contains(".text"), sections.output.constData());
    QVERIFY2(!sections.output.contains(".symtab"), "the installed program still has its symbol table");
    QVERIFY2(!sections.output.contains(".debug_info"),
             "the installed program still has its debug information");
}

void tst_Install::guideWhereTheOptionsWindowFindsIt_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("pdf") << QStringLiteral("Vellamor.pdf");
    QTest::newRow("txt") << QStringLiteral("Vellamor.txt");
}

void tst_Install::guideWhereTheOptionsWindowFindsIt()
{
    QFETCH(QString, name);
    QVERIFY2(!QFileInfo::exists(installed(QStringLiteral("bin/") + name)),
             "the guide is still installed in bin/");
    // The lookup gets the folder of the program and has to come from there to share/doc/vellamor
    // in the same prefix.
    const QString found = frmOptionen::InstalledHelpFilePath(installed(QStringLiteral("bin")), name);
    QCOMPARE(found, installed(QStringLiteral("share/doc/vellamor/") + name));
    if (name.endsWith(QLatin1String(".txt"))) {
        const QByteArray source = readAll(QStringLiteral(VELLAMOR_TEST_DATA "/../../docs/help/Vellamor.txt"));
        // readAll() returns the same empty array for two files it cannot read, and these would
        // compare as equal; the source must therefore hold something first.
        QVERIFY(!source.isEmpty());
        QCOMPARE(readAll(found), source);
    } else {
        // The PDF is not compared with a source, only its size is checked, so that an empty or
        // cut-off file does not pass.
        QVERIFY(readAll(found).size() > 10000);
    }
}

// The options window takes the guide beside the program (the build tree, a copy by hand) before the
// installed one; when there is none, its message names the place beside the program.
void tst_Install::helpLookup_data()
{
    // The first three columns say what is put into the scratch prefix, the last one which path
    // must be returned.
    QTest::addColumn<bool>("beside");
    QTest::addColumn<bool>("inDocDir");
    QTest::addColumn<bool>("besideIsDirectory");
    QTest::addColumn<QString>("expected"); // relative to the scratch prefix
    QTest::newRow("beside only") << true << false << false << QStringLiteral("bin/Vellamor.pdf");
    QTest::newRow("installed only") << false << true << false
                                    << QStringLiteral("share/doc/vellamor/Vellamor.pdf");
    QTest::newRow("both") << true << true << false << QStringLiteral("bin/Vellamor.pdf");
    QTest::newRow("neither") << false << false << false << QStringLiteral("bin/Vellamor.pdf");
    // A directory that bears the guide's name does not count as the guide. Here beside is false
    // because a file and a directory cannot share that path.
    QTest::newRow("a directory beside, file installed")
        << false << true << true << QStringLiteral("share/doc/vellamor/Vellamor.pdf");
}

void tst_Install::helpLookup()
{
    QFETCH(bool, beside);
    QFETCH(bool, inDocDir);
    QFETCH(bool, besideIsDirectory);
    QFETCH(QString, expected);
    // Each row gets a prefix of its own, so nothing that one row created can be found by the next.
    QTemporaryDir prefix;
    QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
    if (beside)
        touch(prefix.filePath(QStringLiteral("bin/Vellamor.pdf")));
    if (besideIsDirectory)
        QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("bin/Vellamor.pdf")));
    if (inDocDir)
        touch(prefix.filePath(QStringLiteral("share/doc/vellamor/Vellamor.pdf")));
    QCOMPARE(frmOptionen::InstalledHelpFilePath(prefix.filePath(QStringLiteral("bin")),
                                                QStringLiteral("Vellamor.pdf")),
             prefix.filePath(expected));
}

void tst_Install::desktopEntry()
{
    const QString text =
        QString::fromUtf8(readAll(installed(QStringLiteral("share/applications/vellamor.desktop"))));
    // The checks below compare whole lines: "Exec=vellamor" would not be found if the line went on
    // with an argument.
    const QStringList lines = text.split(QLatin1Char('\n'));
    QVERIFY(lines.contains(QStringLiteral("Type=Application")));
    QVERIFY(lines.contains(QStringLiteral("Name=Vellamor")));
    QVERIFY(lines.contains(QStringLiteral("Name[de]=Vellamor")));
    QVERIFY(lines.contains(QStringLiteral("Exec=vellamor")));
    QVERIFY(lines.contains(QStringLiteral("Icon=vellamor")));
    // English by default, German for a German desktop.
    QVERIFY(lines.contains(QStringLiteral(
        "Comment=Shows the downloads of an eDonkey client (such as aMule) on an LCD through jaLCDs")));
    QVERIFY(lines.contains(QStringLiteral(
        "Comment[de]=Zeigt die Downloads eines eDonkey-Programms (z. B. aMule) über jaLCDs auf einem LCD an")));
    QVERIFY(lines.contains(QStringLiteral("GenericName[de]=Downloads auf dem LCD")));
}

void tst_Install::desktopEntryValidates()
{
    const QString validator = tool("desktop-file-validate");
    QVERIFY2(!validator.isEmpty(), "desktop-file-validate is not installed (scripts/setup.sh installs it)");
    const Run r = run(validator, {installed(QStringLiteral("share/applications/vellamor.desktop"))});
    // A remark that is no error can leave the exit code at 0, so the validator must also have
    // printed nothing.
    QVERIFY2(r.exitCode == 0 && r.output.trimmed().isEmpty(), r.output.constData());
}

void tst_Install::metainfoValidates()
{
    const QString appstreamcli = tool("appstreamcli");
    QVERIFY2(!appstreamcli.isEmpty(), "appstreamcli is not installed (scripts/setup.sh installs it)");
    const QString metainfo = installed(QStringLiteral("share/metainfo/de.halkeno.vellamor.metainfo.xml"));
    // With --no-net the addresses in the metadata are not looked up, so the result does not depend
    // on a network connection.
    const Run file = run(appstreamcli, {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                        QStringLiteral("--explain"), metainfo});
    QVERIFY2(file.exitCode == 0, file.output.constData());
    // The whole tree: the metadata names a desktop entry that must be there.
    const Run tree = run(appstreamcli, {QStringLiteral("validate-tree"), QStringLiteral("--no-net"),
                                        QStringLiteral("--explain"), m_prefix.path()});
    QVERIFY2(tree.exitCode == 0, tree.output.constData());
    const QByteArray text = readAll(metainfo);
    // The quote after the version closes the attribute, so a longer version that begins the same
    // does not match.
    QVERIFY(text.contains("<release version=\"" VELLAMOR_PROJECT_VERSION "\""));
    QVERIFY(text.contains("<project_license>GPL-3.0-or-later</project_license>"));
    QVERIFY(text.contains("<summary xml:lang=\"de\">"));
}

void tst_Install::installedProgramStarts()
{
    // An empty configuration folder, so the program starts as for a new user. It is declared
    // before p and thus removed only after p is gone.
    QTemporaryDir config;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    // The process id keeps the instance name apart from that of another test run at the same time.
    const QString instance =
        QStringLiteral("vellamor-install-test-%1").arg(QCoreApplication::applicationPid());
    env.insert(QStringLiteral("VELLAMOR_INSTANCE_NAME"), instance);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(installed(QStringLiteral("bin/vellamor")), {});
    QVERIFY(p.waitForStarted(10000));
    // A failing QVERIFY returns from the function at once; the guard then still ends the program.
    // Being declared after p and instance, it runs before they are destroyed.
    const auto cleanup = qScopeGuard([&p, &instance] {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
        // Ended by a signal, the program leaves its instance socket behind.
        QLocalServer::removeServer(instance);
    });
    // Without settings it stays up with its options window open.
    QTest::qWait(3000);
    // qWait() ran the event loop, so an exit in the meantime has been noticed and the state is
    // current. Whatever the program printed becomes the message.
    QVERIFY2(p.state() == QProcess::Running, p.readAll().constData());
    QCOMPARE(::kill(pid_t(p.processId()), SIGTERM), 0);
    // Only the end within 10 s is asked for; with which exit code or signal the program ended does
    // not matter.
    QVERIFY(p.waitForFinished(10000));
}

// There is only a QCoreApplication, so the test runs without a display; what it calls in
// frmOptionen must not need widgets.
QTEST_GUILESS_MAIN(tst_Install)
#include "tst_install.moc"
