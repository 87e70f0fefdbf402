// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QSocketNotifier;

// Tells which files of one directory changed, from the kernel's notifications (inotify): one
// watch for the directory, not one per file. A file is written, closed, moved in, created,
// deleted or moved out; it is reported once it has been quiet for QuietTime (a client deletes a
// metadata file and writes it again in many small writes), or LongestWait after its first change
// when it never rests. However often it changes meanwhile, it waits for one report only.
//
// Where no notifications can be had for the directory, watchFailed says so once; the caller's
// periodic scan is then all there is. Lost notifications (the kernel's queue ran over) and a
// directory that went away ask for one look at everything (rescanNeeded). The path is followed:
// every FollowInterval it is checked whether it still leads to the watched directory (a link
// re-pointed, the folder removed or made again); when it leads to another one, or to one again,
// that one is watched and looked at whole (rescanNeeded), and changes of the one before are no
// longer told.
class FolderWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int QuietTime = 250;
    static constexpr int LongestWait = 1000;
    static constexpr int FollowInterval = 1000;

    // How a watch is set, in the shape of inotify_add_watch: a watch descriptor, or -1 with errno.
    using AddWatch = std::function<int(int fd, const char *path, quint32 mask)>;
    // Which directory entries count, by their raw name; every one when empty.
    using NameFilter = std::function<bool(QByteArrayView name)>;

    explicit FolderWatcher(NameFilter filter = {}, QObject *parent = nullptr);
    ~FolderWatcher() override;

    // Tests hand in one that fails as the kernel would (ENOSPC at the watch limit...).
    void setAddWatch(AddWatch addWatch);

    // Watches dir from now on: sets the watch when there is none (also when the kernel dropped
    // it), follows the path when it leads to another directory now, moves over from another
    // directory. Meant to be called at every periodic scan. False when dir is not watched; a
    // failure is told once by watchFailed (one that keeps the directory from being listed too,
    // such as a missing directory or no permission, is not: the scan tells of that).
    bool watch(const QString &dir);
    void unwatch();
    bool isWatching() const { return m_wd >= 0; }
    QString directory() const { return m_dir; }
    // Files waiting for their report.
    int pending() const { return int(m_pending.size()); }

    // Whether a file was there after some moment, as far as the kernel told: changeMark() marks
    // the moment, wasThereSince() says whether a file of that name was created, moved in or
    // written (closed) in the directory after it. A client that deletes a file and writes it
    // again without a rest has written it again since, though it is gone at that very moment.
    // Both first take what the kernel has queued. Without a watch nothing is told: false.
    // Only the names asked for are followed, from keepMark() (right after the mark) until
    // dropMark(): a folder where millions of names come and go costs nothing for them.
    quint64 changeMark();
    bool wasThereSince(const QString &name, quint64 mark);
    void keepMark(const QString &name);
    void dropMark(const QString &name);
    // How many names are followed.
    int marks() const { return int(m_there.size()); }

signals:
    // name: the entry's name in the directory (no path).
    void fileChanged(const QString &name);
    void rescanNeeded();
    // The status line for a directory whose changes are not reported (or not all of them).
    void watchFailed(const QString &message);

private:
    struct Pending {
        qint64 first = 0;
        qint64 last = 0;
        quint64 order = 0;
    };

    // A directory as the file system knows it, whatever path leads to it.
    struct DirectoryId {
        quint64 device = 0;
        quint64 inode = 0;
        bool valid() const { return device || inode; }
        bool operator==(const DirectoryId &) const = default;
    };
    static DirectoryId directoryAt(const QByteArray &native);
    // Whether the path still leads to the directory watched (true without a watch).
    bool stillLeadsThere() const;
    void followPath();
    bool openInstance();
    void readEvents();
    void takeEvents();
    void changed(const QString &name, bool there);
    void lostTrack();
    void dropWatch();
    void report(const QString &message);
    void flushDue();
    void armTimer();
    static qint64 dueAt(const Pending &p);

    NameFilter m_filter;
    AddWatch m_addWatch;
    int m_fd = -1;
    int m_wd = -1;
    QString m_dir;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QElapsedTimer m_clock;
    QTimer m_timer;
    QTimer m_pause;  // between two takes of events
    QTimer m_follow; // checks where the path leads
    DirectoryId m_watched;
    QHash<QString, Pending> m_pending;
    quint64 m_order = 0;
    // When each followed file was last there (created, moved in, written), counted in the
    // changes; 0 when not since it is followed. Forgotten when the watch ends.
    QHash<QString, quint64> m_there;
    quint64 m_changes = 0;
    bool m_rescan = false;
    Pending m_rescanTimes;
    QString m_reported; // the last status line told; empty while watching works
};
