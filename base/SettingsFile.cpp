// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsFile.h"

#include "ActivityLog.h"
#include "IniText.h"
#include "basError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// A settings file larger than this is not one: it is never read whole into memory.
constexpr qint64 MaxFileSize = 4 * 1024 * 1024;
// Editors write a file in several steps; it is looked at once they are done.
constexpr int SettleMilliseconds = 200;

struct OnDisk {
    SettingsFile::State state = SettingsFile::State::Missing;
    std::optional<QByteArray> bytes;
};

OnDisk look(const QString &path)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        return {};
    // A directory, pipe, socket or device in the file's place is never opened.
    if (!fi.isFile() || !fi.isReadable() || fi.size() > MaxFileSize)
        return {SettingsFile::State::Damaged, std::nullopt};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {SettingsFile::State::Damaged, std::nullopt};
    QByteArray bytes = f.read(MaxFileSize + 1);
    if (f.error() != QFileDevice::NoError || bytes.size() > MaxFileSize)
        return {SettingsFile::State::Damaged, std::nullopt};
    const bool sound = IniText::LooksLikeIni(bytes);
    return {sound ? SettingsFile::State::Sound : SettingsFile::State::Damaged, std::move(bytes)};
}

QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

} // namespace

QString SettingsFile::programFile()
{
    return configFolder() + QStringLiteral("/Halkeno/Vellamor.conf");
}

QString SettingsFile::jaLCDsFile()
{
    return configFolder() + QStringLiteral("/jaLCDs.conf");
}

SettingsFile::SettingsFile(QString path, ActivityLog &log, QObject *parent)
    : QObject(parent), m_path(std::move(path)), m_log(log)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMilliseconds);
    connect(&m_settle, &QTimer::timeout, this, &SettingsFile::settled);
}

SettingsFile::~SettingsFile() = default;

SettingsFile::State SettingsFile::read()
{
    OnDisk now = look(m_path);
    m_state = now.state;
    m_bytes = std::move(now.bytes);
    m_document = IniDocument(m_state == State::Sound ? *m_bytes : QByteArray());
    return m_state;
}

bool SettingsFile::changedOnDisk() const
{
    const OnDisk now = look(m_path);
    return now.state != m_state || now.bytes != m_bytes;
}

QString SettingsFile::text(const QString &name) const
{
    return IniText::TextValue(raw(name));
}

qint32 SettingsFile::number(const QString &name) const
{
    return IniText::NumberValue(raw(name));
}

SettingsFile::Refusal SettingsFile::refusal() const
{
    if (m_state == State::Damaged)
        return Refusal::Damaged;
    const QFileInfo fi(m_path);
    // A file the user made read-only stays untouched, also for root, who may write anyway.
    if (fi.exists() && (!(fi.permissions() & QFileDevice::WriteOwner) || !fi.isWritable()))
        return Refusal::ReadOnly;
    const QFileInfo folder(fi.absolutePath());
    if (!fi.exists() && folder.exists() && !folder.isWritable())
        return Refusal::ReadOnly;
    return Refusal::None;
}

// Every refusal is reported, but the box comes once per message and run: opening the options
// window writes several values, and a read-only store would otherwise greet the user with a box for
// each of them. The status line records every one. The reports name the store's operations
// (WriteString, WriteLong, DeleteValue) of the registry layer, as they always have.
void SettingsFile::report(const QString &procedure, const QString &what)
{
    const bool box = m_log.firstTime(what);
    ReportModuleError(m_log, basError::OwnError(ErrorNumbers::SettingsAccess, what),
                      QStringLiteral("basRegistry"), procedure, box, true);
}

bool SettingsFile::save(const IniDocument &changed, const QString &procedure)
{
    switch (refusal()) {
    case Refusal::Damaged:
        report(procedure, QStringLiteral("Die Einstellungsdatei '%1' ist nicht lesbar und wird nicht "
                                         "überschrieben.")
                              .arg(m_path));
        return false;
    case Refusal::ReadOnly:
        report(procedure, QStringLiteral("Die Einstellungsdatei '%1' ist schreibgeschützt.").arg(m_path));
        return false;
    case Refusal::None:
        break;
    }
    const QByteArray bytes = changed.text();
    // The new text goes to a temporary file beside the old one, which it then replaces: a crash or
    // a full disk leaves the old file, never half of the new one.
    QSaveFile f(m_path);
    f.setDirectWriteFallback(false);
    const bool written = QDir().mkpath(QFileInfo(m_path).absolutePath()) && f.open(QIODevice::WriteOnly) &&
                         f.write(bytes) == bytes.size() && f.commit();
    if (!written) {
        f.cancelWriting();
        report(procedure,
               QStringLiteral("Die Einstellungsdatei '%1' konnte nicht geschrieben werden.").arg(m_path));
        return false;
    }
    m_document = changed;
    m_bytes = bytes;
    m_state = State::Sound;
    rewatch();
    return true;
}

bool SettingsFile::writeText(const QString &name, const QString &value)
{
    if (changedOnDisk())
        read();
    const std::optional<QByteArray> now = raw(name);
    if (now && IniText::TextValue(now) == value)
        return true;
    IniDocument changed = m_document;
    changed.setValue(name, IniText::WrittenForm(value));
    return save(changed, QStringLiteral("WriteString"));
}

bool SettingsFile::writeNumber(const QString &name, qint32 value)
{
    if (changedOnDisk())
        read();
    const std::optional<QByteArray> now = raw(name);
    if (now && IniText::NumberValue(now) == value)
        return true;
    IniDocument changed = m_document;
    changed.setValue(name, QByteArray::number(value));
    return save(changed, QStringLiteral("WriteLong"));
}

bool SettingsFile::remove(const QString &name)
{
    if (changedOnDisk())
        read();
    IniDocument changed = m_document;
    if (!changed.removeValue(name))
        return false; // nothing to remove; not a failure worth a report
    return save(changed, QStringLiteral("DeleteValue"));
}

void SettingsFile::watch()
{
    if (!m_watcher) {
        m_watcher = std::make_unique<QFileSystemWatcher>();
        // The file itself for edits in place; its folder for a file replaced, removed or made anew.
        connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, &m_settle, qOverload<>(&QTimer::start));
        connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, &m_settle,
                qOverload<>(&QTimer::start));
    }
    rewatch();
}

void SettingsFile::rewatch()
{
    if (!m_watcher)
        return;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!m_watcher->directories().contains(folder) && QFileInfo(folder).isDir())
        m_watcher->addPath(folder);
    // A watch follows the file it was set on; a file replaced by another is watched anew.
    if (m_watcher->files().contains(m_path))
        m_watcher->removePath(m_path);
    if (QFileInfo(m_path).isFile())
        m_watcher->addPath(m_path);
}

void SettingsFile::settled()
{
    rewatch();
    if (changedOnDisk())
        emit modified();
}
