// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServerProbe.h"

#include <unistd.h>

// Queues callbacks and answers them together from one connection attempt; success, failure and
// cancel() all end in finish().
ServerProbe::ServerProbe(QObject *parent) : QObject(parent)
{
    connect(&m_connector, &HostConnector::connected, this, [this](qintptr descriptor) {
        ::close(int(descriptor));
        finish(true);
    });
    connect(&m_connector, &HostConnector::failed, this, [this] { finish(false); });
}

void ServerProbe::ask(const QString &host, quint16 port, int limitMs, std::function<void(bool)> answer)
{
    m_waiting.append(std::move(answer));
    // The running attempt keeps its own host, port and limit; these are dropped.
    if (m_connector.busy())
        return;
    m_connector.connectTo(host, port, limitMs);
}

void ServerProbe::finish(bool accepted)
{
    m_connector.cancel();
    // Taken out before the calls, so an answer that asks again cannot grow the list being walked.
    const QList<std::function<void(bool)>> waiting = std::move(m_waiting);
    m_waiting.clear();
    for (const auto &answer : waiting)
        answer(accepted);
}
