#include "LcdLink.h"

#include "ActivityLog.h"
#include "Publisher.h"
#include "Version.h"
#include "AnsiText.h"
#include "basError.h"
#include "basFunctions.h"
#include "Settings.h"
#include "basWindows.h"

#include <QEventLoop>
#include <QHostAddress>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString NoAnswer = QStringLiteral("00 Fehler");

void log(const QString &text, bool force) { ActivityLog::instance().AddTxt(text, force); }

QString versionText(qint32 v)
{
    // 302000 -> "3.02.000"
    const QString digits = QString::number(v).rightJustified(6, u'0');
    return digits.left(digits.size() - 5) + u'.' + digits.mid(digits.size() - 5, 2) + u'.' + digits.right(3);
}

void setTcpOption(qintptr fd, int name, int value)
{
    // A refused option leaves the kernel's default; the link works as before, only slower to
    // notice a vanished server.
    ::setsockopt(int(fd), IPPROTO_TCP, name, &value, sizeof value);
}

// Dead-peer detection on a connected socket (see LcdLink::KeepAliveIdleS).
void detectDeadPeer(QTcpSocket &socket)
{
    socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0)
        return;
    setTcpOption(fd, TCP_KEEPIDLE, LcdLink::KeepAliveIdleS);
    setTcpOption(fd, TCP_KEEPINTVL, LcdLink::KeepAliveIntervalS);
    setTcpOption(fd, TCP_KEEPCNT, LcdLink::KeepAliveProbes);
    setTcpOption(fd, TCP_USER_TIMEOUT, LcdLink::UnacknowledgedLimitMs);
}

} // namespace

// Holds the wire for one exchange sequence; when the last one lets go, blanking that was asked
// for meanwhile is sent.
struct LcdLink::BusyScope {
    LcdLink &link;
    explicit BusyScope(LcdLink &l) : link(l) { ++link.m_busy; }
    ~BusyScope()
    {
        if (--link.m_busy == 0)
            link.runPendingResets();
    }
};

LcdLink::LcdLink(const Settings &settings, QObject *parent)
    : QObject(parent), MinPort(Settings::MinPort), MaxPort(Settings::MaxPort), m_settings(settings),
      m_publisher(std::make_unique<Publisher>(*this))
{
    wskjaLCDs.setReadBufferSize(MaxReceiveBuffer);
    tmrjaLCDs.setInterval(Settings::DefaultTimer);
    tmrjaLCDs.start();
    connect(&tmrjaLCDs, &QTimer::timeout, this, &LcdLink::tmrjaLCDs_Timer);

    // The handshake waits for the greeting; it runs from a queued call so that wait is not nested
    // inside the socket's own notification. The serial drops a "connected" of a connection that
    // InitjaLCDs has replaced since.
    connect(&wskjaLCDs, &QTcpSocket::connected, this, [this] {
        // Small requests, each waiting for its answer: do not let Nagle hold them back.
        wskjaLCDs.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        detectDeadPeer(wskjaLCDs);
        const quint64 serial = m_connectSerial;
        QMetaObject::invokeMethod(
            this,
            [this, serial] {
                if (serial == m_connectSerial && State() == 7)
                    wskjaLCDs_Connect();
            },
            Qt::QueuedConnection);
    });
    connect(&wskjaLCDs, &QTcpSocket::readyRead, this, &LcdLink::wskjaLCDs_DataArrival);
    connect(&wskjaLCDs, &QTcpSocket::errorOccurred, this, &LcdLink::onSocketError);
    // disconnected() also comes for our own close, so it only wakes the waits.
    connect(&wskjaLCDs, &QTcpSocket::stateChanged, this, [this] {
        if (wskjaLCDs.state() == QAbstractSocket::UnconnectedState)
            m_greetingPending = false;
        emit linkActivity();
    });
}

LcdLink::~LcdLink()
{
    m_quitting = true;
    tmrjaLCDs.stop();
    wskjaLCDs.abort();
}

qint32 LcdLink::State() const
{
    switch (wskjaLCDs.state()) {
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

LcdLink::SocketErrorText LcdLink::DescribeSocketError(QAbstractSocket::SocketError error, const QString &qtText)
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

void LcdLink::setWindowList(std::shared_ptr<WindowList> list) { m_windows = std::move(list); }

void LcdLink::setDownloadSource(const DownloadSource *source) { m_publisher->setSource(source); }

void LcdLink::setQuitting()
{
    m_quitting = true;
    m_pendingResets.clear();
    emit linkActivity();
}

bool LcdLink::WaitFor(int limitMs, const std::function<bool()> &done)
{
    if (done())
        return true;
    if (m_quitting)
        return false;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &LcdLink::linkActivity, &loop, [&] {
        if (m_quitting || done())
            loop.quit();
    });
    limit.start(limitMs);
    loop.exec();
    return !m_quitting && done();
}

// --- connection -----------------------------------------------------------------------------

void LcdLink::closeSocket()
{
    m_greetingPending = false;
    if (wskjaLCDs.state() == QAbstractSocket::UnconnectedState)
        return;
    // Answers were waited for, so nothing should be pending; what is, goes out before the close.
    if (wskjaLCDs.state() == QAbstractSocket::ConnectedState && wskjaLCDs.bytesToWrite() > 0)
        wskjaLCDs.flush();
    wskjaLCDs.abort();
}

void LcdLink::CloseLink() { closeSocket(); }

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
    ReceiveBuffer.clear();
    IdleClosed = false;
    m_overflowLogged = false;
    ++m_connectSerial;
    m_greetingPending = true;
    wskjaLCDs.connectToHost(host, quint16(port));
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
    const quint64 serial = m_connectSerial;
    log(QStringLiteral("jaLCDs Connect: ") + m_settings.jaLCDsServer() + u':' +
            QString::number(m_settings.jaLCDsPort()),
        true);

    WaitFor(GreetingWaitMs, [this] { return bufferHasLine() || State() != 7; });
    if (m_quitting || serial != m_connectSerial)
        return; // quitting, or InitjaLCDs started another connection meanwhile
    m_greetingPending = false;

    if (ReceiveBuffer.isEmpty()) {
        log(QStringLiteral("Keine Antwort"), true);
        // A silent peer gets another chance at the next scan instead of freezing the display.
        closeSocket();
        runPendingResets();
        return;
    }
    const qsizetype eol = ReceiveBuffer.indexOf(CrLf);
    if (eol >= 0) {
        const QString first = ReceiveBuffer.left(eol);
        if (!first.isEmpty())
            ServerVersion = ParseVersion(first);
    }
    log(ReceiveBuffer, true);

    if (ServerVersion >= MinServerVersion) {
        if (!tmrjaLCDs.isActive())
            tmrjaLCDs.start();
        ReceiveBuffer.clear();
        runPendingResets();
        return;
    }
    const QString m = QStringLiteral("Falsche Version von jaLCDs! ") + QStringLiteral(VELLAMOR_PRODUCT_NAME) +
                      QStringLiteral(" benötigt mindestens jaLCDs Version ") + versionText(MinServerVersion) +
                      u'!';
    log(m, true);
    // Close before the box: while it waits for the user, nothing may go to the rejected server.
    NoReconnect = true;
    closeSocket();
    m_pendingResets.clear();
    ShowErrorBox(m, QString());
}

void LcdLink::appendReceived(const QString &text)
{
    ReceiveBuffer += text;
    if (ReceiveBuffer.size() <= MaxReceiveBuffer)
        return;
    qsizetype cut = ReceiveBuffer.size() - MaxReceiveBuffer;
    const qsizetype lineStart = ReceiveBuffer.indexOf(CrLf, cut > 2 ? cut - 2 : 0);
    if (lineStart >= 0 && lineStart + 2 < ReceiveBuffer.size())
        cut = lineStart + 2;
    ReceiveBuffer.remove(0, cut);
    if (!m_overflowLogged) {
        m_overflowLogged = true;
        log(QStringLiteral("Empfangspuffer voll, ältere Daten von jaLCDs verworfen"), true);
    }
}

void LcdLink::removeUnsolicitedLines(bool &terminate)
{
    qsizetype start = 0;
    while (start < ReceiveBuffer.size()) {
        const qsizetype eol = ReceiveBuffer.indexOf(CrLf, start);
        if (eol < 0)
            break; // an incomplete line is judged when the rest has come
        const QString line = ReceiveBuffer.mid(start, eol - start).toLower();
        if (line == QLatin1String("terminate")) {
            terminate = true;
            ReceiveBuffer.remove(start, eol + 2 - start);
        } else if (line.startsWith(QLatin1String("configchange:"))) {
            ReceiveBuffer.remove(start, eol + 2 - start);
        } else {
            start = eol + 2;
        }
    }
}

void LcdLink::wskjaLCDs_DataArrival()
{
    if (State() == 7) {
        const QByteArray bytes = wskjaLCDs.readAll();
        if (!bytes.isEmpty())
            appendReceived(AnsiText::Decode(bytes));
    }
    bool terminate = false;
    removeUnsolicitedLines(terminate);
    if (terminate && m_settings.jaLCDsAutostop() != 0) {
        setQuitting();
        emit quitRequested();
        return;
    }
    emit linkActivity();
}

void LcdLink::onSocketError(QAbstractSocket::SocketError error)
{
    // A peer that closes the connection is not a fault: it is the close handler's case.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        wskjaLCDs_Close();
        return;
    }
    const SocketErrorText e = DescribeSocketError(error, wskjaLCDs.errorString());
    wskjaLCDs_Error(e.Number, e.Description);
}

void LcdLink::wskjaLCDs_Close()
{
    tmrjaLCDs.stop();
    log(QStringLiteral("Disconnnected."), true);
    closeSocket();
}

void LcdLink::wskjaLCDs_Error(qint32 number, const QString &description)
{
    log(QStringLiteral("Fehler #") + QString::number(number) + QStringLiteral(": ") + description, true);
    closeSocket();
}

// --- command exchange ----------------------------------------------------------------------

bool LcdLink::bufferHasLine() const { return ReceiveBuffer.contains(CrLf); }

QString LcdLink::takeAnswer()
{
    // All complete lines make the answer; a line still arriving stays for the next one.
    const qsizetype last = ReceiveBuffer.lastIndexOf(CrLf);
    QString answer;
    if (last < 0) {
        answer = ReceiveBuffer;
        ReceiveBuffer.clear();
    } else {
        answer = ReceiveBuffer.left(last + 2);
        ReceiveBuffer.remove(0, last + 2);
    }
    return answer;
}

QString LcdLink::Command(const QString &CommandText, const QString &Argument, bool LogArgument, bool Force,
                         qint32 Tries)
{
    QString result = NoAnswer;
    // Not connected, the greeting not yet checked, or another exchange waiting: nothing goes out,
    // so requests and answers never interleave.
    if (State() != 7 || m_greetingPending || m_exchangeInFlight || m_quitting)
        return result;

    const QString cmd = AnsiText::BlankControls(CommandText);
    const QString arg = AnsiText::BlankControls(Argument);
    QString line = cmd;
    if (!arg.isEmpty())
        line += u' ' + arg;
    const QByteArray request = AnsiText::Encode(line + CrLf);
    const QString okLabel = LogArgument ? cmd + u' ' + arg : cmd;
    const QString failLabel = LogArgument ? cmd.trimmed() + u' ' + arg : cmd.trimmed();

    m_exchangeInFlight = true;
    qint32 i = 0;
    do {
        wskjaLCDs.write(request);
        WaitFor(AnswerWaitMs, [this] { return bufferHasLine() || State() != 7; });
        if (m_quitting)
            break;
        if (!ReceiveBuffer.isEmpty()) {
            result = takeAnswer();
            log(okLabel + QStringLiteral(" -> ") + result, Force);
            i = Tries;
        } else {
            ++i;
            log(failLabel + QStringLiteral(" -> Keine Antwort! (") + QString::number(i) + QStringLiteral(". Versuch)"),
                true);
            if (State() != 7)
                break; // the link is gone; further tries could not be sent
        }
    } while (i < Tries);
    m_exchangeInFlight = false;
    return result;
}

void LcdLink::SplitAnswer(const QString &answer, qint32 &code, QString &text)
{
    bool ok = false;
    code = answer.left(2).toInt(&ok);
    if (!ok)
        code = 0;
    text = answer.size() > 3 ? answer.mid(3) : QString();
}

void LcdLink::QueryLcdSize()
{
    const QString answer = Command(QStringLiteral("lcdsize"), QString(), false, true, 5);
    qint32 code = 0;
    QString text;
    SplitAnswer(answer, code, text);
    bool ok = false;
    const qint32 w = text.mid(8, 2).toInt(&ok);
    if (ok)
        LcdWidth = w;
    if (LcdWidth < 1)
        LcdWidth = 20;
}

// --- publishing ----------------------------------------------------------------------------

void LcdLink::tmrjaLCDs_Timer()
{
    if (m_quitting)
        return;
    if (wireBusy()) {
        ++m_skippedTicks; // the running exchange goes on; the next tick publishes again
        return;
    }
    BusyScope hold(*this);
    m_publisher->tmrjaLCDs_Timer();
}

void LcdLink::ResetArray(bool DeljaLCDsValues, qint32 SV_jaLCDs)
{
    if (m_quitting)
        return;
    if (SV_jaLCDs == 0)
        SV_jaLCDs = m_settings.jaLCDsShowVars();
    if (wireBusy()) {
        m_pendingResets.append({DeljaLCDsValues, SV_jaLCDs});
        return;
    }
    doResetArray(DeljaLCDsValues, SV_jaLCDs);
}

void LcdLink::doResetArray(bool DeljaLCDsValues, qint32 SV_jaLCDs)
{
    BusyScope hold(*this);
    m_publisher->ResetArray(DeljaLCDsValues, SV_jaLCDs);
}

void LcdLink::runPendingResets()
{
    while (!wireBusy() && !m_quitting && !m_pendingResets.isEmpty()) {
        const auto next = m_pendingResets.takeFirst();
        doResetArray(next.first, next.second);
    }
}

// --- detection and reconnect ----------------------------------------------------------------

bool LcdLink::probeServer()
{
    const QString server = m_settings.jaLCDsServer();
    const qint32 port = m_settings.jaLCDsPort();
    if (server.isEmpty() || port < MinPort || port > MaxPort)
        return false;
    QTcpSocket probe;
    bool connected = false;
    bool failed = false;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&probe, &QTcpSocket::connected, &loop, [&] {
        connected = true;
        loop.quit();
    });
    connect(&probe, &QTcpSocket::errorOccurred, &loop, [&] {
        failed = true;
        loop.quit();
    });
    connect(this, &LcdLink::linkActivity, &loop, [&] {
        if (m_quitting)
            loop.quit();
    });
    probe.connectToHost(ConnectHost(server), quint16(port));
    limit.start(ProbeWaitMs);
    if (!connected && !failed && !m_quitting)
        loop.exec();
    probe.abort();
    return connected && !m_quitting;
}

bool LcdLink::IsjaLCDsRunning()
{
    if (m_windows)
        return basWindows::jaLCDsWindowsReady(*m_windows);
    return probeServer();
}

void LcdLink::AutoReconnect()
{
    if (m_quitting || m_reconnectPending)
        return;
    if (State() != 0 || NoReconnect || IdleClosed)
        return;
    if (!IsjaLCDsRunning())
        return;
    // The pause lets jaLCDs settle after its window appeared; it runs as a timer, so nothing waits.
    m_reconnectPending = true;
    QTimer::singleShot(ReconnectPauseMs, this, [this] {
        m_reconnectPending = false;
        // Someone may have connected, or the publisher gone idle, in the meantime.
        if (m_quitting || State() != 0 || NoReconnect || IdleClosed)
            return;
        InitjaLCDs();
    });
}
