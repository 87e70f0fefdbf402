// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class Settings;

// The two folders of eDonkey's files as the program uses them: TempVerz and Incoming with "~" and
// "$HOME" expanded. Where a setting is empty or names no usable folder, the folder aMule's own
// configuration names is taken instead, when it is usable; the setting itself is never changed.
class DownloadFolders {
public:
    enum class Source {
        None,    // no folder: the setting is empty and aMule names no usable one
        Setting, // the setting's folder (usable or not: then Problem says why)
        Amule,   // aMule's, since the setting is empty or names no usable folder
    };

    struct Folder {
        QString Path; // what is used, expanded, ending in "/"; "" with Source::None
        Source From = Source::None;
        QString Problem; // why the setting's folder cannot be used; "" when it can or is empty
    };

    // Reads the settings; settings must outlive this. aMule's configuration is looked for in
    // amuleConfigDir (ending in "/"), or in ~/.aMule/ of the running user when it is empty.
    explicit DownloadFolders(const Settings &settings, const QString &amuleConfigDir = QString());

    // Takes the settings as they are now (and aMule's configuration when it is needed); true when
    // a folder in use or where it comes from has changed.
    bool refresh();

    const Folder &temp() const { return m_temp; }
    const Folder &incoming() const { return m_incoming; }
    // aMule's configuration file, as the user would write it ("~/.aMule/amule.conf").
    QString amuleFile() const;
    // The status line that says which folders were taken from aMule; "" when none was.
    QString amuleLine() const;

private:
    QString amuleDir() const;

    const Settings &m_settings;
    QString m_amuleDir;
    Folder m_temp;
    Folder m_incoming;
};
