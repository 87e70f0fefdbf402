// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DownloadFolders.h"
#include "DownloadList.h"
#include "FolderWatcher.h"
#include "TempFolder.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

class ActivityLog;
class DirectoryHandle;
class Settings;

// The periodic scan of eDonkey's temporary directory into the download list: new metadata files
// become downloads once they have read, every file found is read again, and a download whose file
// has gone is either found finished in Incoming (completed) or leaves the list.
// Between scans the kernel tells of every metadata file that changes and of every file that lands
// in Incoming (FolderWatcher); only that file is looked at then, the same way the scan would. The
// scan stays as the safety net: where the kernel cannot watch a folder it is all there is.
class DownloadScan : public QObject {
    Q_OBJECT
public:
    static constexpr int ScanInterval = 30000;
    // A download whose metadata file a scan did not find (the client deletes and rewrites it when
    // it saves) keeps its row until a second look this much later still finds no file. A new file
    // that did not read is looked at again after the same time. Each one's look comes this long
    // after it was missed, however many others wait.
    static constexpr int SecondLookDelay = 1000;

    // Reads TempVerz and Incoming from settings, fills list and logs into log; all three must
    // outlive the scan.
    DownloadScan(const Settings &settings, DownloadList &list, ActivityLog &log, QObject *parent = nullptr);
    // The window whose failures these are, as the reports name it ("frmInfo" in the program);
    // handed in by the owner, empty until then.
    void setReportOrigin(const QString &origin) { m_reportOrigin = origin; }
    ~DownloadScan() override;

    // The scan timer: 30000 ms, off until IniteDonkey switches it on.
    QTimer tmrGetInfo;

    // The clock the records time their reads by (the speed is measured in real time); it must
    // outlive the scan.
    void setClock(const SteadyClock &clock) { m_clock = &clock; }

    // Run after each timer scan, filled by the LCD link: if the socket is closed, neither
    // NoReconnect nor IdleClosed is set and jaLCDs runs, wait 1000 ms (keeping events alive) and
    // InitjaLCDs. The link owns the whole condition; the scan only calls it after each timer scan.
    std::function<void()> AfterScan;
    // No hook for scan failures: an unexpected failure in UpdateInfo is reported (log line) and
    // the scan goes on; it neither closes the link nor gives up reconnecting, since a failure that
    // recurs would otherwise freeze the display for the run.

    // True (and the timer on) when TempVerz names an existing directory, empty or not; the timer
    // stops otherwise.
    bool IniteDonkey();
    // While another source fills the list (aMule read over EC) the folders are not looked at: the
    // list is released and unwatched, scans and folder events do nothing. The timer keeps running
    // (IniteDonkey() starts it and reports true) so that AfterScan still runs every 30 s.
    void setSuspended(bool suspended);
    bool isSuspended() const { return m_suspended; }
    // One scan. Does nothing when called again while a scan runs (a listener of the list may run
    // an event loop inside it).
    // When TempVerz cannot be listed (gone, not a directory, no permission...), one status line
    // names it with the reason, and the downloads leave the list as if their files had gone;
    // completed ones stay. They come back with the first scan that can list it again.
    // A new metadata file that reads neither at its first look nor at a second look a moment
    // later (another version, damaged, no permission...) gets one status line naming the file and
    // why, once per file and run; a file the client was still writing reads at the second look
    // and is never mentioned.
    void UpdateInfo();
    // Re-reads entry i (1-based) and tells the list when it read.
    void GetInfo(int i);
    // Removes every completed download, all in one pass.
    void ClearCompleted();
    // The timer's handler: UpdateInfo, then AfterScan.
    void tmrGetInfo_Timer();
    // Releases the whole list (shutdown) and stops watching the folders until the next scan.
    // During a scan it happens when the scan returns.
    void clear();

    DownloadList &list() { return m_list; }
    // The folders the scan works in: the settings' with "~" expanded, or aMule's own where a
    // setting is empty or names no usable folder. Taken anew by IniteDonkey and by every scan.
    const DownloadFolders &folders() const { return m_folders; }
    // The status line of the temporary directory's last problem, "" while it can be listed; and
    // of the incoming directory's, "" while it is usable.
    QString tempProblem() const { return m_folderMessage; }
    QString incomingProblem() const { return m_incomingMessage; }
    bool isScanning() const { return m_scanning; }
    // Whether a second look at a missing metadata file is due.
    bool secondLookPending() const { return !m_looks.empty(); }

    // One metadata file of the temporary directory changed (written, created, moved in or out,
    // deleted): a new one joins once it reads, a changed one is read again (a half-written one
    // keeps its last good values), a missing one gets the second look, or is completed when its
    // file lies in Incoming.
    void UpdateFile(const QString &name);
    // A file came into the incoming directory: a running download of that name whose metadata or
    // data file has gone is completed.
    void IncomingFile(const QString &name);
    // Whether the kernel tells of the temporary directory's changes now.
    bool isWatching() const { return m_tempWatch.isWatching(); }
    // How the folder watches are set (tests hand in one that fails).
    void setAddWatch(const FolderWatcher::AddWatch &addWatch);

signals:
    // tempProblem() or incomingProblem() has changed.
    void folderProblemsChanged();

private:
    // A metadata file in the folder that has not read yet; it joins the list once it reads.
    struct Unread {
        clsPartFile record;
        bool secondLook = false; // waiting for the second look
        qint64 lookDue = 0;      // when, on the scan's clock
        bool failedBefore = false;
        qint64 firstFailure = 0; // on the scan's clock
    };

    // Runs one step; an unexpected failure is logged under procedure and the caller goes on.
    template <typename F> void guarded(ActivityLog &log, const QString &procedure, F &&step)
    {
        try {
            step();
        } catch (...) {
            stepFailed(log, procedure);
        }
    }
    // Logs the failure being handled, as a status line of the report origin under procedure.
    void stepFailed(ActivityLog &log, const QString &procedure);
    // The temporary directory; an empty setting names none (error ENOENT).
    static DirectoryHandle openFolder(const QString &tempVerz, int &error);
    // The file name of a key in folder, "" when the key lies elsewhere.
    static QString nameIn(const DirectoryHandle &folder, const QString &key);

    QString tempFolder() const { return m_folders.temp().Path; }
    QString incomingFolder() const { return m_folders.incoming().Path; }
    // A folder newly taken from aMule, and an incoming directory that cannot be used, are one
    // status line each, until that changes.
    void reportFolders();
    void scanSteps();
    void folderUnusable(const QString &message);
    // The second looks that are due: each download and new file waits its own time.
    void SecondLook();
    void secondLookAt(const DirectoryHandle &folder, const std::vector<std::pair<qint64, QString>> &due);
    // Sets the look of key for SecondLookDelay from now into due; the timer runs for the first.
    void scheduleLook(const QString &key, qint64 &due);
    void armLooks();
    // d waits for no second look any more.
    void endLook(Download &d);
    // Reads the new files of this look; those that read join the list, the others wait.
    // The scan hands in its listing, which then tells of the data files and the files' stamps.
    void readNew(const DirectoryHandle &folder, const QStringList &keys, bool secondLook,
                 const TempFolder::MetListing *listing = nullptr);
    // True when the file read.
    bool readEntry(int i, const DirectoryHandle *folder);
    // The scan's read of entry i: a file whose stamp is as at its last read is not read again.
    void refreshEntry(int i, const DirectoryHandle &folder, const TempFolder::MetListing &listing);
    // Whether d's data file is there: as the listing found it when there is one, else asked.
    bool dataFileExists(const Download &d, const DirectoryHandle &folder,
                        const TempFolder::MetListing *listing = nullptr) const;
    // d's metadata file was missing when the temporary directory's change mark was mark: it
    // waits for the second look.
    void missed(Download &d, quint64 mark);
    void complete(clsPartFile &record);
    void completeAt(int i);
    // The name the download's file has in Incoming: its name as the list shows it.
    static QString incomingName(const clsPartFile &record);
    // The reaction to the folder watches between scans (DownloadScanEvents.cpp).
    // Sets the watches on both directories (again); called at every scan.
    void watchFolders();
    void updateFile(const QString &name);
    void incomingFile(const QString &name);
    // The changes told while a scan ran, looked at once it is over.
    void catchUp();
    // A running download whose count has not grown for a while shows speed 0 from then on: it is
    // read again at that moment, since no change of its file will come to tell.
    void scheduleStillCheck();
    void stillCheck();

    QString m_reportOrigin;
    const Settings &m_settings;
    DownloadFolders m_folders;
    QString m_amuleLine;       // the last status line about folders taken from aMule
    QString m_incomingMessage; // the incoming directory's problem; empty while it is usable
    DownloadList &m_list;
    ActivityLog &m_log;
    const SteadyClock *m_clock = &SteadyClock::system();
    QHash<QString, Unread> m_unread;
    QSet<QString> m_reported; // files whose never-read state was told, for the whole run
    bool m_scanning = false;
    bool m_suspended = false;
    bool m_clearPending = false;
    bool m_clearCompletedPending = false;
    QTimer m_secondLook;
    // The looks in the order they are due (all wait the same time): when, and whose key. A look
    // whose download was decided meanwhile is passed over when its time comes.
    std::deque<std::pair<qint64, QString>> m_looks;
    QString m_folderMessage; // the folder's last reported problem; empty while it can be listed
    FolderWatcher m_tempWatch;
    FolderWatcher m_incomingWatch;
    QSet<QString> m_changedDuringScan;
    QSet<QString> m_incomingDuringScan;
    bool m_rescanDuringScan = false;
    QTimer m_stillCheck;
};
