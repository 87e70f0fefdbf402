// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// The single-byte code page (Windows-1252) where text meets eDonkey's files, the jaLCDs wire and
// the saved log. We carry our own table for 0x80-0x9F so the result does not depend on which
// converters the Qt build ships.
namespace AnsiText {

// True when every character of text has a Windows-1252 byte.
bool CanEncode(const QString &text);
// Unicode to Windows-1252; a character without a byte becomes '?'.
QByteArray Encode(const QString &text);
// Windows-1252 to Unicode. The five bytes the code page leaves undefined map to the C1 control
// of the same number, as Windows itself does, so Encode(Decode(b)) == b for every byte.
QString Decode(const QByteArray &bytes);
// Replaces every character below 0x20 and DEL with a blank, so a value can never end the
// request line early or smuggle in a second command.
QString BlankControls(const QString &text);

} // namespace AnsiText
