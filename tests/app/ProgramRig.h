// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The built program as a child process with a home of its own: settings, eDonkey folder and the
// per-user folder of the instance socket all in one temporary folder, under a fresh instance name.
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "HeldPort.h"

#include <csignal>
#include <memory>
#include <sys/stat.h>

class ProgramRig {
public:
    ProgramRig()
    {
        static int serial = 0;
        m_instance =
            QStringLiteral("vellamor-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++serial);
        QDir().mkpath(runtimeDir());
        ::chmod(QFile::encodeName(runtimeDir()).constData(), 0700);
        QDir().mkpath(tempDir());
    }

    static QString program() { return QStringLiteral(VELLAMOR_BIN_DIR "/vellamor"); }

    QString home() const { return m_home.path(); }
    QString runtimeDir() const { return m_home.path() + QStringLiteral("/runtime"); }
    QString tempDir() const { return m_home.path() + QStringLiteral("/temp/"); }
    QString instanceName() const { return m_instance; }
    QString socketPath() const { return runtimeDir() + u'/' + m_instance; }

    // Platform "offscreen" unless a display is given (then "xcb" on it).
    QProcessEnvironment env(const QString &display = QString()) const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        if (display.isEmpty()) {
            e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            e.insert(QStringLiteral("DISPLAY"), display);
            e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        }
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/config"));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        // ~/.aMule is the rig's: a test may put aMule's configuration there.
        e.insert(QStringLiteral("HOME"), m_home.path());
        e.insert(QStringLiteral("VELLAMOR_INSTANCE_NAME"), m_instance);
        return e;
    }

    // Usable settings start hidden; unusable ones open the options window. No tray icon either way,
    // so that nothing waits for a tray host. Without a port of its own the program is pointed at a
    // jaLCDs port (the program takes no other) that the rig holds closed, so it never talks to the
    // stand-in server of a test running beside.
    void writeSettings(bool usable, quint16 port = 0, const QVariantMap &more = {}) const
    {
        if (!port) {
            if (!m_closedPort)
                m_closedPort = std::make_unique<HeldPort>(9825, 9834);
            port = m_closedPort->port() ? m_closedPort->port() : 9825;
        }
        QSettings s(m_home.path() + QStringLiteral("/config/Halkeno/Vellamor.conf"), QSettings::IniFormat);
        s.clear();
        if (usable) {
            s.setValue(QStringLiteral("TempVerz"), tempDir());
            s.setValue(QStringLiteral("jaLCDsPort"), port);
            s.setValue(QStringLiteral("jaLCDsServer"), QStringLiteral("127.0.0.1"));
        }
        s.setValue(QStringLiteral("NoTrayIcon"), 1);
        for (auto it = more.begin(); it != more.end(); ++it)
            s.setValue(it.key(), it.value());
    }

    void start(QProcess &p, const QStringList &args = {QStringLiteral("wait:0")},
               const QProcessEnvironment &environment = {}) const
    {
        p.setProcessEnvironment(environment.isEmpty() ? env() : environment);
        p.start(program(), args);
    }

    // The instance server accepts a connection at its socket.
    static bool serverAt(const QString &path, int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        do {
            QLocalSocket s;
            s.connectToServer(path);
            if (s.waitForConnected(100))
                return true;
            QTest::qWait(50);
        } while (!deadline.hasExpired());
        return false;
    }
    bool serverUp(int timeoutMs = 10000) const { return serverAt(socketPath(), timeoutMs); }

    static bool signal(const QProcess &p, int number)
    {
        return p.processId() > 0 && ::kill(pid_t(p.processId()), number) == 0;
    }
    // Ends a process this test started, by its own pid: politely first, then for sure.
    static void end(QProcess &p)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        signal(p, SIGCONT);
        p.terminate();
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }

private:
    QTemporaryDir m_home;
    QString m_instance;
    mutable std::unique_ptr<HeldPort> m_closedPort;
};
