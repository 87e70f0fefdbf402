// SPDX-License-Identifier: GPL-3.0-or-later
#include "AmuleFolders.h"

#include <QDir>
#include <QFile>
#include <optional>

namespace {

// A file larger than this is no aMule configuration (aMule's own is a few kilobytes).
constexpr qint64 MaxFileSize = 4 * 1024 * 1024;

// A group or key name: a backslash takes the character after it as it is.
QString entryName(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\\' && ++i == text.size())
            break;
        out += text.at(i);
    }
    return out;
}

// A value as wxWidgets reads it back: the quotes around it dropped, \n \r \t \\ \" turned back
// into their characters; a backslash before any other character drops both, as wxWidgets does.
QString value(const QString &text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    const bool quoted = text.startsWith(u'"');
    if (quoted)
        ++i;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\') {
            if (++i == text.size())
                break;
            switch (text.at(i).unicode()) {
            case 'n':
                out += u'\n';
                break;
            case 'r':
                out += u'\r';
                break;
            case 't':
                out += u'\t';
                break;
            case '\\':
                out += u'\\';
                break;
            case '"':
                out += u'"';
                break;
            default:
                break;
            }
        } else if (c != u'"' || !quoted) {
            out += c;
        }
    }
    return out;
}

bool nameChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// $NAME, ${NAME} and $(NAME) from the environment, as wxWidgets expands a value it reads; a name
// that is not set stays as written, "\$" is a plain "$". The text holds bytes as Latin-1
// characters, and so do the values put in.
QString expandEnvironment(const QString &text)
{
    QString out;
    for (qsizetype n = 0; n < text.size(); ++n) {
        const QChar c = text.at(n);
        if (c == u'\\' && n + 1 < text.size() && text.at(n + 1) == u'$') {
            out += u'$';
            ++n;
            continue;
        }
        if (c != u'$') {
            out += c;
            continue;
        }
        QChar close;
        qsizetype start = n + 1;
        if (start < text.size() && (text.at(start) == u'{' || text.at(start) == u'(')) {
            close = text.at(start) == u'{' ? u'}' : u')';
            ++start;
        }
        qsizetype end = start;
        while (end < text.size() && nameChar(text.at(end)))
            ++end;
        const QString name = text.mid(start, end - start);
        const bool set = !name.isEmpty() && qEnvironmentVariableIsSet(name.toLatin1().constData());
        const bool closed = !close.isNull() && end < text.size() && text.at(end) == close;
        if (set && (close.isNull() || closed)) {
            out += QString::fromLatin1(qgetenv(name.toLatin1().constData()));
            n = closed ? end : end - 1;
        } else {
            out += text.mid(n, (closed ? end + 1 : end) - n);
            n = (closed ? end + 1 : end) - 1;
        }
    }
    return out;
}

// The folder a value names: its bytes are the file name. Only an absolute path counts; a
// relative one would depend on the folder aMule was started in.
QString folder(const QString &raw)
{
    QString path = QFile::decodeName(expandEnvironment(raw).toLatin1());
    if (!path.startsWith(u'/'))
        return {};
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

} // namespace

namespace AmuleFolders {

QString DefaultDir()
{
    return QDir::homePath() + QStringLiteral("/.aMule/");
}

QString FileIn(const QString &configDir)
{
    return configDir + QStringLiteral("amule.conf");
}

Folders Parse(const QByteArray &text, const QString &configDir)
{
    Folders result;
    result.Read = true;
    std::optional<QString> temp;
    std::optional<QString> incoming;
    bool inEmule = false;
    // Latin-1 keeps every byte as one character, so the bytes of a path come back unchanged.
    const QString all = QString::fromLatin1(text);
    qsizetype pos = 0;
    while (pos < all.size()) {
        qsizetype eol = pos;
        while (eol < all.size() && all.at(eol) != u'\n' && all.at(eol) != u'\r')
            ++eol;
        const QString line = all.mid(pos, eol - pos);
        pos = eol + 1;
        if (eol + 1 < all.size() && all.at(eol) == u'\r' && all.at(eol + 1) == u'\n')
            ++pos;

        qsizetype start = 0;
        while (start < line.size() && line.at(start).isSpace())
            ++start;
        if (start == line.size() || line.at(start) == u';' || line.at(start) == u'#')
            continue;
        if (line.at(start) == u'[') {
            qsizetype end = start + 1;
            while (end < line.size() && line.at(end) != u']') {
                if (line.at(end) == u'\\')
                    ++end;
                ++end;
            }
            if (end >= line.size())
                continue; // no closing bracket: wxWidgets skips the line
            const QString group = entryName(line.mid(start + 1, end - start - 1));
            inEmule = group.compare(QLatin1String("eMule"), Qt::CaseInsensitive) == 0;
            continue;
        }
        qsizetype eq = start;
        while (eq < line.size() && line.at(eq) != u'=') {
            if (line.at(eq) == u'\\')
                ++eq;
            ++eq;
        }
        if (eq >= line.size() || !inEmule)
            continue;
        const QString key = entryName(line.mid(start, eq - start).trimmed());
        qsizetype v = eq + 1;
        while (v < line.size() && line.at(v).isSpace())
            ++v;
        // The last of two equal keys holds, as in wxWidgets.
        if (key.compare(QLatin1String("TempDir"), Qt::CaseInsensitive) == 0)
            temp = value(line.mid(v));
        else if (key.compare(QLatin1String("IncomingDir"), Qt::CaseInsensitive) == 0)
            incoming = value(line.mid(v));
    }
    // Without the key aMule takes the folder beside its configuration.
    result.TempDir = temp ? folder(*temp) : configDir + QStringLiteral("Temp/");
    result.IncomingDir = incoming ? folder(*incoming) : configDir + QStringLiteral("Incoming/");
    return result;
}

Folders Read(const QString &configDir)
{
    QFile file(FileIn(configDir));
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxFileSize)
        return {};
    const QByteArray text = file.read(MaxFileSize);
    if (file.error() != QFileDevice::NoError)
        return {};
    return Parse(text, configDir);
}

} // namespace AmuleFolders
