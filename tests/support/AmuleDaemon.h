// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class NetNamespace;

// A real aMule daemon (Debian's amuled) for a test: on 127.0.0.1 only, in a folder of its own
// (home, aMule's configuration, Temp and Incoming), without any network of the outside world,
// driven through amulecmd over its external-connection port. The folder goes with the object.
//
// aMule keeps a download's priority and pause state in memory and writes its metadata file only at
// certain moments (a download added, a priority that really changes, a resume, the daemon's end);
// restart() is the sure way to have every metadata file say what the daemon knows.
//
// In a network namespace of the test's own (Setup::Namespace) the daemon takes part in an eD2k network
// of its own instead: it speaks to other clients and to a server from its address there (aMule
// refuses every 127.0.0.0/8 address as a source or server), takes LAN addresses as they are, and is
// driven through amulecmd inside the namespace; its folders are read from outside as any user's.
class AmuleDaemon {
public:
    struct Setup {
        NetNamespace *Namespace = nullptr; // nullptr: on 127.0.0.1 of the machine
        QString Address;                   // its own address in the namespace
        int MaxUploadKBs = 0;              // 0: no limit
        int MaxDownloadKBs = 0;            // 0: no limit
        bool ConnectToEd2k = false;        // may connect to an eD2k server (connectToServer)
    };
    // One line of "show dl".
    struct Transfer {
        QString Hash;
        QString Name;
        double Percent = 0;
        QString State;      // "Waiting", "Downloading", "Paused", ...
        double RateKBs = 0; // aMule's own measure of the moment
    };

    // What one amulecmd run printed, and whether it reached the daemon.
    struct Result {
        bool Connected = false; // amulecmd got through to the daemon
        bool Ok = false;        // connected, and the daemon reported the operation successful
        QString Output;         // everything amulecmd printed
    };

    AmuleDaemon();
    explicit AmuleDaemon(const Setup &setup);
    ~AmuleDaemon();
    AmuleDaemon(const AmuleDaemon &) = delete;
    AmuleDaemon &operator=(const AmuleDaemon &) = delete;

    // amuled and amulecmd are on the PATH.
    static bool installed();

    // Writes the configuration (first start only), starts amuled and waits until its
    // external-connection port accepts. On failure, error says why (with the daemon's log).
    bool start(QString *error = nullptr);
    // SIGTERM to the daemon's own pid, SIGKILL after a bound. The folder stays.
    bool stop(QString *error = nullptr);
    bool restart(QString *error = nullptr);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }

    // One amulecmd command ("show dl", "add ed2k://...", ...); tried again when the daemon
    // dropped the connection before the login.
    Result command(const QString &commandText, int timeoutMs = 30000) const;

    static QString ed2kLink(const QString &name, quint64 size, const QString &hash);
    Result addLink(const QString &name, quint64 size, const QString &hash) const;
    // priority: "low", "normal", "high" or "auto" (amulecmd's own words).
    Result setPriority(const QString &hash, const QString &priority) const;
    Result pause(const QString &hash) const;
    Result resume(const QString &hash) const;
    Result cancel(const QString &hash) const;

    // The eD2k server at address:port goes into the server list, and the daemon connects to it.
    Result connectToServer(const QString &address, quint16 port) const;
    // Connected to a server (with any ID).
    bool connectedToServer() const;
    // The file hash (32 hex digits) of the shared file named fileName, "" while it is not shared
    // (aMule hashes the files of its Incoming folder after its start).
    QString sharedHash(const QString &fileName) const;
    // The downloads as "show dl" reports them; empty when amulecmd did not get through.
    QList<Transfer> downloads() const;

    QString home() const { return m_root.path() + QStringLiteral("/home"); }
    QString configDir() const { return home() + QStringLiteral("/.aMule"); }
    QString tempDir() const { return m_root.path() + QStringLiteral("/temp"); }
    QString incomingDir() const { return m_root.path() + QStringLiteral("/incoming"); }
    quint16 ecPort() const { return m_ecPort; }
    quint16 ed2kPort() const { return m_tcpPort; } // where other clients reach it
    QString password() const { return m_password; }

    // The metadata file in tempDir() whose file hash is hash (32 hex digits), or "" when none.
    QString partMetFor(const QString &hash) const;
    // aMule's own log file of this daemon (for failure messages).
    QString log() const;

private:
    bool writeConfig(QString *error);
    Result runAmulecmd(const QString &commandText, int timeoutMs) const;
    // Sets p up to run program here: inside the namespace, or directly.
    void prepare(QProcess &p, const QString &program, const QStringList &arguments) const;

    Setup m_setup;
    QTemporaryDir m_root;
    mutable QProcess m_process;
    QString m_password;
    quint16 m_ecPort = 0;
    quint16 m_tcpPort = 0;
    bool m_configured = false;
};
