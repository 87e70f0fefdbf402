// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AmuleDownload.h"
#include "EcCodec.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

// A client of aMule's External Connections: logs in to the daemon and asks for its download queue
// about once a second, in the incremental form (GET_UPDATE) while aMule serves it, the full queue
// otherwise. It sends only requests aMule answers, one at a time, each with a time limit of its
// own; a connection that fails or stops answering is closed and tried again every few seconds. A
// refused login (a wrong password) is final until start() is called again.
class EcClient : public QObject {
    Q_OBJECT
public:
    enum class State {
        Off,
        Connecting, // TCP connection and login under way
        Connected,  // logged in; the queue is asked for
        Waiting,    // the connection failed; the next try is due
        Refused,    // aMule refused the login; nothing more is tried
    };
    Q_ENUM(State)

    static constexpr int PollInterval = 1000;
    static constexpr int RequestTimeout = 5000;
    static constexpr int ReconnectDelay = 5000;

    explicit EcClient(QObject *parent = nullptr);
    ~EcClient() override;

    // Connects to host:port and logs in with passwordHash, the MD5 of the password as 32
    // hexadecimal digits (what aMule itself stores). A running connection is closed first.
    void start(const QString &host, quint16 port, const QString &passwordHash);
    void stop();

    // The hex MD5 of a password, as the settings keep it.
    static QString PasswordHash(const QString &password);
    // The answer to aMule's salt: MD5(passwordHash + MD5(salt in upper-case hex)), 16 bytes.
    static QByteArray SaltedAnswer(const QString &passwordHash, quint64 salt);

    State state() const { return m_state; }
    // Why the last connection failed or was refused (German); "" while none did.
    QString problem() const { return m_problem; }
    QString serverVersion() const { return m_serverVersion; }
    QString host() const { return m_host; }
    quint16 port() const { return m_port; }
    // The downloads as of the latest answer, in aMule's order.
    const QList<AmuleDownload> &downloads() const { return m_downloads; }
    // Answers taken on this connection, and the bytes of the latest one on the wire.
    int answers() const { return m_answers; }
    qint64 lastAnswerBytes() const { return m_lastAnswerBytes; }

    // Whether the queue is asked for in the incremental form (it is, unless aMule refuses it).
    void setIncremental(bool on) { m_incremental = on; }
    // Time limits, for tests that cannot wait the usual ones.
    void setTimings(int pollMs, int requestTimeoutMs, int reconnectMs);
    // Asks for the queue now when no request is under way.
    void poll();

signals:
    void stateChanged(EcClient::State state);
    // A new answer to the queue request was taken.
    void downloadsUpdated();

private:
    enum class Pending { None, Salt, Login, Queue };

    void connectNow();
    void send(const EcPacket &packet, Pending pending);
    void onReadyRead();
    void onPacket(const EcPacket &packet);
    void onQueue(const EcPacket &packet, bool incremental);
    void fail(const QString &problem);
    void refuse(const QString &problem);
    void setState(State state);
    void closeSocket();

    QTcpSocket *m_socket = nullptr;
    EcReader m_reader;
    QTimer m_poll;
    QTimer m_timeout;
    QTimer m_reconnect;
    int m_pollMs = PollInterval;
    int m_timeoutMs = RequestTimeout;
    int m_reconnectMs = ReconnectDelay;
    State m_state = State::Off;
    Pending m_pending = Pending::None;
    bool m_incremental = true;
    bool m_incrementalRefused = false; // on this connection
    QString m_host;
    quint16 m_port = 0;
    QString m_passwordHash;
    QString m_problem;
    QString m_serverVersion;
    QHash<quint32, qsizetype> m_index; // id -> position in m_downloads
    QList<AmuleDownload> m_downloads;
    int m_answers = 0;
    qint64 m_lastAnswerBytes = 0;
    qint64 m_answerBytes = 0; // of the answer being received
};
