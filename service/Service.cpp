// SPDX-License-Identifier: GPL-3.0-or-later
#include "Service.h"

#include "ActivityLog.h"
#include "Core.h"
#include "DownloadScan.h"
#include "LcdLink.h"
#include "LcdProcOutput.h"
#include "Version.h"
#include "basMain.h"

#include <QCoreApplication>
#include <QFileInfo>

// Runs the core without windows. Start reads the settings, makes the core and tries a first scan;
// checkSettings then either leaves the scan running or logs the problem and lets m_retry look
// again. Changed keys gather in m_changed until the settings announce a finished reload, when
// applyChanges hands them to the parts of the core they concern. Once Quit has set m_quit, and
// also before Start has made a core, checkSettings, Reload and applyChanges return without doing
// anything.
Service::Service(ActivityLog &log, QObject *parent) : QObject(parent), m_log(log), m_settings(log)
{
    m_retry.setInterval(DownloadScan::ScanInterval);
    connect(&m_retry, &QTimer::timeout, this, &Service::checkSettings);
}

Service::~Service()
{
    // Members declared after m_core, m_retry and m_changed among them, would be destroyed before
    // it; resetting the core here lets it go while they all still exist.
    m_retry.stop();
    m_core.reset();
}

// The first problem found is the one told: port, then server, then folder. An aMuleServer of
// blanks alone counts as empty, so the folder is still checked.
QString Service::SettingsProblem(const Settings &settings)
{
    const QString file = settings.fileName();
    const QString again = QStringLiteral(
        " vellamord sieht bei jedem Suchlauf wieder nach; nach einer Änderung der Datei genügt SIGHUP.");
    if (settings.jaLCDsPort() < Settings::MinPort || settings.jaLCDsPort() > Settings::MaxPort)
        return QStringLiteral("Die Einstellung jaLCDsPort in '%1' ist %2; erlaubt sind %3 bis %4.")
                   .arg(file)
                   .arg(settings.jaLCDsPort())
                   .arg(Settings::MinPort)
                   .arg(Settings::MaxPort) +
               again;
    if (settings.jaLCDsServer().isEmpty())
        return QStringLiteral("Die Einstellung jaLCDsServer in '%1' ist leer.").arg(file) + again;
    // aMule read over EC needs no folder.
    if (!settings.aMuleServer().trimmed().isEmpty())
        return {};
    if (settings.TempVerz().isEmpty())
        return QStringLiteral("Die Einstellung TempVerz in '%1' ist leer: Sie muss den Temp-Ordner des "
                              "eDonkey-Programms nennen (bei aMule etwa ~/.aMule/Temp), oder aMuleServer den "
                              "aMule-Dienst, der über EC gelesen wird.")
                   .arg(file) +
               again;
    // isDir is false for a missing path and for a plain file alike.
    if (!QFileInfo(settings.TempVerz()).isDir())
        return QStringLiteral("Die Einstellung TempVerz in '%1' nennt '%2'; dort ist kein Ordner.")
                   .arg(file, settings.TempVerz()) +
               again;
    return {};
}

void Service::Start()
{
    m_settings.read();
    m_core = std::make_unique<Core>(m_settings, m_log);
    connect(m_core.get(), &Core::quitRequested, this, &Service::quitRequested);
    // The file is followed: every reload, by SIGHUP or by itself, is applied as a whole.
    m_shownVars = m_settings.jaLCDsShowVars();
    // Connected after the first read, so the values found at the start do not count as changes.
    connect(&m_settings, &Settings::changed, this, [this](const SettingKey &key) { m_changed << &key; });
    connect(&m_settings, &Settings::reloaded, this, &Service::applyChanges);
    // The log opens as the window program's does.
    m_log.AddTxt(QStringLiteral(VELLAMOR_FILE_DESCRIPTION " (vellamord)"), true);
    m_log.AddTxt(basMain::VersionText(), true);
    m_log.AddTxt(QStringLiteral("Einstellungen aus '%1'.").arg(m_settings.fileName()), true);
    if (m_core->scan().IniteDonkey())
        m_core->scan().tmrGetInfo_Timer();
    checkSettings();
}

void Service::checkSettings()
{
    if (m_quit || !m_core)
        return;
    const QString problem = SettingsProblem(m_settings);
    if (problem.isEmpty()) {
        m_retry.stop();
        if (!m_problemSaid.isEmpty())
            m_log.AddTxt(QStringLiteral("Die Einstellungen sind jetzt brauchbar."), true);
        // Forgotten, so that the same problem is logged again if it comes back.
        m_problemSaid.clear();
        // A folder that has come since: the scan starts, with a first one at once (not while
        // aMule is read over EC).
        if (m_settings.aMuleServer().trimmed().isEmpty() && !m_core->scan().tmrGetInfo.isActive() &&
            m_core->scan().IniteDonkey())
            m_core->scan().tmrGetInfo_Timer();
        return;
    }
    // One line per problem, not one per look.
    if (problem != m_problemSaid)
        m_log.AddTxt(problem, true);
    m_problemSaid = problem;
    // Starting a running QTimer begins its interval anew, so repeated reloads would keep putting
    // off the next look.
    if (!m_retry.isActive())
        m_retry.start();
}

void Service::Reload()
{
    if (m_quit || !m_core)
        return;
    // What changed is applied when the store says it has read the file (also when it followed
    // the file by itself before the signal came).
    if (!m_settings.reload() || m_changed.isEmpty())
        m_log.AddTxt(QStringLiteral("SIGHUP: Einstellungen neu gelesen, nichts geändert."), true);
}

void Service::applyChanges()
{
    if (m_quit || !m_core)
        return;
    // Copied and cleared first: a key announced while these changes are applied belongs to the
    // next reload.
    const QList<const SettingKey *> changed = m_changed;
    m_changed.clear();
    auto has = [&changed](const SettingKey &key) { return changed.contains(&key); };
    QStringList names;
    // Walking keys() names each key once and in the store's order, however often it was announced.
    for (const SettingKey *key : m_settings.keys())
        if (has(*key))
            names << key->name();
    m_log.AddTxt(
        QStringLiteral("Einstellungen neu gelesen, geändert: %1.").arg(names.join(QStringLiteral(", "))),
        true);

    DownloadScan &scan = m_core->scan();
    // A scan that is not running yet is left to checkSettings below.
    if ((has(m_settings.TempVerz) || has(m_settings.Incoming)) && scan.tmrGetInfo.isActive() &&
        m_settings.aMuleServer().trimmed().isEmpty())
        scan.tmrGetInfo_Timer();
    if (has(m_settings.jaLCDsShowVars))
        m_core->link().ResetArray(true, m_shownVars);
    // Must follow ResetArray, which needs the variables shown before: going from 3 to 5, it gets
    // 3, and only then is 5 kept.
    m_shownVars = m_settings.jaLCDsShowVars();
    if (has(m_settings.jaLCDsServer) || has(m_settings.jaLCDsPort))
        m_core->link().InitjaLCDs();
    if (has(m_settings.LCDprocServer) || has(m_settings.LCDprocPort))
        m_core->lcdproc().reconnect();
    if (has(m_settings.aMuleServer) || has(m_settings.aMulePort) || has(m_settings.aMulePasswordHash))
        m_core->reconnectAmule();
    checkSettings();
}

void Service::Quit()
{
    if (m_quit)
        return;
    // Set before Shutdown, so that a timer or reload handled while closing finds the service
    // ended.
    m_quit = true;
    m_retry.stop();
    if (m_core) {
        // Asked before Shutdown, which closes the link.
        const bool socketOpen = m_core->link().State() != 0;
        m_core->Shutdown();
        // The closes go out before the process ends.
        if (socketOpen)
            QCoreApplication::processEvents();
    }
    // Without a running event loop this has no effect, so main also asks hasQuit before it calls
    // exec.
    QCoreApplication::exit(0);
}
