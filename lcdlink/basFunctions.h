#pragma once

#include <QString>

namespace basFunctions {

// True when the bit of value 2^bit is set in mask; a mask of 0 stands for the current
// basMain::jaLCDsShowVars. Bits outside 0..30 are reported and give false.
bool ShowVar(qint32 bit, qint32 mask);

// The server name without a leading "\\" and then without a leading "//" (each tested once).
QString VerifyServer(const QString &server);

} // namespace basFunctions
