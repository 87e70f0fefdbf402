// SPDX-License-Identifier: GPL-3.0-or-later
#include "TempFolder.h"

#include "DirectoryHandle.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>
#include <utility>
#include <vector>

// Makes one pass over the directory: metadata files are collected as name and stamp pairs, sorted
// together, then split into the two parallel lists, so an index means the same file in both.
// holds() and stampOf() search by halving and depend on that order.
TempFolder::MetListing TempFolder::MetFiles(const DirectoryHandle &dir)
{
    // Read straight from the directory entries: QDir made a QFileInfo and ran a regular expression
    // for every entry, which cost more than reading the files.
    MetListing listing;
    QStringList &names = listing.names;
    if (!dir.isOpen()) {
        listing.error = dir.error();
        return listing;
    }
    // A reading descriptor of its own: the handle itself only points at the directory.
    const int readable = ::openat(dir.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // On success the stream owns the descriptor and closedir() releases it; when fdopendir() fails
    // it is still ours to close.
    DIR *d = readable >= 0 ? ::fdopendir(readable) : nullptr;
    if (!d) {
        // Saved before close(), which may overwrite errno.
        listing.error = errno ? errno : EIO;
        if (readable >= 0)
            ::close(readable);
        return listing;
    }
    const int fd = ::dirfd(d);
    // Names can be read without the right to search the directory, but none of its files could
    // be opened or tested then.
    struct stat self;
    if (::fstatat(fd, ".", &self, 0) != 0) {
        listing.error = errno ? errno : EACCES;
        ::closedir(d);
        return listing;
    }
    // Taken before the first entry is read, and from the time of day because file modification
    // times are on that clock; trusted() compares the two.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    listing.listedAtNs = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    std::vector<std::pair<QString, FileStamp>> found;
    for (;;) {
        // readdir() returns null both at the end and on failure, and errno alone tells them apart.
        // An fstatat() that failed for the previous entry would otherwise pass for a read error.
        errno = 0;
        const dirent *e = ::readdir(d);
        if (!e) {
            listing.error = errno;
            break;
        }
        const char *name = e->d_name;
        const size_t len = std::strlen(name);
        const bool met = IsMetName(QByteArrayView(name, qsizetype(len)));
        // Drops directories, "." and ".." without a system call. A directory whose name ends in
        // ".met" goes on to the fstatat() below and is dropped there.
        if (!met && (e->d_type == DT_DIR || (name[0] == '.' && (len == 1 || (len == 2 && name[1] == '.')))))
            continue;
        // A metadata file's stamp tells whether it changed since its last read; of the others
        // only whether they are regular files counts.
        struct stat st;
        // Some file systems report no entry type, and a link's type says nothing of its target, so
        // both are looked up. Without AT_SYMLINK_NOFOLLOW the stamp is the target's. An entry that
        // vanished meanwhile fails the call and is skipped.
        bool regular = e->d_type == DT_REG;
        bool stated = false;
        if (met || e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            stated = ::fstatat(fd, name, &st, 0) == 0;
            regular = stated && S_ISREG(st.st_mode);
        }
        if (!regular)
            continue;
        // Wraps the entry's own bytes without copying; they hold until the next readdir(), and the
        // decoded string is a copy of its own.
        const QByteArray raw = QByteArray::fromRawData(name, qsizetype(len));
        QString decoded = QFile::decodeName(raw);
        // A name the file-name encoding cannot carry would never open again under its text.
        if (std::any_of(raw.cbegin(), raw.cend(), [](char c) { return quint8(c) >= 0x80; }) &&
            QFile::encodeName(decoded) != raw)
            continue;
        if (!met) {
            listing.others.insert(std::move(decoded));
            continue;
        }
        found.emplace_back(std::move(decoded),
                           FileStamp{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
                                     qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
    }
    ::closedir(d);
    // An incomplete listing must not make files look absent, so it gives the error alone; names
    // and stamps have not been filled yet here.
    if (listing.error) {
        listing.others.clear();
        return listing;
    }
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    names.reserve(qsizetype(found.size()));
    listing.stamps.reserve(qsizetype(found.size()));
    for (auto &[name, stamp] : found) {
        names.append(std::move(name));
        listing.stamps.append(stamp);
    }
    return listing;
}

bool TempFolder::MetListing::holds(const QString &name) const
{
    return others.contains(name) || std::binary_search(names.cbegin(), names.cend(), name);
}

FileStamp TempFolder::MetListing::stampOf(const QString &name) const
{
    const auto it = std::lower_bound(names.cbegin(), names.cend(), name);
    // lower_bound() stops at the first name not less than the one sought: with "001.part.met" and
    // "003.part.met" listed, "002.part.met" lands on the latter, hence the comparison.
    if (it == names.cend() || *it != name)
        return {};
    return stamps.at(it - names.cbegin());
}

FileStamp TempFolder::MetListing::trusted(const FileStamp &stamp) const
{
    constexpr qint64 Margin = 2000000000; // far beyond any file system's clock step
    // For a listing begun at second 10, a change at 7.9 keeps its stamp, while one at exactly 8,
    // or later, gives an empty one.
    return stamp.valid() && stamp.changedNs < listedAtNs - Margin ? stamp : FileStamp{};
}

QString TempFolder::Problem(const QString &dir, int error)
{
    if (dir.isEmpty())
        return QStringLiteral("Kein Temp-Verzeichnis eingestellt!");
    const QString named = QStringLiteral("Temp-Verzeichnis '") + dir + QLatin1Char('\'');
    QString reason;
    // The first two cases return a whole sentence; the others set a reason for the shared ending
    // below.
    switch (error) {
    case ENOENT:
        return named + QStringLiteral(" existiert nicht!");
    case ENOTDIR:
        return named + QStringLiteral(" ist kein Verzeichnis!");
    case EACCES:
    case EPERM:
        reason = QStringLiteral("keine Leseberechtigung");
        break;
    case EIO:
        reason = QStringLiteral("Ein-/Ausgabefehler");
        break;
    case ELOOP:
        reason = QStringLiteral("zu viele symbolische Verknüpfungen");
        break;
    case ENAMETOOLONG:
        reason = QStringLiteral("Name zu lang");
        break;
    case EMFILE:
    case ENFILE:
        reason = QStringLiteral("zu viele offene Dateien");
        break;
    case ENOMEM:
        reason = QStringLiteral("nicht genug Speicher");
        break;
    case ENOTCONN:
    case ESTALE:
        reason = QStringLiteral("Laufwerk nicht mehr verbunden");
        break;
    default:
        reason =
            QStringLiteral("Fehler %1 (%2)").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
        break;
    }
    return named + QStringLiteral(" kann nicht gelesen werden: ") + reason + QLatin1Char('!');
}

// What detail means depends on problem: errno for ReadError, the version byte for UnknownVersion;
// the other cases ignore it.
QString TempFolder::FileProblem(const QString &path, MetProblem problem, int detail)
{
    QString reason;
    switch (problem) {
    case MetProblem::None:
    case MetProblem::Missing:
        reason = QStringLiteral("nicht gefunden");
        break;
    case MetProblem::NoPermission:
        reason = QStringLiteral("keine Leseberechtigung");
        break;
    case MetProblem::ReadError:
        reason = detail == EIO ? QStringLiteral("Ein-/Ausgabefehler")
                               : QStringLiteral("Lesefehler %1 (%2)")
                                     .arg(detail)
                                     .arg(QString::fromLocal8Bit(std::strerror(detail)));
        break;
    case MetProblem::TooLarge:
        reason = QStringLiteral("zu groß für eine Metadaten-Datei");
        break;
    case MetProblem::UnknownVersion:
        // Padded to two upper-case digits: 10 becomes "a", then "A", then "0A", shown as 0x0A.
        reason = QStringLiteral("unbekannte Version 0x") +
                 QString::number(detail, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        break;
    case MetProblem::CutShort:
        reason = QStringLiteral("zu kurz");
        break;
    case MetProblem::DamagedTag:
        reason = QStringLiteral("beschädigter Eintrag");
        break;
    case MetProblem::ValueTooLarge:
        reason = QStringLiteral("Wert zu groß");
        break;
    case MetProblem::NoSize:
        reason = QStringLiteral("keine Dateigröße");
        break;
    }
    return QStringLiteral("Datei '") + path + QStringLiteral("' kann nicht gelesen werden: ") + reason +
           QLatin1Char('!');
}

bool TempFolder::IsMetName(QByteArrayView name)
{
    // Works on raw bytes, so entries need no decoding first. Setting bit 0x20 turns 'M' (0x4D)
    // into 'm' (0x6D), and no other byte but 'm' itself gives that. The length test keeps the
    // indexes in range; a bare ".met" matches.
    const qsizetype len = name.size();
    return len >= 4 && name[len - 4] == '.' && (name[len - 3] | 0x20) == 'm' &&
           (name[len - 2] | 0x20) == 'e' && (name[len - 1] | 0x20) == 't';
}
