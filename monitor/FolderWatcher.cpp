// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderWatcher.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace {

// Written and closed, moved in, created, deleted, moved out; and the directory itself going.
constexpr quint32 WatchMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                              IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// Reads per wake-up: a writer that never stops must not keep the event loop to itself.
constexpr int ReadsPerWakeUp = 16;
// After a take of events the next waits this long, and the kernel gathers them meanwhile: a
// writer that never stops costs one wake-up per pause, not one per change.
constexpr int PauseBetweenTakes = 10;

QString reasonOf(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("Grenze der Dateiüberwachungen erreicht");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("zu viele Dateiüberwachungen offen");
    case ENOMEM:
        return QStringLiteral("nicht genug Speicher");
    case ENOSYS:
    case EINVAL:
    case EOPNOTSUPP:
        return QStringLiteral("vom Dateisystem nicht unterstützt");
    default:
        return QStringLiteral("Fehler %1 (%2)").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

// Failures that keep the directory from being listed too: the scan tells of those.
bool scanTellsOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case ELOOP:
    case ENAMETOOLONG:
    case EIO:
    case ESTALE:
    case ENOTCONN:
        return true;
    default:
        return false;
    }
}

QString failureLine(const QString &dir, int error)
{
    return QStringLiteral("Verzeichnis '") + dir + QStringLiteral("' kann nicht überwacht werden (") +
           reasonOf(error) + QStringLiteral("): Änderungen erscheinen erst beim Durchlauf alle 30 Sekunden.");
}

// File systems whose files other machines change: the kernel hears only of the changes made here.
bool onNetworkDrive(const QByteArray &native)
{
    struct statfs fs;
    if (::statfs(native.constData(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x01021997UL: // 9P
    case 0x5346414FUL: // AFS
    case 0x00C36400UL: // Ceph
    case 0x73757245UL: // Coda
        return true;
    default:
        return false;
    }
}

} // namespace

FolderWatcher::FolderWatcher(NameFilter filter, QObject *parent)
    : QObject(parent), m_filter(std::move(filter))
{
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FolderWatcher::flushDue);
    m_follow.setInterval(FollowInterval);
    connect(&m_follow, &QTimer::timeout, this, &FolderWatcher::followPath);
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, [this] {
        if (m_notifier)
            m_notifier->setEnabled(true);
    });
}

FolderWatcher::~FolderWatcher()
{
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

void FolderWatcher::setAddWatch(AddWatch addWatch)
{
    m_addWatch = std::move(addWatch);
}

bool FolderWatcher::watch(const QString &dir)
{
    if (dir.isEmpty()) {
        unwatch();
        return false;
    }
    if (dir != m_dir) {
        unwatch();
        m_dir = dir;
    }
    const QByteArray native = QFile::encodeName(dir);
    if (native.contains('\0'))
        return false;
    if (!openInstance())
        return false;
    m_follow.start();
    // Which directory the watch is on, to see when the path comes to lead to another one: taken
    // before and after setting it, so a path swapped meanwhile is not taken for the watched one.
    int wd = -1;
    int error = 0;
    DirectoryId id;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DirectoryId before = directoryAt(native);
        errno = 0;
        wd = m_addWatch ? m_addWatch(m_fd, native.constData(), WatchMask)
                        : ::inotify_add_watch(m_fd, native.constData(), WatchMask);
        error = errno ? errno : EINVAL;
        id = directoryAt(native);
        if (wd < 0 || id == before)
            break;
    }
    if (wd < 0) {
        dropWatch();
        if (!scanTellsOf(error))
            report(failureLine(dir, error));
        return false;
    }
    if (m_wd >= 0 && m_wd != wd) {
        // The path leads to another directory now: what the old one told is none of ours.
        ::inotify_rm_watch(m_fd, m_wd);
        m_pending.clear();
        m_there.clear();
    }
    m_wd = wd;
    m_watched = id;
    if (onNetworkDrive(native))
        report(
            QStringLiteral("Verzeichnis '") + dir +
            QStringLiteral("' liegt auf einem Netzlaufwerk: Änderungen von anderen Rechnern erscheinen erst "
                           "beim Durchlauf alle 30 Sekunden."));
    else
        m_reported.clear();
    return true;
}

void FolderWatcher::unwatch()
{
    dropWatch();
    m_notifier.reset();
    m_pause.stop();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_dir.clear();
    m_pending.clear();
    m_there.clear();
    m_rescan = false;
    m_timer.stop();
    m_follow.stop();
    m_reported.clear();
}

FolderWatcher::DirectoryId FolderWatcher::directoryAt(const QByteArray &native)
{
    struct stat st;
    if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

bool FolderWatcher::stillLeadsThere() const
{
    return m_wd < 0 || (m_watched.valid() && directoryAt(QFile::encodeName(m_dir)) == m_watched);
}

void FolderWatcher::followPath()
{
    if (m_dir.isEmpty()) {
        m_follow.stop();
        return;
    }
    if (m_wd >= 0) {
        if (stillLeadsThere())
            return;
        // A link re-pointed, the folder replaced: the old one's changes are none of ours, the new
        // one is watched from now on and looked at whole.
        dropWatch();
        lostTrack();
    }
    // Gone: watched again as soon as the path leads to a directory, and looked at whole then.
    if (watch(m_dir))
        lostTrack();
}

bool FolderWatcher::openInstance()
{
    if (m_fd >= 0)
        return true;
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        report(failureLine(m_dir, errno ? errno : EINVAL));
        return false;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &FolderWatcher::readEvents);
    return true;
}

void FolderWatcher::dropWatch()
{
    if (m_wd >= 0 && m_fd >= 0)
        ::inotify_rm_watch(m_fd, m_wd);
    m_wd = -1;
    m_watched = {};
    m_there.clear();
}

void FolderWatcher::report(const QString &message)
{
    if (message == m_reported)
        return;
    m_reported = message;
    emit watchFailed(message);
}

void FolderWatcher::readEvents()
{
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_pause.start(PauseBetweenTakes);
    }
    takeEvents();
}

void FolderWatcher::takeEvents()
{
    for (int round = 0; round < ReadsPerWakeUp && m_fd >= 0; ++round) {
        alignas(inotify_event) char buffer[16384];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        const char *p = buffer;
        const char *const end = buffer + n;
        while (p + sizeof(inotify_event) <= end) {
            const auto *event = reinterpret_cast<const inotify_event *>(p);
            p += sizeof(inotify_event) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                lostTrack();
                continue;
            }
            if (m_wd < 0 || event->wd != m_wd)
                continue; // a watch given up before
            if (event->mask & IN_IGNORED) {
                m_wd = -1; // the kernel dropped it (directory deleted, unmounted)
                m_watched = {};
                m_there.clear();
                lostTrack();
                continue;
            }
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                dropWatch(); // a directory moved away would go on reporting under its new name
                lostTrack();
                continue;
            }
            if (event->len == 0 || (event->mask & IN_ISDIR))
                continue;
            const QByteArrayView raw(event->name, qsizetype(qstrnlen(event->name, event->len)));
            if (m_filter && !m_filter(raw))
                continue;
            const QByteArray bytes = raw.toByteArray();
            const QString name = QFile::decodeName(bytes);
            if (QFile::encodeName(name) != bytes)
                continue; // could never be opened again under its text
            changed(name, event->mask & (IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE));
        }
    }
}

quint64 FolderWatcher::changeMark()
{
    if (m_wd >= 0)
        takeEvents();
    return m_changes;
}

bool FolderWatcher::wasThereSince(const QString &name, quint64 mark)
{
    if (m_wd < 0)
        return false;
    takeEvents();
    return m_there.value(name, 0) > mark;
}

void FolderWatcher::keepMark(const QString &name)
{
    if (m_wd >= 0 && !name.isEmpty())
        if (!m_there.contains(name))
            m_there.insert(name, 0);
}

void FolderWatcher::dropMark(const QString &name)
{
    m_there.remove(name);
}

void FolderWatcher::changed(const QString &name, bool there)
{
    ++m_changes;
    if (there) {
        auto mark = m_there.find(name);
        if (mark != m_there.end())
            *mark = m_changes;
    }
    if (m_rescan)
        return; // the look at everything comes after this change and covers it
    const qint64 now = m_clock.elapsed();
    auto it = m_pending.find(name);
    if (it == m_pending.end())
        m_pending.insert(name, Pending{now, now, ++m_order});
    else
        it->last = now;
    armTimer();
}

void FolderWatcher::lostTrack()
{
    // The files that wait are looked at by the rescan, which comes after their changes.
    m_pending.clear();
    const qint64 now = m_clock.elapsed();
    if (!m_rescan)
        m_rescanTimes = Pending{now, now, 0};
    else
        m_rescanTimes.last = now;
    m_rescan = true;
    armTimer();
}

qint64 FolderWatcher::dueAt(const Pending &p)
{
    return std::min(p.last + QuietTime, p.first + LongestWait);
}

void FolderWatcher::armTimer()
{
    // A change just now is due no earlier than any that waits already: only an idle timer is set.
    if (!m_timer.isActive())
        m_timer.start(QuietTime);
}

void FolderWatcher::flushDue()
{
    const qint64 now = m_clock.elapsed();
    if (m_rescan) {
        if (dueAt(m_rescanTimes) <= now) {
            m_rescan = false;
            emit rescanNeeded();
        } else {
            m_timer.start(int(std::max<qint64>(1, dueAt(m_rescanTimes) - now)));
        }
        return;
    }
    qint64 next = std::numeric_limits<qint64>::max();
    std::vector<std::pair<quint64, QString>> due;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        const qint64 at = dueAt(*it);
        if (at <= now) {
            due.emplace_back(it->order, it.key());
            it = m_pending.erase(it);
        } else {
            next = std::min(next, at);
            ++it;
        }
    }
    if (next != std::numeric_limits<qint64>::max())
        m_timer.start(int(std::max<qint64>(1, next - now)));
    if (!due.empty() && !stillLeadsThere()) {
        // Replaced since: these changes were in the folder that stood there before.
        followPath();
        return;
    }
    std::sort(due.begin(), due.end());
    const QString dir = m_dir;
    QPointer<FolderWatcher> self(this);
    for (const auto &entry : due) {
        emit fileChanged(entry.second);
        if (!self || m_dir != dir)
            return; // the directory changed under a slot: the rest belong to the old one
    }
}
