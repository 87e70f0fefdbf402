// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// What aMule's own configuration says of its External Connections: whether it accepts them, on
// which port, and the MD5 of their password (aMule stores only that, as 32 hexadecimal digits).
struct AmuleEcConfig {
    bool accepts = false;
    quint16 port = 4712;
    QString passwordHash; // "" when none usable is stored
};

namespace AmuleConfig {

// The configuration of the user's own aMule: amule.conf in ~/.aMule.
QString DefaultPath();
// The [ExternalConnect] section of the amule.conf at path; nothing when it cannot be read.
std::optional<AmuleEcConfig> ReadEc(const QString &path);

} // namespace AmuleConfig
