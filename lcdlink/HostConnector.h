// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractSocket>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;

// A TCP connection to a host name by every address it has. A name may have several ("localhost":
// ::1 and 127.0.0.1) of which the first can be dead (IPv6 broken, a firewall dropping packets);
// trying one after the other the way a socket does on its own reaches the next only after the
// first's time is up. Here each address gets an attempt with its own time limit, and the next one
// starts as soon as the one before has failed or after StaggerMs without an answer, while the
// earlier ones go on; the first that connects wins, the others are dropped. Nothing waits, and
// nothing is reported from inside a call: the outcome comes from the event loop.
class HostConnector : public QObject {
    Q_OBJECT
public:
    static constexpr int StaggerMs = 250;

    struct Endpoint {
        QHostAddress address;
        quint16 port = 0;
    };
    // The endpoints for host and port, handed to `done` from the event loop; none, with the reason,
    // when the name is unknown. The system's resolver unless a test sets its own.
    using Resolver =
        std::function<void(const QString &host, quint16 port, QObject *context,
                           std::function<void(const QList<Endpoint> &, const QString &error)> done)>;
    static Resolver systemResolver();

    explicit HostConnector(QObject *parent = nullptr);
    ~HostConnector() override;

    void setResolver(Resolver resolver);

    // Starts anew (an attempt under way is dropped). Each address has attemptLimitMs to connect.
    void connectTo(const QString &host, quint16 port, int attemptLimitMs);
    // Drops the attempt under way; nothing is reported.
    void cancel();
    bool busy() const { return m_serial != m_doneSerial; }
    bool lookingUp() const { return busy() && m_lookingUp; }

signals:
    // Connected: descriptor is a connected socket that now belongs to the receiver.
    void connected(qintptr descriptor);
    // Every address failed; the error and text of the last one to fail.
    void failed(QAbstractSocket::SocketError error, const QString &text);

private:
    struct Attempt {
        std::unique_ptr<QTcpSocket> socket;
        std::unique_ptr<QTimer> limit;
    };
    void onResolved(quint64 serial, const QList<Endpoint> &endpoints, const QString &error);
    void startNext();
    void attemptFailed(QTcpSocket *socket, QAbstractSocket::SocketError error, const QString &text);
    void attemptConnected(QTcpSocket *socket);
    void finishFailed();
    void dropAttempts();

    Resolver m_resolver;
    QTimer m_stagger;
    QList<Endpoint> m_endpoints; // still to try
    std::vector<Attempt> m_attempts;
    int m_limitMs = 30000;
    quint64 m_serial = 0;     // names the connectTo under way
    quint64 m_doneSerial = 0; // the last one that has ended
    bool m_lookingUp = false;
    QAbstractSocket::SocketError m_lastError = QAbstractSocket::UnknownSocketError;
    QString m_lastText;
};
