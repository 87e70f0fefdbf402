// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The settings file as text, the way a person edits it, beside the way QSettings writes it. The
// store uses both to tell a value the program wrote (read as QSettings reads it) from one written
// by hand (read as it stands after the "=").
namespace IniText {

// The text after the "=" of the last line in the file's top section ("[General]", or the lines
// before any section) whose name matches `name` without regard to case, without the blanks and
// tabs around it. A line ends at its line break, whatever it holds. Nothing when no line matches.
std::optional<QByteArray> RawValue(const QByteArray &fileText, const QString &name);

// The text QSettings writes after the "=" for the string `value`: quoted when it holds ",", ";" or
// "=" or starts or ends with a blank, control characters, quotes and backslashes escaped, a leading
// "@" doubled, other characters as UTF-8.
QByteArray WrittenForm(const QString &value);

} // namespace IniText
