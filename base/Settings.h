// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <array>
#include <optional>
#include <utility>

class ActivityLog;

// The program's settings: one typed table over the program's own store, read and written through
// basMain's setting helpers. The program makes one Settings, reads it at start and hands it to
// whoever needs a setting. Every setter writes its value through at once, as the options window
// expects, and then announces it with changed(). What goes wrong with the store is logged in the
// log the settings are given.
class Settings : public QObject {
    Q_OBJECT
public:
    // In the order the start reads them.
    enum class Key {
        TempVerz,
        Incoming,
        jaLCDsPort,
        jaLCDsServer,
        jaLCDsCutNames,
        jaLCDsShowVars,
        jaLCDsAutostart,
        jaLCDsAutostop,
        Timerjalcds,
        NoTrayIcon,
        LCDprocServer, // host of LCDproc's server LCDd; empty: no output to LCDd
        LCDprocPort,
        aMuleServer,       // host of aMule's daemon read over EC; empty: the folders are read
        aMulePort,         // its External Connections port
        aMulePasswordHash, // MD5 of the EC password in hex, as aMule stores it; never the password
    };
    Q_ENUM(Key)
    static constexpr int KeyCount = int(Key::aMulePasswordHash) + 1;

    // Text and Number are stored as they are. A Directory is stored as given, but the value the
    // program works with ends in the separator when it is not empty.
    enum class Type { Text, Directory, Number };

    // One row of the table.
    struct Entry {
        Key key;
        const char *readName;  // the value name the start reads
        const char *writeName; // the value name a setter writes; the store matches names without case
        Type type;
        // At start, an empty text or a number 0 (also a missing value) becomes this; invalid: stays.
        QVariant fallback;
        // At start, a number outside this range becomes the fallback.
        std::optional<std::pair<qint32, qint32>> range;
    };
    static const std::array<Entry, KeyCount> &Table();
    static const Entry &entry(Key key);

    static constexpr qint32 DefaultShowVars = 2047;
    static constexpr qint32 DefaultTimer = 5000;
    static constexpr qint32 MinTimer = 500;
    static constexpr qint32 MaxTimer = 10000;
    static constexpr qint32 MinPort = 9825;
    static constexpr qint32 MaxPort = 9834;
    static constexpr qint32 DefaultLCDprocPort = 13666;
    static constexpr qint32 DefaultaMulePort = 4712;

    // Holds what a fresh user's store gives at start; nothing is read or written until read() or
    // a setter. log must outlive the settings.
    explicit Settings(ActivityLog &log, QObject *parent = nullptr);

    // Reads every setting in the table's order with its fallback and range applied; the status
    // list notes a damaged store. False when the store exists but is damaged (the values then
    // read as missing). Announces nothing.
    bool read();
    // Whether the settings allow starting in the background (else the options window opens): a
    // jaLCDs port and server, and a temporary directory unless aMule is read over EC.
    bool usable() const;

    QString text(Key key) const;  // Text and Directory keys
    qint32 number(Key key) const; // Number keys
    // Holds the value for the run, writes it under the key's write name and announces it. Every
    // call counts as a change, also when the value stays the same: the store gets the value then
    // too, as when the options window fills its controls. A write the store refuses is reported
    // by the store layer; the value holds for the run all the same.
    void setText(Key key, const QString &value);
    void setNumber(Key key, qint32 value);

    QString TempVerz() const { return text(Key::TempVerz); }
    QString Incoming() const { return text(Key::Incoming); }
    qint32 jaLCDsPort() const { return number(Key::jaLCDsPort); }
    QString jaLCDsServer() const { return text(Key::jaLCDsServer); }
    qint32 jaLCDsCutNames() const { return number(Key::jaLCDsCutNames); }
    qint32 jaLCDsShowVars() const { return number(Key::jaLCDsShowVars); }
    qint32 jaLCDsAutostart() const { return number(Key::jaLCDsAutostart); }
    qint32 jaLCDsAutostop() const { return number(Key::jaLCDsAutostop); }
    qint32 Timerjalcds() const { return number(Key::Timerjalcds); }
    qint32 NoTrayIcon() const { return number(Key::NoTrayIcon); }
    QString LCDprocServer() const { return text(Key::LCDprocServer); }
    qint32 LCDprocPort() const { return number(Key::LCDprocPort); }
    QString aMuleServer() const { return text(Key::aMuleServer); }
    qint32 aMulePort() const { return number(Key::aMulePort); }
    QString aMulePasswordHash() const { return text(Key::aMulePasswordHash); }

    void setTempVerz(const QString &v) { setText(Key::TempVerz, v); }
    void setIncoming(const QString &v) { setText(Key::Incoming, v); }
    void setjaLCDsPort(qint32 v) { setNumber(Key::jaLCDsPort, v); }
    void setjaLCDsServer(const QString &v) { setText(Key::jaLCDsServer, v); }
    void setjaLCDsCutNames(qint32 v) { setNumber(Key::jaLCDsCutNames, v); }
    void setjaLCDsShowVars(qint32 v) { setNumber(Key::jaLCDsShowVars, v); }
    void setjaLCDsAutostart(qint32 v) { setNumber(Key::jaLCDsAutostart, v); }
    void setjaLCDsAutostop(qint32 v) { setNumber(Key::jaLCDsAutostop, v); }
    void setTimerjalcds(qint32 v) { setNumber(Key::Timerjalcds, v); }
    void setNoTrayIcon(qint32 v) { setNumber(Key::NoTrayIcon, v); }
    void setLCDprocServer(const QString &v) { setText(Key::LCDprocServer, v); }
    void setLCDprocPort(qint32 v) { setNumber(Key::LCDprocPort, v); }
    void setaMuleServer(const QString &v) { setText(Key::aMuleServer, v); }
    void setaMulePort(qint32 v) { setNumber(Key::aMulePort, v); }
    void setaMulePasswordHash(const QString &v) { setText(Key::aMulePasswordHash, v); }

signals:
    void changed(Settings::Key key);

private:
    // The value the program works with, for what the store holds (or was given).
    static QVariant held(const Entry &e, const QVariant &value);
    static QVariant atStart(const Entry &e, const QVariant &stored);

    ActivityLog &m_log;
    std::array<QVariant, KeyCount> m_values;
};
