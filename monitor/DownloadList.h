// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileStamp.h"
#include "clsPartFile.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QMultiHash>
#include <QSet>
#include <QStringList>
#include <QString>
#include <utility>
#include <vector>

// Where a download stands: running (its metadata file is read on every scan), or found finished
// in eDonkey's incoming directory (its values are frozen).
enum class DownloadState { Active, Completed };

// One entry of the download list.
struct Download {
    Download() = default;
    Download(QString key, clsPartFile record, DownloadState state = DownloadState::Active)
        : Key(std::move(key)), PartFile(std::move(record)), State(state)
    {
    }

    QString Key; // full path of the metadata file
    clsPartFile PartFile;
    DownloadState State = DownloadState::Active;
    // The name the list found it under (ShownName of its file name), kept by the list.
    QString IndexedName;
    // The metadata file as the scan last read it whole; none when a read since is not sure to
    // have seen the file as it is now.
    FileStamp ReadStamp;
    // The speed the list's total counts for it, kept by the list.
    qint64 CountedSpeed = 0;

    // The scan's own marks for the scan that runs; nobody else reads them.
    struct ScanMarks {
        bool listed = false;       // found by the listing of the running scan (or its second look)
        bool listedBefore = false; // found by the scan before
        bool seen = false;         // to be read in this scan (listed and active)
        qint32 listedAt = -1;      // its place in the running scan's listing
        bool secondLook = false;   // missed by a scan, waiting for the second look
        qint64 lookDue = 0;        // when the second look is due, on the scan's clock
        quint64 missedAt = 0;      // the temporary directory's change mark when it was missed
    } Marks;
};

// The downloads (PartFiles): an ordered, keyed list, keyed by the full path of the metadata file,
// in the order the files were first found. New downloads are appended, removal closes the gap;
// it is never sorted. Positions in the accessors are 1-based (1..count()); the row ranges in the
// signals are 0-based, for an item model.
class DownloadList : public QObject {
    Q_OBJECT
public:
    explicit DownloadList(QObject *parent = nullptr);
    ~DownloadList() override;

    int count() const { return int(m_items.size()) - m_leftSoFar; }
    const Download &at(int i) const { return m_items.at(stored(i)); }
    const clsPartFile &PartFile(int i) const { return at(i).PartFile; }
    // For the scan, which tells of its changes with notifyChanged.
    Download &edit(int i) { return m_items[stored(i)]; }
    // 1-based position of key, 0 when absent.
    int indexOf(const QString &key) const;
    const Download *find(const QString &key) const;
    bool PartFileExists(const QString &key) const { return m_index.contains(key); }
    // The keys of the downloads whose file name shows as shownName (see ShownName), in no
    // particular order: a finished file in Incoming is found by its name at a cost that does not
    // grow with the list. A download is found under its new name once notifyChanged told of it.
    QStringList keysNamed(const QString &shownName) const { return m_byName.values(shownName); }
    // A file name as the list shows it and as its finished file is named in Incoming: control
    // characters as blanks.
    static QString ShownName(const QString &fileName);

    // Appends record under key (active) when there is no entry; returns the stored entry in every
    // case. The reference holds until the list next changes.
    clsPartFile &GetPartFile(const QString &key, const clsPartFile &record);
    // Appends the downloads in their order, told as one range. Keys already there are skipped.
    void append(QList<Download> downloads);
    // Tells the listeners that entry i has changed (and finds it under its new name, and counts
    // its new speed in the total).
    void notifyChanged(int i);
    // The speeds of all downloads added up, kept as downloads join, change and leave, so that
    // asking costs nothing however long the list. A sum past what 64 bits hold (only damaged or
    // hostile files get there) is the largest value, and overflowed says so.
    qint64 SpeedTotal(bool &overflowed) const;

    // Removes every entry whose flag is set (leave[i - 1] for position i), keeping the order of
    // the others, all in one pass.
    void remove(const std::vector<char> &leave);
    void removeAt(int i);
    void clear();

signals:
    void rowsAboutToBeInserted(int first, int last);
    void rowsInserted(int first, int last);
    // Rows first..last are about to leave / have left. Rows that leave together go in one pass,
    // told as their contiguous pieces from the start of the list to its end; each range is counted
    // in the list as it stands at its signals, and the list reads consistently at each of them
    // (the rows still there before, gone after). Listeners must not change the list.
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved(int first, int last);
    // The download under key has new values or a new state.
    void changed(const QString &key);
    void aboutToBeReset();
    void reset();

private:
    // Position in m_items of the 1-based list position i: while rows leave, the ones already
    // gone leave a gap that the rest of the pass closes.
    int stored(int i) const { return i - 1 < m_leftBefore ? i - 1 : i - 1 + m_leftSoFar; }

    QList<Download> m_items;
    QHash<QString, int> m_index;             // key -> 0-based position in m_items
    QMultiHash<QString, QString> m_byName;   // shown name -> key
    __extension__ __int128 m_speedTotal = 0; // never overflows: 2^31 downloads of 2^63 at most
    int m_leftBefore = 0;                    // while rows leave: positions before the gap are final
    int m_leftSoFar = 0;                     // while rows leave: how many have left (the size of the gap)
    bool m_removing = false;
};
