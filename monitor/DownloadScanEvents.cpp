// SPDX-License-Identifier: GPL-3.0-or-later
// The scan's reaction to the folder watches between two scans: one changed metadata file, one
// file landing in Incoming, the changes told while a scan ran, and the still check of downloads
// whose count has stopped growing.
#include "DownloadScan.h"

#include "DirectoryHandle.h"
#include "IncomingFiles.h"
#include "Settings.h"

#include <algorithm>
#include <limits>
#include <utility>

void DownloadScan::setAddWatch(const FolderWatcher::AddWatch &addWatch)
{
    m_tempWatch.setAddWatch(addWatch);
    m_incomingWatch.setAddWatch(addWatch);
}

void DownloadScan::watchFolders()
{
    // A folder that is missing or refused is tried again at the next scan; the watcher tells of
    // a refusal once.
    const QString tempVerz = tempFolder();
    if (tempVerz.isEmpty())
        m_tempWatch.unwatch();
    else
        m_tempWatch.watch(tempVerz);
    const QString incoming = incomingFolder();
    if (incoming.isEmpty())
        m_incomingWatch.unwatch();
    else
        m_incomingWatch.watch(incoming);
}

void DownloadScan::catchUp()
{
    if (m_rescanDuringScan) {
        m_rescanDuringScan = false;
        m_changedDuringScan.clear();
        m_incomingDuringScan.clear();
        UpdateInfo();
        return;
    }
    for (const QString &name : std::exchange(m_changedDuringScan, {}))
        UpdateFile(name);
    for (const QString &name : std::exchange(m_incomingDuringScan, {}))
        IncomingFile(name);
}

void DownloadScan::UpdateFile(const QString &name)
{
    if (m_suspended)
        return;
    if (m_scanning) {
        m_changedDuringScan.insert(name); // the running scan may have read it before the change
        return;
    }
    guarded(m_log, QStringLiteral("UpdateFile"), [&] { updateFile(name); });
    scheduleStillCheck();
}

void DownloadScan::updateFile(const QString &name)
{
    const QString tempVerz = tempFolder();
    int folderError = 0;
    const DirectoryHandle folder = openFolder(tempVerz, folderError);
    if (folderError || name.isEmpty())
        return; // the scan tells of the folder
    const QString key = tempVerz + name;
    const quint64 mark = m_tempWatch.changeMark();
    const bool there = folder.isRegularFile(name);
    const int i = m_list.indexOf(key);
    if (!i) {
        if (there)
            readNew(folder, {key}, false);
        return;
    }
    Download &d = m_list.edit(i);
    if (d.State == DownloadState::Completed)
        return; // frozen; the scan looks at it
    if (there) {
        d.Marks.listed = true;
        endLook(d);
        readEntry(i, &folder);
        if (dataFileExists(m_list.at(i), folder))
            return;
        IncomingFiles incoming(incomingFolder());
        if (incoming.holds(incomingName(m_list.at(i).PartFile)))
            completeAt(i);
        else
            m_list.removeAt(i);
        return;
    }
    // Deleted. While its data file is there it is no finished download, whatever lies in
    // Incoming under its name: most often the client is saving it and writes it again at once;
    // the second look decides, as after a scan that missed it.
    IncomingFiles incoming(incomingFolder());
    if (!dataFileExists(d, folder) && incoming.holds(incomingName(d.PartFile))) {
        endLook(d);
        completeAt(i);
    } else if (d.PartFile.HasBeenRead()) {
        d.Marks.listed = false;
        missed(d, mark);
    } else {
        m_list.removeAt(i);
    }
}

void DownloadScan::IncomingFile(const QString &name)
{
    if (m_suspended)
        return;
    if (m_scanning) {
        m_incomingDuringScan.insert(name);
        return;
    }
    guarded(m_log, QStringLiteral("IncomingFile"), [&] { incomingFile(name); });
}

void DownloadScan::incomingFile(const QString &name)
{
    IncomingFiles incoming(incomingFolder());
    if (!incoming.holds(name))
        return; // gone again, or not a file
    int folderError = 0;
    const DirectoryHandle folder = openFolder(tempFolder(), folderError);
    if (folderError)
        return;
    // Completed as the scan would find it: the file lies in Incoming and the data file has gone
    // from the temporary directory (a client moves it there first). A download whose data file
    // is still there runs on: the file in Incoming is another one of the same name.
    for (const QString &key : m_list.keysNamed(name)) {
        const int i = m_list.indexOf(key);
        if (!i)
            continue; // gone under a listener of an earlier one
        const Download &d = m_list.at(i);
        if (d.State == DownloadState::Completed || incomingName(d.PartFile) != name)
            continue;
        if (dataFileExists(d, folder))
            continue;
        endLook(m_list.edit(i));
        completeAt(i);
    }
}

void DownloadScan::scheduleStillCheck()
{
    qint64 due = std::numeric_limits<qint64>::max();
    for (int i = 1; i <= m_list.count(); ++i) {
        const Download &d = m_list.at(i);
        if (d.State == DownloadState::Active && d.PartFile.Speed() > 0)
            due = std::min(due, d.PartFile.LastGainAt() + SpeedMeter::StillTime);
    }
    if (due == std::numeric_limits<qint64>::max()) {
        m_stillCheck.stop();
        return;
    }
    m_stillCheck.start(int(std::clamp<qint64>(due - m_clock->msecs(), 0, std::numeric_limits<int>::max())));
}

void DownloadScan::stillCheck()
{
    if (m_scanning)
        return; // the scan reads them all and sets the check again
    const qint64 now = m_clock->msecs();
    guarded(m_log, QStringLiteral("UpdateFile"), [&] {
        int folderError = 0;
        const DirectoryHandle folder = openFolder(tempFolder(), folderError);
        for (int i = 1; i <= m_list.count(); ++i) {
            const Download &d = m_list.at(i);
            if (d.State == DownloadState::Active && d.PartFile.Speed() > 0 &&
                d.PartFile.LastGainAt() + SpeedMeter::StillTime <= now)
                readEntry(i, folderError ? nullptr : &folder);
        }
    });
    // A file that could not be read just now (being written) is read again by what comes next.
    qint64 due = std::numeric_limits<qint64>::max();
    for (int i = 1; i <= m_list.count(); ++i) {
        const Download &d = m_list.at(i);
        if (d.State == DownloadState::Active && d.PartFile.Speed() > 0)
            due = std::min(due, d.PartFile.LastGainAt() + SpeedMeter::StillTime);
    }
    if (due != std::numeric_limits<qint64>::max())
        m_stillCheck.start(
            int(std::clamp<qint64>(due - now, SecondLookDelay, std::numeric_limits<int>::max())));
}
