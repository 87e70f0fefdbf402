// SPDX-License-Identifier: GPL-3.0-or-later
#include "basRegistry.h"

#include "ActivityLog.h"
#include "IniText.h"
#include "basError.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <memory>

namespace {

// The one file behind a key: "<config>/<Org>/<App>.conf", or "<config>/<Org>.conf" for a key
// without an application part. The store is opened on this file alone: QSettings's own lookup by
// organisation and application would also read the organisation's file beside it and the
// system-wide ones under $XDG_CONFIG_DIRS, and take values from them that the user never set.
QString storeFile(const QString &org, const QString &app)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/';
    if (app.isEmpty())
        return dir + org + QStringLiteral(".conf");
    return dir + org + u'/' + app + QStringLiteral(".conf");
}

bool blocksReading(const QString &file)
{
    const QFileInfo fi(file);
    return fi.exists() && !fi.isFile() && !fi.isDir();
}

// Every refused write is reported, but the box comes once per message and run: opening the options
// window writes several values, and a read-only store would otherwise greet the user with a box for
// each of them. The status line records every one.
void reportFailure(ActivityLog &log, const QString &procedure, const QString &what)
{
    const bool box = log.firstTime(what);
    ReportModuleError(log, basError::OwnError(ErrorNumbers::SettingsAccess, what),
                      QStringLiteral("basRegistry"), procedure, box, true);
}

// The stored spelling of a value name that matches `name` without regard to case.
QString storedName(QSettings &s, const QString &name)
{
    const QStringList keys = s.childKeys();
    for (const QString &k : keys)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return k;
    return QString();
}

// The INI reader skips what it does not understand and would drop it at the next write, so we
// check the file ourselves: only sections, comments, blank lines and name=value lines, as UTF-8.
bool looksLikeIni(const QString &path)
{
    QFile f(path);
    if (f.size() > 4 * 1024 * 1024 || !f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    if (bytes.contains('\0'))
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return false;
    const QStringList lines = text.split(u'\n');
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && !line.left(eq).trimmed().isEmpty())
            continue;
        return false;
    }
    return true;
}

bool damaged(QSettings &s)
{
    // A directory or an unreadable file in place of the store counts as damaged too.
    const QFileInfo fi(s.fileName());
    if (!fi.exists())
        return false;
    if (!fi.isFile() || !fi.isReadable())
        return true;
    return s.status() != QSettings::NoError || !looksLikeIni(s.fileName());
}

// A store the user made read-only stays untouched, also for root, who may write anyway.
bool readOnly(QSettings &s)
{
    const QFileInfo fi(s.fileName());
    if (fi.exists() && !(fi.permissions() & QFileDevice::WriteOwner))
        return true;
    return !s.isWritable();
}

// Writes go through here so that a damaged or read-only store is never rewritten.
bool refuseBlocked(ActivityLog &log, const QString &blocked, const QString &procedure)
{
    if (!blocked.isEmpty())
        reportFailure(log, procedure,
                      QStringLiteral("Die Einstellungsdatei '%1' ist nicht lesbar und wird nicht "
                                     "überschrieben.")
                          .arg(blocked));
    return false;
}

bool writable(ActivityLog &log, QSettings &s, const QString &procedure)
{
    if (damaged(s)) {
        reportFailure(log, procedure,
                      QStringLiteral("Die Einstellungsdatei '%1' ist nicht lesbar und wird nicht "
                                     "überschrieben.")
                          .arg(s.fileName()));
        return false;
    }
    if (readOnly(s)) {
        reportFailure(log, procedure,
                      QStringLiteral("Die Einstellungsdatei '%1' ist schreibgeschützt.").arg(s.fileName()));
        return false;
    }
    return true;
}

bool commit(ActivityLog &log, QSettings &s, const QString &procedure)
{
    s.sync();
    if (s.status() != QSettings::NoError) {
        reportFailure(
            log, procedure,
            QStringLiteral("Die Einstellungsdatei '%1' konnte nicht geschrieben werden.").arg(s.fileName()));
        return false;
    }
    return true;
}

} // namespace

namespace basRegistry {

// The functions of this module reach into a Key; nothing else does.
struct KeyAccess {
    static std::unique_ptr<QSettings> &store(Key &k) { return k.m_store; }
    static const std::unique_ptr<QSettings> &store(const Key &k) { return k.m_store; }
    static QString &blocked(Key &k) { return k.m_blocked; }
    static const QString &blocked(const Key &k) { return k.m_blocked; }
    static ActivityLog &log(const Key &k) { return *k.m_log; }
};

Key::Key(ActivityLog &log) : m_log(&log) {}
Key::~Key() = default;
Key::Key(Key &&) noexcept = default;
Key &Key::operator=(Key &&) noexcept = default;

bool Key::isOpen() const
{
    return m_store || !m_blocked.isEmpty();
}

void NormaliseKeyPath(QString &keyPath)
{
    if (keyPath.startsWith(u'\\'))
        keyPath.remove(0, 1);
    if (!keyPath.endsWith(u'\\'))
        keyPath.append(u'\\');
}

bool CreateKey(RootKey root, QString keyPath, Key &key)
{
    CloseKey(key);
    NormaliseKeyPath(keyPath);
    QStringList parts = keyPath.split(u'\\', Qt::SkipEmptyParts);
    if (root != HKEY_CURRENT_USER || parts.size() < 2 || parts.size() > 3 ||
        parts.first().compare(QStringLiteral("Software"), Qt::CaseInsensitive) != 0) {
        reportFailure(KeyAccess::log(key), QStringLiteral("CreateKey"),
                      QStringLiteral("Unbekannter Schlüssel '%1'.").arg(keyPath));
        return false;
    }
    const QString org = parts.at(1);
    const QString app = parts.size() == 3 ? parts.at(2) : QString();
    const QString file = storeFile(org, app);
    if (blocksReading(file)) {
        KeyAccess::blocked(key) = file;
        return true;
    }
    KeyAccess::store(key) = std::make_unique<QSettings>(file, QSettings::IniFormat);
    KeyAccess::store(key)->setFallbacksEnabled(false);
    return true;
}

bool CloseKey(Key &key)
{
    const bool wasOpen = key.isOpen();
    KeyAccess::blocked(key).clear();
    KeyAccess::store(key).reset();
    return wasOpen;
}

QString OpenStorePath(const Key &key)
{
    const auto &s = KeyAccess::store(key);
    return s ? s->fileName() : KeyAccess::blocked(key);
}

bool OpenStoreDamaged(const Key &key)
{
    const auto &s = KeyAccess::store(key);
    return !KeyAccess::blocked(key).isEmpty() || (s && damaged(*s));
}

qint32 ReadLong(const Key &key, const QString &valueName)
{
    const auto &s = KeyAccess::store(key);
    if (!s || damaged(*s))
        return 0;
    const QString name = storedName(*s, valueName);
    if (name.isEmpty())
        return 0;
    bool ok = false;
    const qint32 v = s->value(name).toString().trimmed().toInt(&ok, 10);
    return ok ? v : 0; // text where a number belongs reads as missing
}

QString ReadString(const Key &key, const QString &valueName)
{
    const auto &s = KeyAccess::store(key);
    if (!s || damaged(*s))
        return QString();
    const QString name = storedName(*s, valueName);
    QString text;
    if (!name.isEmpty()) {
        const QVariant v = s->value(name);
        // An unquoted value with commas comes back from the INI reader as a list.
        text = v.typeId() == QMetaType::QStringList ? v.toStringList().join(u',') : v.toString();
    }
    // The file is meant for people to edit. The INI reader would cut a value written by hand at a
    // ";", drop the blanks after its commas and take quotes and backslashes as its own syntax; such
    // a value reads as it stands. What QSettings wrote itself (its text matches what it writes for
    // the value read) reads as QSettings reads it.
    QFile f(s->fileName());
    if (f.open(QIODevice::ReadOnly)) {
        const std::optional<QByteArray> raw = IniText::RawValue(f.readAll(), valueName);
        if (raw && (name.isEmpty() || IniText::WrittenForm(text) != *raw))
            text = QString::fromUtf8(*raw);
    }
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

bool WriteLong(Key &key, const QString &valueName, qint32 value)
{
    auto &s = KeyAccess::store(key);
    if (!s)
        return refuseBlocked(KeyAccess::log(key), KeyAccess::blocked(key), QStringLiteral("WriteLong"));
    if (!writable(KeyAccess::log(key), *s, QStringLiteral("WriteLong")))
        return false;
    const QString name = storedName(*s, valueName);
    s->setValue(name.isEmpty() ? valueName : name, value);
    return commit(KeyAccess::log(key), *s, QStringLiteral("WriteLong"));
}

bool WriteString(Key &key, const QString &valueName, const QString &value)
{
    auto &s = KeyAccess::store(key);
    if (!s)
        return refuseBlocked(KeyAccess::log(key), KeyAccess::blocked(key), QStringLiteral("WriteString"));
    if (!writable(KeyAccess::log(key), *s, QStringLiteral("WriteString")))
        return false;
    const QString name = storedName(*s, valueName);
    s->setValue(name.isEmpty() ? valueName : name, value);
    return commit(KeyAccess::log(key), *s, QStringLiteral("WriteString"));
}

bool DeleteValue(Key &key, const QString &valueName)
{
    auto &s = KeyAccess::store(key);
    if (!s)
        return refuseBlocked(KeyAccess::log(key), KeyAccess::blocked(key), QStringLiteral("DeleteValue"));
    const QString name = storedName(*s, valueName);
    if (name.isEmpty())
        return false; // nothing to delete; not a failure worth a report
    if (!writable(KeyAccess::log(key), *s, QStringLiteral("DeleteValue")))
        return false;
    s->remove(name);
    return commit(KeyAccess::log(key), *s, QStringLiteral("DeleteValue"));
}

} // namespace basRegistry
