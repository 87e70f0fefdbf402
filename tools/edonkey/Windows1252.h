#pragma once

#include <QByteArray>
#include <QString>

namespace Windows1252 {

// True when every character of text has a Windows-1252 byte.
bool CanEncode(const QString &text);
// Windows-1252 bytes of text; characters without one become '?'.
QByteArray Encode(const QString &text);

} // namespace Windows1252
