// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HostConnector.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

// Whether something accepts a TCP connection on a host and port, answered when that is known:
// a connection attempt that is closed again at once, on every address of the host (HostConnector).
// Nothing waits for it.
class ServerProbe : public QObject {
    Q_OBJECT
public:
    explicit ServerProbe(QObject *parent = nullptr);

    // `answer` hears true once a connection was accepted, false when every address refused, failed
    // or let limitMs pass without an answer. Asked again while an attempt runs, that attempt
    // answers both.
    void ask(const QString &host, quint16 port, int limitMs, std::function<void(bool accepted)> answer);
    bool busy() const { return m_connector.busy(); }
    // Ends the attempt under way; whoever waits hears false.
    void cancel() { finish(false); }
    // How host names are looked up; tests hand in their own.
    void setResolver(HostConnector::Resolver resolver) { m_connector.setResolver(std::move(resolver)); }

private:
    void finish(bool accepted);

    HostConnector m_connector;
    QList<std::function<void(bool)>> m_waiting;
};
