// "cmake --install" into a fresh prefix: the program, its help files beside it (where the options
// window opens them), the desktop entry, the icon and the man page; the installed program starts.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

namespace {

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class tst_Install : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void installedFiles_data();
    void installedFiles();
    void helpFilesBesideTheProgram();
    void desktopEntry();
    void installedProgramStarts();

private:
    QTemporaryDir m_prefix;
};

void tst_Install::initTestCase() {
    QVERIFY(m_prefix.isValid());
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(VELLAMOR_CMAKE),
                  {QStringLiteral("--install"), QStringLiteral(VELLAMOR_BUILD_DIR),
                   QStringLiteral("--prefix"), m_prefix.path()});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());
}

void tst_Install::installedFiles_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("begins");
    QTest::newRow("program") << QStringLiteral("bin/vellamor")
                             << QByteArray("\x7f"
                                           "ELF");
    QTest::newRow("guide as PDF") << QStringLiteral("bin/Vellamor.pdf") << QByteArray("%PDF-");
    QTest::newRow("guide as text") << QStringLiteral("bin/Vellamor.txt") << QByteArray("Vellamor");
    QTest::newRow("desktop entry") << QStringLiteral("share/applications/vellamor.desktop")
                                   << QByteArray("[Desktop Entry]");
    QTest::newRow("icon") << QStringLiteral("share/icons/hicolor/scalable/apps/vellamor.svg")
                          << QByteArray("<svg");
    QTest::newRow("man page") << QStringLiteral("share/man/man1/vellamor.1") << QByteArray(".TH VELLAMOR 1");
}

void tst_Install::installedFiles() {
    QFETCH(QString, path);
    QFETCH(QByteArray, begins);
    const QByteArray bytes = readAll(QDir(m_prefix.path()).filePath(path));
    QVERIFY2(bytes.startsWith(begins), qPrintable(path));
}

void tst_Install::helpFilesBesideTheProgram() {
    const QFileInfo program(QDir(m_prefix.path()).filePath(QStringLiteral("bin/vellamor")));
    QVERIFY(program.isExecutable());
    // The options window opens <program directory>/Vellamor.pdf and .txt.
    for (const char *name : {"Vellamor.pdf", "Vellamor.txt"})
        QVERIFY2(QFileInfo(program.dir().filePath(QLatin1String(name))).size() > 0, name);
    const QByteArray source = readAll(QStringLiteral(VELLAMOR_TEST_DATA "/../../docs/help/Vellamor.txt"));
    QVERIFY(!source.isEmpty());
    QCOMPARE(readAll(program.dir().filePath(QStringLiteral("Vellamor.txt"))), source);
    QVERIFY(readAll(program.dir().filePath(QStringLiteral("Vellamor.pdf"))).size() > 10000);
}

void tst_Install::desktopEntry() {
    const QString text = QString::fromUtf8(
        readAll(QDir(m_prefix.path()).filePath(QStringLiteral("share/applications/vellamor.desktop"))));
    const QStringList lines = text.split(QLatin1Char('\n'));
    QVERIFY(lines.contains(QStringLiteral("Type=Application")));
    QVERIFY(lines.contains(QStringLiteral("Name=Vellamor")));
    QVERIFY(lines.contains(QStringLiteral("Exec=vellamor")));
    QVERIFY(lines.contains(QStringLiteral("Icon=vellamor")));
    QVERIFY(text.contains(QStringLiteral("\nComment=Zeigt die Downloads")));
}

void tst_Install::installedProgramStarts() {
    QTemporaryDir config;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("VELLAMOR_INSTANCE_NAME"),
               QStringLiteral("vellamor-install-test-%1").arg(QCoreApplication::applicationPid()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QDir(m_prefix.path()).filePath(QStringLiteral("bin/vellamor")), {});
    QVERIFY(p.waitForStarted(10000));
    const auto cleanup = qScopeGuard([&p] {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
    });
    // Without settings it stays up with its options window open.
    QTest::qWait(3000);
    QVERIFY2(p.state() == QProcess::Running, p.readAll().constData());
    QCOMPARE(::kill(pid_t(p.processId()), SIGTERM), 0);
    QVERIFY(p.waitForFinished(10000));
}

QTEST_GUILESS_MAIN(tst_Install)
#include "tst_install.moc"
