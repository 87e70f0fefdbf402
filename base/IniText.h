// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// How a value stands in the settings file. The program writes a text the way QSettings writes it;
// a person may write it as it is. The reader tells the two apart: a value whose text is exactly
// what the program writes for some text reads as that text, every other value as it stands.
namespace IniText {

// The text QSettings writes after the "=" for the string `value`: quoted when it holds ",", ";" or
// "=" or starts or ends with a blank, control characters, quotes and backslashes escaped, a leading
// "@" doubled, other characters as UTF-8.
QByteArray WrittenForm(const QString &value);
// The text whose WrittenForm is raw; nothing when raw is not one.
std::optional<QString> FromWrittenForm(QByteArrayView raw);

// A text value as the program reads it (raw is the value's text in the file, nothing when the
// line is missing): "" when missing, what the program wrote, or else the text as it stands, in
// UTF-8. The text ends before its first NUL.
QString TextValue(const std::optional<QByteArray> &raw);
// A number as the program reads it: decimal, blanks around it, quotes and a comment after ";"
// allowed; 0 when missing or not a 32-bit number.
qint32 NumberValue(const std::optional<QByteArray> &raw);

// Whether bytes can be read as a settings file: UTF-8 without NUL, only sections, comments (";" or
// "#"), blank lines and name=value lines. What fails this is a damaged file and is never written.
bool LooksLikeIni(const QByteArray &bytes);

} // namespace IniText
