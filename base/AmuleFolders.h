// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// aMule's own configuration, as far as it names the two folders eDonkey's files are in. aMule
// keeps it in ~/.aMule/amule.conf, written by wxWidgets' file configuration: "[eMule]" holds
// "TempDir" and "IncomingDir". aMule writes a path as the bytes of its file name, escapes "\",
// '"', tabs and line ends with a backslash, quotes a value that starts with a blank, and expands
// $NAME, ${NAME} and $(NAME) from the environment when it reads one. A key it does not find is
// its default, the folder "Temp" or "Incoming" beside the configuration.
namespace AmuleFolders {

// "~/.aMule/" of the running user.
QString DefaultDir();
// The configuration file in configDir (which ends in "/").
QString FileIn(const QString &configDir);

struct Folders {
    bool Read = false;   // the file was there and could be read
    QString TempDir;     // absolute, ending in "/"; "" when the file names none
    QString IncomingDir; // the same
};

// Reads FileIn(configDir).
Folders Read(const QString &configDir);
// The folders in the text of a configuration file that lies in configDir.
Folders Parse(const QByteArray &text, const QString &configDir);

} // namespace AmuleFolders
