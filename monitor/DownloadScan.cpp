// SPDX-License-Identifier: GPL-3.0-or-later
// The scan itself: the whole temporary directory read into the list, the second look, completed
// and gone downloads, the requests that wait for a running scan. Between scans the folder watches
// take over (DownloadScanEvents.cpp).
#include "DownloadScan.h"

#include "ActivityLog.h"
#include "DirectoryHandle.h"
#include "IncomingFiles.h"
#include "TempFolder.h"
#include "basError.h"
#include "Settings.h"

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>
#include <utility>

namespace {

ErrorInfo errorFrom(const std::exception &e)
{
    return basError::OwnError(0, QString::fromLocal8Bit(e.what()));
}

// Whether a read changed what the list and the LCD show of a download.
bool sameShown(const clsPartFile &a, const clsPartFile &b)
{
    return a.FileName() == b.FileName() && a.FileFormat() == b.FileFormat() && a.FileType() == b.FileType() &&
           a.Speed() == b.Speed() && a.Size() == b.Size() && a.SizeCopied() == b.SizeCopied() &&
           a.PercentComplete() == b.PercentComplete() && a.Status() == b.Status() &&
           a.Priority() == b.Priority();
}

// Hidden files in Incoming never count as a finished download.
bool isShownName(QByteArrayView name)
{
    return !name.startsWith('.');
}

} // namespace

DownloadScan::DownloadScan(const Settings &settings, DownloadList &list, ActivityLog &log, QObject *parent)
    : QObject(parent), m_settings(settings), m_folders(settings), m_list(list), m_log(log),
      m_tempWatch(&TempFolder::IsMetName), m_incomingWatch(&isShownName)
{
    tmrGetInfo.setInterval(ScanInterval);
    tmrGetInfo.stop();
    connect(&tmrGetInfo, &QTimer::timeout, this, &DownloadScan::tmrGetInfo_Timer);
    m_secondLook.setSingleShot(true);
    m_secondLook.setTimerType(Qt::PreciseTimer);
    connect(&m_secondLook, &QTimer::timeout, this, &DownloadScan::SecondLook);

    connect(&m_tempWatch, &FolderWatcher::fileChanged, this, &DownloadScan::UpdateFile);
    connect(&m_incomingWatch, &FolderWatcher::fileChanged, this, &DownloadScan::IncomingFile);
    for (FolderWatcher *watch : {&m_tempWatch, &m_incomingWatch}) {
        // Lost events, or a folder that went: one look at everything.
        connect(watch, &FolderWatcher::rescanNeeded, this, [this] {
            if (m_scanning)
                m_rescanDuringScan = true;
            else
                UpdateInfo();
        });
        connect(watch, &FolderWatcher::watchFailed, this,
                [this](const QString &message) { m_log.AddTxt(message, true); });
    }
    m_stillCheck.setSingleShot(true);
    m_stillCheck.setTimerType(Qt::PreciseTimer);
    connect(&m_stillCheck, &QTimer::timeout, this, &DownloadScan::stillCheck);
}

DownloadScan::~DownloadScan() = default;

void DownloadScan::stepFailed(ActivityLog &log, const QString &procedure)
{
    try {
        throw;
    } catch (const std::exception &e) {
        ReportFormError(log, errorFrom(e), m_reportOrigin, procedure, false, true);
    } catch (...) {
        ReportFormError(log, basError::OwnError(0, QString()), m_reportOrigin, procedure, false, true);
    }
}

DirectoryHandle DownloadScan::openFolder(const QString &tempVerz, int &error)
{
    if (tempVerz.isEmpty()) {
        error = ENOENT;
        return {};
    }
    DirectoryHandle folder(tempVerz);
    error = folder.error();
    return folder;
}

QString DownloadScan::nameIn(const DirectoryHandle &folder, const QString &key)
{
    if (folder.path().isEmpty() || !key.startsWith(folder.path()))
        return {};
    const QString name = key.mid(folder.path().size());
    return name.contains(QLatin1Char('/')) ? QString() : name;
}

void DownloadScan::reportFolders()
{
    const QString line = m_folders.amuleLine();
    if (line != m_amuleLine) {
        m_amuleLine = line;
        if (!line.isEmpty())
            m_log.AddTxt(line, true);
    }
    // A missing Incoming lets no download complete: said once, until it changes.
    const DownloadFolders::Folder &incoming = m_folders.incoming();
    const QString problem = incoming.From == DownloadFolders::Source::Setting && !incoming.Problem.isEmpty()
                                ? QStringLiteral("Incoming-Verzeichnis '") + incoming.Path +
                                      QStringLiteral("' ") + incoming.Problem + u'!'
                                : QString();
    if (problem != m_incomingMessage) {
        m_incomingMessage = problem;
        if (!problem.isEmpty())
            m_log.AddTxt(problem, true);
        emit folderProblemsChanged();
    }
}

void DownloadScan::setSuspended(bool suspended)
{
    if (suspended == m_suspended)
        return;
    m_suspended = suspended;
    if (suspended) {
        clear();
        if (!tmrGetInfo.isActive())
            tmrGetInfo.start();
    }
}

bool DownloadScan::IniteDonkey()
{
    if (m_suspended) {
        if (!tmrGetInfo.isActive())
            tmrGetInfo.start();
        return true; // the timer runs, for AfterScan
    }
    // Taken silently: while a path is typed this runs at every key; the scan that follows says
    // what has come of it.
    m_folders.refresh();
    // An existing directory is enough, empty or not: downloads added later must be seen too.
    // The folders end in their separator.
    const QString tempVerz = tempFolder();
    const bool usable = !tempVerz.isEmpty() && QFileInfo(tempVerz).isDir();
    if (!usable)
        tmrGetInfo.stop();
    else if (!tmrGetInfo.isActive())
        tmrGetInfo.start();
    watchFolders();
    return usable;
}

void DownloadScan::tmrGetInfo_Timer()
{
    if (m_scanning)
        return; // a tick inside an event loop of the running scan; the reconnect waits for its end
    guarded(m_log, QStringLiteral("tmrGetInfo_Timer"), [this] { UpdateInfo(); });
    if (AfterScan)
        guarded(m_log, QStringLiteral("tmrGetInfo_Timer"), [this] { AfterScan(); });
}

void DownloadScan::UpdateInfo()
{
    if (m_scanning || m_suspended)
        return;
    m_scanning = true;
    guarded(m_log, QStringLiteral("UpdateInfo"), [this] {
        m_folders.refresh();
        reportFolders();
        watchFolders();
    });
    scanSteps();
    m_scanning = false;

    // Requests that came in while the scan ran an event loop.
    if (m_clearCompletedPending) {
        m_clearCompletedPending = false;
        ClearCompleted();
    }
    if (m_clearPending) {
        m_clearPending = false;
        clear();
    }
    catchUp();
    armLooks(); // a look that fell due during the scan
    scheduleStillCheck();
}

QString DownloadScan::incomingName(const clsPartFile &record)
{
    // The list shows a control character as a blank, and "Run" opens what the list shows.
    return DownloadList::ShownName(record.FileName());
}

bool DownloadScan::dataFileExists(const Download &d, const DirectoryHandle &folder,
                                  const TempFolder::MetListing *listing) const
{
    if (d.PartFile.MetFileDir() != folder.path() || !folder.isOpen())
        return d.PartFile.DataFileExists();
    const QString name = d.PartFile.DataFileName();
    if (name.isEmpty())
        return false;
    return listing ? listing->holds(name) : folder.isRegularFile(name);
}

void DownloadScan::scanSteps()
{
    const QString procedure = QStringLiteral("UpdateInfo");

    // The directory check is the listing itself. It is complete before anything else touches the
    // disk.
    const QString tempVerz = tempFolder();
    int folderError = 0;
    const DirectoryHandle folder = openFolder(tempVerz, folderError);
    const quint64 mark = m_tempWatch.changeMark();
    const TempFolder::MetListing listing =
        folderError ? TempFolder::MetListing{{}, {}, {}, folderError} : TempFolder::MetFiles(folder);
    if (listing.error) {
        guarded(m_log, procedure, [&] { folderUnusable(TempFolder::Problem(tempVerz, listing.error)); });
        return;
    }
    if (!m_folderMessage.isEmpty()) {
        m_folderMessage.clear();
        emit folderProblemsChanged();
    }

    // Discovery: a file in the list is read again unless its download is completed; a file
    // that is not is read after the others and joins the list once it reads.
    QStringList newKeys;
    guarded(m_log, procedure, [&] {
        for (int i = 1; i <= m_list.count(); ++i) {
            Download::ScanMarks &m = m_list.edit(i).Marks;
            m.listedBefore = m.listed;
            m.listed = false;
            m.seen = false;
        }
        for (qsizetype j = 0; j < listing.names.size(); ++j) {
            if (m_clearPending)
                return;
            const QString key = tempVerz + listing.names.at(j);
            const int i = m_list.indexOf(key);
            if (!i) {
                newKeys << key;
                continue;
            }
            Download &d = m_list.edit(i);
            d.Marks.listed = true;
            d.Marks.listedAt = qint32(j);
            if (d.State == DownloadState::Completed)
                continue; // frozen
            d.Marks.seen = true;
            d.PartFile.setClock(m_clock);
        }
        // Files that did not read and are gone now are forgotten.
        if (!m_unread.isEmpty()) {
            const QSet<QString> listedNew(newKeys.cbegin(), newKeys.cend());
            m_unread.removeIf([&](const auto &it) { return !listedNew.contains(it.key()); });
        }
    });

    // Refresh. After it, "seen" marks what stays as it is: an active download read in this
    // scan, or a completed one, while its data file is there (as the listing found it).
    const int n = m_list.count();
    for (int i = 1; i <= n && i <= m_list.count() && !m_clearPending; ++i) {
        guarded(m_log, procedure, [&] {
            if (m_list.at(i).Marks.seen)
                refreshEntry(i, folder, listing);
        });
        guarded(m_log, procedure, [&] {
            Download &d = m_list.edit(i);
            if (d.Marks.seen || d.State == DownloadState::Completed)
                d.Marks.seen = dataFileExists(d, folder, &listing);
            d.Marks.listedAt = -1;
        });
    }

    // Decision; the downloads that have gone leave together at the end.
    guarded(m_log, procedure, [&] {
        std::vector<char> leave(size_t(m_list.count()), 0);
        IncomingFiles incoming(incomingFolder());
        for (int i = 1; i <= m_list.count() && !m_clearPending; ++i) {
            Download &d = m_list.edit(i);
            if (d.Marks.listed)
                endLook(d);
            if (d.Marks.seen) {
                d.Marks.seen = false;
                continue;
            }
            // A download whose data file is still there runs on, whatever lies in Incoming under
            // its name (an older download of that name, a common name): only the ones read or
            // completed had their data file looked at in the refresh.
            const bool dataGone =
                d.Marks.listed || d.State == DownloadState::Completed || !dataFileExists(d, folder, &listing);
            if (dataGone && incoming.holds(incomingName(d.PartFile))) {
                endLook(d);
                completeAt(i);
            } else if (!d.Marks.listed && (d.Marks.listedBefore || d.Marks.secondLook) &&
                       d.PartFile.HasBeenRead()) {
                // Its metadata file was there at the scan before. Most often the client is
                // saving it: deleted, not yet written again. The download keeps its place and
                // values until the second look (also when a refresh misses it meanwhile); a
                // completed one is looked at like a running one from now on.
                missed(d, mark);
                if (d.State == DownloadState::Completed) {
                    d.State = DownloadState::Active;
                    m_list.notifyChanged(i);
                }
            } else {
                leave[size_t(i - 1)] = 1;
            }
        }
        if (!m_clearPending)
            m_list.remove(leave);
    });

    // The new files, appended after the others in the order of the listing.
    guarded(m_log, procedure, [&] {
        if (!m_clearPending)
            readNew(folder, newKeys, false, &listing);
    });
}

void DownloadScan::readNew(const DirectoryHandle &folder, const QStringList &keys, bool secondLook,
                           const TempFolder::MetListing *listing)
{
    QList<Download> joining;
    std::optional<IncomingFiles> incoming;
    for (const QString &key : keys) {
        Unread &u = m_unread[key];
        if (secondLook && !u.secondLook)
            continue;
        u.secondLook = false;
        u.lookDue = 0;
        u.record.setClock(m_clock);
        // A file that has never read is no download (yet): the list never shows an empty one.
        const QString name = nameIn(folder, key);
        if (u.record.GetInfos(folder, name)) {
            Download d{key, u.record};
            m_unread.remove(key);
            d.Marks.listed = true;
            if (listing)
                d.ReadStamp = listing->trusted(listing->stampOf(name));
            if (!dataFileExists(d, folder, listing)) {
                // Finished before we met it: it joins as completed when its file lies in Incoming.
                if (!incoming)
                    incoming.emplace(incomingFolder());
                if (!incoming->holds(incomingName(d.PartFile)))
                    continue;
                complete(d.PartFile);
                d.State = DownloadState::Completed;
            }
            joining << std::move(d);
            continue;
        }
        const MetProblem problem = u.record.LastProblem();
        if (problem == MetProblem::Missing) {
            m_unread.remove(key); // gone since the listing
            continue;
        }
        if (m_reported.contains(key))
            continue;
        // A file the client is writing at this moment reads a moment later: only a file that
        // still fails a while after its first failure is told of. Half the second look's delay,
        // as its timer may fire a little early.
        const qint64 now = m_clock->msecs();
        if (!u.failedBefore || now - u.firstFailure < SecondLookDelay / 2) {
            if (!u.failedBefore) {
                u.failedBefore = true;
                u.firstFailure = now;
            }
            u.secondLook = true;
            scheduleLook(key, u.lookDue);
            continue;
        }
        m_reported.insert(key);
        m_log.AddTxt(TempFolder::FileProblem(key, problem, u.record.LastProblemDetail()), true);
    }
    m_list.append(std::move(joining));
}

void DownloadScan::folderUnusable(const QString &message)
{
    if (message != m_folderMessage) {
        m_folderMessage = message;
        m_log.AddTxt(message, true);
        emit folderProblemsChanged();
    }
    // Nothing can be known about the downloads: they leave as if their files had gone, and the
    // LCD is blanked once the last has left. Completed ones depend on Incoming only and stay.
    m_secondLook.stop();
    m_looks.clear();
    m_unread.clear();
    std::vector<char> leave(size_t(m_list.count()), 0);
    for (int i = 1; i <= m_list.count(); ++i) {
        Download &d = m_list.edit(i);
        endLook(d);
        leave[size_t(i - 1)] = d.State != DownloadState::Completed;
    }
    m_list.remove(leave);
}

void DownloadScan::SecondLook()
{
    if (m_scanning || m_clearPending)
        return; // the running scan sets the timer again at its end
    const qint64 now = m_clock->msecs();
    std::vector<std::pair<qint64, QString>> due;
    while (!m_looks.empty() && m_looks.front().first <= now) {
        due.push_back(std::move(m_looks.front()));
        m_looks.pop_front();
    }
    guarded(m_log, QStringLiteral("SecondLook"), [&] {
        if (due.empty())
            return;
        const QString tempVerz = tempFolder();
        int folderError = 0;
        const DirectoryHandle folder = openFolder(tempVerz, folderError);
        if (folderError) {
            folderUnusable(TempFolder::Problem(tempVerz, folderError));
            return;
        }
        secondLookAt(folder, due);
    });
    armLooks();
    scheduleStillCheck();
}

void DownloadScan::secondLookAt(const DirectoryHandle &folder,
                                const std::vector<std::pair<qint64, QString>> &due)
{
    const quint64 mark = m_tempWatch.changeMark();
    IncomingFiles incoming(incomingFolder());
    QStringList leaving;
    QStringList waiting;
    for (const auto &[dueAt, key] : due) {
        const QString name = nameIn(folder, key);
        const int i = m_list.indexOf(key);
        if (!i) {
            auto u = m_unread.find(key);
            if (u != m_unread.end() && u->secondLook && u->lookDue == dueAt)
                waiting << key;
            else
                m_tempWatch.dropMark(name);
            continue;
        }
        Download &d = m_list.edit(i);
        if (!d.Marks.secondLook || d.Marks.lookDue != dueAt) {
            if (!d.Marks.secondLook)
                m_tempWatch.dropMark(name); // decided meanwhile
            continue;
        }
        d.Marks.secondLook = false;
        d.Marks.lookDue = 0;
        if (d.State == DownloadState::Completed) {
            m_tempWatch.dropMark(name);
            continue;
        }
        if (!name.isEmpty() && folder.isRegularFile(name)) {
            // Back (perhaps still being written): read it now. The read counts the interval of
            // the scan that missed it, so the speed stays right.
            d.Marks.listed = true;
            readEntry(i, &folder);
            if (dataFileExists(m_list.at(i), folder)) {
                m_tempWatch.dropMark(name);
                continue;
            }
        }
        Download &now = m_list.edit(i);
        const bool dataThere = dataFileExists(now, folder);
        if (dataThere && m_tempWatch.wasThereSince(name, now.Marks.missedAt)) {
            // Gone just now, but written again since it was missed: a client that saves it
            // without a rest, caught between deleting it and writing it once more. It keeps its
            // row; the next look, or the watch's report of the save, decides.
            now.Marks.missedAt = mark;
            now.Marks.secondLook = true;
            scheduleLook(key, now.Marks.lookDue);
            continue;
        }
        m_tempWatch.dropMark(name);
        if (!dataThere && incoming.holds(incomingName(now.PartFile)))
            completeAt(i);
        else
            leaving << key;
    }
    // A listener of the list may have changed it meanwhile: the positions are taken now.
    if (!leaving.isEmpty()) {
        std::vector<char> leave(size_t(m_list.count()), 0);
        for (const QString &key : std::as_const(leaving))
            if (const int i = m_list.indexOf(key))
                leave[size_t(i - 1)] = 1;
        m_list.remove(leave);
    }
    // New files that did not read before, in the order of the listing.
    waiting.sort();
    readNew(folder, waiting, true);
}

void DownloadScan::scheduleLook(const QString &key, qint64 &due)
{
    due = m_clock->msecs() + SecondLookDelay;
    m_looks.emplace_back(due, key);
    if (m_looks.size() == 1)
        armLooks();
}

void DownloadScan::armLooks()
{
    if (m_looks.empty()) {
        m_secondLook.stop();
        return;
    }
    const qint64 wait = m_looks.front().first - m_clock->msecs();
    m_secondLook.start(int(std::clamp<qint64>(wait, 0, SecondLookDelay)));
}

void DownloadScan::endLook(Download &d)
{
    if (!d.Marks.secondLook)
        return;
    d.Marks.secondLook = false;
    d.Marks.lookDue = 0;
    m_tempWatch.dropMark(d.Key.mid(d.Key.lastIndexOf(QLatin1Char('/')) + 1));
}

void DownloadScan::missed(Download &d, quint64 mark)
{
    // While it waits, its first miss counts: a file written again since then is being saved,
    // and its look comes a full delay after that miss.
    if (d.Marks.secondLook)
        return;
    d.Marks.missedAt = mark;
    d.Marks.secondLook = true;
    m_tempWatch.keepMark(d.Key.mid(d.Key.lastIndexOf(QLatin1Char('/')) + 1));
    scheduleLook(d.Key, d.Marks.lookDue);
}

void DownloadScan::complete(clsPartFile &record)
{
    record.setStatus(QStringLiteral("Completed"));
    record.setSpeed(0);
    record.setSizeCopied(record.Size());
    record.setPercentComplete(100);
}

void DownloadScan::completeAt(int i)
{
    Download &d = m_list.edit(i);
    complete(d.PartFile);
    d.State = DownloadState::Completed;
    m_list.notifyChanged(i);
}

void DownloadScan::GetInfo(int i)
{
    readEntry(i, nullptr);
}

bool DownloadScan::readEntry(int i, const DirectoryHandle *folder)
{
    if (i < 1 || i > m_list.count())
        return false;
    Download &d = m_list.edit(i);
    const clsPartFile lastGood = d.PartFile;
    const QString name = folder ? nameIn(*folder, d.Key) : QString();
    const bool ok = name.isEmpty() ? d.PartFile.GetInfos(d.Key) : d.PartFile.GetInfos(*folder, name);
    if (!ok) {
        if (lastGood.HasBeenRead())
            d.PartFile.KeepLastGood(lastGood);
        return false;
    }
    // A read that changed nothing shown is not told: the views redraw only what changed.
    if (!sameShown(lastGood, d.PartFile) || !lastGood.HasBeenRead())
        m_list.notifyChanged(i);
    return true;
}

void DownloadScan::refreshEntry(int i, const DirectoryHandle &folder, const TempFolder::MetListing &listing)
{
    Download &d = m_list.edit(i);
    const FileStamp stamp = d.Marks.listedAt >= 0 ? listing.stamps.at(d.Marks.listedAt) : FileStamp{};
    if (stamp.valid() && d.ReadStamp == stamp) {
        // The file is as it was at its last read: the same bytes would read the same, only the
        // time goes on (the speed of a download that stands goes to 0).
        const qint64 speed = d.PartFile.Speed();
        const QString status = d.PartFile.Status();
        if (d.PartFile.ReadUnchanged()) {
            if (speed != d.PartFile.Speed() || status != d.PartFile.Status())
                m_list.notifyChanged(i);
            return;
        }
    }
    d.ReadStamp = {};
    const QString key = d.Key;
    if (readEntry(i, &folder) && m_list.indexOf(key) == i)
        m_list.edit(i).ReadStamp = listing.trusted(stamp);
}

void DownloadScan::ClearCompleted()
{
    if (m_scanning) {
        m_clearCompletedPending = true;
        return;
    }
    std::vector<char> leave(size_t(m_list.count()), 0);
    for (int i = 1; i <= m_list.count(); ++i)
        leave[size_t(i - 1)] = m_list.at(i).State == DownloadState::Completed;
    m_list.remove(leave);
}

void DownloadScan::clear()
{
    if (m_scanning) {
        m_clearPending = true;
        return;
    }
    m_secondLook.stop();
    m_looks.clear();
    m_unread.clear();
    m_stillCheck.stop();
    // Nothing is to come back before the next scan.
    m_tempWatch.unwatch();
    m_incomingWatch.unwatch();
    m_changedDuringScan.clear();
    m_incomingDuringScan.clear();
    m_list.clear();
}
