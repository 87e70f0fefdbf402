// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DirectoryHandle.h"

#include <QSet>
#include <QString>

// Whether a download's file lies in eDonkey's incoming directory, for one pass over the download
// list. The first few names are answered by a stat each; once many rows ask (many downloads gone
// at once), the directory is listed once and the rest are answered from that listing: looking up
// thousands of names that are not there costs far more than reading the directory.
class IncomingFiles {
public:
    // dir: the incoming directory with its trailing separator; empty: nothing lies there.
    explicit IncomingFiles(const QString &dir);

    // A regular file (or a link to one) of exactly that name directly in the directory; hidden
    // files, and names that would lead elsewhere, never count.
    bool holds(const QString &name);

private:
    static constexpr int StatsBeforeListing = 32;

    void list();

    QString m_dir;
    DirectoryHandle m_handle; // opened at the first question
    bool m_opened = false;
    int m_asked = 0;
    bool m_triedListing = false;
    bool m_listed = false;
    QSet<QString> m_names;
};
