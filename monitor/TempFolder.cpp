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
#include <unistd.h>

// Lists the metadata files of an opened directory and words failures as German status lines. The
// listing opens its own descriptor, checks that the directory can be searched, then puts each
// entry through a name, a type and an encoding test before sorting. A failure travels as an errno
// in the listing, which Problem can put into words; FileProblem does so for a parser or read
// failure. The functions share no state between calls.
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
    // On success the stream owns the descriptor and closedir closes it; on failure it is still
    // ours to close.
    DIR *d = readable >= 0 ? ::fdopendir(readable) : nullptr;
    if (!d) {
        // Taken before close, which may change errno.
        listing.error = errno ? errno : EIO;
        if (readable >= 0)
            ::close(readable);
        return listing;
    }
    const int fd = ::dirfd(d);
    // Names can be read without the right to search the directory, but none of its files could
    // be opened or tested then.
    struct stat self;
    // Looking up "." needs the search right; the data in self is not used.
    if (::fstatat(fd, ".", &self, 0) != 0) {
        listing.error = errno ? errno : EACCES;
        ::closedir(d);
        return listing;
    }
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is cleared every round because fstatat below may leave it set.
        errno = 0;
        const dirent *e = ::readdir(d);
        if (!e) {
            listing.error = errno;
            break;
        }
        const char *name = e->d_name;
        const size_t len = std::strlen(name);
        if (!IsMetName(QByteArrayView(name, qsizetype(len))))
            continue;
        bool regular = e->d_type == DT_REG;
        // Links, and file systems that report no type, need a stat. It follows links, so a
        // dangling one fails and is skipped.
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;
            regular = ::fstatat(fd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (!regular)
            continue;
        // No copy: raw points into the entry, which is valid only until the next readdir.
        const QByteArray raw = QByteArray::fromRawData(name, qsizetype(len));
        QString decoded = QFile::decodeName(raw);
        // A name the file-name encoding cannot carry would never open again under its text.
        if (std::any_of(raw.cbegin(), raw.cend(), [](char c) { return quint8(c) >= 0x80; }) &&
            QFile::encodeName(decoded) != raw)
            continue;
        names.append(std::move(decoded));
    }
    ::closedir(d);
    if (listing.error) {
        names.clear();
        return listing;
    }
    // Compares UTF-16 code units, so "B.met" comes before "a.met".
    std::sort(names.begin(), names.end());
    return listing;
}

QString TempFolder::Problem(const QString &dir, int error)
{
    const QString named = QStringLiteral("Verzeichnis '") + dir + QLatin1Char('\'');
    QString reason;
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return named + QStringLiteral(" nicht gefunden!");
    case EACCES:
    case EPERM:
        reason = QStringLiteral("keine Berechtigung");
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
        // The system's text goes in last, so a percent sign in it is not taken for a placeholder.
        reason =
            QStringLiteral("Fehler %1 (%2)").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
        break;
    }
    return named + QStringLiteral(" kann nicht gelesen werden: ") + reason + QLatin1Char('!');
}

// The detail matters only for ReadError (an errno) and UnknownVersion (the byte). The switch has
// no default: a new problem without a case would give an empty reason.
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
        // Only the digits are upper-cased and padded: 227 gives 0xE3, 5 gives 0x05.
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
    const qsizetype len = name.size();
    // The length test guards the indexing, and a bare ".met" passes. Setting bit 0x20 folds case:
    // 'M' (0x4D) becomes 'm' (0x6D). The dot is compared unfolded, as 0x0E would otherwise match
    // it.
    return len >= 4 && name[len - 4] == '.' && (name[len - 3] | 0x20) == 'm' &&
           (name[len - 2] | 0x20) == 'e' && (name[len - 1] | 0x20) == 't';
}
