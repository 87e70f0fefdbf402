#pragma once

#include "IFileIcons.h"
#include "clsPartFile.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <vector>

class ActivityLog;
class Settings;

// One row of the download list lvFiles. The row keeps its own texts: its text starts as the
// metadata file's name, and a completed row shows values the record may not hold.
struct ListRow {
    static constexpr int SubItemCount = 8;

    QString Key;
    QString Text;
    QString Icon = QStringLiteral("Vellamor");
    QString SmallIcon = QStringLiteral("Vellamor");
    QString Tag;
    // Sub-items 1..8, addressed through DownloadScan::GetColumnIndex; index 0 is Text.
    std::array<QString, SubItemCount> SubItems;

    QString SubItem(int index) const;           // 0 gives Text; out of range gives ""
    void setSubItem(int index, const QString &text);
    QString Column(const QString &columnKey) const;
    void setColumn(const QString &columnKey, const QString &text);
};

// The periodic scan of eDonkey's temporary directory with the download collection PartFiles and
// the rows of lvFiles. Both live in ONE ordered, keyed list of pairs, so entry i and row i cannot
// drift apart. Positions in the public operations are 1-based; positions in the signals are
// 0-based (for a Qt item model).
class DownloadScan : public QObject {
    Q_OBJECT
public:
    static constexpr int ScanInterval = 30000;
    // A download whose metadata file a scan did not find (the client deletes and rewrites it when
    // it saves) keeps its row until a second look this much later still finds no file.
    static constexpr int SecondLookDelay = 1000;

    // Reads TempVerz and Incoming from settings and logs into log; both must outlive the scan.
    explicit DownloadScan(const Settings &settings, ActivityLog &log, QObject *parent = nullptr);
    ~DownloadScan() override;

    // The scan timer: 30000 ms, off until IniteDonkey switches it on.
    QTimer tmrGetInfo;

    // The clock the records time their reads by (the speed is measured in real time); it must
    // outlive the scan.
    void setClock(const SteadyClock &clock) { m_clock = &clock; }

    // Image list of the main window; may be null (no file-type icons then).
    void setFileIcons(IFileIcons *icons) { m_icons = icons; }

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
    // One scan. Does nothing when called again while a scan runs (a box inside it can nest one).
    // When TempVerz cannot be listed (gone, not a directory, no permission...), one status line
    // names it with the reason, and the downloads leave the list as if their files had gone;
    // completed rows stay. They come back with the first scan that can list it again.
    void UpdateInfo();
    // Re-reads entry i and rewrites row i (1-based).
    void GetInfo(int i);
    // Removes every row tagged "Completed" with its entry, all in one pass.
    void ClearCompleted();
    // The timer's handler: UpdateInfo, then AfterScan.
    void tmrGetInfo_Timer();

    bool PartFileExists(const QString &key) const;
    // Adds record under key at the end (with a row titled after the key's file name) when there is
    // no entry; returns the stored entry. The reference holds until the list next changes.
    clsPartFile &GetPartFile(const QString &key, const clsPartFile &record);
    bool ListItemExists(const QString &key) const;
    // An existing row is returned unchanged; else a row (with a fresh record) is appended, both
    // icons set to iconKey when that is not empty. The reference holds until the list next changes.
    ListRow &GetListItem(const QString &key, const QString &text, const QString &iconKey);
    bool ImageExists(const QString &imageKey) const;
    // Sub-item index of a column key: 0 "FileName" ... 8 "Priority"; -1 for an unknown key.
    static qint16 GetColumnIndex(const QString &columnKey);

    // Read access for the publisher and the UI. i is 1-based, 1..count().
    int count() const { return int(m_items.size()) - m_leftSoFar; }
    const clsPartFile &PartFile(int i) const { return m_items.at(stored(i)).record; }
    const ListRow &Row(int i) const { return m_items.at(stored(i)).row; }
    clsPartFile &PartFile(int i) { return m_items[stored(i)].record; }
    // 1-based position of key, 0 when absent.
    int indexOf(const QString &key) const;
    const clsPartFile *PartFileByKey(const QString &key) const;
    const ListRow *RowByKey(const QString &key) const;

    // Removes row i and entry i together (1-based).
    void removeAt(int i);
    // Releases the whole collection (shutdown). During a scan it happens when the scan returns.
    void clear();
    bool isScanning() const { return m_scanning; }
    // Whether a second look at a missing metadata file is due.
    bool secondLookPending() const { return m_secondLook.isActive(); }

signals:
    void rowInserted(int pos); // 0-based
    // Rows first..last (0-based) are about to leave / have left. Rows that leave together go in
    // one pass, told as their contiguous pieces from the start of the list to its end; each range
    // is counted in the list as it stands at its signals, and the list reads consistently at each
    // of them (the rows still there before, gone after). Listeners must not change the list.
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved(int first, int last);
    void rowChanged(int pos); // 0-based
    void reset();

private:
    struct Item {
        clsPartFile record;
        ListRow row;
        bool listed = false;       // found by the listing of the running scan (or its second look)
        bool listedBefore = false; // found by the scan before
        bool secondLook = false; // missed by a scan, waiting for the second look
    };

    void scanSteps();
    void folderUnusable(const QString &message);
    void SecondLook();
    // Removes every row whose flag is set, keeping the order of the others.
    void removeRows(const std::vector<char> &leave);
    void refreshIcon(int i);
    void complete(int i);
    int append(const QString &key, const QString &text, const QString &iconKey, const clsPartFile &record);

    // Position in m_items of the 1-based list position i: while rows leave, the ones already
    // gone leave a gap that the rest of the pass closes.
    int stored(int i) const { return i - 1 < m_leftBefore ? i - 1 : i - 1 + m_leftSoFar; }

    const Settings &m_settings;
    ActivityLog &m_log;
    QList<Item> m_items;
    int m_leftBefore = 0; // while rows leave: positions before the gap are final
    int m_leftSoFar = 0;  // while rows leave: how many have left (the size of the gap)
    bool m_removing = false;
    QHash<QString, int> m_index; // key -> 0-based position
    IFileIcons *m_icons = nullptr;
    const SteadyClock *m_clock = &SteadyClock::system();
    bool m_scanning = false;
    bool m_clearPending = false;
    bool m_clearCompletedPending = false;
    QTimer m_secondLook;
    QString m_folderMessage; // the folder's last reported problem; empty while it can be listed
};
