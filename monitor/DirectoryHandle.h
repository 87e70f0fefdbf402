// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// A directory opened once, whose files are then reached by their names relative to it: a full
// path may be longer than the system allows for one path (PATH_MAX) while the directory and the
// name each are not. Only names within the directory are taken ("a/b", ".", ".." are not).
class DirectoryHandle {
public:
    DirectoryHandle() = default;
    // path: the directory, with or without its trailing separator; "" is the current directory.
    explicit DirectoryHandle(const QString &path);
    ~DirectoryHandle();
    DirectoryHandle(DirectoryHandle &&other) noexcept;
    DirectoryHandle &operator=(DirectoryHandle &&other) noexcept;
    DirectoryHandle(const DirectoryHandle &) = delete;
    DirectoryHandle &operator=(const DirectoryHandle &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // errno of the failed open; 0 when open.
    int error() const { return m_error; }
    int fd() const { return m_fd; }
    // The path as given, with a trailing separator unless it is "".
    const QString &path() const { return m_path; }

    // Opens a file of the directory for reading: close-on-exec and non-blocking, so that a pipe
    // put in a file's place cannot stall the caller. The descriptor, or -1 with errno set.
    int openForReading(const QString &name) const;
    // A regular file of that name, or a symbolic link to one.
    bool isRegularFile(const QString &name) const;

    // A name within a directory (no separator, not "." or ".."), in the form the system takes.
    static bool NativeName(const QString &name, QByteArray &native);

private:
    int m_fd = -1;
    int m_error = 0;
    QString m_path;
};
