// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EcClient.h"
#include "EcCodec.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <optional>

// A daemon of the tests' own on 127.0.0.1 that speaks EC with our codec: it knows Password, and
// answers the queue request with what queue(n) gives for the n-th one.
namespace EcStandInData {
inline const QString Password = QStringLiteral("geheim-äöü");
inline constexpr quint64 Salt = 0x0123456789ABCDEFULL;

inline EcTag file(quint32 id, const QList<EcTag> &children)
{
    EcTag t = EcTag::number(Ec::Tag::PartFile, id);
    t.children = children;
    return t;
}

inline EcTag fullFile(quint32 id, const QString &name, quint64 size, quint64 done, quint8 status, quint8 prio)
{
    QByteArray hash(16, char(id));
    return file(
        id, {EcTag::text(Ec::Tag::PartFileName, name), EcTag::hash(Ec::Tag::PartFileHash, hash),
             EcTag::number(Ec::Tag::PartFileSizeFull, size), EcTag::number(Ec::Tag::PartFileSizeDone, done),
             EcTag::number(Ec::Tag::PartFileSpeed, 0), EcTag::number(Ec::Tag::PartFileStatus, status),
             EcTag::number(Ec::Tag::PartFilePrio, prio), EcTag::number(Ec::Tag::PartFilePartMetId, id)});
}

// Each request is answered by answer(); an empty result answers nothing (a frozen daemon), raw
// bytes from rawAnswer() go out as they are (when it gives none, answer() answers).
class StandIn : public QObject {
public:
    StandIn()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                ++connections;
                m_sockets.append(s);
                auto *reader = new EcReader;
                connect(s, &QObject::destroyed, [reader] { delete reader; });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QTcpSocket::readyRead, this, [this, s, reader] {
                    reader->append(s->readAll());
                    EcPacket p;
                    while (reader->next(p) == EcReader::Result::Packet) {
                        requests.append(p.op);
                        if (rawAnswer) {
                            const QByteArray raw = rawAnswer(p);
                            if (!raw.isEmpty()) {
                                s->write(raw);
                                continue;
                            }
                        }
                        const std::optional<EcPacket> a = answer(p);
                        if (a)
                            s->write(EcCodec::Encode(*a, flags));
                    }
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    // Closes every connection from this side.
    void dropAll()
    {
        for (QTcpSocket *s : std::as_const(m_sockets))
            if (s)
                s->disconnectFromHost();
    }

    // A daemon that knows Password and answers the queue with queue(n) for the n-th request.
    std::optional<EcPacket> normal(const EcPacket &p)
    {
        switch (p.op) {
        case Ec::Op::AuthReq:
            return EcPacket{Ec::Op::AuthSalt, {EcTag::number(Ec::Tag::PasswdSalt, Salt)}};
        case Ec::Op::AuthPasswd: {
            const EcTag *h = p.tag(Ec::Tag::PasswdHash);
            if (h && h->data == EcClient::SaltedAnswer(EcClient::PasswordHash(Password), Salt))
                return EcPacket{Ec::Op::AuthOk,
                                {EcTag::text(Ec::Tag::ServerVersion, QStringLiteral("2.3.3"))}};
            return EcPacket{
                Ec::Op::AuthFail,
                {EcTag::text(Ec::Tag::String, QStringLiteral("Authentication failed: wrong password."))}};
        }
        case Ec::Op::GetUpdate:
            return queue(queries++);
        default:
            return std::nullopt;
        }
    }

    std::function<std::optional<EcPacket>(const EcPacket &)> answer = [this](const EcPacket &p) {
        return normal(p);
    };
    std::function<QByteArray(const EcPacket &)> rawAnswer;
    std::function<EcPacket(int)> queue = [](int) { return EcPacket{Ec::Op::SharedFiles, {}}; };
    quint32 flags = Ec::Flag::Base;
    int connections = 0;
    int queries = 0;
    QList<Ec::Op> requests;

private:
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
};

} // namespace EcStandInData
