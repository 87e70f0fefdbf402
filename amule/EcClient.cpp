// SPDX-License-Identifier: GPL-3.0-or-later
#include "EcClient.h"

#include "Version.h"

#include <QCryptographicHash>

#include <limits>

namespace {

QString socketProblem(QAbstractSocket::SocketError error, const QString &detail)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("Verbindung abgelehnt");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("Verbindung von aMule getrennt");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("Rechner nicht gefunden");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("Netzwerk nicht erreichbar");
    default:
        return QStringLiteral("Netzwerkfehler (") + detail + u')';
    }
}

// aMule's words for a refused login that a password would mend.
bool isPasswordProblem(const QString &reason)
{
    return reason.contains(QLatin1String("password"), Qt::CaseInsensitive);
}

} // namespace

EcClient::EcClient(QObject *parent) : QObject(parent)
{
    m_poll.setInterval(m_pollMs);
    connect(&m_poll, &QTimer::timeout, this, &EcClient::poll);
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("keine Antwort innerhalb von %1 s").arg(m_timeoutMs / 1000.0, 0, 'g', 3));
    });
    m_reconnect.setSingleShot(true);
    connect(&m_reconnect, &QTimer::timeout, this, &EcClient::connectNow);
}

EcClient::~EcClient()
{
    closeSocket();
}

QString EcClient::PasswordHash(const QString &password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
}

QByteArray EcClient::SaltedAnswer(const QString &passwordHash, quint64 salt)
{
    const QByteArray saltHash =
        QCryptographicHash::hash(QByteArray::number(salt, 16).toUpper(), QCryptographicHash::Md5).toHex();
    const QByteArray text = passwordHash.toLower().toLatin1() + saltHash;
    return QCryptographicHash::hash(text, QCryptographicHash::Md5);
}

void EcClient::setTimings(int pollMs, int requestTimeoutMs, int reconnectMs)
{
    m_pollMs = pollMs;
    m_timeoutMs = requestTimeoutMs;
    m_reconnectMs = reconnectMs;
    m_poll.setInterval(pollMs);
}

void EcClient::start(const QString &host, quint16 port, const QString &passwordHash)
{
    stop();
    m_host = host;
    m_port = port;
    m_passwordHash = passwordHash.trimmed();
    connectNow();
}

void EcClient::stop()
{
    m_reconnect.stop();
    closeSocket();
    m_downloads.clear();
    m_index.clear();
    m_problem.clear();
    setState(State::Off);
}

void EcClient::closeSocket()
{
    m_poll.stop();
    m_timeout.stop();
    m_pending = Pending::None;
    m_reader.clear();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}

void EcClient::connectNow()
{
    closeSocket();
    m_answers = 0;
    m_incrementalRefused = false;
    m_serverVersion.clear();
    setState(State::Connecting);
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        EcPacket auth;
        auth.op = Ec::Op::AuthReq;
        auth.tags = {EcTag::text(Ec::Tag::ClientName, QStringLiteral(VELLAMOR_PRODUCT_NAME)),
                     EcTag::text(Ec::Tag::ClientVersion, QStringLiteral(VELLAMOR_VERSION_STRING)),
                     EcTag::number(Ec::Tag::ProtocolVersion, Ec::ProtocolVersion, Ec::Type::UInt16),
                     EcTag::empty(Ec::Tag::CanZlib), EcTag::empty(Ec::Tag::CanUtf8Numbers)};
        send(auth, Pending::Salt);
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &EcClient::onReadyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        fail(socketProblem(error, m_socket ? m_socket->errorString() : QString()));
    });
    // The connection itself has the same time limit as every answer: a host that drops the
    // packets would otherwise keep it for minutes.
    m_timeout.start(m_timeoutMs);
    m_socket->connectToHost(m_host, m_port);
}

void EcClient::send(const EcPacket &packet, Pending pending)
{
    if (!m_socket)
        return;
    m_pending = pending;
    m_answerBytes = 0;
    m_socket->write(EcCodec::Encode(packet));
    m_timeout.start(m_timeoutMs);
}

void EcClient::poll()
{
    if (m_state != State::Connected || m_pending != Pending::None)
        return;
    EcPacket request;
    if (m_incremental && !m_incrementalRefused) {
        request.op = Ec::Op::GetUpdate;
        request.tags = {EcTag::number(Ec::Tag::DetailLevel, quint8(Ec::Detail::IncUpdate), Ec::Type::UInt8)};
    } else {
        request.op = Ec::Op::GetDloadQueue;
    }
    send(request, Pending::Queue);
}

void EcClient::onReadyRead()
{
    if (!m_socket)
        return;
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    m_answerBytes += bytes.size();
    m_reader.append(bytes);
    for (;;) {
        EcPacket packet;
        const EcReader::Result r = m_reader.next(packet);
        if (r == EcReader::Result::NeedMore) {
            // An answer that is still arriving keeps its time limit from the last bytes on.
            if (m_pending != Pending::None && m_reader.pending() > 0)
                m_timeout.start(m_timeoutMs);
            return;
        }
        if (r == EcReader::Result::Failed) {
            fail(EcCodec::ProblemText(m_reader.problem()));
            return;
        }
        onPacket(packet);
        if (!m_socket || m_state == State::Refused || m_state == State::Off)
            return;
    }
}

void EcClient::onPacket(const EcPacket &packet)
{
    const Pending pending = m_pending;
    m_pending = Pending::None;
    m_timeout.stop();
    switch (pending) {
    case Pending::Salt:
        if (packet.op == Ec::Op::AuthSalt) {
            const EcTag *salt = packet.tag(Ec::Tag::PasswdSalt);
            const std::optional<quint64> value = salt ? salt->toNumber() : std::nullopt;
            if (!value) {
                fail(QStringLiteral("Anmeldung ohne Salz beantwortet"));
                return;
            }
            EcPacket answer;
            answer.op = Ec::Op::AuthPasswd;
            answer.tags = {EcTag::hash(Ec::Tag::PasswdHash, SaltedAnswer(m_passwordHash, *value))};
            send(answer, Pending::Login);
            return;
        }
        break;
    case Pending::Login:
        if (packet.op == Ec::Op::AuthOk) {
            const EcTag *version = packet.tag(Ec::Tag::ServerVersion);
            m_serverVersion = version ? version->toText() : QString();
            m_problem.clear();
            setState(State::Connected);
            m_poll.start(m_pollMs);
            poll();
            return;
        }
        break;
    case Pending::Queue:
        if (packet.op == Ec::Op::SharedFiles || packet.op == Ec::Op::DloadQueue) {
            m_lastAnswerBytes = m_answerBytes;
            onQueue(packet, packet.op == Ec::Op::SharedFiles);
            return;
        }
        if (packet.op == Ec::Op::Failed && m_incremental && !m_incrementalRefused) {
            // Refused: the full queue from now on, on this connection.
            m_incrementalRefused = true;
            poll();
            return;
        }
        break;
    case Pending::None:
        fail(QStringLiteral("unerwartetes Paket von aMule"));
        return;
    }
    if (packet.op == Ec::Op::AuthFail) {
        const EcTag *reason = packet.tag(Ec::Tag::String);
        const QString text = reason ? reason->toText() : QString();
        refuse(isPasswordProblem(text) ? QStringLiteral("falsches Passwort")
                                       : QStringLiteral("Anmeldung abgelehnt (") + text + u')');
        return;
    }
    fail(
        QStringLiteral("unerwartete Antwort 0x%1 von aMule").arg(quint8(packet.op), 2, 16, QLatin1Char('0')));
}

void EcClient::onQueue(const EcPacket &packet, bool incremental)
{
    // Every download of the queue comes with its number; the incremental form adds only the
    // values that changed, so a download absent from an answer has left the queue.
    QList<AmuleDownload> next;
    QHash<quint32, qsizetype> index;
    next.reserve(m_downloads.size());
    for (const EcTag &tag : packet.tags) {
        if (tag.name != Ec::Tag::PartFile)
            continue; // shared files, clients, servers, friends
        const std::optional<quint64> id = tag.toNumber();
        if (!id || *id > 0xFFFFFFFFu || index.contains(quint32(*id)))
            continue;
        AmuleDownload d;
        if (incremental) {
            const qsizetype at = m_index.value(quint32(*id), -1);
            if (at >= 0)
                d = m_downloads.at(at);
        }
        d.id = quint32(*id);
        for (const EcTag &c : tag.children) {
            const std::optional<quint64> n = c.toNumber();
            const qint64 v = n && *n <= quint64(std::numeric_limits<qint64>::max()) ? qint64(*n) : 0;
            switch (c.name) {
            case Ec::Tag::PartFileName:
                d.name = c.toText();
                break;
            case Ec::Tag::PartFileHash:
                if (c.type == Ec::Type::Hash16 && c.data.size() == 16)
                    d.hash = c.data;
                break;
            case Ec::Tag::PartFileSizeFull:
                d.size = v;
                break;
            case Ec::Tag::PartFileSizeDone:
                d.done = v;
                break;
            case Ec::Tag::PartFileSpeed:
                d.speed = v;
                break;
            case Ec::Tag::PartFileStatus:
                d.status = Ec::FileStatus(quint8(qMin<qint64>(v, 255)));
                break;
            case Ec::Tag::PartFileStopped:
                d.stopped = v != 0;
                break;
            case Ec::Tag::PartFilePrio:
                d.priority = quint8(qMin<qint64>(v, 255));
                break;
            case Ec::Tag::PartFileSourceCount:
                d.sources = v;
                break;
            case Ec::Tag::PartFileSourceCountXfer:
                d.transferringSources = v;
                break;
            case Ec::Tag::PartFilePartMetId:
                d.partMetId = v;
                break;
            default:
                break;
            }
        }
        index.insert(d.id, next.size());
        next.append(std::move(d));
    }
    m_downloads = std::move(next);
    m_index = std::move(index);
    ++m_answers;
    emit downloadsUpdated();
}

void EcClient::fail(const QString &problem)
{
    if (m_state == State::Off || m_state == State::Refused || m_state == State::Waiting)
        return;
    closeSocket();
    m_problem = problem;
    // The next connection starts afresh; what this one told stays until then.
    setState(State::Waiting);
    m_reconnect.start(m_reconnectMs);
}

void EcClient::refuse(const QString &problem)
{
    closeSocket();
    m_problem = problem;
    m_downloads.clear();
    m_index.clear();
    setState(State::Refused);
}

void EcClient::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}
