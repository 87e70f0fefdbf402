// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// Behaviour of the stand-in LCD server; may be changed between connections.
struct StandinOptions {
    QString Version = QStringLiteral("3.02.000"); // greeting: "jaLCDs version <Version>" CRLF
    QByteArray Greeting; // when not empty, sent instead of the normal greeting (junk)
    bool SendGreeting = true;
    bool SplitGreeting = false; // greeting in two pieces, 50 ms apart
    bool Answer = true;         // answer each request line
    int AnswerDelayMs = 0;      // delay of each answer
    int Width = 20;             // "lcdsize" answers "00 lcdsize=<WW>x04"
    int TerminateAfter = -1;    // send "terminate" after answering that many lines
    int ConfigChangeAfter = -1; // send "configchange:..." after answering that many lines
    int CloseAfter = -1;        // close (FIN) instead of answering line number N
    int ResetAfter = -1;        // reset (RST) instead of answering line number N
    qint64 FloodBytes = 0;      // after the greeting, send that many bytes of junk lines
};

// A small jaLCDs stand-in on 127.0.0.1: greets, answers one line per request, remembers "setvar".
// Lines are counted per connection. GUI-free, so tests run it in-process or as a child process.
class JalcdsStandin : public QObject {
    Q_OBJECT
public:
    explicit JalcdsStandin(QObject *parent = nullptr);
    ~JalcdsStandin() override;

    StandinOptions options;

    // Listens on 127.0.0.1; port 0 picks a free one.
    bool listen(quint16 port = 0);
    quint16 port() const { return m_server.serverPort(); }

    // Each received line (decoded from Windows-1252, without CRLF) since start or clear().
    const QStringList &receivedLines() const { return m_lines; }
    // Raw bytes received since start or clear().
    const QByteArray &receivedBytes() const { return m_bytes; }
    // Values set by "setvar"; an empty value blanks (keeps the name with "").
    const QMap<QString, QString> &variables() const { return m_vars; }
    void clear();

    int connectionCount() const { return int(m_clients.size()); }
    int totalConnections() const { return m_totalConnections; }

    // Unsolicited messages to every client.
    void sendToAll(const QByteArray &bytes);
    void sendTerminate() { sendToAll("terminate\r\n"); }
    void sendConfigChange(const QString &text = QStringLiteral("screen"))
    {
        sendToAll("configchange:" + text.toLatin1() + "\r\n");
    }
    void closeAll();

    // Print every received line with a time stamp to stdout.
    void setPrintLines(bool on) { m_print = on; }

    static QString Decode(const QByteArray &bytes);

signals:
    void lineReceived(const QString &line);
    // The same line with the connection it came on, numbered from 1 in the order they were
    // accepted: a recorder keeps apart what several clients on the port send at once.
    void lineReceivedOn(int connection, const QString &line);
    void clientConnected();
    void clientDisconnected();

private:
    struct Client {
        QPointer<QTcpSocket> socket;
        QByteArray pending;
        int lines = 0;
        int number = 0; // of the connection, from 1
    };
    void onNewConnection();
    void onReadyRead(QTcpSocket *s);
    void handleLine(Client &c, const QByteArray &raw);
    void reply(QTcpSocket *s, const QByteArray &bytes, int delayMs);
    Client *find(QTcpSocket *s);

    QTcpServer m_server;
    QList<Client> m_clients;
    QStringList m_lines;
    QByteArray m_bytes;
    QMap<QString, QString> m_vars;
    int m_totalConnections = 0;
    bool m_print = false;
};
