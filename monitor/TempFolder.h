// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MetParser.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

class DirectoryHandle;

// The file system as the scan sees eDonkey's temporary directory, with plain system calls.
namespace TempFolder {

struct MetListing {
    QStringList names;
    int error = 0; // errno of the failure; 0 when the whole directory was read
};

// The names of the regular files in dir (symbolic links to one count, hidden ones too) that
// match "*.met" in any case, sorted by name. A directory that cannot be opened, searched or read
// to its end gives its error and no names.
MetListing MetFiles(const DirectoryHandle &dir);

// A name that ends in ".met" in any case: what the listing takes, and the folder watcher.
bool IsMetName(QByteArrayView name);

// The status line for a directory that could not be listed: it names the directory and says why.
QString Problem(const QString &dir, int error);

// The status line for a metadata file that could not be read: it names the file and says why.
QString FileProblem(const QString &path, MetProblem problem, int detail);

} // namespace TempFolder
