// SPDX-License-Identifier: GPL-3.0-or-later
#include "AmuleConfig.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

QString AmuleConfig::DefaultPath()
{
    return QDir::homePath() + QStringLiteral("/.aMule/amule.conf");
}

std::optional<AmuleEcConfig> AmuleConfig::ReadEc(const QString &path)
{
    QFile file(path);
    // A configuration is a few kilobytes; anything far larger is not one.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 4 * 1024 * 1024)
        return std::nullopt;
    AmuleEcConfig ec;
    bool inSection = false;
    static const QRegularExpression hexHash(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(u'[')) {
            inSection = line == QLatin1String("[ExternalConnect]");
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inSection || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("AcceptExternalConnections")) {
            ec.accepts = value == QLatin1String("1");
        } else if (key == QLatin1String("ECPort")) {
            bool ok = false;
            const uint port = value.toUInt(&ok);
            if (ok && port >= 1 && port <= 65535)
                ec.port = quint16(port);
        } else if (key == QLatin1String("ECPassword")) {
            ec.passwordHash = hexHash.match(value).hasMatch() ? value.toLower() : QString();
        }
    }
    return ec;
}
