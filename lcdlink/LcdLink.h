// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "LineConnection.h"
#include "LinkJob.h"
#include "ServerProbe.h"

#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

class ActivityLog;
class DownloadSource;
class Publisher;
class Settings;
class WindowList;

// The link to jaLCDs, owned by the Core: the handshake, the command exchange, the publishing timer
// and the flags the scan and the publisher share, on a LineConnection.
//
// Commands come in jobs (a publishing tick, a ResetArray run, a single command); one job at a
// time holds the wire, one command of it at a time, so nothing interleaves. A tick that comes due
// while a job or the handshake runs is skipped; other jobs wait for their turn. Nothing waits:
// every step moves on from the socket's or a timer's event, so the window system, the scan and
// the timers keep running meanwhile.
class LcdLink : public QObject {
    Q_OBJECT
public:
    // Reads the jaLCDs settings (server, port, interval, variables, autostop) from settings at
    // the moment it needs them and logs into log; both must outlive the link.
    explicit LcdLink(const Settings &settings, ActivityLog &log, QObject *parent = nullptr);
    ~LcdLink() override;

    static constexpr qint32 MinServerVersion = 302000;
    static constexpr int GreetingWaitMs = 3000;
    static constexpr int AnswerWaitMs = 2000;
    static constexpr int ReconnectPauseMs = 1000;
    static constexpr int ProbeWaitMs = 1000;
    // ReceiveBuffer never holds more than this many characters. When an arrival would push it past,
    // the oldest text is dropped (cut at a line start where one exists), so a flooding peer costs
    // bounded memory; the drop is logged once per connection. Qt's own read buffer has the same bound.
    static constexpr int MaxReceiveBuffer = 64 * 1024;

    // Socket error numbers in "Fehler #<n>: <text>". We keep the numbers the Windows socket layer
    // uses for the same conditions, so a user's report means the same on both systems:
    //   10061 "Verbindung abgelehnt"          10013 "Zugriff verweigert"
    //   11001 "Host nicht gefunden"           10055 "Keine Ressourcen verfügbar"
    //   10060 "Zeitüberschreitung"            10048 "Adresse wird bereits verwendet"
    //   10051 "Netzwerk nicht erreichbar"     10049 "Adresse nicht verfügbar"
    // Anything rarer: 10000 + Qt's SocketError value + 1 with Qt's own text. A close by the peer is
    // never an error here: it runs wskjaLCDs_Close.
    struct SocketErrorText {
        qint32 Number;
        QString Description;
    };
    static SocketErrorText DescribeSocketError(QAbstractSocket::SocketError error, const QString &qtText);
    // What the user should look at for an error number ("läuft jaLCDs?"); "" when nothing useful.
    static QString ErrorHint(qint32 number);

    // Ports InitjaLCDs accepts; the settings' range. Tests widen it to run the stand-in on a port
    // the system picks.
    qint32 MinPort;
    qint32 MaxPort;

    const Settings &settings() const { return m_settings; }
    ActivityLog &log() const { return m_log; }
    // The window whose failures the link's are, as the reports name it ("frmInfo" in the program);
    // handed in by the owner, empty until then.
    void setReportOrigin(const QString &origin) { m_reportOrigin = origin; }
    const QString &reportOrigin() const { return m_reportOrigin; }

private:
    void log(const QString &text, bool force) const;

    QString m_reportOrigin;
    const Settings &m_settings;
    ActivityLog &m_log;
    LineConnection m_line; // before wskjaLCDs, which refers into it

public:
    // --- link state -----------------------------------------------------------------------------
    QTcpSocket &wskjaLCDs;
    QTimer tmrjaLCDs;
    // Text received from jaLCDs and not yet taken as an answer or as one of its own messages.
    QString ReceiveBuffer() const;
    qint32 LcdWidth = 0;
    bool NoReconnect = false;
    bool IdleClosed = false;
    // Version from the last greeting that had a first line; kept across connections.
    qint32 ServerVersion = 0;

    // 0 = closed, 7 = connected; the values between are the usual socket-control numbers
    // (4 resolving, 6 connecting, 8 closing).
    qint32 State() const;

    // --- operations -----------------------------------------------------------------------------
    void InitjaLCDs();
    static qint32 ParseVersion(const QString &line);
    // The host to connect to for a server setting: VerifyServer's result, and an IPv6 address
    // written in brackets ("[::1]") without them.
    static QString ConnectHost(const QString &server);
    // One request to jaLCDs with up to Tries sends; `done` gets the answer as received, or
    // "00 Fehler" (not connected, no answer, or quitting), exactly once. It goes out when the
    // wire is free; when the link is not connected, `done` runs before Command returns.
    void Command(const QString &CommandText, const QString &Argument, bool LogArgument, bool Force,
                 qint32 Tries, std::function<void(const QString &)> done = {});
    static void SplitAnswer(const QString &answer, qint32 &code, QString &text);
    // Asks "lcdsize" and sets LcdWidth from the answer (20 without one); as a job of its own.
    void QueryLcdSize();
    // The command that asks the width and sets LcdWidth when it has ended; for the publisher.
    LinkCommand lcdSizeCommand();
    void tmrjaLCDs_Timer();
    void ResetArray(bool DeljaLCDsValues, qint32 SV_jaLCDs);

    // Closes the socket from our side (no "Disconnnected." handling); for "Trennen" and shutdown.
    void CloseLink();

    // Whether jaLCDs is up and ready: by its windows when the desktop lists them (answered at
    // once), otherwise by whether something accepts a connection on the configured host and port
    // (answered when that is known, within ProbeWaitMs).
    void IsjaLCDsRunning(std::function<void(bool running)> answer);
    // The desktop's window list; null (as at the start) means there is none and the connection
    // probe is used.
    void setWindowList(std::shared_ptr<WindowList> list);
    // How host names are looked up, for the connection and the probe; tests hand in their own.
    void setResolver(const HostConnector::Resolver &resolver);

    // The scan's step after each scan: reconnect when the link is down and allowed, after a
    // pause that does not block the event loop.
    void AutoReconnect();

    // The downloads the publisher shows; not owned.
    void setDownloadSource(const DownloadSource *source);
    Publisher &publisher() { return *m_publisher; }

    // Every pending exchange and job ends at once and nothing more is sent.
    void setQuitting();
    bool quitting() const { return m_quitting; }

    // True while a job or the handshake holds the wire.
    bool wireBusy() const { return !m_jobs.empty() || m_greetingPending; }
    // Ticks skipped because the wire was busy (for the log and tests).
    int skippedTicks() const { return m_skippedTicks; }
    bool reconnectPending() const { return m_reconnectProbing || m_reconnectPause.isActive(); }

    // Event handlers of the connection; public so tests can name them.
    void wskjaLCDs_Connect();
    void wskjaLCDs_Close();
    void wskjaLCDs_Error(qint32 number, const QString &description);

signals:
    // jaLCDs announced its end and autostop is on: the program must quit.
    void quitRequested();
    // The last job has ended and no handshake is under way: the wire is free.
    void wireFree();
    // A connection failed or was refused (the status line it logged: a socket error with host, port
    // and likely cause, no greeting, a version too old); linked() once a greeting is accepted.
    void linkFailed(const QString &text);
    void linked();

private:
    void onFailed(QAbstractSocket::SocketError error, const QString &text);
    void onUnsolicited(const QByteArray &line);
    void onGreeting(quint64 serial, LineConnection::Outcome outcome, const QByteArray &answer);
    void closeSocket();
    bool canSend() const;
    void addJob(std::unique_ptr<LinkJob> job);
    void pump();
    void send(LinkCommand command);

    std::unique_ptr<Publisher> m_publisher;
    std::shared_ptr<WindowList> m_windows;
    std::deque<std::unique_ptr<LinkJob>> m_jobs; // the front one runs once started
    bool m_jobStarted = false;
    bool m_commandOnWire = false;
    bool m_pumping = false;
    bool m_reportFree = false; // the wire was taken since wireFree() was last emitted
    bool m_greetingPending = false;
    bool m_quitting = false;
    int m_skippedTicks = 0;
    quint64 m_connectSerial = 0; // names the connection a greeting belongs to
    bool m_reconnectProbing = false;
    QTimer m_reconnectPause;
    ServerProbe m_probe;
};
