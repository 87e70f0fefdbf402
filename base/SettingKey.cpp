// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingKey.h"

#include "IniText.h"
#include "Settings.h"
#include "SettingsFile.h"

namespace {

// An empty folder stays empty; adding the separator would turn "not set" into the root folder.
QString withSeparator(const QString &dir)
{
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        return dir + u'/';
    return dir;
}

// The value the start takes from the text of the key's line (nothing: the line is missing).
QString atStart(const Setting<QString>::Rules &rules, const std::optional<QByteArray> &line)
{
    const QString stored = IniText::TextValue(line);
    return stored.isEmpty() ? rules.fallback : stored;
}

qint32 atStart(const Setting<qint32>::Rules &rules, const std::optional<QByteArray> &line)
{
    // With the range 500 to 10000 and the fallback 5000, a stored 300 gives 5000. A stored 0 gives
    // the fallback even when there is no range.
    const qint32 stored = IniText::NumberValue(line);
    const bool outside = rules.range && (stored < rules.range->first || stored > rules.range->second);
    return stored == 0 || outside ? rules.fallback : stored;
}

} // namespace

// Keeps the two name pointers without copying the text, so they must outlive the key; string
// literals do.
SettingKey::SettingKey(Settings &owner, const char *name, const char *writtenName)
    : m_owner(owner), m_name(name), m_writtenName(writtenName ? writtenName : name)
{
    // Both spellings reach the same line, as the store matches names without case.
    Q_ASSERT(this->name().compare(this->writtenName(), Qt::CaseInsensitive) == 0);
    owner.m_keys.push_back(this);
}

void SettingKey::prepareChange()
{
    m_owner.takeChangesOnDisk();
}

void SettingKey::store(const QVariant &written)
{
    m_owner.write(*this, written);
}

template <typename T>
Setting<T>::Setting(Settings &owner, const char *name, Rules rules)
    : SettingKey(owner, name, rules.writtenAs), m_rules(std::move(rules)),
      m_value(held(atStart(m_rules, std::nullopt)))
{
}

template <typename T> T Setting<T>::held(const T &value) const
{
    if constexpr (std::is_same_v<T, QString>)
        return m_rules.directory ? withSeparator(value) : value;
    else
        return value;
}

template <typename T> bool Setting<T>::take(const SettingsFile &file)
{
    // Compares the held forms: a folder line edited from "/tmp" to "/tmp/" is no change.
    const T now = held(atStart(m_rules, file.raw(name())));
    if (now == m_value)
        return false;
    m_value = now;
    return true;
}

template <typename T> void Setting<T>::set(const T &value)
{
    // Must come first: it may reload the file and take a new value for this very key, which would
    // otherwise overwrite the one being set.
    prepareChange();
    // Held before storing, because store() announces the change and listeners then read the new
    // value.
    m_value = held(value);
    store(QVariant::fromValue(value));
}

template class Setting<QString>;
template class Setting<qint32>;
