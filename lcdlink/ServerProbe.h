// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class QTcpSocket;

// Whether something accepts a TCP connection on a host and port, answered when that is known:
// a connection attempt that is closed again at once. Nothing waits for it.
class ServerProbe : public QObject {
    Q_OBJECT
public:
    explicit ServerProbe(QObject *parent = nullptr);
    ~ServerProbe() override;

    // `answer` hears true once the connection was accepted, false on refusal, an error or when
    // limitMs have passed. Asked again while an attempt runs, that attempt answers both.
    void ask(const QString &host, quint16 port, int limitMs, std::function<void(bool accepted)> answer);
    bool busy() const { return m_socket != nullptr; }
    // Ends the attempt under way; whoever waits hears false.
    void cancel() { finish(false); }

private:
    void finish(bool accepted);

    QTcpSocket *m_socket = nullptr; // deleted later: the attempt ends from its own signals
    QTimer m_limit;
    QList<std::function<void(bool)>> m_waiting;
};
