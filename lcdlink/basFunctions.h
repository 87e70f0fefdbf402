// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class ActivityLog;

namespace basFunctions {

// True when the bit of value 2^bit is set in mask; a mask of 0 stands for currentMask, the
// jaLCDsShowVars setting. A negative bit gives false; a bit above 30 overflows the mask and is
// reported (a box and a status line in log), then gives false.
bool ShowVar(qint32 bit, qint32 mask, qint32 currentMask, ActivityLog &log);

// The server name without a leading "\\" and then without a leading "//" (each tested once).
QString VerifyServer(const QString &server);

} // namespace basFunctions
