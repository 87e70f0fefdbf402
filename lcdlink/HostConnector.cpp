// SPDX-License-Identifier: GPL-3.0-or-later
#include "HostConnector.h"

#include <QHostInfo>
#include <QTcpSocket>

#include <fcntl.h>

// Turns a host name and port into one connected socket descriptor by racing the addresses the name
// resolves to. connectTo gives each run a new serial and asks the resolver; onResolved stores the
// endpoints, and startNext takes one at a time, giving it a socket and a time limit of its own.
// The stagger timer or a failed attempt brings in the next endpoint. A run ends through
// attemptConnected, finishFailed or cancel, which set m_doneSerial equal to m_serial, so busy()
// turns false.
HostConnector::Resolver HostConnector::systemResolver()
{
    return [](const QString &host, quint16 port, QObject *context,
              std::function<void(const QList<Endpoint> &, const QString &)> done) {
        QHostAddress literal;
        if (literal.setAddress(host)) {
            // Queued, so that a literal address is also answered only after connectTo has
            // returned, as a looked-up name is.
            QMetaObject::invokeMethod(
                context,
                [done, literal, port] {
                    done({Endpoint{literal, port}}, QString());
                },
                Qt::QueuedConnection);
            return;
        }
        QHostInfo::lookupHost(host, context, [done, port](const QHostInfo &info) {
            QList<Endpoint> endpoints;
            if (info.error() == QHostInfo::NoError)
                for (const QHostAddress &a : info.addresses())
                    endpoints << Endpoint{a, port};
            done(endpoints, info.errorString());
        });
    };
}

HostConnector::HostConnector(QObject *parent) : QObject(parent), m_resolver(systemResolver())
{
    m_stagger.setSingleShot(true);
    m_stagger.setInterval(StaggerMs);
    connect(&m_stagger, &QTimer::timeout, this, [this] {
        if (busy() && !m_endpoints.isEmpty())
            startNext();
    });
}

HostConnector::~HostConnector()
{
    cancel();
}

void HostConnector::setResolver(Resolver resolver)
{
    // An empty resolver brings the system's one back.
    m_resolver = resolver ? std::move(resolver) : systemResolver();
}

void HostConnector::connectTo(const QString &host, quint16 port, int attemptLimitMs)
{
    cancel();
    // The callback keeps this number. If run 1 is replaced by run 2 during its lookup, the late
    // answer carries 1 and onResolved drops it.
    const quint64 serial = ++m_serial;
    m_limitMs = attemptLimitMs;
    m_lastError = QAbstractSocket::UnknownSocketError;
    m_lastText.clear();
    m_lookingUp = true;
    m_resolver(host, port, this, [this, serial](const QList<Endpoint> &endpoints, const QString &error) {
        onResolved(serial, endpoints, error);
    });
}

void HostConnector::cancel()
{
    m_doneSerial = m_serial;
    m_lookingUp = false;
    m_stagger.stop();
    m_endpoints.clear();
    dropAttempts();
}

void HostConnector::onResolved(quint64 serial, const QList<Endpoint> &endpoints, const QString &error)
{
    // Both tests are needed: after cancel the serial still matches and only busy() tells, after a
    // new connectTo only the serial does.
    if (serial != m_serial || !busy())
        return; // cancelled or started anew meanwhile
    m_lookingUp = false;
    if (endpoints.isEmpty()) {
        m_lastError = QAbstractSocket::HostNotFoundError;
        m_lastText = error;
        finishFailed();
        return;
    }
    m_endpoints = endpoints;
    startNext();
}

void HostConnector::startNext()
{
    // Callers make sure that m_endpoints is not empty.
    const Endpoint next = m_endpoints.takeFirst();
    auto *socket = new QTcpSocket(this);
    auto *limit = new QTimer(this);
    limit->setSingleShot(true);
    limit->setTimerType(Qt::PreciseTimer);
    connect(limit, &QTimer::timeout, this, [this, socket] {
        attemptFailed(socket, QAbstractSocket::SocketTimeoutError, QStringLiteral("Connection timed out"));
    });
    connect(socket, &QTcpSocket::connected, this, [this, socket] { attemptConnected(socket); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
        attemptFailed(socket, error, socket->errorString());
    });
    m_attempts.push_back(Attempt{std::unique_ptr<QTcpSocket>(socket), std::unique_ptr<QTimer>(limit)});
    limit->start(m_limitMs);
    // Restarted for each attempt: three silent addresses start at about 0, 250 and 500 ms.
    if (m_endpoints.isEmpty())
        m_stagger.stop();
    else
        m_stagger.start();
    // Last: the socket may report right from here, and what it reports may end everything.
    socket->connectToHost(next.address, next.port);
}

namespace {

// Stops an attempt; its objects go from the event loop, as it may be inside one of their signals.
template <typename A> void drop(A &attempt, QObject *receiver)
{
    // Disconnecting comes before abort(), so that nothing the abort emits gets back into
    // attemptFailed.
    attempt.limit->stop();
    attempt.limit->disconnect(receiver);
    attempt.socket->disconnect(receiver);
    attempt.socket->abort();
    attempt.limit.release()->deleteLater();
    attempt.socket.release()->deleteLater();
}

} // namespace

void HostConnector::dropAttempts()
{
    // m_attempts is already empty while the sockets are being aborted.
    std::vector<Attempt> attempts;
    attempts.swap(m_attempts);
    for (Attempt &a : attempts)
        drop(a, this);
}

void HostConnector::attemptFailed(QTcpSocket *socket, QAbstractSocket::SocketError error, const QString &text)
{
    for (auto it = m_attempts.begin(); it != m_attempts.end(); ++it) {
        if (it->socket.get() != socket)
            continue;
        // Moved out before the erase, which would otherwise delete the socket inside its own
        // signal.
        Attempt a = std::move(*it);
        m_attempts.erase(it);
        drop(a, this);
        break;
    }
    // Overwritten by each failure. With the list empty but another attempt still running, nothing
    // is reported yet.
    m_lastError = error;
    m_lastText = text;
    if (!m_endpoints.isEmpty())
        startNext(); // no need to wait for the stagger
    else if (m_attempts.empty())
        finishFailed();
}

void HostConnector::attemptConnected(QTcpSocket *socket)
{
    // The connection outlives this socket object: the receiver takes a descriptor of its own.
    const int descriptor = ::fcntl(int(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) {
        attemptFailed(socket, QAbstractSocket::SocketResourceError, socket->errorString());
        return;
    }
    // The run is over before the signal goes out. dropAttempts also aborts the winning socket,
    // which closes only that socket's own descriptor.
    m_doneSerial = m_serial;
    m_stagger.stop();
    m_endpoints.clear();
    dropAttempts();
    emit connected(descriptor);
}

void HostConnector::finishFailed()
{
    m_doneSerial = m_serial;
    m_stagger.stop();
    m_endpoints.clear();
    emit failed(m_lastError, m_lastText);
}
