// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>

class ActivityLog;
class QSettings;

// The thin store layer the program uses. The described key paths map onto INI files under
// $XDG_CONFIG_HOME: "Software\<Org>\<App>\" is <Org>/<App>.conf and "Software\<Name>\" is
// <Name>.conf, each read and written alone (no organisation-wide or system-wide fallbacks).
// Value names match without regard to case.
//
// A key is opened into a handle of the caller's own; the module keeps no open key of its own, so
// two callers can never close or redirect each other's key.
namespace basRegistry {

enum RootKey { HKEY_CURRENT_USER = 1 };

// One open key. Closed by CloseKey or when it goes out of scope; a handle is opened again by
// CreateKey, which closes what it held first. A failure of an operation on the key is reported with
// a status line in log.
class Key {
public:
    explicit Key(ActivityLog &log);
    ~Key();
    Key(Key &&) noexcept;
    Key &operator=(Key &&) noexcept;
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;

    bool isOpen() const;

private:
    friend struct KeyAccess;
    ActivityLog *m_log;
    std::unique_ptr<QSettings> m_store;
    // A pipe, socket or device in place of a store file would make QSettings's read wait for ever
    // (or never end). Such a store is not opened at all: it reads as empty, counts as damaged and
    // is never written. Holds the path of that entry while the key is open.
    QString m_blocked;
};

// Opens (creating when needed) the store for keyPath into key; closes what key held first.
bool CreateKey(RootKey root, QString keyPath, Key &key);
// Removes one leading "\" and appends "\" when missing.
void NormaliseKeyPath(QString &keyPath);
// True when key was open; it is closed afterwards.
bool CloseKey(Key &key);

qint32 ReadLong(const Key &key, const QString &valueName);    // 0 when missing or not a number
QString ReadString(const Key &key, const QString &valueName); // "" when missing
bool WriteLong(Key &key, const QString &valueName, qint32 value);
bool WriteString(Key &key, const QString &valueName, const QString &value);
bool DeleteValue(Key &key, const QString &valueName);

// Path of the file behind the open key (empty when it is closed); for messages and tests.
QString OpenStorePath(const Key &key);
// True when the open key's store file exists but could not be parsed or read.
bool OpenStoreDamaged(const Key &key);

} // namespace basRegistry
