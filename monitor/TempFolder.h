// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileStamp.h"
#include "MetParser.h"

#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class DirectoryHandle;

// The file system as the scan sees eDonkey's temporary directory, with plain system calls.
namespace TempFolder {

struct MetListing {
    QStringList names;
    QList<FileStamp> stamps; // stamps[i] belongs to names[i]
    // The names of the other regular files (the data files among them), for the question whether
    // a download's data file is there without asking the file system again.
    QSet<QString> others;
    int error = 0;         // errno of the failure; 0 when the whole directory was read
    qint64 listedAtNs = 0; // the time of day the listing began, nanoseconds since 1970
    // Whether a regular file of that name was listed.
    bool holds(const QString &name) const;
    // The stamp of a listed metadata file; none when it was not listed.
    FileStamp stampOf(const QString &name) const;
    // The stamp a read of a file listed so can be trusted by: none when the file changed too
    // shortly before the listing (the file system's clock is coarse: a write just after the
    // read could leave the same time).
    FileStamp trusted(const FileStamp &stamp) const;
};

// The names of the regular files in dir (symbolic links to one count, hidden ones too) that
// match "*.met" in any case, sorted by name, each with its stamp; the other regular files' names
// beside them. A directory that cannot be opened, searched or read to its end gives its error and
// no names.
MetListing MetFiles(const DirectoryHandle &dir);

// A name that ends in ".met" in any case: what the listing takes, and the folder watcher.
bool IsMetName(QByteArrayView name);

// The status line for a directory that could not be listed: it names the directory and says why.
QString Problem(const QString &dir, int error);

// The status line for a metadata file that could not be read: it names the file and says why.
QString FileProblem(const QString &path, MetProblem problem, int detail);

} // namespace TempFolder
