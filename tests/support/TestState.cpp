// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestState.h"

#include "ActivityLog.h"
#include "Settings.h"
#include "basError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <memory>

namespace TestState {

QString useTemporaryConfig()
{
    static QTemporaryDir dir;
    static const bool set = qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    // A home of its own too: the program looks for aMule's configuration in ~/.aMule, which must
    // never be the user's.
    static const bool home = QDir().mkpath(dir.filePath(QStringLiteral("home"))) &&
                             qputenv("HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
    Q_UNUSED(set);
    Q_UNUSED(home);
    return dir.path();
}

namespace {
// Before any test code runs, so no test can reach the user's own store by forgetting it.
const QString configAtStart = useTemporaryConfig();
} // namespace

QString storeFile()
{
    return useTemporaryConfig() + QStringLiteral("/Halkeno/Vellamor.conf");
}

QString jaLCDsFile()
{
    return useTemporaryConfig() + QStringLiteral("/jaLCDs.conf");
}

void removeStores()
{
    // Results are ignored on purpose: remove() returns false for a file that isn't there, which is
    // already the wanted state.
    QFile::remove(storeFile());
    QFile::remove(jaLCDsFile());
}

namespace {
class StandingClock : public Clock {
public:
    explicit StandingClock(const QTime &time) : m_time(QDate::currentDate(), time) {}
    QDateTime now() const override { return m_time; }

private:
    QDateTime m_time;
};
} // namespace

const Clock &clockAt(const QTime &time)
{
    // Keyed by milliseconds since midnight: 12:00:00 gives 43200000, and a second call with that
    // time returns the same clock. The unique_ptr keeps each clock at its own address, so
    // references handed out earlier stay valid as the map grows.
    static std::map<int, std::unique_ptr<StandingClock>> clocks;
    auto &clock = clocks[time.msecsSinceStartOfDay()];
    if (!clock)
        clock = std::make_unique<StandingClock>(time);
    return *clock;
}

void resetLogAndBoxes(ActivityLog &log, QStringList &boxes, const QString &clock)
{
    log.clear();
    log.setClock(clockAt(QTime::fromString(clock, QStringLiteral("HH:mm:ss"))));
    boxes.clear();
    // The handler holds a reference to the caller's list, so prompts appear there as they arrive.
    log.setBoxHandler([&boxes](const QString &prompt, const QString &) {
        boxes.append(prompt);
        return basError::BoxButton::Ok;
    });
}

void setLinkDefaults(Settings &settings)
{
    settings.jaLCDsServer.set(QStringLiteral("127.0.0.1"));
    settings.jaLCDsPort.set(0);
    settings.Timerjalcds.set(5000);
    settings.jaLCDsShowVars.set(Settings::DefaultShowVars);
    settings.jaLCDsCutNames.set(0);
    settings.jaLCDsAutostop.set(0);
}

} // namespace TestState
