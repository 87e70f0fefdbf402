// SPDX-License-Identifier: GPL-3.0-or-later
#include "Core.h"

#include "ActivityLog.h"
#include "AmuleSource.h"
#include "DownloadList.h"
#include "DownloadScan.h"
#include "DownloadSource.h"
#include "LcdLink.h"
#include "LcdProcOutput.h"
#include "Settings.h"
#include "StatusSummary.h"

// The publisher's view of the download list.
class Core::ListSource : public DownloadSource {
public:
    explicit ListSource(const DownloadList &list) : m_list(list) {}
    qint32 count() const override { return m_list.count(); }
    bool values(qint32 position, DownloadValues &out) const override
    {
        // Positions count from 1: with three rows, 1 to 3 are served, while 0 and 4 return false
        // and leave out untouched.
        if (position < 1 || position > m_list.count())
            return false;
        const clsPartFile &r = m_list.PartFile(position);
        out.FileName = r.FileName();
        out.FileFormat = r.FileFormat();
        out.FileType = r.FileType();
        out.Speed = r.Speed();
        out.Size = r.Size();
        out.SizeCopied = r.SizeCopied();
        out.PercentComplete = r.PercentComplete();
        out.Status = r.Status();
        out.Priority = r.Priority();
        return true;
    }
    // The list keeps its total: a tick costs the same however many downloads there are.
    qint64 speedTotal(bool &overflowed) const override { return m_list.SpeedTotal(overflowed); }

private:
    // Borrowed, not owned: the list has to outlive this source and whoever reads through it.
    const DownloadList &m_list;
};

Core::Core(Settings &settings, ActivityLog &log, QObject *parent)
    : QObject(parent), m_settings(settings), m_log(log), m_list(std::make_unique<DownloadList>()),
      m_scan(std::make_unique<DownloadScan>(settings, *m_list, log)),
      m_link(std::make_unique<LcdLink>(settings, log)), m_source(std::make_unique<ListSource>(*m_list))
{
    m_link->setDownloadSource(m_source.get());
    // For the aMule host, the test compares "host is empty" with "source is on", and equality
    // means the two disagree. Empty and on (true == true) stops it, filled and off (false ==
    // false) starts it; a filled host with the source on gives false == true, so nothing happens.
    connect(&settings, &Settings::changed, this, [this, &settings](const SettingKey &key) {
        if (key == settings.TempVerz || key == settings.Incoming) {
            // A usable folder shows its downloads at once, not at the next timer scan. Typing a
            // path changes the setting at every key: the scan waits until the typing rests.
            if (m_scan->IniteDonkey())
                m_folderScan.start();
            else
                m_folderScan.stop();
        } else if (key == settings.Timerjalcds) {
            m_link->tmrjaLCDs.setInterval(settings.Timerjalcds());
        } else if (key == settings.aMuleServer) {
            // Switched on or off; a host typed into a running source waits for reconnectAmule().
            if (settings.aMuleServer().trimmed().isEmpty() == m_amule->isOn())
                reconnectAmule();
        }
    });
    // The link's reconnect attempts ride on the scan through this hook, so the scan needs no
    // knowledge of the link.
    m_scan->AfterScan = [this] { m_link->AutoReconnect(); };
    // Calling start() on a running timer begins its delay anew, so a burst of folder changes ends
    // in one scan.
    m_folderScan.setSingleShot(true);
    m_folderScan.setInterval(FolderScanDelay);
    connect(&m_folderScan, &QTimer::timeout, this, [this] { m_scan->tmrGetInfo_Timer(); });
    connect(m_link.get(), &LcdLink::quitRequested, this, &Core::quitRequested);
    m_lcdproc = std::make_unique<LcdProcOutput>(settings, *m_source);
    connect(&m_lcdproc->client(), &LcdProcClient::logLine, this,
            [this](const QString &text, bool force) { m_log.AddTxt(text, force); });
    connect(m_lcdproc.get(), &LcdProcOutput::logLine, this,
            [this](const QString &text, bool force) { m_log.AddTxt(text, force); });
    // Built after m_lcdproc because it is handed a reference to that object.
    m_status = std::make_unique<StatusSummary>(settings, *m_list, *m_scan, *m_link, *m_lcdproc);
    m_lcdproc->reconnect();
    m_amule = std::make_unique<AmuleSource>(*m_list, log);
    reconnectAmule();
}

void Core::setReportOrigin(const QString &origin)
{
    m_scan->setReportOrigin(origin);
    m_link->setReportOrigin(origin);
}

// Brings the source in line with the current settings. An empty host, after trimming, hands the
// list back to the folder scan, or does nothing if the source was already off. Any other host
// calls start() with the present port and password hash, even if the source is running.
void Core::reconnectAmule()
{
    const QString server = m_settings.aMuleServer().trimmed();
    if (server.isEmpty()) {
        if (!m_amule->isOn())
            return;
        m_amule->stop();
        m_scan->setSuspended(false);
        if (m_scan->IniteDonkey())
            m_scan->tmrGetInfo_Timer();
        return;
    }
    // The scan and the aMule source work on the same list, so the scan is suspended before the
    // source starts.
    m_scan->setSuspended(true);
    m_amule->start(server, quint16(m_settings.aMulePort()), m_settings.aMulePasswordHash());
}

// Users go before what they use: m_status was given references to the list, scan, link and
// m_lcdproc, so it is released first. The hook and the source pointer are then cleared, so neither
// the scan nor the link can reach a half-destroyed Core.
Core::~Core()
{
    m_status.reset();
    m_amule.reset();
    m_lcdproc.reset(); // it reads the collection through the source
    m_link->setQuitting();
    m_scan->AfterScan = nullptr;
    m_link->setDownloadSource(nullptr);
}

// Quiets everything but destroys nothing; that is left to the destructor. The timers stop before
// the list is cleared, so no timed scan or publishing tick follows on the emptied list.
void Core::Shutdown()
{
    m_folderScan.stop();
    m_link->setQuitting();
    m_scan->tmrGetInfo.stop();
    m_link->tmrjaLCDs.stop();
    m_lcdproc->shutdown();
    m_amule->stop();
    m_scan->clear();
    m_link->CloseLink();
}
