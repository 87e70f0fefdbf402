// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Folder settings as people write them: "~/.aMule/Temp/" or "$HOME/.aMule/Temp/" mean the user's
// home folder. The settings keep what was written; whoever uses a folder expands it first.
namespace FolderPath {

// "~", "$HOME" or "${HOME}" at the start (alone or before a "/") becomes home; anything else,
// "~other/" included, stays as written.
QString Expand(const QString &folder, const QString &home);
// The same with the home folder of the running user ($HOME).
QString Expand(const QString &folder);

// Why a folder cannot be used as one of eDonkey's folders, "" when it can: it exists, is a folder
// (or a link to one) and may be listed and searched.
QString Problem(const QString &path);

} // namespace FolderPath
