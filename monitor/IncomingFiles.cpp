// SPDX-License-Identifier: GPL-3.0-or-later
#include "IncomingFiles.h"

#include <QFile>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

IncomingFiles::IncomingFiles(const QString &dir) : m_dir(dir) {}

bool IncomingFiles::holds(const QString &name)
{
    // The leading dot rules out "." and ".." too; names refused here do not count towards the
    // listing.
    if (m_dir.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) ||
        name.startsWith(QLatin1Char('.')))
        return false;
    if (!m_opened) {
        m_handle = DirectoryHandle(m_dir);
        m_opened = true;
    }
    // Questions 1 to 32 get a stat each, the 33rd lists; a failed listing is not tried again.
    if (!m_triedListing && ++m_asked > StatsBeforeListing)
        list();
    if (m_listed)
        return m_names.contains(name);
    // Relative to the directory: a full path may be longer than one path can be.
    return m_handle.isRegularFile(name);
}

void IncomingFiles::list()
{
    m_triedListing = true;
    // A descriptor of its own: closedir closes it, while m_handle must stay open for later stats.
    const int readable =
        m_handle.isOpen() ? ::openat(m_handle.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    DIR *d = readable >= 0 ? ::fdopendir(readable) : nullptr;
    if (!d) {
        if (readable >= 0)
            ::close(readable);
        return; // perhaps searchable but not readable: a stat for each name then
    }
    const int fd = ::dirfd(d);
    QSet<QString> names;
    int error = 0;
    for (;;) {
        // readdir returns null at the end and on failure alike; only a cleared errno tells them
        // apart.
        errno = 0;
        const dirent *e = ::readdir(d);
        if (!e) {
            error = errno;
            break;
        }
        if (e->d_name[0] == '.')
            continue;
        bool regular = e->d_type == DT_REG;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;
            // Flag 0 follows links: one to a regular file counts, a dangling one fails the stat.
            regular = ::fstatat(fd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (!regular)
            continue;
        const QByteArray raw(e->d_name);
        QString decoded = QFile::decodeName(raw);
        if (QFile::encodeName(decoded) == raw) // else no row text could name it
            names.insert(std::move(decoded));
    }
    ::closedir(d);
    // After a read error the partial set is dropped, or files it missed would count as absent.
    if (error == 0) {
        m_names = std::move(names);
        m_listed = true;
    }
}
