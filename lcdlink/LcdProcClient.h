// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DisplayContent.h"
#include "LcdProcProtocol.h"
#include "LcdProcScreens.h"
#include "LineConnection.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>
#include <optional>

// The output to LCDproc's server LCDd, beside the jaLCDs link and independent of it: one
// connection, the greeting that gives the display's size, and our screens kept up to date with
// what show() was last given. Nothing here waits: every exchange moves on from the connection's
// events, and a tick that comes while an update is still on the wire only leaves its content for
// the next one (never more than one update's commands are held). Unanswered, refused and
// dropped connections are retried every few seconds; each new state of the link is one line.
class LcdProcClient : public QObject {
    Q_OBJECT
public:
    static constexpr int RetryMs = 3000;        // pause after a failure before connecting again
    static constexpr int ConnectLimitMs = 5000; // each address of a server that never accepts nor refuses
    static constexpr int AnswerLimitMs = 3000;  // for the greeting and for each update's answers

    enum class State { Off, Waiting, Connecting, Greeting, Ready };
    Q_ENUM(State)

    explicit LcdProcClient(QObject *parent = nullptr);
    ~LcdProcClient() override;

    // Connects anew to server:port (also when connected already). An empty server stops.
    void start(const QString &server, quint16 port);
    void stop();
    // How host names are looked up; tests hand in their own.
    void setResolver(HostConnector::Resolver resolver) { m_connection.setResolver(std::move(resolver)); }

    // What the display is to show from now on; no content (no downloads) takes our screens away.
    void show(const std::optional<DisplayContent> &content);

    State state() const { return m_state; }
    QString status() const { return m_status; }
    // The display's size from LCDd's greeting; empty until greeted.
    QSize displaySize() const;
    const LcdProcProtocol::Greeting &greeting() const { return m_greeting; }
    // Sent on this and earlier connections, for the log and measurements.
    quint64 commandsSent() const { return m_commandsSent; }
    quint64 bytesSent() const { return m_bytesSent; }
    // An update is on the wire.
    bool updating() const { return m_updating; }

signals:
    void statusChanged(const QString &status);
    void stateChanged(LcdProcClient::State state);
    // A line for the activity log: the link's states with force (status list), LCDd's refusals
    // without (command list).
    void logLine(const QString &text, bool force);
    // An update has been answered; with the number of commands it had (0: nothing to send).
    void updated(int commands);

private:
    void setState(State state, const QString &status);
    void connectNow();
    void failed(const QString &status);
    void onConnected();
    void onFailed(QAbstractSocket::SocketError error, const QString &text);
    void onClosed();
    void sendGreeting();
    void onGreeting(LineConnection::Outcome outcome, const QByteArray &answer);
    void sendUpdate();
    void onUpdated(const QList<LcdProcScreens::Command> &commands, LineConnection::Outcome outcome,
                   const QByteArray &answer);
    void enqueue(const QList<LcdProcScreens::Command> &commands,
                 std::function<void(LineConnection::Outcome, const QByteArray &)> done);
    QString where() const;
    bool current(quint64 serial) const;

    LineConnection m_connection;
    QTimer m_retry;
    QString m_server;
    quint16 m_port = 0;
    State m_state = State::Off;
    QString m_status;
    QString m_loggedFailure; // the last failure written to the log; a retry that fails alike says nothing
    LcdProcProtocol::Greeting m_greeting;
    LcdProcScreens m_screens;
    std::optional<DisplayContent> m_wanted;
    bool m_haveWanted = false; // show() was called since the connection came up
    bool m_updating = false;
    bool m_pending = false; // content came while an update was on the wire
    quint64 m_serial = 0;   // names the connection attempt; answers of an older one are ignored
    quint64 m_commandsSent = 0;
    quint64 m_bytesSent = 0;
};
