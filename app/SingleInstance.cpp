// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleInstance.h"

#include "ActivityLog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const QString SingleInstance::NotRespondingText =
    QStringLiteral("Vellamor läuft bereits, reagiert aber nicht.");
const QString SingleInstance::WindowRunningText =
    QStringLiteral("Vellamor läuft bereits als Programm mit Fenster (vellamor).");
const QString SingleInstance::ServiceRunningText =
    QStringLiteral("Vellamor läuft bereits als Dienst (vellamord).");

namespace {

// A start of the window program asks to see the running one; a start of the service only asks who
// runs. The window program acknowledges a "show" with "ok" (and shows its window) and answers
// "window" to the question; the service answers "service" to both.
const QByteArray ShowRequest = "show\n";
const QByteArray WhoRequest = "who\n";
const QByteArray Acknowledgement = "ok\n";
const QByteArray WindowAnswer = "window\n";
const QByteArray ServiceAnswer = "service\n";
// A request is one short line; a peer that sends more without a line end is not one of ours.
constexpr qint64 MaxRequestBytes = 256;
// How long a start waits for the instance's server to accept its connection.
constexpr int ConnectTimeoutMs = 1000;
// A start whose request was dropped looks again after this pause.
constexpr int DecideAgainPauseMs = 20;
// How long a quitting instance waits for the folder's lock before it gives up its name anyway.
constexpr int StopLockWaitMs = 1000;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString folderMessage(const QString &folder, const QString &reason)
{
    return QStringLiteral(
               "Vellamor startet nicht: Der Ordner '%1' für die Erkennung einer laufenden Instanz %2. "
               "Er muss ein Ordner sein, der nur Ihnen gehört (Rechte 0700).")
        .arg(folder, reason);
}

// Why a folder is not fit to hold the instance socket, or an empty text when it is.
QString folderFault(const struct stat &st)
{
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("ist ein symbolischer Link");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("ist kein Ordner");
    if (st.st_uid != ::getuid())
        return QStringLiteral("gehört einem anderen Benutzer");
    if ((st.st_mode & 0777) != 0700)
        return QStringLiteral("hat die Rechte %1 statt 0700")
            .arg(QString::number(st.st_mode & 0777, 8).rightJustified(4, u'0'));
    return {};
}

// Opens the per-user folder of the instance socket after checking it; -1 and a message when it is
// not safe. $XDG_RUNTIME_DIR is the session's own; without it (or with a relative path, which does
// not count) the folder is made in /tmp, never in $TMPDIR, so that every start of the same user
// finds the same place whatever its environment.
int openFolder(QString &folder, QString &message)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const bool ownFolder = runtime.isEmpty() || !QDir::isAbsolutePath(runtime);
    folder = ownFolder ? QStringLiteral("/tmp/vellamor-run-%1").arg(::getuid()) : QDir::cleanPath(runtime);
    const QByteArray native = QFile::encodeName(folder);

    int makeError = 0;
    if (ownFolder) {
        if (::mkdir(native.constData(), 0700) == 0)
            ::chmod(native.constData(), 0700); // the umask may have taken the owner's bits
        else if (errno != EEXIST)
            makeError = errno;
    }
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        const int error = makeError ? makeError : errno;
        if (makeError)
            message = folderMessage(
                folder, QStringLiteral("kann nicht angelegt werden (%1)").arg(systemError(error)));
        else if (error == ENOENT)
            message = folderMessage(folder, QStringLiteral("gibt es nicht"));
        else
            message = folderMessage(folder,
                                    QStringLiteral("kann nicht geprüft werden (%1)").arg(systemError(error)));
        return -1;
    }
    if (const QString fault = folderFault(st); !fault.isEmpty()) {
        message = folderMessage(folder, fault);
        return -1;
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened {};
    if (fd < 0 || ::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino ||
        !folderFault(opened).isEmpty()) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        message = folderMessage(
            folder, fd < 0 ? QStringLiteral("kann nicht geöffnet werden (%1)").arg(systemError(error))
                           : QStringLiteral("hat sich während der Prüfung geändert"));
        return -1;
    }
    return fd;
}

// Exclusive lock on the folder for the decision who is the instance.
class FolderLock {
public:
    // Tries for up to waitMs (0: once). A file system without locks does not stop the start.
    FolderLock(int fd, int waitMs) : m_fd(fd)
    {
        const QDeadlineTimer deadline(waitMs);
        for (;;) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                m_locked = true;
                return;
            }
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK) {
                m_usable = true;
                return;
            }
            if (deadline.hasExpired())
                return;
            // Start-up only: the lock is held for a few system calls at a time.
            QThread::msleep(10);
        }
    }
    ~FolderLock() { release(); }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    bool held() const { return m_locked || m_usable; }
    void release()
    {
        if (m_locked)
            ::flock(m_fd, LOCK_UN);
        m_locked = false;
    }

private:
    int m_fd;
    bool m_locked = false;
    bool m_usable = false;
};

} // namespace

SingleInstance::SingleInstance(ActivityLog &log, Kind kind, QObject *parent)
    : QObject(parent), m_log(log), m_kind(kind)
{
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    // The server closes for good when accepting fails (no file handles left, for example), and
    // takes its socket file with it; the instance then listens again as soon as it can.
    m_listenCheck.setInterval(ListenCheckMs);
    connect(&m_listenCheck, &QTimer::timeout, this, &SingleInstance::listenAgain);
}

SingleInstance::~SingleInstance()
{
    stopListening();
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

QString SingleInstance::socketName()
{
    // Only a file name: the socket always lives in the checked folder.
    const QString overridden = QFileInfo(qEnvironmentVariable("VELLAMOR_INSTANCE_NAME")).fileName();
    return overridden.isEmpty() ? QStringLiteral("vellamor.sock") : overridden;
}

SingleInstance::Start SingleInstance::start()
{
    QString folder;
    QString message;
    m_folderFd = openFolder(folder, message);
    if (m_folderFd < 0)
        return {Outcome::Refused, message};
    m_path = folder + u'/' + socketName();

    // Set once a running instance has dropped the request unanswered: it was going, and this start
    // decides again for as long as this allows.
    std::optional<QDeadlineTimer> decideAgain;
    for (;;) {
        FolderLock lock(m_folderFd, AnswerTimeoutMs);
        if (!lock.held())
            return {Outcome::NotResponding, NotRespondingText};
        QLocalSocket probe;
        switch (inspect(probe, message)) {
        case Found::Alive: {
            lock.release();
            const Answer answer = handOver(probe, QDeadlineTimer(AnswerTimeoutMs));
            if (answer == Answer::Acknowledged)
                return {Outcome::HandedOver, {}};
            if (answer == Answer::Window)
                return {Outcome::AlreadyRunning, WindowRunningText};
            if (answer == Answer::Service)
                return {Outcome::AlreadyRunning, ServiceRunningText};
            if (!decideAgain)
                decideAgain.emplace(AnswerTimeoutMs);
            if (answer == Answer::Silent || decideAgain->hasExpired())
                return {Outcome::NotResponding, NotRespondingText};
            // Start-up only: gives the quitting instance a moment to give up its name.
            QThread::msleep(DecideAgainPauseMs);
            continue;
        }
        case Found::Frozen:
            return {Outcome::NotResponding, NotRespondingText};
        case Found::Foreign:
        case Found::Blocked:
            return {Outcome::Refused, message};
        case Found::Stale:
            ::unlink(QFile::encodeName(m_path).constData());
            break;
        case Found::Nothing:
            break;
        }
        // Listening before the lock goes: a start that waits for the lock finds this instance alive.
        listenNow();
        m_listenCheck.start();
        return {Outcome::Running, {}};
    }
}

void SingleInstance::stopListening()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_listenCheck.stop();
    if (m_server.isListening()) {
        // Under the lock, so that no start takes the name between this server's end and the removal of
        // its socket file, which would then remove the new instance's. A start that holds the lock
        // for longer than a moment is frozen; the name goes without it then.
        const FolderLock lock(m_folderFd, StopLockWaitMs);
        m_server.close(); // removes the socket file
    }
    // Starts that are waiting for an answer hear the connection close, and decide again.
    for (QLocalSocket *client : m_server.findChildren<QLocalSocket *>()) {
        client->abort();
        client->deleteLater();
    }
}

SingleInstance::Found SingleInstance::inspect(QLocalSocket &probe, QString &message) const
{
    struct stat st {};
    if (::lstat(QFile::encodeName(m_path).constData(), &st) != 0) {
        if (errno == ENOENT)
            return Found::Nothing;
        message = QStringLiteral("Vellamor startet nicht: '%1' kann nicht geprüft werden (%2).")
                      .arg(m_path, systemError(errno));
        return Found::Blocked;
    }
    if (st.st_uid != ::getuid()) {
        // Whoever it is, this start neither talks to it nor takes it away.
        message =
            QStringLiteral("Vellamor startet nicht: '%1' gehört einem anderen Benutzer. Vellamor übergibt "
                           "nicht daran und entfernt es nicht.")
                .arg(m_path);
        return Found::Foreign;
    }
    if (S_ISDIR(st.st_mode)) {
        message = QStringLiteral("Vellamor startet nicht: '%1' ist ein Ordner und keine Verbindung zu einer "
                                 "laufenden Instanz.")
                      .arg(m_path);
        return Found::Blocked;
    }
    if (!S_ISSOCK(st.st_mode))
        return Found::Stale; // a file or link of the user's own in the user's own folder
    probe.connectToServer(m_path);
    if (probe.state() == QLocalSocket::ConnectedState || probe.waitForConnected(ConnectTimeoutMs))
        return Found::Alive;
    switch (probe.error()) {
    case QLocalSocket::ConnectionRefusedError:
    case QLocalSocket::ServerNotFoundError:
        return Found::Stale; // left behind by an instance that ended without closing
    default:
        return Found::Frozen; // a server that does not even accept
    }
}

SingleInstance::Answer SingleInstance::handOver(QLocalSocket &socket, const QDeadlineTimer &deadline)
{
    socket.write(m_kind == Kind::Window ? ShowRequest : WhoRequest);
    QByteArray answer;
    bool dropped = false;
    while (!answer.contains('\n') && answer.size() < MaxRequestBytes && !deadline.hasExpired()) {
        if (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(int(deadline.remainingTime()));
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime()))) {
            dropped = socket.state() != QLocalSocket::ConnectedState;
            break;
        }
        answer += socket.readAll();
    }
    answer += socket.readAll();
    socket.abort();
    if (answer.startsWith(Acknowledgement))
        return Answer::Acknowledged;
    if (answer.startsWith(WindowAnswer))
        return Answer::Window;
    if (answer.startsWith(ServiceAnswer))
        return Answer::Service;
    // Closed by the instance with nothing said: it is quitting (or it could not take the request).
    if (dropped && answer.isEmpty())
        return Answer::Dropped;
    return Answer::Silent;
}

bool SingleInstance::listenNow()
{
    if (m_server.listen(m_path)) {
        m_listenFailureLogged = false;
        return true;
    }
    if (!m_listenFailureLogged) {
        m_listenFailureLogged = true;
        m_log.AddTxt(
            QStringLiteral("Die Erkennung einer laufenden Instanz ('%1') ist nicht bereit: %2. Neuer Versuch "
                           "jede Sekunde.")
                .arg(m_path, m_server.errorString()),
            true);
    }
    return false;
}

void SingleInstance::listenAgain()
{
    if (m_stopped || m_server.isListening() || m_folderFd < 0)
        return;
    // Never waits here: the program is running. A busy lock means another start decides just now.
    FolderLock lock(m_folderFd, 0);
    if (!lock.held())
        return;
    QLocalSocket probe;
    QString message;
    switch (inspect(probe, message)) {
    case Found::Stale:
        ::unlink(QFile::encodeName(m_path).constData());
        [[fallthrough]];
    case Found::Nothing:
        listenNow();
        break;
    default:
        // The name is someone else's now; it is not taken from them.
        break;
    }
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *client = m_server.nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        // A peer that does not say what it wants in time is dropped, so idle peers cannot use up the
        // process's file handles.
        QTimer::singleShot(RequestTimeoutMs, client, [client] {
            client->abort();
            client->deleteLater();
        });
        auto handle = [this, client] {
            if (!client->canReadLine()) {
                if (client->bytesAvailable() > MaxRequestBytes) {
                    client->abort();
                    client->deleteLater();
                }
                return;
            }
            const QByteArray request = client->readLine(MaxRequestBytes).trimmed();
            if (m_stopped || (m_quitPending && m_quitPending())) {
                // Going: the start is not told "ok", it decides again once the name is free.
                stopListening();
                return;
            }
            if (m_kind == Kind::Service &&
                (request == ShowRequest.trimmed() || request == WhoRequest.trimmed())) {
                client->write(ServiceAnswer);
            } else if (request == ShowRequest.trimmed()) {
                // The acknowledgement tells the start that this instance is alive; it ends then.
                client->write(Acknowledgement);
                emit showRequested();
            } else if (request == WhoRequest.trimmed()) {
                client->write(WindowAnswer);
            }
            client->disconnectFromServer();
        };
        connect(client, &QLocalSocket::readyRead, this, handle);
        // The request may have arrived together with the connection.
        if (client->bytesAvailable() > 0)
            handle();
    }
}
