// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>

class Settings;
class SettingsFile;

// One setting: its name in the store and the value the program works with. The settings are the
// members of Settings, each declared there once as a Setting<T>; a key registers with its Settings
// in the order of the declarations, which is the order the start reads them in.
class SettingKey {
public:
    SettingKey(const SettingKey &) = delete;
    SettingKey &operator=(const SettingKey &) = delete;

    // The name the start reads; the store matches names without regard to case.
    QLatin1String name() const { return QLatin1String(m_name); }
    // The spelling of a line the program adds for the key.
    QLatin1String writtenName() const { return QLatin1String(m_writtenName); }
    // The value held, as a QString or a qint32.
    virtual QVariant value() const = 0;

    // A key is the one member it is.
    bool operator==(const SettingKey &other) const { return this == &other; }

protected:
    SettingKey(Settings &owner, const char *name, const char *writtenName);
    virtual ~SettingKey() = default;

    // Takes the value from the file with the start's fallback and range; true when it changed.
    virtual bool take(const SettingsFile &file) = 0;
    // A change in two steps: first the file's own changes are taken, then the new value is held
    // and stored, which writes it as given and tells the listeners of the settings.
    void prepareChange();
    void store(const QVariant &written);

private:
    friend class Settings;
    Settings &m_owner;
    const char *m_name;
    const char *m_writtenName;
    // The text of the key's line when the value was last taken from the file or written to it; a
    // file read again gives the key a new value only when this text changed.
    std::optional<QByteArray> m_line;
};

// A setting of type T (QString or qint32) and the rules its stored value is read with at start.
template <typename T> class Setting final : public SettingKey {
public:
    struct Rules {
        // An empty text or a number 0 (also a missing value) becomes this.
        T fallback{};
        // A number outside this range becomes the fallback.
        std::optional<std::pair<qint32, qint32>> range{};
        // A text that is a folder: stored as given, held ending in "/" when not empty.
        bool directory = false;
        // The spelling of a line the program adds, when it is not the name read.
        const char *writtenAs = nullptr;
    };

    Setting(Settings &owner, const char *name, Rules rules = {});

    // The value held: what the start read (with fallback and range), a change of the file on disk,
    // or the last value set.
    const T &operator()() const { return m_value; }
    QVariant value() const override { return QVariant::fromValue(m_value); }

    // Holds the value for the run, writes it as given at once and announces it. Every call counts
    // as a change, also when the value stays the same. A write the store refuses is reported; the
    // value holds for the run all the same.
    void set(const T &value);

private:
    bool take(const SettingsFile &file) override;
    T held(const T &value) const;

    Rules m_rules;
    T m_value;
};

extern template class Setting<QString>;
extern template class Setting<qint32>;
