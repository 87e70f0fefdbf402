#pragma once

#include <QString>

// The thin store layer the program uses. The described key paths map onto QSettings stores:
// "Software\<Org>\<App>\" is QSettings(<Org>, <App>) and "Software\<Name>\" is QSettings(<Name>).
// On Linux these are INI files under $XDG_CONFIG_HOME. Value names match without regard to case.
namespace basRegistry {

enum RootKey { HKEY_CURRENT_USER = 1 };

// Opens (creating when needed) the store for keyPath; closes a store still open first.
bool CreateKey(RootKey root, QString keyPath);
// Removes one leading "\" and appends "\" when missing.
void NormaliseKeyPath(QString &keyPath);
// True when a store was open; no store is open afterwards.
bool CloseKey();

qint32 ReadLong(const QString &valueName);      // 0 when missing or not a number
QString ReadString(const QString &valueName);   // "" when missing
bool WriteLong(const QString &valueName, qint32 value);
bool WriteString(const QString &valueName, const QString &value);
bool DeleteValue(const QString &valueName);

// Path of the file behind the store that is open (empty when none); for messages and tests.
QString OpenStorePath();
// True when the open store's file exists but could not be parsed or read.
bool OpenStoreDamaged();

} // namespace basRegistry
