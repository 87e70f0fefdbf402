// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// What a file was when it was listed: which file (a new one written in its place is another), how
// long, when last changed. A metadata file whose stamp is as at its last read reads the same.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 changedNs = 0; // modification time, nanoseconds since 1970
    bool valid() const { return size >= 0; }
    bool operator==(const FileStamp &) const = default;
};
