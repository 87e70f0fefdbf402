// SPDX-License-Identifier: GPL-3.0-or-later
#include "LcdProcClient.h"

#include <QHostAddress>

namespace {

const QString LogPrefix = QStringLiteral("LCDproc: ");

// The host to connect to: an IPv6 address may be written in brackets ("[::1]").
QString connectHost(const QString &server)
{
    // The size test leaves "[]" as it is, since no address would remain. "[::1]" has 5 characters,
    // so mid(1, 3) gives "::1".
    if (server.size() > 2 && server.startsWith(u'[') && server.endsWith(u']'))
        return server.mid(1, server.size() - 2);
    return server;
}

// Turns a socket error into the text shown in the status; a rarer error keeps Qt's own wording. A
// timeout while connecting gets a sentence of its own in onFailed(), so the timeout text here
// serves only a connection that was already up.
QString socketErrorText(QAbstractSocket::SocketError error, const QString &qtText)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("Verbindung abgelehnt");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("Host nicht gefunden");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("Zeitüberschreitung");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("Netzwerk nicht erreichbar");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("Verbindung von LCDd geschlossen");
    default:
        return qtText;
    }
}

// The first `lines` complete lines of buffer; while they have not all come, nothing. What came
// of them when the time is up does not count either: an update is answered whole or not at all.
LineConnection::AnswerRule answerLines(int lines)
{
    // The result is the number of bytes that make up the answer, 0 while it is incomplete. For two
    // lines, "success\nhu" finds the first line feed at 7 and then none, so 0;
    // "success\nsuccess\n" gives 16.
    return [lines](const QByteArray &buffer, bool) -> qsizetype {
        qsizetype end = 0;
        for (int i = 0; i < lines; ++i) {
            const qsizetype lf = buffer.indexOf('\n', end);
            if (lf < 0)
                return 0;
            end = lf + 1;
        }
        return end;
    };
}

} // namespace

// Sets the line rules once for all connections and wires the events that drive the states:
// connectNow() leads to onConnected(), the greeting, then Ready, and each failure goes through
// failed() and m_retry back to connectNow().
LcdProcClient::LcdProcClient(QObject *parent) : QObject(parent)
{
    m_connection.setLineEnd("\n");
    // Keeps lines LCDd sends unasked, such as "listen" or "key", from being counted as answers,
    // which would shift all later ones.
    m_connection.setUnsolicitedRule(&LcdProcProtocol::IsUnsolicited);
    m_connection.setAnswerRule(answerLines(1));
    connect(&m_connection, &LineConnection::connected, this, &LcdProcClient::onConnected);
    connect(&m_connection, &LineConnection::failed, this, &LcdProcClient::onFailed);
    connect(&m_connection, &LineConnection::closed, this, &LcdProcClient::onClosed);
    connect(&m_connection, &LineConnection::overflowed, this, [this] {
        emit logLine(LogPrefix + QStringLiteral("LCDd sendet mehr, als erwartet; ältere Zeilen verworfen"),
                     false);
    });

    // Single shot: each pass through failed() arms one further attempt, so attempts never overlap
    // by the timer alone.
    m_retry.setSingleShot(true);
    m_retry.setInterval(RetryMs);
    connect(&m_retry, &QTimer::timeout, this, &LcdProcClient::connectNow);
    m_connection.setConnectLimit(ConnectLimitMs);
    m_status = QStringLiteral("Aus");
}

LcdProcClient::~LcdProcClient()
{
    // The connection goes with us; nobody is told any more.
    m_connection.disconnect(this);
}

QSize LcdProcClient::displaySize() const
{
    // m_greeting outlives its connection, so the state decides whether the size still holds. The
    // empty QSize has height -1, which LcdProcOutput::tick() takes as no display.
    if (m_state != State::Ready)
        return {};
    return {m_greeting.Width, m_greeting.Height};
}

QString LcdProcClient::where() const
{
    return m_server + u':' + QString::number(m_port);
}

// Every start, stop, attempt and failure raises m_serial, so a callback holding an older number
// belongs to an exchange nobody waits for.
bool LcdProcClient::current(quint64 serial) const
{
    return serial == m_serial;
}

// Both members are changed before their signals go out, and stateChanged comes last, because a
// listener may call show() from it and must find the new state. An unchanged status or state emits
// nothing.
void LcdProcClient::setState(State state, const QString &status)
{
    const bool stateChange = state != m_state;
    m_state = state;
    if (status != m_status) {
        m_status = status;
        emit statusChanged(m_status);
    }
    if (stateChange)
        emit stateChanged(m_state);
}

void LcdProcClient::start(const QString &server, quint16 port)
{
    const QString host = server.trimmed();
    if (host.isEmpty() || port == 0) {
        stop();
        return;
    }
    m_server = host;
    m_port = port;
    // Forgets the last failure, so a fresh start reports it again even if the text is the same.
    m_loggedFailure.clear();
    m_retry.stop();
    // A connection that is up goes first; what it still had to answer is of no interest now.
    ++m_serial;
    setState(State::Connecting, QStringLiteral("Verbinde mit LCDd auf %1 ...").arg(where()));
    // The state is Connecting by now, so onClosed() does not take this close for a lost
    // connection.
    m_connection.close();
    connectNow();
}

void LcdProcClient::stop()
{
    // Makes the callbacks of exchanges still under way void; the state becomes Off before the
    // close, so neither onClosed() nor failed() starts a retry.
    ++m_serial;
    m_retry.stop();
    m_updating = false;
    m_pending = false;
    const bool wasOn = m_state != State::Off;
    setState(State::Off, QStringLiteral("Aus"));
    // LCDd takes a client's screens away when it goes.
    m_connection.close();
    if (wasOn)
        emit logLine(LogPrefix + QStringLiteral("Ausgabe an LCDd beendet"), true);
}

void LcdProcClient::connectNow()
{
    ++m_serial;
    // The serial has just cut off the callback that would clear this flag. Left set, it would make
    // show() only mark content as pending and never send again.
    m_updating = false;
    m_pending = false;
    // After a failure its text stays on show while the next attempt runs.
    setState(State::Connecting, m_status);
    m_connection.clearBuffer(); // what the last connection left unread answers nothing of this one
    m_connection.connectToHost(connectHost(m_server), m_port);
}

void LcdProcClient::failed(const QString &status)
{
    // One breakdown can be reported more than once; the first report wins, and later ones neither
    // replace its text nor restart the pause. After stop() nothing is retried.
    if (m_state == State::Off || m_state == State::Waiting)
        return;
    ++m_serial;
    m_updating = false;
    m_pending = false;
    const QString text = status + QStringLiteral("; neuer Versuch alle %1 s").arg(RetryMs / 1000);
    setState(State::Waiting, text);
    // Compared without the retry suffix. A server that stays down gives one log line, not one
    // every 3 seconds; a different reason is logged again.
    if (status != m_loggedFailure) {
        m_loggedFailure = status;
        emit logLine(LogPrefix + text, true);
    }
    // Waiting is already set, so a close reported from here is ignored.
    if (m_connection.state() != QAbstractSocket::UnconnectedState)
        m_connection.close();
    m_retry.start();
}

void LcdProcClient::onConnected()
{
    if (m_state != State::Connecting)
        return;
    setState(State::Greeting, m_status);
    sendGreeting();
}

void LcdProcClient::onFailed(QAbstractSocket::SocketError error, const QString &text)
{
    const QString reason = socketErrorText(error, text);
    if (m_state == State::Connecting && error == QAbstractSocket::SocketTimeoutError)
        failed(QStringLiteral("LCDd auf %1 antwortet nicht (Zeitüberschreitung)").arg(where()));
    else if (m_state == State::Connecting)
        failed(QStringLiteral("LCDd auf %1 nicht erreichbar (%2)").arg(where(), reason));
    else
        failed(QStringLiteral("Verbindung zu LCDd auf %1 unterbrochen (%2)").arg(where(), reason));
}

void LcdProcClient::onClosed()
{
    // A close of our own has changed the state before; this one came from the other side.
    if (m_state == State::Greeting || m_state == State::Ready)
        failed(QStringLiteral("Verbindung zu LCDd auf %1 unterbrochen").arg(where()));
}

// Sends a list of commands as one request and waits for all their answers together: two commands
// with one answer each make one exchange that ends after two lines. `done` is dropped if the
// attempt has changed meanwhile.
void LcdProcClient::enqueue(const QList<LcdProcScreens::Command> &commands,
                            std::function<void(LineConnection::Outcome, const QByteArray &)> done)
{
    QByteArray request;
    int answers = 0;
    for (const auto &c : commands) {
        request += c.line + '\n';
        answers += c.answers;
    }
    LineConnection::Exchange ex;
    const auto count = commands.size();
    // The counters rise when the connection asks for the request, not when it is queued, so
    // commands that never got their turn are not counted.
    ex.request = [this, request, count] {
        m_commandsSent += quint64(count);
        m_bytesSent += quint64(request.size());
        return request;
    };
    // No second send: answers are matched by counting lines, and a repeat would bring a second set
    // that cannot be told from the first.
    ex.tries = 1;
    ex.tryLimitMs = AnswerLimitMs;
    ex.answer = answerLines(answers);
    const quint64 serial = m_serial;
    ex.finished = [this, serial, done = std::move(done)](LineConnection::Outcome outcome,
                                                         const QByteArray &answer) {
        if (current(serial))
            done(outcome, answer);
    };
    m_connection.enqueue(std::move(ex));
}

void LcdProcClient::sendGreeting()
{
    enqueue({{"hello", 1}}, [this](LineConnection::Outcome outcome, const QByteArray &answer) {
        onGreeting(outcome, answer);
    });
}

void LcdProcClient::onGreeting(LineConnection::Outcome outcome, const QByteArray &answer)
{
    if (m_state != State::Greeting)
        return;
    if (outcome == LineConnection::Outcome::NoAnswer) {
        failed(QStringLiteral("LCDd auf %1 antwortet nicht").arg(where()));
        return;
    }
    if (outcome != LineConnection::Outcome::Answered)
        return; // the connection has gone; its own report follows or came
    LcdProcProtocol::Greeting g;
    if (!LcdProcProtocol::ParseGreeting(answer, g)) {
        const QString said = QString::fromLatin1(LcdProcProtocol::WithoutLineEnd(answer)).left(80);
        failed(QStringLiteral("Unerwartete Antwort von %1: \"%2\"").arg(where(), said));
        return;
    }
    m_greeting = g;
    // Must come before Ready is announced, because a listener's show() lays out its commands for
    // this size.
    m_screens.reset(g.Width, g.Height, g.CellWidth);
    m_loggedFailure.clear();
    // Queued ahead of the first update. A refusal is only logged; the output works on without the
    // name.
    enqueue({{"client_set -name Vellamor", 1}}, [this](LineConnection::Outcome o, const QByteArray &a) {
        if (o == LineConnection::Outcome::Answered && LcdProcProtocol::IsRefusal(a))
            emit logLine(LogPrefix + QStringLiteral("client_set -> ") +
                             QString::fromLatin1(LcdProcProtocol::WithoutLineEnd(a)),
                         false);
    });
    const QString status = QStringLiteral("Verbunden mit LCDd %1 auf %2, Anzeige %3x%4")
                               .arg(g.Version.isEmpty() ? QStringLiteral("?") : g.Version, where())
                               .arg(g.Width)
                               .arg(g.Height);
    setState(State::Ready, status); // whoever listens may show() the first content right here
    emit logLine(LogPrefix + status, true);
    // Content given before the greeting is sent now, and so is that of an earlier connection, as
    // m_haveWanted is never reset. If a listener's show() already started an update, a second one
    // is not needed.
    if (m_haveWanted && !m_updating)
        sendUpdate();
}

void LcdProcClient::show(const std::optional<DisplayContent> &content)
{
    // Stored in every state, so the latest content is there when the link becomes Ready.
    m_wanted = content;
    m_haveWanted = true;
    if (m_state != State::Ready)
        return;
    if (m_updating) {
        // A flag, not a queue: three calls during one update lead to one further update with the
        // last content.
        m_pending = true;
        return;
    }
    sendUpdate();
}

void LcdProcClient::sendUpdate()
{
    // m_screens works out the commands needed for the wanted content; with none, the wire stays
    // free and updated(0) is emitted at once.
    const QList<LcdProcScreens::Command> commands = m_screens.update(m_wanted);
    if (commands.isEmpty()) {
        emit updated(0);
        return;
    }
    m_updating = true;
    // The commands are copied into the callback so that onUpdated() can name the one a refusal
    // belongs to.
    enqueue(commands, [this, commands](LineConnection::Outcome outcome, const QByteArray &answer) {
        onUpdated(commands, outcome, answer);
    });
}

void LcdProcClient::onUpdated(const QList<LcdProcScreens::Command> &commands, LineConnection::Outcome outcome,
                              const QByteArray &answer)
{
    if (m_state != State::Ready)
        return;
    m_updating = false;
    if (outcome == LineConnection::Outcome::NoAnswer) {
        failed(QStringLiteral("LCDd auf %1 antwortet nicht").arg(where()));
        return;
    }
    if (outcome != LineConnection::Outcome::Answered)
        return;
    // The answers come in the order of the commands; a refusal is noted with its command and
    // the output goes on.
    const QList<QByteArray> lines = answer.split('\n');
    qsizetype at = 0;
    for (const auto &c : commands) {
        for (int k = 0; k < c.answers && at < lines.size(); ++k, ++at) {
            if (LcdProcProtocol::IsRefusal(lines.at(at)))
                emit logLine(LogPrefix + QString::fromLatin1(c.line) + QStringLiteral(" -> ") +
                                 QString::fromLatin1(LcdProcProtocol::WithoutLineEnd(lines.at(at))),
                             false);
        }
    }
    emit updated(int(commands.size()));
    // Cleared before sending, so content that comes during the next update can set it again.
    if (m_pending) {
        m_pending = false;
        sendUpdate();
    }
}
