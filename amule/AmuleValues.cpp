// SPDX-License-Identifier: GPL-3.0-or-later
#include "AmuleValues.h"

#include <QHash>

namespace {

// Extensions by the eDonkey type aMule files them under; the common ones of each kind.
const QHash<QString, QString> &typeByExtension()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        auto add = [&t](const char *type, std::initializer_list<const char *> extensions) {
            for (const char *e : extensions)
                t.insert(QString::fromLatin1(e), QString::fromLatin1(type));
        };
        add("Audio", {"aac", "ac3", "aif", "aiff", "amr", "ape", "au",  "cda", "dts", "flac",
                      "m4a", "m4b", "mid", "midi", "mka", "mod", "mp1", "mp2", "mp3", "mpa",
                      "mpc", "oga", "ogg", "opus", "ra",  "s3m", "wav", "wma", "wv",  "xm"});
        add("Video",
            {"3gp", "asf", "avi", "divx", "flv", "m2ts", "m2v",  "m4v", "mkv", "mov",  "mp4", "mpe", "mpeg",
             "mpg", "mts", "ogm", "ogv",  "qt",  "rm",   "rmvb", "ts",  "vob", "webm", "wmv", "xvid"});
        add("Image", {"bmp", "gif", "heic", "ico", "jpe", "jpeg", "jpg", "pcx", "png", "psd", "svg", "tga",
                      "tif", "tiff", "webp", "xcf"});
        add("Doc", {"chm", "cbr", "cbz", "doc", "docx", "epub", "htm", "html", "mobi", "odp",  "ods",
                    "odt", "pdf", "pps", "ppt", "pptx", "ps",   "rtf", "txt",  "xls",  "xlsx", "xml"});
        // aMule files archives and CD images as programs when it names their type.
        add("Pro", {"7z",  "ace", "apk", "arj", "bat", "bin",  "bz2", "cab", "ccd", "cmd", "com", "cue",
                    "deb", "dmg", "exe", "gz",  "img", "iso",  "jar", "lha", "lzh", "mdf", "mds", "msi",
                    "nrg", "rar", "rpm", "sh",  "tar", "tbz2", "tgz", "xz",  "z",   "zip"});
        return t;
    }();
    return table;
}

} // namespace

QString AmuleValues::StatusText(const AmuleDownload &d)
{
    using S = Ec::FileStatus;
    if (d.stopped)
        return QStringLiteral("Paused");
    switch (d.status) {
    case S::Ready:
    case S::Empty:
        return d.transferringSources > 0 || d.speed > 0 ? QStringLiteral("Transferring...")
                                                        : QStringLiteral("Looking...");
    case S::Paused:
        return QStringLiteral("Paused");
    case S::Complete:
        return QStringLiteral("Completed");
    case S::Completing:
        return QStringLiteral("Completing...");
    case S::WaitingForHash:
    case S::Hashing:
        return QStringLiteral("Hashing...");
    case S::Allocating:
        return QStringLiteral("Allocating...");
    case S::Error:
        return QStringLiteral("Error");
    case S::Insufficient:
        return QStringLiteral("Insufficient disk space");
    case S::Unknown:
        break;
    }
    return QStringLiteral("Unknown Status ") + QString::number(quint8(d.status));
}

QString AmuleValues::PriorityText(quint8 priority)
{
    if (priority >= 10 && priority <= 14)
        return QStringLiteral("Auto");
    switch (priority) {
    case 0:
        return QStringLiteral("Niedrig");
    case 1:
        return QStringLiteral("Normal");
    case 2:
        return QStringLiteral("Hoch");
    case 3:
        return QStringLiteral("Sehr hoch");
    case 4:
        return QStringLiteral("Sehr niedrig");
    case 5:
        return QStringLiteral("Auto");
    default:
        return QStringLiteral("Unknown Priority ") + QString::number(priority);
    }
}

QString AmuleValues::FileFormat(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot == name.size() - 1)
        return QString();
    return name.mid(dot + 1).toLower();
}

QString AmuleValues::FileType(const QString &name)
{
    return typeByExtension().value(FileFormat(name));
}

bool AmuleValues::IsFinished(const AmuleDownload &d)
{
    return d.status == Ec::FileStatus::Complete || d.status == Ec::FileStatus::Completing;
}
