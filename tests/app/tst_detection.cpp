// SPDX-License-Identifier: GPL-3.0-or-later
// The built program on an X server of the test's own finds jaLCDs by its windows, not by whether
// something answers on the port: the desktop's window list reaches the link.
#include "MetWriter.h"
#include "ProgramRig.h"
#include "XClient.h"

#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <unistd.h>

namespace {

// The inode of the IPv4 TCP socket whose local port is localPort and remote port remotePort; 0 when
// there is none (any more).
quint64 socketInode(quint16 localPort, quint16 remotePort)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    table.readLine(); // the heading
    while (!table.atEnd()) {
        // "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ..."
        const QList<QByteArray> cols = table.readLine().simplified().split(' ');
        if (cols.size() < 10)
            continue;
        bool localOk = false, remoteOk = false;
        const quint16 local = cols[1].mid(cols[1].indexOf(':') + 1).toUShort(&localOk, 16);
        const quint16 remote = cols[2].mid(cols[2].indexOf(':') + 1).toUShort(&remoteOk, 16);
        if (localOk && remoteOk && local == localPort && remote == remotePort)
            return cols[9].toULongLong();
    }
    return 0;
}

// Whether process pid holds the socket with that inode among its open files.
bool holdsSocket(qint64 pid, quint64 inode)
{
    if (pid <= 0 || inode == 0)
        return false;
    const QByteArray wanted = "socket:[" + QByteArray::number(inode) + ']';
    const QString dir = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString &fd : QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const ssize_t n =
            ::readlink(QFile::encodeName(dir + u'/' + fd).constData(), target, sizeof target - 1);
        if (n > 0 && QByteArray(target, int(n)) == wanted)
            return true;
    }
    return false;
}

} // namespace

class TestDetection : public QObject {
    Q_OBJECT
    QProcess m_xvfb;
    QByteArray m_display;

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("Xvfb is not installed");
        m_xvfb.setProgram(QStringLiteral("Xvfb"));
        m_xvfb.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                             QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("800x600x24")});
        m_xvfb.start();
        QVERIFY(m_xvfb.waitForStarted(5000));
        QVERIFY(m_xvfb.waitForReadyRead(10000));
        m_display = ':' + m_xvfb.readLine().trimmed();
    }
    void cleanupTestCase()
    {
        if (m_xvfb.state() == QProcess::NotRunning)
            return;
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(5000)) {
            m_xvfb.kill();
            m_xvfb.waitForFinished(5000);
        }
    }

    // What jaLCDs shows on the display: nothing, its main window, its main window and a message.
    // Something accepts connections on the port in every case. Other programs on this machine may
    // look for jaLCDs on the same port, so only the connections of the program started here count.
    void connectsOnlyWhenItsWindowIsReady_data()
    {
        QTest::addColumn<bool>("mainWindow");
        QTest::addColumn<bool>("message");
        QTest::addColumn<bool>("connects");
        QTest::newRow("main window") << true << false << true;
        QTest::newRow("no window, the port answers") << false << false << false;
        QTest::newRow("main window with a message") << true << true << false;
    }
    void connectsOnlyWhenItsWindowIsReady()
    {
        QFETCH(bool, mainWindow);
        QFETCH(bool, message);
        QFETCH(bool, connects);
        QTcpServer lcd;
        quint16 port = 0;
        for (quint16 candidate = 9834; candidate >= 9825 && !port; --candidate)
            if (lcd.listen(QHostAddress::LocalHost, candidate))
                port = candidate;
        if (!port)
            QSKIP("every port of 9825-9834 is taken on this machine");
        QProcess p;
        int connections = 0;
        connect(&lcd, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *s = lcd.nextPendingConnection()) {
                if (holdsSocket(p.processId(), socketInode(s->peerPort(), port)))
                    ++connections;
                s->deleteLater();
            }
        });

        XClient x(m_display);
        QVERIFY(x.ok());
        xcb_window_t main = 0, box = 0;
        if (mainWindow)
            main = x.open(QStringLiteral("jaLCDs 3.02.000"));
        if (message)
            box = x.open(QStringLiteral("jaLCDs"), XClient::Transient);
        const auto closeWindows = qScopeGuard([&] {
            for (xcb_window_t window : {box, main})
                if (window)
                    x.close(window);
        });

        ProgramRig rig;
        rig.writeSettings(true, port);
        MetWriter met;
        met.fileName(QStringLiteral("Fenster.avi"))
            .size(1000000)
            .downloaded(1000)
            .tempFileName(QStringLiteral("001.part"));
        QVERIFY(met.writeTo(rig.tempDir() + QStringLiteral("001.part.met")));
        const QProcessEnvironment env = rig.env(QString::fromLatin1(m_display));
        rig.start(p, {QStringLiteral("wait:0")}, env);
        const auto guard = qScopeGuard([&] { ProgramRig::end(p); });
        QVERIFY(p.waitForStarted());

        if (connects) {
            QTRY_VERIFY_WITH_TIMEOUT(connections > 0, 15000);
            return;
        }
        // A second start is answered once the first has loaded, and so has made its first scan and
        // decided whether to connect; a connection would follow after the one-second pause.
        QVERIFY(rig.serverUp());
        QProcess second;
        rig.start(second, {}, env);
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitCode(), 0);
        QTest::qWait(2500);
        QCOMPARE(connections, 0);
        QCOMPARE(p.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestDetection)
#include "tst_detection.moc"
