#include "IncomingFiles.h"

#include "TempFolder.h"

#include <QFile>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

bool IncomingFiles::holds(const QString &name)
{
    if (m_dir.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) ||
        name.startsWith(QLatin1Char('.')))
        return false;
    if (!m_triedListing && ++m_asked > StatsBeforeListing)
        list();
    if (m_listed)
        return m_names.contains(name);
    return TempFolder::IsRegularFile(m_dir + name);
}

void IncomingFiles::list()
{
    m_triedListing = true;
    const QByteArray native = QFile::encodeName(m_dir);
    if (native.contains('\0'))
        return;
    DIR *d = ::opendir(native.constData());
    if (!d)
        return; // perhaps searchable but not readable: a stat for each name then
    const int fd = ::dirfd(d);
    QSet<QString> names;
    int error = 0;
    for (;;) {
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
    if (error == 0) {
        m_names = std::move(names);
        m_listed = true;
    }
}
