// SPDX-License-Identifier: GPL-3.0-or-later
#include "AmuleSource.h"

#include "ActivityLog.h"
#include "AmuleValues.h"
#include "DownloadList.h"
#include "MetParser.h"

#include <vector>

namespace {

bool sameValues(const clsPartFile &a, const clsPartFile &b)
{
    return a.FileName() == b.FileName() && a.FileFormat() == b.FileFormat() && a.FileType() == b.FileType() &&
           a.Size() == b.Size() && a.SizeCopied() == b.SizeCopied() &&
           a.PercentComplete() == b.PercentComplete() && a.Speed() == b.Speed() && a.Status() == b.Status() &&
           a.Priority() == b.Priority();
}

void completeRecord(clsPartFile &record)
{
    record.setStatus(QStringLiteral("Completed"));
    record.setSpeed(0);
    record.setSizeCopied(record.Size());
    record.setPercentComplete(100);
}

} // namespace

AmuleSource::AmuleSource(DownloadList &list, ActivityLog &log, QObject *parent)
    : QObject(parent), m_list(list), m_log(log), m_status(QStringLiteral("Aus"))
{
    m_lost.setSingleShot(true);
    connect(&m_lost, &QTimer::timeout, this, &AmuleSource::lostTooLong);
    connect(&m_client, &EcClient::downloadsUpdated, this, &AmuleSource::onUpdated);
    connect(&m_client, &EcClient::stateChanged, this, &AmuleSource::onStateChanged);
}

AmuleSource::~AmuleSource()
{
    m_client.disconnect(this);
}

QString AmuleSource::KeyFor(const QString &host, quint16 port, const QByteArray &hash)
{
    return QStringLiteral("amule://") + host + u':' + QString::number(port) + u'/' +
           QString::fromLatin1(hash.toHex().toUpper());
}

clsPartFile AmuleSource::RecordFor(const AmuleDownload &d)
{
    MetValues v;
    v.id = QString::fromLatin1(d.hash.toHex().toUpper());
    v.FileName = d.name;
    v.FileFormat = AmuleValues::FileFormat(d.name);
    v.FileType = AmuleValues::FileType(d.name);
    v.Size = d.size;
    v.Downloaded = qBound<qint64>(0, d.done, d.size);
    v.Priority = AmuleValues::PriorityText(d.priority);
    clsPartFile record;
    record.ReadValues(v);
    record.setSpeed(d.speed);
    record.setStatus(AmuleValues::StatusText(d));
    return record;
}

QString AmuleSource::where() const
{
    return m_client.host() + u':' + QString::number(m_client.port());
}

void AmuleSource::start(const QString &host, quint16 port, const QString &passwordHash)
{
    m_lost.stop();
    m_toldLost = false;
    if (!m_ours.isEmpty() && (host != m_client.host() || port != m_client.port()))
        m_list.clear(); // another daemon: its downloads are others
    if (m_list.count() == 0)
        m_ours.clear();
    m_cleared.clear();
    m_client.start(host, port, passwordHash);
}

void AmuleSource::stop()
{
    m_lost.stop();
    m_client.stop();
    if (!m_ours.isEmpty())
        m_list.clear();
    m_ours.clear();
    m_cleared.clear();
}

void AmuleSource::complete(int i)
{
    Download &d = m_list.edit(i);
    completeRecord(d.PartFile);
    d.State = DownloadState::Completed;
    m_list.notifyChanged(i);
}

void AmuleSource::onUpdated()
{
    QSet<QString> present;
    QList<Download> added;
    std::vector<char> leave(size_t(m_list.count()), 0);
    const QString host = m_client.host();
    const quint16 port = m_client.port();
    for (const AmuleDownload &d : m_client.downloads()) {
        if (d.hash.size() != 16 || d.size <= 0)
            continue; // not told enough yet
        const QString key = KeyFor(host, port, d.hash);
        present.insert(key);
        const bool finished = d.status == Ec::FileStatus::Complete;
        const int i = m_list.indexOf(key);
        if (i == 0) {
            // Ours and gone from the list while aMule still has it complete: the user cleared it.
            if (finished && (m_ours.contains(key) || m_cleared.contains(key))) {
                m_cleared.insert(key);
                m_ours.remove(key);
                continue;
            }
            clsPartFile record = RecordFor(d);
            if (finished)
                completeRecord(record);
            added.append(Download{key, record, finished ? DownloadState::Completed : DownloadState::Active});
            m_ours.insert(key);
            continue;
        }
        m_ours.insert(key);
        const Download &entry = m_list.at(i);
        if (entry.State == DownloadState::Completed)
            continue; // frozen, as with the folders
        clsPartFile record = RecordFor(d);
        if (finished) {
            m_list.edit(i).PartFile = record;
            complete(i);
        } else if (!sameValues(entry.PartFile, record)) {
            m_list.edit(i).PartFile = record;
            m_list.notifyChanged(i);
        }
    }
    // Left aMule's queue: finished ones complete, the others (cancelled) leave.
    for (auto it = m_ours.begin(); it != m_ours.end();) {
        if (present.contains(*it)) {
            ++it;
            continue;
        }
        const int i = m_list.indexOf(*it);
        if (i == 0) {
            it = m_ours.erase(it);
            continue;
        }
        const clsPartFile &r = m_list.at(i).PartFile;
        if (m_list.at(i).State == DownloadState::Completed) {
            ++it; // stays until Clear Completed
        } else if (r.Size() > 0 && r.SizeCopied() >= r.Size()) {
            complete(i);
            ++it;
        } else {
            leave[size_t(i - 1)] = 1;
            it = m_ours.erase(it);
        }
    }
    m_cleared.intersect(present);
    m_list.remove(leave);
    m_list.append(added);
    if (m_client.state() == EcClient::State::Connected)
        setStatus(QStringLiteral("Verbunden mit aMule %1 unter %2, %3 Downloads")
                      .arg(m_client.serverVersion(), where())
                      .arg(m_client.downloads().size()));
}

void AmuleSource::onStateChanged()
{
    switch (m_client.state()) {
    case EcClient::State::Off:
        setStatus(QStringLiteral("Aus"));
        break;
    case EcClient::State::Connecting:
        if (!m_toldLost)
            setStatus(QStringLiteral("Verbinde mit ") + where() + QStringLiteral(" …"));
        break;
    case EcClient::State::Connected:
        m_lost.stop();
        m_toldLost = false;
        m_log.AddTxt(
            QStringLiteral("aMule %1 unter %2 verbunden (EC).").arg(m_client.serverVersion(), where()), true);
        setStatus(QStringLiteral("Verbunden mit aMule %1 unter %2").arg(m_client.serverVersion(), where()));
        break;
    case EcClient::State::Waiting: {
        const QString text = QStringLiteral("aMule unter %1 nicht erreichbar: %2; neuer Versuch alle %3 s.")
                                 .arg(where(), m_client.problem())
                                 .arg(EcClient::ReconnectDelay / 1000);
        // One line per outage, however many tries it takes.
        if (!m_toldLost)
            m_log.AddTxt(text, true);
        m_toldLost = true;
        setStatus(QStringLiteral("Nicht erreichbar: ") + m_client.problem());
        // What aMule last told stays on the list for a while, but nothing is transferred that
        // we could know of.
        for (int i = 1; i <= m_list.count(); ++i) {
            const Download &d = m_list.at(i);
            if (m_ours.contains(d.Key) && d.State == DownloadState::Active && d.PartFile.Speed() != 0) {
                m_list.edit(i).PartFile.setSpeed(0);
                m_list.notifyChanged(i);
            }
        }
        if (!m_lost.isActive())
            m_lost.start(m_lostGrace);
        break;
    }
    case EcClient::State::Refused:
        m_log.AddTxt(
            QStringLiteral("aMule unter %1: %2 – bitte das EC-Passwort in den Optionen eintragen und "
                           "übernehmen.")
                .arg(where(), m_client.problem()),
            true);
        setStatus(QStringLiteral("Anmeldung abgelehnt: ") + m_client.problem());
        lostTooLong();
        break;
    }
}

void AmuleSource::lostTooLong()
{
    std::vector<char> leave(size_t(m_list.count()), 0);
    bool any = false;
    for (int i = 1; i <= m_list.count(); ++i) {
        const Download &d = m_list.at(i);
        if (m_ours.contains(d.Key) && d.State == DownloadState::Active) {
            leave[size_t(i - 1)] = 1;
            m_ours.remove(d.Key);
            any = true;
        }
    }
    if (any)
        m_list.remove(leave);
}

void AmuleSource::setStatus(const QString &status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged(status);
}
