#include "SingleInstance.h"

#include <QLocalSocket>
#include <QProcessEnvironment>
#include <unistd.h>

namespace {
const QByteArray ShowRequest = "show\n";

bool sendShow(const QString &name)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(ShowRequest);
    const bool sent = socket.waitForBytesWritten(1000);
    // Wait for the first instance to close its end, so the request is known to have been read.
    socket.waitForDisconnected(1000);
    return sent;
}
bool isAlive(const QString &name)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    return socket.waitForConnected(1000);
}
} // namespace

SingleInstance::SingleInstance(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *client = m_server.nextPendingConnection()) {
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                if (client->readAll().contains("show"))
                    emit showRequested();
                client->disconnectFromServer();
            });
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        }
    });
}

QString SingleInstance::serverName()
{
    const QString overridden = qEnvironmentVariable("VELLAMOR_INSTANCE_NAME");
    if (!overridden.isEmpty())
        return overridden;
    return QStringLiteral("vellamor-%1").arg(::getuid());
}

bool SingleInstance::handOver() { return sendShow(serverName()); }

bool SingleInstance::listen()
{
    const QString name = serverName();
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server.listen(name))
        return true;
    if (m_server.serverError() == QAbstractSocket::AddressInUseError && !isAlive(name)) {
        QLocalServer::removeServer(name);
        return m_server.listen(name);
    }
    return false;
}
