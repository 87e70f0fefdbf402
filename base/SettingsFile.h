// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "IniDocument.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

class ActivityLog;
class QFileSystemWatcher;

// One settings file on disk: read once into its text, values looked up there, and each change
// written back at once as the one line of its value (the rest of the file byte for byte), through a
// temporary file that replaces it, so the file is never half written. A file that is there but
// cannot be read as settings is damaged: it reads as empty and is never written; so is a read-only
// one. Every refused or failed write is reported in the log (a status line each time, a box once
// per message and run).
class SettingsFile : public QObject {
    Q_OBJECT
public:
    enum class State { Missing, Sound, Damaged };

    // The program's own store, "<config>/Halkeno/Vellamor.conf", and jaLCDs's, "<config>/jaLCDs.conf",
    // where <config> is $XDG_CONFIG_HOME (~/.config). Only these files are read: no folder-wide or
    // system-wide files beside them.
    static QString programFile();
    static QString jaLCDsFile();

    // Nothing is read until read(). log must outlive the file.
    SettingsFile(QString path, ActivityLog &log, QObject *parent = nullptr);
    ~SettingsFile() override;

    const QString &path() const { return m_path; }

    // Reads the file into the text held. A pipe, socket or device in its place is never opened (a
    // read could wait for ever). Missing and damaged files read as empty.
    State read();
    State state() const { return m_state; }
    // Whether the file on disk holds other bytes than those read or last written (cheap enough for
    // every write: settings files are small).
    bool changedOnDisk() const;

    std::optional<QByteArray> raw(const QString &name) const { return m_document.value(name); }
    QString text(const QString &name) const;
    qint32 number(const QString &name) const;

    // Each writes one value. The file on disk is read again first when it changed, so that nothing
    // written there by hand is overwritten. A line that reads as the value already stays as it is.
    // False when the write was refused or failed.
    bool writeText(const QString &name, const QString &value);
    bool writeNumber(const QString &name, qint32 value);
    // Removes the value's lines; false when there were none or the write failed.
    bool remove(const QString &name);

    // From now on modified() tells, a moment after the last event, that the file on disk changed:
    // edited in place, replaced, removed or made again.
    void watch();

signals:
    void modified();

private:
    enum class Refusal { None, Damaged, ReadOnly };
    Refusal refusal() const;
    bool save(const IniDocument &changed, const QString &procedure);
    void report(const QString &procedure, const QString &what);
    void rewatch();
    void settled();

    QString m_path;
    ActivityLog &m_log;
    State m_state = State::Missing;
    IniDocument m_document;
    // The bytes of the file when it was read or written; nothing while it was missing or not a
    // regular file.
    std::optional<QByteArray> m_bytes;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    QTimer m_settle;
};
