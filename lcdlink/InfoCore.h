// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class ActivityLog;
class DownloadList;
class DownloadScan;
class LcdLink;
class LcdProcOutput;
class Settings;

// The GUI-free heart of the main window: the download list with its scan, the LCD link and the
// output to LCDd, wired together and to the settings. The main window owns one and forwards its
// public operations here.
class InfoCore : public QObject {
    Q_OBJECT
public:
    // A change of TempVerz or Incoming runs IniteDonkey; a change of the interval applies to the
    // publishing timer at once. The scan and the link log into log. settings and log must outlive
    // the core.
    explicit InfoCore(Settings &settings, ActivityLog &log, QObject *parent = nullptr);
    ~InfoCore() override;

    DownloadList &list() { return *m_list; }
    DownloadScan &scan() { return *m_scan; }
    LcdLink &link() { return *m_link; }
    LcdProcOutput &lcdproc() { return *m_lcdproc; }

    bool IniteDonkey();
    void InitjaLCDs();
    // Answered at once by the window list, or when the connection probe knows.
    void IsjaLCDsRunning(std::function<void(bool running)> answer);
    void AddTxt(const QString &Text, bool Force);
    void ResetArray(bool DeljaLCDsValues, qint32 SV_jaLCDs);
    // 0 closed, 7 connected, anything else in between.
    qint32 socketState() const;
    // "Trennen": close the link from our side.
    void Disconnect();

    // The shutdown's part of the core, in its order: every pending exchange ends, the timers stop,
    // the collection is released, the sockets are closed.
    void Shutdown();

signals:
    // jaLCDs sent "terminate" and autostop is on; the main window quits (cmdBeenden_Click).
    void quitRequested();

private:
    class ScanSource;
    ActivityLog &m_log;
    std::unique_ptr<DownloadList> m_list;
    std::unique_ptr<DownloadScan> m_scan;
    std::unique_ptr<LcdLink> m_link;
    std::unique_ptr<ScanSource> m_source;
    std::unique_ptr<LcdProcOutput> m_lcdproc;
};
