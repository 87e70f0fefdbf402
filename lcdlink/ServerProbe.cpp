// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServerProbe.h"

#include <QTcpSocket>

ServerProbe::ServerProbe(QObject *parent) : QObject(parent)
{
    m_limit.setSingleShot(true);
    m_limit.setTimerType(Qt::PreciseTimer);
    connect(&m_limit, &QTimer::timeout, this, [this] { finish(false); });
}

ServerProbe::~ServerProbe()
{
    delete m_socket;
}

void ServerProbe::ask(const QString &host, quint16 port, int limitMs, std::function<void(bool)> answer)
{
    m_waiting.append(std::move(answer));
    // A call that joins a running attempt has its own host, port and limit ignored; it hears that
    // attempt's result.
    if (m_socket)
        return;
    m_socket = new QTcpSocket;
    connect(m_socket, &QTcpSocket::connected, this, [this] { finish(true); });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] { finish(false); });
    m_limit.start(limitMs);
    m_socket->connectToHost(host, port);
}

void ServerProbe::finish(bool accepted)
{
    m_limit.stop();
    if (m_socket) {
        // Cut off first, so that nothing abort() emits can enter finish() a second time.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    // Emptied before the first call, with m_socket already null, so an answer may itself call
    // ask() and start a new attempt.
    const QList<std::function<void(bool)>> waiting = std::move(m_waiting);
    m_waiting.clear();
    for (const auto &answer : waiting)
        answer(accepted);
}
