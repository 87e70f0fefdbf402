// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

class ActivityLog;
class AmuleSource;
class DownloadList;
class DownloadScan;
class LcdLink;
class LcdProcOutput;
class Settings;
class StatusSummary;

// The program's objects without windows: the download list with its scan, the jaLCDs link and the
// output to LCDd, wired together and to the settings. Whoever works with one of them is handed it
// from here; nothing is forwarded.
class Core : public QObject {
    Q_OBJECT
public:
    // A change of TempVerz or Incoming runs IniteDonkey, and a scan FolderScanDelay later when the
    // temporary folder is usable (further changes meanwhile put it off); a change of the interval
    // applies to the publishing timer at once; after every scan the link reconnects when it should;
    // aMuleServer switches between the folders and aMule's daemon. The scan, the
    // link and the LCDd output log into log. settings and log must outlive the core.
    static constexpr int FolderScanDelay = 300;

    Core(Settings &settings, ActivityLog &log, QObject *parent = nullptr);
    ~Core() override;

    DownloadList &list() { return *m_list; }
    DownloadScan &scan() { return *m_scan; }
    LcdLink &link() { return *m_link; }
    LcdProcOutput &lcdproc() { return *m_lcdproc; }
    AmuleSource &amule() { return *m_amule; }

    // With aMuleServer set the list is read from aMule's daemon over EC and the folders are not
    // scanned; without it the folders are scanned again. Reads server, port and password hash as
    // they are now (the options window's apply button); switching on or off happens by itself.
    void reconnectAmule();
    // The state in one line, for the tooltip and the main window.
    StatusSummary &status() { return *m_status; }

    // The window the scan's and the link's reports name as the place of a failure.
    void setReportOrigin(const QString &origin);

    // The shutdown's part of the core, in its order: every pending exchange ends, the timers stop,
    // the collection is released, the sockets are closed.
    void Shutdown();

signals:
    // jaLCDs sent "terminate" and autostop is on; the program quits (cmdBeenden_Click).
    void quitRequested();

private:
    class ListSource;
    Settings &m_settings;
    ActivityLog &m_log;
    std::unique_ptr<DownloadList> m_list;
    std::unique_ptr<DownloadScan> m_scan;
    std::unique_ptr<LcdLink> m_link;
    std::unique_ptr<ListSource> m_source;
    std::unique_ptr<LcdProcOutput> m_lcdproc;
    std::unique_ptr<AmuleSource> m_amule;
    QTimer m_folderScan;
    std::unique_ptr<StatusSummary> m_status;
};
