// SPDX-License-Identifier: GPL-3.0-or-later
#include "Settings.h"

#include "ActivityLog.h"
#include "FolderPath.h"
#include "basMain.h"
#include "basRegistry.h"

#include <QFileInfo>

namespace {

QString withSeparator(const QString &dir)
{
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        return dir + u'/';
    return dir;
}

} // namespace

const std::array<Settings::Entry, Settings::KeyCount> &Settings::Table()
{
    using R = std::pair<qint32, qint32>;
    // The interval is read as "Timerjalcds" and written as "TimerjaLCDs"; the store matches names
    // without regard to case, so both reach the same value.
    static const std::array<Entry, KeyCount> table{{
        {Key::TempVerz, "TempVerz", "TempVerz", Type::Directory, {}, {}},
        {Key::Incoming, "Incoming", "Incoming", Type::Directory, {}, {}},
        {Key::jaLCDsPort, "jaLCDsPort", "jaLCDsPort", Type::Number, {}, {}},
        {Key::jaLCDsServer, "jaLCDsServer", "jaLCDsServer", Type::Text, QStringLiteral("localhost"), {}},
        {Key::jaLCDsCutNames, "jaLCDsCutNames", "jaLCDsCutNames", Type::Number, {}, {}},
        {Key::jaLCDsShowVars, "jaLCDsShowVars", "jaLCDsShowVars", Type::Number, DefaultShowVars, {}},
        {Key::jaLCDsAutostart, "jaLCDsAutostart", "jaLCDsAutostart", Type::Number, {}, {}},
        {Key::jaLCDsAutostop, "jaLCDsAutostop", "jaLCDsAutostop", Type::Number, {}, {}},
        {Key::Timerjalcds, "Timerjalcds", "TimerjaLCDs", Type::Number, DefaultTimer, R{MinTimer, MaxTimer}},
        {Key::NoTrayIcon, "NoTrayIcon", "NoTrayIcon", Type::Number, {}, {}},
        {Key::LCDprocServer, "LCDprocServer", "LCDprocServer", Type::Text, {}, {}},
        {Key::LCDprocPort, "LCDprocPort", "LCDprocPort", Type::Number, DefaultLCDprocPort, R{1, 65535}},
        {Key::aMuleServer, "aMuleServer", "aMuleServer", Type::Text, {}, {}},
        {Key::aMulePort, "aMulePort", "aMulePort", Type::Number, DefaultaMulePort, R{1, 65535}},
        {Key::aMulePasswordHash, "aMulePasswordHash", "aMulePasswordHash", Type::Text, {}, {}},
    }};
    return table;
}

const Settings::Entry &Settings::entry(Key key)
{
    return Table()[std::size_t(key)];
}

QVariant Settings::held(const Entry &e, const QVariant &value)
{
    switch (e.type) {
    case Type::Text:
        return value.toString();
    case Type::Directory:
        return withSeparator(value.toString());
    case Type::Number:
        return qint32(value.toInt());
    }
    return {};
}

QVariant Settings::atStart(const Entry &e, const QVariant &stored)
{
    if (e.type == Type::Number) {
        const qint32 n = stored.toInt();
        const bool outside = e.range && (n < e.range->first || n > e.range->second);
        if (e.fallback.isValid() && (n == 0 || outside))
            return e.fallback;
        return n;
    }
    if (e.fallback.isValid() && stored.toString().isEmpty())
        return e.fallback;
    return stored;
}

Settings::Settings(ActivityLog &log, QObject *parent) : QObject(parent), m_log(log)
{
    for (const Entry &e : Table())
        m_values[std::size_t(e.key)] =
            held(e, atStart(e, e.type == Type::Number ? QVariant(qint32(0)) : QVariant(QString())));
}

bool Settings::read()
{
    bool damaged = false;
    {
        basRegistry::Key key(m_log);
        if (basRegistry::CreateKey(basRegistry::HKEY_CURRENT_USER, basMain::ProgramKey(), key)) {
            damaged = basRegistry::OpenStoreDamaged(key);
            if (damaged)
                m_log.AddTxt(
                    QStringLiteral("Einstellungsdatei '%1' ist nicht lesbar; es gelten die Voreinstellungen.")
                        .arg(basRegistry::OpenStorePath(key)),
                    true);
        }
        basRegistry::CloseKey(key);
    }

    for (const Entry &e : Table()) {
        const QString name = QLatin1String(e.readName);
        const QVariant stored = e.type == Type::Number ? QVariant(basMain::ReadSettingLong(m_log, name))
                                                       : QVariant(basMain::ReadSettingString(m_log, name));
        m_values[std::size_t(e.key)] = held(e, atStart(e, stored));
    }
    return !damaged;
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

QString Settings::text(Key key) const
{
    Q_ASSERT(entry(key).type != Type::Number);
    return m_values[std::size_t(key)].toString();
}

qint32 Settings::number(Key key) const
{
    Q_ASSERT(entry(key).type == Type::Number);
    return m_values[std::size_t(key)].toInt();
}

void Settings::setText(Key key, const QString &value)
{
    const Entry &e = entry(key);
    Q_ASSERT(e.type != Type::Number);
    m_values[std::size_t(key)] = held(e, value);
    basMain::WriteSettingString(m_log, QLatin1String(e.writeName), value);
    emit changed(key);
}

void Settings::setNumber(Key key, qint32 value)
{
    const Entry &e = entry(key);
    Q_ASSERT(e.type == Type::Number);
    m_values[std::size_t(key)] = value;
    basMain::WriteSettingLong(m_log, QLatin1String(e.writeName), value);
    emit changed(key);
}
