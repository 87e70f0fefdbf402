// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EcClient.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

class ActivityLog;
class DownloadList;
class clsPartFile;

// The downloads of an aMule daemon, read over EC, in the download list the folder scan would
// otherwise fill: name, format and type from the name, size, bytes done, percent, aMule's own
// speed, status and priority. A download aMule finishes is "Completed" and stays until Clear
// Completed, as with the folders; one that leaves aMule's queue unfinished leaves the list.
// While the daemon cannot be reached the rows keep their values with speed 0; after LostGrace
// without a connection the running ones leave, the completed ones stay.
class AmuleSource : public QObject {
    Q_OBJECT
public:
    static constexpr int LostGrace = 30000;

    // list and log must outlive the source.
    AmuleSource(DownloadList &list, ActivityLog &log, QObject *parent = nullptr);
    ~AmuleSource() override;

    // Reads host:port from now on (a running connection is closed first).
    void start(const QString &host, quint16 port, const QString &passwordHash);
    // Stops reading and takes its downloads off the list.
    void stop();
    bool isOn() const { return m_client.state() != EcClient::State::Off; }

    // The key of a download in the list: names the daemon and the file hash.
    static QString KeyFor(const QString &host, quint16 port, const QByteArray &hash);
    // The record the list shows for d.
    static clsPartFile RecordFor(const AmuleDownload &d);

    EcClient &client() { return m_client; }
    // How long the rows outlast a lost connection (tests cannot wait the usual LostGrace).
    void setLostGrace(int ms) { m_lostGrace = ms; }
    // One line for the options window (German).
    QString status() const { return m_status; }

signals:
    void statusChanged(const QString &status);

private:
    void onUpdated();
    void onStateChanged();
    void lostTooLong();
    void setStatus(const QString &status);
    QString where() const;
    // Completes the entry at position i with its values frozen, as the scan does.
    void complete(int i);

    DownloadList &m_list;
    ActivityLog &m_log;
    EcClient m_client;
    QTimer m_lost;
    QString m_status;
    QSet<QString> m_ours;    // keys this source put on the list
    QSet<QString> m_cleared; // completed downloads the user cleared while aMule still lists them
    bool m_toldLost = false; // the outage was logged
    int m_lostGrace = LostGrace;
};
