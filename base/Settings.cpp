// SPDX-License-Identifier: GPL-3.0-or-later
#include "Settings.h"

#include "ActivityLog.h"
#include "FolderPath.h"

#include <QFileInfo>

Settings::Settings(ActivityLog &log, QObject *parent) : QObject(parent), m_log(log) {}

// The file is chosen when it is first needed, so that whoever makes the settings early (a test's
// member) still gets the configuration folder set up before the first use.
SettingsFile &Settings::file()
{
    if (!m_file) {
        m_file = std::make_unique<SettingsFile>(SettingsFile::programFile(), m_log);
        connect(m_file.get(), &SettingsFile::modified, this, &Settings::reload);
    }
    return *m_file;
}

QString Settings::fileName() const
{
    return m_file ? m_file->path() : SettingsFile::programFile();
}

bool Settings::read()
{
    SettingsFile &store = file();
    const SettingsFile::State state = store.read();
    if (state == SettingsFile::State::Damaged)
        m_log.AddTxt(
            QStringLiteral("Einstellungsdatei '%1' ist nicht lesbar; es gelten die Voreinstellungen.")
                .arg(store.path()),
            true);
    for (SettingKey *key : m_keys) {
        key->m_line = store.raw(key->name());
        key->take(store);
    }
    store.watch();
    m_read = true;
    return state != SettingsFile::State::Damaged;
}

bool Settings::reload()
{
    SettingsFile &store = file();
    const SettingsFile::State state = store.read();
    if (state == SettingsFile::State::Damaged) {
        m_log.AddTxt(QStringLiteral("Einstellungsdatei '%1' ist nicht lesbar; die bisherigen Einstellungen "
                                    "gelten weiter.")
                         .arg(store.path()),
                     true);
        return false;
    }
    // A file removed (or not yet made again by an editor) is no edit to take.
    if (state == SettingsFile::State::Missing)
        return true;
    std::vector<SettingKey *> changedKeys;
    for (SettingKey *key : m_keys) {
        std::optional<QByteArray> line = store.raw(key->name());
        if (line == key->m_line)
            continue;
        key->m_line = std::move(line);
        if (key->take(store))
            changedKeys.push_back(key);
    }
    // Listeners see every new value, whichever they are told of first.
    for (SettingKey *key : changedKeys)
        emit changed(*key);
    if (!changedKeys.empty())
        emit reloaded();
    return true;
}

void Settings::takeChangesOnDisk()
{
    // Settings that were never read hold no values of the file that could have changed.
    if (m_read && file().changedOnDisk())
        reload();
}

void Settings::write(SettingKey &key, const QVariant &written)
{
    SettingsFile &store = file();
    const bool ok = written.typeId() == QMetaType::QString
                        ? store.writeText(key.writtenName(), written.toString())
                        : store.writeNumber(key.writtenName(), written.toInt());
    if (ok)
        key.m_line = store.raw(key.name());
    emit changed(key);
}

bool Settings::usable() const
{
    if (jaLCDsPort() < MinPort || jaLCDsPort() > MaxPort)
        return false;
    if (jaLCDsServer().isEmpty())
        return false;
    // Reading aMule over EC needs no folder.
    if (!aMuleServer().trimmed().isEmpty())
        return true;
    if (TempVerz().isEmpty())
        return false;
    // The temporary directory must be a directory; a file of that name is not usable. "~/" and
    // "$HOME/" stand for the home folder.
    return QFileInfo(FolderPath::Expand(TempVerz())).isDir();
}
