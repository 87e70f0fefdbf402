// SPDX-License-Identifier: GPL-3.0-or-later
#include "LcdLink.h"

#include "ActivityLog.h"
#include "AnsiText.h"
#include "Publisher.h"
#include "Settings.h"
#include "Transliteration.h"
#include "Version.h"
#include "basError.h"
#include "basFunctions.h"
#include "basWindows.h"

#include <QHostAddress>

namespace {

const QByteArray CrLfBytes = QByteArrayLiteral("\r\n");
const QString CrLf = QStringLiteral("\r\n");
const QString NoAnswer = QStringLiteral("00 Fehler");

QString versionText(qint32 v)
{
    // 302000 -> "3.02.000"
    const QString digits = QString::number(v).rightJustified(6, u'0');
    return digits.left(digits.size() - 5) + u'.' + digits.mid(digits.size() - 5, 2) + u'.' + digits.right(3);
}

// An answer is every complete line there is; a line still arriving stays for the next one. When
// the try is over, whatever has come counts, complete or not.
qsizetype answerLength(const QByteArray &buffer, bool tryOver)
{
    const qsizetype last = buffer.lastIndexOf(CrLfBytes);
    if (last >= 0)
        return last + CrLfBytes.size();
    return tryOver ? buffer.size() : 0;
}

// The greeting is all that has come once its first line is complete.
qsizetype greetingLength(const QByteArray &buffer, bool tryOver)
{
    return buffer.contains(CrLfBytes) || tryOver ? buffer.size() : 0;
}

// "terminate" and "configchange:..." are jaLCDs's own, in any letter case, as complete lines.
bool isOwnMessage(const QByteArray &line)
{
    const QByteArray lower = line.toLower();
    return lower == "terminate" || lower.startsWith("configchange:");
}

// A job of one command.
class SingleCommand final : public LinkJob {
public:
    explicit SingleCommand(LinkCommand command) : m_command(std::move(command)) {}
    bool next(LinkCommand &out) override
    {
        if (m_given)
            return false;
        m_given = true;
        out = std::move(m_command);
        return true;
    }
    void abandon() override
    {
        if (!m_given && m_command.done)
            m_command.done(NoAnswer);
    }

private:
    LinkCommand m_command;
    bool m_given = false;
};

} // namespace

LcdLink::LcdLink(const Settings &settings, ActivityLog &activityLog, QObject *parent)
    : QObject(parent), MinPort(Settings::MinPort), MaxPort(Settings::MaxPort), m_settings(settings),
      m_log(activityLog), wskjaLCDs(m_line.socket()), m_publisher(std::make_unique<Publisher>(*this))
{
    m_line.setMaxBuffer(MaxReceiveBuffer);
    m_line.setLineEnd(CrLfBytes);
    m_line.setAnswerRule(answerLength);
    m_line.setUnsolicitedRule(isOwnMessage);
    connect(&m_line, &LineConnection::connected, this, &LcdLink::wskjaLCDs_Connect);
    connect(&m_line, &LineConnection::failed, this, &LcdLink::onFailed);
    connect(&m_line, &LineConnection::unsolicited, this, &LcdLink::onUnsolicited);
    connect(&m_line, &LineConnection::overflowed, this,
            [this] { log(QStringLiteral("Empfangspuffer voll, ältere Daten von jaLCDs verworfen"), true); });
    // A closed socket ends the handshake; jobs waiting for it may start, from the event loop.
    connect(&m_line, &LineConnection::closed, this, [this] {
        m_greetingPending = false;
        QMetaObject::invokeMethod(this, &LcdLink::pump, Qt::QueuedConnection);
    });

    tmrjaLCDs.setInterval(Settings::DefaultTimer);
    tmrjaLCDs.start();
    connect(&tmrjaLCDs, &QTimer::timeout, this, &LcdLink::tmrjaLCDs_Timer);

    m_reconnectPause.setSingleShot(true);
    m_reconnectPause.setTimerType(Qt::PreciseTimer);
    m_reconnectPause.setInterval(ReconnectPauseMs);
    connect(&m_reconnectPause, &QTimer::timeout, this, [this] {
        // Someone may have connected, or the publisher gone idle, in the meantime.
        if (m_quitting || State() != 0 || NoReconnect || IdleClosed)
            return;
        InitjaLCDs();
    });
}

LcdLink::~LcdLink()
{
    m_quitting = true;
    tmrjaLCDs.stop();
    m_line.disconnect(this);
}

QString LcdLink::ReceiveBuffer() const
{
    return AnsiText::Decode(m_line.buffer());
}

qint32 LcdLink::State() const
{
    switch (m_line.state()) {
    case QAbstractSocket::UnconnectedState:
        return 0;
    case QAbstractSocket::BoundState:
        return 1;
    case QAbstractSocket::ListeningState:
        return 2;
    case QAbstractSocket::HostLookupState:
        return 4;
    case QAbstractSocket::ConnectingState:
        return 6;
    case QAbstractSocket::ConnectedState:
        return 7;
    case QAbstractSocket::ClosingState:
        return 8;
    }
    return 9;
}

LcdLink::SocketErrorText LcdLink::DescribeSocketError(QAbstractSocket::SocketError error,
                                                      const QString &qtText)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return {10061, QStringLiteral("Verbindung abgelehnt")};
    case QAbstractSocket::HostNotFoundError:
        return {11001, QStringLiteral("Host nicht gefunden")};
    case QAbstractSocket::SocketTimeoutError:
        return {10060, QStringLiteral("Zeitüberschreitung")};
    case QAbstractSocket::NetworkError:
        return {10051, QStringLiteral("Netzwerk nicht erreichbar")};
    case QAbstractSocket::SocketAccessError:
        return {10013, QStringLiteral("Zugriff verweigert")};
    case QAbstractSocket::SocketResourceError:
        return {10055, QStringLiteral("Keine Ressourcen verfügbar")};
    case QAbstractSocket::AddressInUseError:
        return {10048, QStringLiteral("Adresse wird bereits verwendet")};
    case QAbstractSocket::SocketAddressNotAvailableError:
        return {10049, QStringLiteral("Adresse nicht verfügbar")};
    case QAbstractSocket::RemoteHostClosedError:
        return {10054, QStringLiteral("Verbindung vom Server getrennt")};
    default:
        // Anything rarer keeps Qt's own text under one number of ours.
        return {10000 + int(error) + 1, qtText};
    }
}

void LcdLink::setWindowList(std::shared_ptr<WindowList> list)
{
    m_windows = std::move(list);
}

void LcdLink::setResolver(const HostConnector::Resolver &resolver)
{
    m_line.setResolver(resolver);
    m_probe.setResolver(resolver);
}

void LcdLink::setDownloadSource(const DownloadSource *source)
{
    m_publisher->setSource(source);
}

void LcdLink::setQuitting()
{
    m_quitting = true;
    m_greetingPending = false;
    m_reconnectPause.stop();
    std::deque<std::unique_ptr<LinkJob>> dropped;
    dropped.swap(m_jobs);
    m_jobStarted = false;
    m_line.endAll();
    for (const auto &job : dropped)
        job->abandon();
    m_probe.cancel();
}

// --- connection -----------------------------------------------------------------------------

void LcdLink::closeSocket()
{
    m_greetingPending = false;
    if (m_line.state() != QAbstractSocket::UnconnectedState)
        m_line.close(); // what is still to be written goes out first
}

void LcdLink::CloseLink()
{
    closeSocket();
}

void LcdLink::log(const QString &text, bool force) const
{
    m_log.AddTxt(text, force);
}

void LcdLink::InitjaLCDs()
{
    if (State() != 0)
        closeSocket();
    const QString server = m_settings.jaLCDsServer();
    const qint32 port = m_settings.jaLCDsPort();
    if (server.isEmpty())
        return;
    if (port < MinPort || port > MaxPort)
        return;
    const QString host = ConnectHost(server);
    const qint32 interval = m_settings.Timerjalcds();
    tmrjaLCDs.setInterval(interval > 0 ? interval : Settings::DefaultTimer);
    LcdWidth = 0;
    m_line.clearBuffer();
    IdleClosed = false;
    ++m_connectSerial;
    m_greetingPending = true;
    m_reportFree = true;
    m_line.connectToHost(host, quint16(port));
}

QString LcdLink::ConnectHost(const QString &server)
{
    const QString host = basFunctions::VerifyServer(server);
    // Qt takes "::1" but looks "[::1]" up as a host name, which fails.
    if (host.size() > 2 && host.startsWith(u'[') && host.endsWith(u']')) {
        const QString inner = host.mid(1, host.size() - 2);
        if (QHostAddress(inner).protocol() == QAbstractSocket::IPv6Protocol)
            return inner;
    }
    return host;
}

qint32 LcdLink::ParseVersion(const QString &line)
{
    QString t = line;
    for (const char *word : {"jaLCDs", "version", "v", ".", " "})
        t.remove(QLatin1String(word), Qt::CaseInsensitive);
    const qsizetype dash = t.indexOf(u'-');
    if (dash >= 0)
        t.truncate(dash);
    if (t.size() < 6)
        t = t.leftJustified(6, u'0');
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        return 0;
    return qint32(v);
}

void LcdLink::wskjaLCDs_Connect()
{
    m_greetingPending = true;
    m_reportFree = true;
    log(QStringLiteral("jaLCDs Connect: ") + m_settings.jaLCDsServer() + u':' +
            QString::number(m_settings.jaLCDsPort()),
        true);
    // The greeting is awaited like an answer; nothing is sent before it has been judged.
    LineConnection::Exchange greeting;
    greeting.tryLimitMs = GreetingWaitMs;
    greeting.answer = greetingLength;
    const quint64 serial = m_connectSerial;
    greeting.finished = [this, serial](LineConnection::Outcome outcome, const QByteArray &answer) {
        onGreeting(serial, outcome, answer);
    };
    m_line.enqueue(std::move(greeting));
}

void LcdLink::onGreeting(quint64 serial, LineConnection::Outcome outcome, const QByteArray &answer)
{
    if (m_quitting || serial != m_connectSerial)
        return; // quitting, or InitjaLCDs started another connection meanwhile
    m_greetingPending = false;

    if (outcome != LineConnection::Outcome::Answered || answer.isEmpty()) {
        log(QStringLiteral("Keine Antwort"), true);
        emit linkFailed(QStringLiteral("jaLCDs auf %1:%2: Keine Antwort")
                            .arg(m_settings.jaLCDsServer())
                            .arg(m_settings.jaLCDsPort()));
        // A silent peer gets another chance at the next scan instead of freezing the display.
        closeSocket();
        pump();
        return;
    }
    const QString text = AnsiText::Decode(answer);
    const qsizetype eol = text.indexOf(CrLf);
    if (eol >= 0) {
        const QString first = text.left(eol);
        if (!first.isEmpty())
            ServerVersion = ParseVersion(first);
    }
    log(text, true);

    if (ServerVersion >= MinServerVersion) {
        if (!tmrjaLCDs.isActive())
            tmrjaLCDs.start();
        emit linked();
        pump();
        return;
    }
    const QString m = QStringLiteral("Falsche Version von jaLCDs! ") + QStringLiteral(VELLAMOR_PRODUCT_NAME) +
                      QStringLiteral(" benötigt mindestens jaLCDs Version ") + versionText(MinServerVersion) +
                      u'!';
    log(m, true);
    emit linkFailed(m);
    // Close before the box: while it waits for the user, nothing may go to the rejected server,
    // and the jobs that waited for this greeting are dropped.
    NoReconnect = true;
    closeSocket();
    if (m_jobStarted) {
        while (m_jobs.size() > 1)
            m_jobs.pop_back();
    } else {
        m_jobs.clear();
    }
    ShowErrorBox(m_log, m, QString());
    pump();
}

void LcdLink::onUnsolicited(const QByteArray &line)
{
    if (line.toLower() != "terminate" || m_quitting)
        return; // "configchange:" is dropped as it stands
    if (m_settings.jaLCDsAutostop() != 0) {
        setQuitting();
        emit quitRequested();
    }
}

void LcdLink::onFailed(QAbstractSocket::SocketError error, const QString &text)
{
    // A peer that closes the connection is not a fault: it is the close handler's case.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        wskjaLCDs_Close();
        return;
    }
    const SocketErrorText e = DescribeSocketError(error, text);
    wskjaLCDs_Error(e.Number, e.Description);
}

void LcdLink::wskjaLCDs_Close()
{
    tmrjaLCDs.stop();
    log(QStringLiteral("Disconnnected."), true);
    closeSocket();
}

QString LcdLink::ErrorHint(qint32 number)
{
    switch (number) {
    case 10061:
        return QStringLiteral("läuft jaLCDs?");
    case 11001:
        return QStringLiteral("ist der Servername richtig?");
    case 10060:
        return QStringLiteral("ist der Rechner erreichbar?");
    case 10051:
        return QStringLiteral("ist das Netzwerk verbunden?");
    case 10013:
        return QStringLiteral("sperrt eine Firewall den Port?");
    default:
        return {};
    }
}

void LcdLink::wskjaLCDs_Error(qint32 number, const QString &description)
{
    // Where it tried, and what is the likely cause, so the line tells the user what to look at.
    const QString host = ConnectHost(m_settings.jaLCDsServer());
    const QString where =
        (host.contains(u':') ? u'[' + host + u']' : host) + u':' + QString::number(m_settings.jaLCDsPort());
    const QString hint = ErrorHint(number);
    QString text = QStringLiteral("Fehler #") + QString::number(number) + QStringLiteral(": ") + description +
                   QStringLiteral(" (") + where + u')';
    if (!hint.isEmpty())
        text += QStringLiteral(" – ") + hint;
    log(text, true);
    closeSocket();
    emit linkFailed(text);
}

// --- command exchange ----------------------------------------------------------------------

bool LcdLink::canSend() const
{
    return !m_quitting && !m_greetingPending && State() == 7;
}

void LcdLink::addJob(std::unique_ptr<LinkJob> job)
{
    m_jobs.push_back(std::move(job));
    m_reportFree = true;
    pump();
}

// Hands out the commands of the jobs, one at a time. It runs whenever something may let the
// next command go: a job added, a command ended, the handshake over, the socket closed. A job
// starts only when no greeting is awaited; a started job goes on regardless, and while the link
// is not ready its commands end at once with "00 Fehler", as if there were no connection.
void LcdLink::pump()
{
    if (m_pumping)
        return; // the loop further up the stack goes on with the new state
    m_pumping = true;
    while (!m_quitting && !m_commandOnWire && !m_jobs.empty()) {
        if (!m_jobStarted) {
            if (m_greetingPending)
                break;
            m_jobStarted = true;
        }
        LinkCommand command;
        if (!m_jobs.front()->next(command)) {
            m_jobs.pop_front();
            m_jobStarted = false;
            continue;
        }
        if (!canSend()) {
            if (command.done)
                command.done(NoAnswer);
            continue;
        }
        send(std::move(command));
    }
    m_pumping = false;
    if (m_reportFree && !wireBusy() && !m_quitting) {
        m_reportFree = false;
        emit wireFree();
    }
}

void LcdLink::send(LinkCommand command)
{
    const QString cmd = AnsiText::BlankControls(command.CommandText);
    const QString arg = AnsiText::BlankControls(command.Argument);
    QString line = cmd;
    if (!arg.isEmpty())
        line += u' ' + arg;
    // Letters Windows-1252 cannot carry go in Latin letters rather than as '?'; a line it carries
    // whole goes out byte for byte as it is.
    const QByteArray request =
        AnsiText::Encode(Transliteration::ForCodePage(line, Transliteration::CodePage::Windows1252) + CrLf);
    const QString okLabel = command.LogArgument ? cmd + u' ' + arg : cmd;
    const QString failLabel = command.LogArgument ? cmd.trimmed() + u' ' + arg : cmd.trimmed();

    LineConnection::Exchange exchange;
    exchange.request = [request] { return request; };
    exchange.tries = command.Tries;
    exchange.tryLimitMs = AnswerWaitMs;
    exchange.unanswered = [this, failLabel](int tryNumber) {
        log(failLabel + QStringLiteral(" -> Keine Antwort! (") + QString::number(tryNumber) +
                QStringLiteral(". Versuch)"),
            true);
    };
    exchange.finished = [this, okLabel, force = command.Force, done = std::move(command.done)](
                            LineConnection::Outcome outcome, const QByteArray &answer) {
        QString result = NoAnswer;
        if (outcome == LineConnection::Outcome::Answered) {
            result = AnsiText::Decode(answer);
            log(okLabel + QStringLiteral(" -> ") + result, force);
        }
        m_commandOnWire = false;
        if (done)
            done(result);
        pump();
    };
    m_commandOnWire = true;
    m_line.enqueue(std::move(exchange));
}

void LcdLink::Command(const QString &CommandText, const QString &Argument, bool LogArgument, bool Force,
                      qint32 Tries, std::function<void(const QString &)> done)
{
    LinkCommand command{CommandText, Argument, LogArgument, Force, Tries, std::move(done)};
    if (m_quitting) {
        if (command.done)
            command.done(NoAnswer);
        return;
    }
    addJob(std::make_unique<SingleCommand>(std::move(command)));
}

void LcdLink::SplitAnswer(const QString &answer, qint32 &code, QString &text)
{
    bool ok = false;
    code = answer.left(2).toInt(&ok);
    if (!ok)
        code = 0;
    text = answer.size() > 3 ? answer.mid(3) : QString();
}

LinkCommand LcdLink::lcdSizeCommand()
{
    LinkCommand c{QStringLiteral("lcdsize"), QString(), false, true, 5, {}};
    c.done = [this](const QString &answer) {
        qint32 code = 0;
        QString text;
        SplitAnswer(answer, code, text);
        bool ok = false;
        const qint32 w = text.mid(8, 2).toInt(&ok);
        if (ok)
            LcdWidth = w;
        if (LcdWidth < 1)
            LcdWidth = 20;
    };
    return c;
}

void LcdLink::QueryLcdSize()
{
    if (m_quitting)
        return;
    addJob(std::make_unique<SingleCommand>(lcdSizeCommand()));
}

// --- publishing ----------------------------------------------------------------------------

void LcdLink::tmrjaLCDs_Timer()
{
    if (m_quitting)
        return;
    if (wireBusy()) {
        ++m_skippedTicks; // the running job goes on; the next tick publishes again
        return;
    }
    addJob(m_publisher->tmrjaLCDs_Timer());
}

void LcdLink::ResetArray(bool DeljaLCDsValues, qint32 SV_jaLCDs)
{
    if (m_quitting)
        return;
    if (SV_jaLCDs == 0)
        SV_jaLCDs = m_settings.jaLCDsShowVars();
    addJob(m_publisher->ResetArray(DeljaLCDsValues, SV_jaLCDs));
}

// --- detection and reconnect ----------------------------------------------------------------

void LcdLink::IsjaLCDsRunning(std::function<void(bool)> answer)
{
    if (m_windows) {
        answer(basWindows::jaLCDsWindowsReady(*m_windows));
        return;
    }
    const QString server = m_settings.jaLCDsServer();
    const qint32 port = m_settings.jaLCDsPort();
    if (m_quitting || server.isEmpty() || port < MinPort || port > MaxPort) {
        answer(false);
        return;
    }
    m_probe.ask(ConnectHost(server), quint16(port), ProbeWaitMs,
                [this, answer = std::move(answer)](bool accepted) { answer(accepted && !m_quitting); });
}

void LcdLink::AutoReconnect()
{
    if (m_quitting || reconnectPending())
        return;
    if (State() != 0 || NoReconnect || IdleClosed)
        return;
    m_reconnectProbing = true;
    IsjaLCDsRunning([this](bool running) {
        m_reconnectProbing = false;
        // The pause lets jaLCDs settle after its window appeared; it runs as a timer, so nothing waits.
        if (running && !m_quitting)
            m_reconnectPause.start();
    });
}
