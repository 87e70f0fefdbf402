// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QLocalSocket;

// One running instance per user, of the window program or of the service. The instance listens on
// a local socket in a folder only the user can enter: $XDG_RUNTIME_DIR, or /tmp/vellamor-run-<uid>
// when that is not set. A later start of the window program connects there, asks the running
// instance to show its main window, waits for its acknowledgement and ends; nothing else of it
// runs. A start of the service only asks which one runs, and so does a window start that finds the
// service: each says which one runs and ends with 1.
//
// Deciding between "become the instance" and "hand over" happens under an exclusive lock on that
// folder, and the winner listens before it lets go of the lock, so of several starts at the same
// moment exactly one becomes the instance and every other one finds it listening.
//
// An instance that quits gives up the name when its quit begins (under the same lock), and a start
// whose request is dropped without an acknowledgement decides again: a start right after the end of
// the running instance (a logout and login, a restart) becomes the instance instead of handing over
// to one that is going.
class ActivityLog;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Which program this process is.
    enum class Kind { Window, Service };

    enum class Outcome {
        Running,        // this process is the instance (listening, or trying to listen again)
        HandedOver,     // a running instance acknowledged the request to show its window
        AlreadyRunning, // the other program (or, for the service, the service) runs; see message
        NotResponding,  // an instance holds the name but did not acknowledge in time
        Refused,        // the folder or the socket there is not safe to use; see message
    };
    struct Start {
        Outcome outcome = Outcome::Running;
        QString message; // German, for AlreadyRunning, NotResponding and Refused
    };

    // Waits this long for the running instance's acknowledgement (and for the folder's lock).
    static constexpr int AnswerTimeoutMs = 5000;
    // A peer of the instance server that has not sent its request by then is dropped.
    static constexpr int RequestTimeoutMs = 2000;
    // How often the instance looks whether its server still listens.
    static constexpr int ListenCheckMs = 1000;

    static const QString NotRespondingText;
    static const QString WindowRunningText;
    static const QString ServiceRunningText;

    // Says in log when its server cannot listen; log must outlive it.
    explicit SingleInstance(ActivityLog &log, Kind kind = Kind::Window, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The instance socket's file name inside the folder; VELLAMOR_INSTANCE_NAME overrides it (tests
    // and the demo run side by side under their own names).
    static QString socketName();

    // Becomes the running instance or hands over to the one that runs.
    Start start();

    // The quit has begun: stops listening and drops the starts that wait for an answer, so that they
    // decide again; the instance never listens again. Runs again harmlessly.
    void stopListening();
    // Asked before a start is acknowledged: true when a quit is already on its way (a signal that the
    // event loop has not delivered yet). The start is then dropped and the instance stops listening.
    void setQuitPending(std::function<bool()> quitPending) { m_quitPending = std::move(quitPending); }

    // Full path of the instance socket once start() has found the folder.
    QString socketPath() const { return m_path; }
    bool isListening() const { return m_server.isListening(); }

signals:
    void showRequested();

private:
    enum class Found { Nothing, Stale, Alive, Frozen, Foreign, Blocked };
    enum class Answer { Acknowledged, Window, Service, Silent, Dropped };
    Found inspect(QLocalSocket &probe, QString &message) const;
    Answer handOver(QLocalSocket &socket, const QDeadlineTimer &deadline);
    bool listenNow();
    void listenAgain();
    void onNewConnection();

    ActivityLog &m_log;
    Kind m_kind;
    QLocalServer m_server;
    QTimer m_listenCheck;
    QString m_path;
    int m_folderFd = -1;
    bool m_listenFailureLogged = false;
    bool m_stopped = false;
    std::function<bool()> m_quitPending;
};
