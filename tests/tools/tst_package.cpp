// SPDX-License-Identifier: GPL-3.0-or-later
// The Debian package: cpack builds it from this build tree, apt-get installs it into this machine,
// its files are in place, the installed program starts, and apt-get purges it again.
// It needs root or sudo without a password and is skipped otherwise. Several build trees on one
// machine take turns through a lock file; a package or a program that the test did not put there
// is left alone (the test skips).
#include "frmOptionen.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

// The exit code is -1 for a program that did not start, crashed or ran out of time, so a check for
// 0 covers these cases too.
struct Run {
    int exitCode = -1;
    QByteArray output;
};

// Runs a program to its end, in workingDir if one is given, with both output streams joined. The
// limit of 280 s lies above the 240 s that apt-get is told to wait for a lock, so a lock that
// stays held ends with apt-get's own message and not with a kill.
Run run(const QString &program, const QStringList &args, const QString &workingDir = QString())
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    p.start(program, args);
    Run r;
    if (!p.waitForStarted(10000)) {
        r.output = p.errorString().toUtf8();
        return r;
    }
    p.closeWriteChannel();
    if (!p.waitForFinished(280000)) {
        p.kill();
        p.waitForFinished(5000);
        // What was printed up to then is kept, to show how far the program came.
        r.output = p.readAll() + "\n(timed out)";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = p.readAll();
    return r;
}

// The names are fixed and lie outside the build tree, so that other build trees and later runs
// find the same lock and the same mark.
QString tempFile(const char *name)
{
    return QDir(QDir::tempPath()).filePath(QLatin1String(name));
}

// What the package holds, and how each file begins.
const QList<std::pair<QString, QByteArray>> &packagedFiles()
{
    // Built at the first call and kept until the process ends, so the returned reference stays
    // valid. Both installedFiles_data() and purgesWithAptGet() go through this list: a file added
    // here is checked after the installation and again after the purge.
    static const QList<std::pair<QString, QByteArray>> files = {
        {QStringLiteral("/usr/bin/vellamor"), QByteArray("\x7f"
                                                         "ELF")},
        {QStringLiteral("/usr/share/doc/vellamor/Vellamor.pdf"), QByteArray("%PDF-")},
        {QStringLiteral("/usr/share/doc/vellamor/Vellamor.txt"), QByteArray("Vellamor")},
        {QStringLiteral("/usr/share/doc/vellamor/LICENSE"),
         QByteArray("                    GNU GENERAL PUBLIC LICENSE")},
        {QStringLiteral("/usr/share/doc/vellamor/copyright"), QByteArray("Format: ")},
        {QStringLiteral("/usr/share/applications/vellamor.desktop"), QByteArray("[Desktop Entry]")},
        {QStringLiteral("/usr/share/metainfo/de.halkeno.vellamor.metainfo.xml"), QByteArray("<?xml")},
        {QStringLiteral("/usr/share/icons/hicolor/scalable/apps/vellamor.svg"), QByteArray("<svg")},
        // Compressed as Debian wants them.
        {QStringLiteral("/usr/share/man/man1/vellamor.1.gz"), QByteArray("\x1f\x8b")},
        {QStringLiteral("/usr/share/doc/vellamor/changelog.gz"), QByteArray("\x1f\x8b")},
    };
    return files;
}

} // namespace

// The slots build on each other and run in the order they are declared: packageBuilds() sets
// m_deb, the checks of the package and the installation need it, and the tests after that need
// m_installed. Each asks for what it needs first, so a failed step shows up as a plain message in
// the later ones. Moving a slot changes what it finds on the machine.
class tst_Package : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void packageBuilds();
    void lintianFindsNothing();
    void controlFields_data();
    void controlFields();
    void installsWithAptGet();
    void installedFiles_data();
    void installedFiles();
    void installedProgramStarts();
    void purgesWithAptGet();

private:
    // Runs a command as root: directly when the test is root, else through sudo -n.
    Run asRoot(const QStringList &command, const QString &workingDir = QString());
    QString packageStatus();
    bool purge(QByteArray *output);

    // Set once by initTestCase(); stays false when the test itself runs as root.
    bool m_sudo = false;
    // Null until the checks for root and for the tools are passed, so cleanupTestCase() must test
    // it.
    std::unique_ptr<QLockFile> m_lock;
    QTemporaryDir m_out;
    // Full path of the package; empty as long as packageBuilds() has not passed.
    QString m_deb;
    // True from just before apt-get install until a purge succeeds, so also after an installation
    // that failed half-way.
    bool m_installed = false;
};

Run tst_Package::asRoot(const QStringList &command, const QString &workingDir)
{
    // sudo drops the environment, so the setting goes on the command line.
    QStringList args{QStringLiteral("DEBIAN_FRONTEND=noninteractive")};
    // env takes the leading NAME=value as a setting and the rest as the command. For apt-get this
    // gives "env DEBIAN_FRONTEND=noninteractive apt-get ...", with "sudo -n" in front when the
    // test is not root; -n makes sudo fail instead of asking for a password.
    args += command;
    if (m_sudo)
        return run(QStringLiteral("sudo"), QStringList{QStringLiteral("-n"), QStringLiteral("env")} + args,
                   workingDir);
    return run(QStringLiteral("env"), args, workingDir);
}

// The package's state as dpkg words it, such as "install ok installed", or an empty string when
// the query fails, as it does for a package dpkg does not know. Callers must take an empty string
// and "not-installed" alike as absent.
QString tst_Package::packageStatus()
{
    const Run r = run(QStringLiteral("dpkg-query"),
                      {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), QStringLiteral("vellamor")});
    return r.exitCode == 0 ? QString::fromUtf8(r.output).trimmed() : QString();
}

// Removes the package together with its configuration files. output may be null; otherwise it is
// filled on success and on failure.
bool tst_Package::purge(QByteArray *output)
{
    const Run r =
        asRoot({QStringLiteral("apt-get"), QStringLiteral("purge"), QStringLiteral("-y"),
                QStringLiteral("-o"), QStringLiteral("DPkg::Lock::Timeout=240"), QStringLiteral("vellamor")});
    if (output)
        *output = r.output;
    // After a failure m_installed and the mark stay as they are, so that cleanupTestCase() or the
    // next run tries again.
    if (r.exitCode != 0)
        return false;
    m_installed = false;
    QFile::remove(tempFile("vellamor-package-test.installed"));
    return true;
}

void tst_Package::initTestCase()
{
    if (::geteuid() != 0) {
        // "sudo -n true" does nothing but show whether sudo works without a password. A skip in
        // initTestCase() skips all the tests.
        if (QStandardPaths::findExecutable(QStringLiteral("sudo")).isEmpty() ||
            run(QStringLiteral("sudo"), {QStringLiteral("-n"), QStringLiteral("true")}).exitCode != 0)
            QSKIP("installing a package needs root or sudo without a password");
        m_sudo = true;
    }
    // A missing tool is a failure and not a skip, unlike the missing right to install.
    for (const char *name : {"apt-get", "dpkg-deb", "dpkg-shlibdeps", "file", "lintian"})
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(name)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is not installed (scripts/setup.sh installs it)")
                                .arg(QLatin1String(name))));
    QVERIFY(m_out.isValid());

    // One package test per machine at a time; a holder that died leaves a lock that is taken over.
    m_lock = std::make_unique<QLockFile>(tempFile("vellamor-package-test.lock"));
    // With 0 a lock never counts as stale because of its age, so a long run keeps it; only the
    // death of its holder frees it.
    m_lock->setStaleLockTime(0);
    QDeadlineTimer deadline(240000);
    while (!m_lock->tryLock(0)) {
        // LockFailedError means that somebody else holds the lock, and waiting helps. Any other
        // error, such as a folder that cannot be written, would not pass by itself and ends the
        // test at once.
        QVERIFY2(m_lock->error() == QLockFile::LockFailedError, "the lock file cannot be written");
        QVERIFY2(!deadline.hasExpired(), "another package test held the lock for four minutes");
        QTest::qWait(500);
    }

    // A run of this test that was ended half-way leaves its mark; its package is removed first.
    const QString status = packageStatus();
    // Both must hold: dpkg knows the package and the mark is there. Without the mark the package
    // came from elsewhere and must not be purged.
    if (!status.isEmpty() && !status.contains(QLatin1String("not-installed")) &&
        QFileInfo::exists(tempFile("vellamor-package-test.installed"))) {
        QByteArray output;
        QVERIFY2(purge(&output), output.constData());
    }
    // Asked again because the purge above may have changed it. Any state other than absent leads
    // to the skip, even one where only configuration files are left.
    const QString left = packageStatus();
    if (!left.isEmpty() && !left.contains(QLatin1String("not-installed")))
        QSKIP(
            qPrintable(QStringLiteral("a vellamor package is on this machine (%1); the test leaves it alone")
                           .arg(left)));
    if (QFileInfo::exists(QStringLiteral("/usr/bin/vellamor")))
        QSKIP("/usr/bin/vellamor exists without the package; the test leaves it alone");
}

// Qt Test calls this after failed tests and after a skip in initTestCase() as well, so it must
// cope with nothing having been set up.
void tst_Package::cleanupTestCase()
{
    // Still true only if purgesWithAptGet() did not get to its end, for example because the
    // installation failed.
    if (m_installed) {
        QByteArray output;
        if (!purge(&output))
            qWarning("apt-get purge vellamor failed: %s", output.constData());
    }
    // The lock is given back after the purge; a waiting test would otherwise find this run's
    // package on the machine.
    if (m_lock)
        m_lock->unlock();
}

void tst_Package::packageBuilds()
{
    // cpack runs in the build tree with that tree's configuration, but -B sends the package to the
    // temporary folder, where no older package can lie.
    const Run cpack =
        run(QStringLiteral(VELLAMOR_CPACK),
            {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), m_out.path(),
             QStringLiteral("--config"), QStringLiteral(VELLAMOR_BUILD_DIR "/CPackConfig.cmake")},
            QStringLiteral(VELLAMOR_BUILD_DIR));
    QVERIFY2(cpack.exitCode == 0, cpack.output.constData());
    const Run arch = run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")});
    QCOMPARE(arch.exitCode, 0);
    // Architecture and version make up the name: on a machine where dpkg prints amd64 it ends in
    // "_amd64.deb".
    const QString name = QStringLiteral("vellamor_" VELLAMOR_PROJECT_VERSION "_%1.deb")
                             .arg(QString::fromUtf8(arch.output.trimmed()));
    const QStringList debs = QDir(m_out.path()).entryList({QStringLiteral("vellamor_*.deb")}, QDir::Files);
    // The whole list is compared, so a second package of that pattern fails as well as a missing
    // one.
    QCOMPARE(debs, QStringList{name});
    // Set last, so m_deb stays empty if anything above failed.
    m_deb = QDir(m_out.path()).filePath(name);
}

void tst_Package::lintianFindsNothing()
{
    // Debian's checker: no error and no warning (notes for information may stay).
    QVERIFY2(!m_deb.isEmpty(), "no package was built");
    // A display limit of 0 means no limit: every occurrence of a tag is printed.
    const Run r =
        run(QStringLiteral("lintian"), {QStringLiteral("--fail-on"), QStringLiteral("error,warning"),
                                        QStringLiteral("--tag-display-limit"), QStringLiteral("0"), m_deb});
    QStringList tags;
    for (const QByteArray &line : r.output.split('\n'))
        if (line.startsWith("E: ") || line.startsWith("W: "))
            tags << QString::fromUtf8(line);
    // The tags are checked before the exit code, so a failure shows just the lines that matter.
    // The exit code then catches a lintian that did not work at all, with its full output.
    QVERIFY2(tags.isEmpty(), qPrintable(tags.join(u'\n')));
    QVERIFY2(r.exitCode == 0, r.output.constData());
}

void tst_Package::controlFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("holds"); // for Depends and Recommends: one package of the list
    QTest::newRow("name") << "Package"
                          << "vellamor";
    QTest::newRow("version") << "Version" << VELLAMOR_PROJECT_VERSION;
    // Found by dpkg-shlibdeps from the program's libraries.
    QTest::newRow("Qt Widgets") << "Depends"
                                << "libqt6widgets6";
    QTest::newRow("Qt Network") << "Depends"
                                << "libqt6network6";
    QTest::newRow("C library") << "Depends"
                               << "libc6";
    // What the program needs beyond its libraries.
    QTest::newRow("platform plugins") << "Depends"
                                      << "qt6-qpa-plugins";
    QTest::newRow("SVG plugin") << "Depends"
                                << "libqt6svg6";
    QTest::newRow("font") << "Depends"
                          << "fonts-liberation2";
    QTest::newRow("xdg-open") << "Depends"
                              << "xdg-utils";
    // Qt's Wayland plugin: without it a Wayland desktop runs the program through XWayland.
    QTest::newRow("Wayland plugin") << "Recommends"
                                    << "qt6-wayland";
}

void tst_Package::controlFields()
{
    QFETCH(QString, field);
    QFETCH(QString, holds);
    QVERIFY2(!m_deb.isEmpty(), "no package was built");
    const Run r = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), m_deb, field});
    QCOMPARE(r.exitCode, 0);
    const QString value = QString::fromUtf8(r.output).trimmed();
    // Single-valued fields must match as a whole; the two lists are taken apart below.
    if (field != QLatin1String("Depends") && field != QLatin1String("Recommends")) {
        QCOMPARE(value, holds);
        return;
    }
    QStringList names;
    // Cuts each entry at its first blank: "libc6 (>= x)" becomes "libc6". Whole names are then
    // compared, so "libc6-dev" would not pass for "libc6".
    for (const QString &entry : value.split(QLatin1Char(',')))
        names << entry.trimmed().section(QLatin1Char(' '), 0, 0);
    QVERIFY2(names.contains(holds), qPrintable(value));
}

void tst_Package::installsWithAptGet()
{
    QVERIFY2(!m_deb.isEmpty(), "no package was built");
    // Marked first, so a run ended half-way is cleaned up by the next one.
    QFile mark(tempFile("vellamor-package-test.installed"));
    // If the mark cannot be written, the test stops here, before anything is installed.
    QVERIFY(mark.open(QIODevice::WriteOnly));
    mark.close();
    // Set before apt-get runs, because a failed installation can leave parts of the package behind
    // that have to be purged.
    m_installed = true;
    // The "./" tells apt-get that this is a file and not the name of a package; it is resolved in
    // m_out, the working directory. Recommended packages stay out, so the program has to start
    // with its Depends alone.
    const Run r = asRoot({QStringLiteral("apt-get"), QStringLiteral("install"), QStringLiteral("-y"),
                          QStringLiteral("--no-install-recommends"), QStringLiteral("-o"),
                          QStringLiteral("DPkg::Lock::Timeout=240"),
                          QStringLiteral("./") + QFileInfo(m_deb).fileName()},
                         m_out.path());
    QVERIFY2(r.exitCode == 0, r.output.constData());
    // A package that was unpacked but not configured has another status and fails here.
    QCOMPARE(packageStatus(), QStringLiteral("install ok installed"));
}

void tst_Package::installedFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("begins");
    for (const auto &[path, begins] : packagedFiles())
        QTest::newRow(qPrintable(path)) << path << begins;
}

void tst_Package::installedFiles()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, begins);
    QVERIFY2(m_installed, "the package is not installed");
    QFile f(path);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
    // Reads only as many bytes as are compared; a shorter file gives fewer and fails.
    QVERIFY(f.read(begins.size()) == begins);
    // It belongs to the package, so removing the package removes it.
    const Run owner = run(QStringLiteral("dpkg-query"), {QStringLiteral("-S"), path});
    QCOMPARE(owner.exitCode, 0);
    // dpkg names every owner before the colon, so the exact text also shows that no other package
    // claims the path.
    QCOMPARE(QString::fromUtf8(owner.output).trimmed(), QStringLiteral("vellamor: ") + path);
    if (path == QLatin1String("/usr/bin/vellamor")) {
        QVERIFY(QFileInfo(path).isExecutable());
        const Run sections =
            run(QStringLiteral("readelf"), {QStringLiteral("-S"), QStringLiteral("-W"), path});
        QCOMPARE(sections.exitCode, 0);
        QVERIFY2(!sections.output.contains(".symtab"), "the packaged program is not stripped");
    }
    // The dot at the end limits this to the guide, as PDF and as text. Each must be found from
    // /usr/bin, where the installed program lies.
    if (path.startsWith(QLatin1String("/usr/share/doc/vellamor/Vellamor.")))
        QCOMPARE(frmOptionen::InstalledHelpFilePath(QStringLiteral("/usr/bin"), QFileInfo(path).fileName()),
                 path);
}

// The program is started directly and not through asRoot(), so it runs as the user of the test.
void tst_Package::installedProgramStarts()
{
    QVERIFY2(m_installed, "the package is not installed");
    QTemporaryDir config;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    const QString instance =
        QStringLiteral("vellamor-package-test-%1").arg(QCoreApplication::applicationPid());
    // The instance name holds the process id of the test, which keeps it apart from a run of
    // tst_Install or of another package test.
    env.insert(QStringLiteral("VELLAMOR_INSTANCE_NAME"), instance);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("/usr/bin/vellamor"), {});
    QVERIFY(p.waitForStarted(10000));
    // Runs on every way out from here on, also when a QVERIFY below fails, so no program is left
    // running when the package is purged.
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
    QVERIFY2(p.state() == QProcess::Running, p.readAll().constData());
    // The state must be checked before this: processId() is 0 once the program has ended, and
    // kill() with 0 would signal the test's own process group.
    QCOMPARE(::kill(pid_t(p.processId()), SIGTERM), 0);
    QVERIFY(p.waitForFinished(10000));
}

void tst_Package::purgesWithAptGet()
{
    QVERIFY2(m_installed, "the package is not installed");
    QByteArray output;
    QVERIFY2(purge(&output), output.constData());
    const QString status = packageStatus();
    // A package of which only the configuration is left has the status "deinstall ok
    // config-files", which fails here.
    QVERIFY2(status.isEmpty() || status.contains(QLatin1String("not-installed")), qPrintable(status));
    for (const auto &[path, begins] : packagedFiles())
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    // dpkg leaves a directory in place when something it does not own lies in it, so this also
    // shows that nothing was added there.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/usr/share/doc/vellamor")));
}

QTEST_GUILESS_MAIN(tst_Package)
#include "tst_package.moc"
