// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EcCodes.h"

#include <QByteArray>
#include <QString>

// One download as aMule's daemon tells it over EC.
struct AmuleDownload {
    quint32 id = 0;  // aMule's number for it on this connection
    QByteArray hash; // the file hash, 16 bytes; empty until told
    QString name;
    qint64 size = 0;
    qint64 done = 0;  // bytes complete
    qint64 speed = 0; // bytes per second, aMule's own measure
    Ec::FileStatus status = Ec::FileStatus::Ready;
    bool stopped = false;
    quint8 priority = 1; // 0..4, +10 when aMule sets it by itself
    qint64 sources = 0;
    qint64 transferringSources = 0;
    qint64 partMetId = -1; // N of its metadata file NNN.part.met, -1 when not told

    bool operator==(const AmuleDownload &) const = default;
};
