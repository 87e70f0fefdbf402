// SPDX-License-Identifier: GPL-3.0-or-later
#include "basFunctions.h"

#include "basError.h"

namespace basFunctions {

bool ShowVar(qint32 bit, qint32 mask, qint32 currentMask, ActivityLog &log)
{
    if (mask == 0)
        mask = currentMask;
    if (bit < 0)
        return false; // a fraction of 1 has no bit in an integer mask
    if (bit > 30) {   // 2^31 does not fit a signed 32-bit mask
        ReportModuleError(log, basError::OwnError(ErrorNumbers::Overflow, QStringLiteral("Überlauf")),
                          QStringLiteral("basFunctions"), QStringLiteral("ShowVar"), true, true);
        return false;
    }
    return ((qint32(1) << bit) & mask) > 0;
}

QString VerifyServer(const QString &server)
{
    QString s = server;
    if (s.startsWith(QStringLiteral("\\\\")))
        s.remove(0, 2);
    if (s.startsWith(QStringLiteral("//")))
        s.remove(0, 2);
    return s;
}

} // namespace basFunctions
