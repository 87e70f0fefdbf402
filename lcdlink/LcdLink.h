#pragma once

#include <QObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>

class DownloadSource;
class Publisher;
class Settings;
class WindowList;

// The link to jaLCDs as the main window owns it: the socket, the handshake, the command exchange,
// the publishing timer and the flags the scan and the publisher share.
//
// One exchange at a time holds the wire: a publishing tick, a ResetArray run or a handshake. A tick
// that comes due meanwhile is skipped; a ResetArray asked for meanwhile runs right after. Waits run
// a local event loop, so the window system, timers and socket stay alive, and they return as soon
// as what they wait for has arrived, the socket has dropped, or the program is quitting.
class LcdLink : public QObject {
    Q_OBJECT
public:
    // Reads the jaLCDs settings (server, port, interval, variables, autostop) from settings at
    // the moment it needs them; settings must outlive the link.
    explicit LcdLink(const Settings &settings, QObject *parent = nullptr);
    ~LcdLink() override;

    static constexpr qint32 MinServerVersion = 302000;
    static constexpr int GreetingWaitMs = 3000;
    static constexpr int AnswerWaitMs = 2000;
    static constexpr int ReconnectPauseMs = 1000;
    static constexpr int ProbeWaitMs = 1000;
    // A server that goes away without closing (cable, power) is noticed by TCP itself: keep-alive
    // probes after 10 s of silence, every 5 s, and data or probes left unacknowledged for 30 s end
    // the connection with an error. A server that is slow to answer still acknowledges at TCP
    // level, so it keeps its connection.
    static constexpr int KeepAliveIdleS = 10;
    static constexpr int KeepAliveIntervalS = 5;
    static constexpr int KeepAliveProbes = 4;
    static constexpr int UnacknowledgedLimitMs = 30000;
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

    // Ports InitjaLCDs accepts; the settings' range. Tests widen it to run the stand-in on a port
    // the system picks.
    qint32 MinPort;
    qint32 MaxPort;

    const Settings &settings() const { return m_settings; }

    // --- link state -----------------------------------------------------------------------------
    QTcpSocket wskjaLCDs;
    QTimer tmrjaLCDs;
    QString ReceiveBuffer;
    qint32 LcdWidth = 0;
    bool NoReconnect = false;
    bool IdleClosed = false;
    // Version from the last greeting that had a first line; kept across connections.
    static inline qint32 ServerVersion = 0;

    // 0 = closed, 7 = connected; the values between are the usual socket-control numbers
    // (4 resolving, 6 connecting, 8 closing).
    qint32 State() const;

    // --- operations -----------------------------------------------------------------------------
    void InitjaLCDs();
    static qint32 ParseVersion(const QString &line);
    // The host to connect to for a server setting: VerifyServer's result, and an IPv6 address
    // written in brackets ("[::1]") without them.
    static QString ConnectHost(const QString &server);
    QString Command(const QString &CommandText, const QString &Argument, bool LogArgument, bool Force,
                    qint32 Tries);
    static void SplitAnswer(const QString &answer, qint32 &code, QString &text);
    void QueryLcdSize();
    void tmrjaLCDs_Timer();
    void ResetArray(bool DeljaLCDsValues, qint32 SV_jaLCDs);

    // Closes the socket from our side (no "Disconnnected." handling); for "Trennen" and shutdown.
    void CloseLink();

    // jaLCDs is up and ready: by its windows when the desktop lists them, otherwise by whether
    // something accepts a connection on the configured host and port.
    bool IsjaLCDsRunning();
    // The desktop's window list; null (as at the start) means there is none and the connection
    // probe is used.
    void setWindowList(std::shared_ptr<WindowList> list);

    // The scan's step after each scan: reconnect when the link is down and allowed, after a
    // pause that does not block the event loop.
    void AutoReconnect();

    // The downloads the publisher shows; not owned.
    void setDownloadSource(const DownloadSource *source);
    Publisher &publisher() { return *m_publisher; }

    // Every wait returns at once from now on and nothing more is sent.
    void setQuitting();
    bool quitting() const { return m_quitting; }

    // True while an exchange or the greeting holds the wire.
    bool wireBusy() const { return m_busy > 0 || m_greetingPending; }
    // Ticks skipped because the wire was busy (for the log and tests).
    int skippedTicks() const { return m_skippedTicks; }
    bool reconnectPending() const { return m_reconnectPending; }

    // Event handlers of the socket; public so tests can name them.
    void wskjaLCDs_Connect();
    void wskjaLCDs_DataArrival();
    void wskjaLCDs_Close();
    void wskjaLCDs_Error(qint32 number, const QString &description);

    // Waits up to limitMs with the event loop running until done() is true; false on time-out or quit.
    bool WaitFor(int limitMs, const std::function<bool()> &done);

signals:
    // jaLCDs announced its end and autostop is on: the program must quit.
    void quitRequested();
    // Something a wait may be waiting for has changed (data, socket state, quitting).
    void linkActivity();

private:
    struct BusyScope;
    void onSocketError(QAbstractSocket::SocketError error);
    void appendReceived(const QString &text);
    void removeUnsolicitedLines(bool &terminate);
    bool bufferHasLine() const;
    QString takeAnswer();
    void closeSocket();
    void runPendingResets();
    void doResetArray(bool DeljaLCDsValues, qint32 SV_jaLCDs);
    bool probeServer();

    const Settings &m_settings;
    std::unique_ptr<Publisher> m_publisher;
    std::shared_ptr<WindowList> m_windows;
    QList<QPair<bool, qint32>> m_pendingResets;
    int m_busy = 0;
    bool m_greetingPending = false;
    bool m_exchangeInFlight = false;
    bool m_quitting = false;
    bool m_overflowLogged = false;
    bool m_reconnectPending = false;
    int m_skippedTicks = 0;
    quint64 m_connectSerial = 0;
};
