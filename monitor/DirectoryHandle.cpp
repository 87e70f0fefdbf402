// SPDX-License-Identifier: GPL-3.0-or-later
#include "DirectoryHandle.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// Keeps one O_PATH descriptor on a directory and resolves single names against it with openat and
// fstatat. A failed open leaves m_fd at -1 and its errno in m_error, which openForReading hands
// back later. Both lookups pass the name through NativeName first.
DirectoryHandle::DirectoryHandle(const QString &path) : m_path(path)
{
    // "/tmp" becomes "/tmp/", while "/" and "" stay as they are.
    if (!m_path.isEmpty() && !m_path.endsWith(QLatin1Char('/')))
        m_path += QLatin1Char('/');
    const QByteArray native = path.isEmpty() ? QByteArray(".") : QFile::encodeName(path);
    // open() stops at the first NUL, so "a\0b" would open "a" instead.
    if (native.isEmpty() || native.contains('\0')) {
        m_error = native.isEmpty() ? ENOENT : EINVAL;
        return;
    }
    // Only a place to start from: its files can be reached where the directory may be searched
    // but not read, as by its full paths.
    m_fd = ::open(native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        m_error = errno ? errno : EIO;
}

DirectoryHandle::~DirectoryHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The source is left with -1, so its destructor closes nothing.
DirectoryHandle::DirectoryHandle(DirectoryHandle &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_error(other.m_error), m_path(std::move(other.m_path))
{
}

DirectoryHandle &DirectoryHandle::operator=(DirectoryHandle &&other) noexcept
{
    // Moving onto itself would close the descriptor and keep its stale number.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_error = other.m_error;
        m_path = std::move(other.m_path);
    }
    return *this;
}

bool DirectoryHandle::NativeName(const QString &name, QByteArray &native)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')))
        return false;
    native = QFile::encodeName(name);
    return !native.isEmpty() && !native.contains('\0') && !native.contains('/');
}

int DirectoryHandle::openForReading(const QString &name) const
{
    QByteArray native;
    if (m_fd < 0) {
        // A default-constructed handle has m_error 0 and so gives EBADF.
        errno = m_error ? m_error : EBADF;
        return -1;
    }
    if (!NativeName(name, native)) {
        errno = ENOENT;
        return -1;
    }
    return ::openat(m_fd, native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

bool DirectoryHandle::isRegularFile(const QString &name) const
{
    QByteArray native;
    struct stat st;
    // Flags 0 follow symbolic links, so a dangling one gives false.
    return m_fd >= 0 && NativeName(name, native) && ::fstatat(m_fd, native.constData(), &st, 0) == 0 &&
           S_ISREG(st.st_mode);
}
