// SPDX-License-Identifier: GPL-3.0-or-later
// The scan between its runs: what the kernel tells of the two folders reaches the download list
// file by file (real folders, real notifications), the same way the scan would decide; the 30 s
// scan stays the safety net where no watch can be set.
#include "ActivityLog.h"
#include "DownloadList.h"
#include "DownloadScan.h"
#include "ManualClock.h"
#include "MetWriter.h"
#include "Settings.h"
#include "TestState.h"
#include "basError.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace {

// Far more than a report needs (a quarter of a second of quiet, or a second for a second look).
constexpr int Patience = 10000;

bool touch(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

QStringList keys(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toString();
    return out;
}

} // namespace

class tst_ScanWatch : public QObject {
    Q_OBJECT

    ActivityLog m_log;
    Settings m_settings{m_log};
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_temp;
    QString m_incoming;
    QStringList m_boxes;

    QString temp(const QString &name) const { return m_temp + name; }
    QString incoming(const QString &name) const { return m_incoming + name; }

    static MetWriter download(const QString &fileName, quint32 done)
    {
        MetWriter w;
        w.fileName(fileName)
            .size(1000000)
            .downloaded(done)
            .fileType(QStringLiteral("Video"))
            .fileFormat(QStringLiteral("avi"))
            .priority(2)
            .status(0);
        return w;
    }
    // A download as aMule keeps it: N.part.met beside its data file N.part, saved in pieces.
    void addDownload(const QString &base, const QString &fileName, quint32 done)
    {
        QVERIFY(touch(temp(base)));
        QVERIFY(download(fileName, done).saveInPieces(temp(base + QStringLiteral(".met"))));
    }
    QStringList statusLines() const { return m_log.lines(ActivityLog::List::Status); }

    // Until the scan's watches have nothing left to tell: a quiet time without a change of the list.
    static void settle(DownloadList &list)
    {
        QSignalSpy any(&list, &DownloadList::changed);
        QSignalSpy in(&list, &DownloadList::rowsInserted);
        QSignalSpy out(&list, &DownloadList::rowsRemoved);
        qsizetype before;
        do {
            before = any.size() + in.size() + out.size();
            QTest::qWait(FolderWatcher::QuietTime * 3);
        } while (any.size() + in.size() + out.size() != before);
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        m_log.setBoxHandler([this](const QString &prompt, const QString &) {
            m_boxes << prompt;
            return basError::BoxButton::Ok;
        });
    }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_temp = m_root->filePath(QStringLiteral("temp")) + QLatin1Char('/');
        m_incoming = m_root->filePath(QStringLiteral("incoming")) + QLatin1Char('/');
        QVERIFY(QDir().mkpath(m_temp));
        QVERIFY(QDir().mkpath(m_incoming));
        TestState::removeStores();
        m_settings.TempVerz.set(m_temp);
        m_settings.Incoming.set(m_incoming);
        m_log.clear();
        m_boxes.clear();
    }

    void cleanup()
    {
        QVERIFY(m_boxes.isEmpty());
        m_root.reset();
    }

    // A save of one download is read alone and told for its row alone; the others are not read.
    void aSavedFileIsReadAlone()
    {
        addDownload(QStringLiteral("1.part"), QStringLiteral("eins.avi"), 1000);
        addDownload(QStringLiteral("2.part"), QStringLiteral("zwei.avi"), 2000);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        QVERIFY(scan.IniteDonkey());
        scan.UpdateInfo();
        QVERIFY(scan.isWatching());
        settle(list);
        QSignalSpy changed(&list, &DownloadList::changed);
        QSignalSpy inserted(&list, &DownloadList::rowsInserted);
        QSignalSpy removed(&list, &DownloadList::rowsRemoved);
        const qint32 otherInterval = list.PartFile(1).TimerInterval();

        QVERIFY(
            download(QStringLiteral("zwei.avi"), 500000).saveInPieces(temp(QStringLiteral("2.part.met"))));
        QTRY_COMPARE_WITH_TIMEOUT(list.PartFile(2).PercentComplete(), 50, Patience);
        settle(list);
        QCOMPARE(keys(changed), QStringList{temp(QStringLiteral("2.part.met"))});
        QVERIFY(inserted.isEmpty());
        QVERIFY(removed.isEmpty());
        QCOMPARE(list.PartFile(1).TimerInterval(), otherInterval); // not read again
        QCOMPARE(list.PartFile(1).PercentComplete(), 0);
    }

    // A save caught half-written (the client stopped halfway) keeps the last good values; once
    // the file is whole the new values come.
    void aHalfWrittenSaveKeepsTheLastGoodValues()
    {
        addDownload(QStringLiteral("1.part"), QStringLiteral("eins.avi"), 100000);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        QVERIFY(scan.IniteDonkey());
        scan.UpdateInfo();
        settle(list);
        QSignalSpy changed(&list, &DownloadList::changed);
        const MetWriter w = download(QStringLiteral("eins.avi"), 700000);
        QVERIFY(w.writeTo(temp(QStringLiteral("1.part.met")), 30));
        settle(list);
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.PartFile(1).PercentComplete(), 10);
        QCOMPARE(list.PartFile(1).FileName(), QStringLiteral("eins.avi"));
        QVERIFY(changed.isEmpty());
        QVERIFY(w.writeTo(temp(QStringLiteral("1.part.met"))));
        QTRY_COMPARE_WITH_TIMEOUT(list.PartFile(1).PercentComplete(), 70, Patience);
        QCOMPARE(changed.size(), 1);
    }

    // A new download joins at the end once its file reads; one still half-written waits for it.
    void aNewFileJoinsOnceItReads()
    {
        addDownload(QStringLiteral("1.part"), QStringLiteral("eins.avi"), 1000);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        QVERIFY(scan.IniteDonkey());
        scan.UpdateInfo();
        settle(list);
        QSignalSpy inserted(&list, &DownloadList::rowsInserted);
        QVERIFY(touch(temp(QStringLiteral("2.part"))));
        const MetWriter w = download(QStringLiteral("zwei.avi"), 300000);
        QVERIFY(w.writeTo(temp(QStringLiteral("2.part.met")), 25));
        settle(list);
        QCOMPARE(list.count(), 1);
        QVERIFY(w.saveInPieces(temp(QStringLiteral("2.part.met"))));
        QTRY_COMPARE_WITH_TIMEOUT(list.count(), 2, Patience);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.at(0).at(0).toInt(), 1);
        QCOMPARE(list.at(2).Key, temp(QStringLiteral("2.part.met")));
        QCOMPARE(list.PartFile(2).PercentComplete(), 30);
    }

    // The client's save deletes the file and writes it again: the download keeps its place. A
    // download whose files go for good leaves after the second look.
    void aDeletedFileGetsItsSecondLook_data()
    {
        QTest::addColumn<bool>("writtenAgain");
        QTest::newRow("saved again") << true;
        QTest::newRow("cancelled") << false;
    }
    void aDeletedFileGetsItsSecondLook()
    {
        QFETCH(bool, writtenAgain);
        addDownload(QStringLiteral("1.part"), QStringLiteral("eins.avi"), 1000);
        addDownload(QStringLiteral("2.part"), QStringLiteral("zwei.avi"), 2000);
        addDownload(QStringLiteral("3.part"), QStringLiteral("drei.avi"), 3000);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        QVERIFY(scan.IniteDonkey());
        scan.UpdateInfo();
        settle(list);
        QSignalSpy removed(&list, &DownloadList::rowsRemoved);
        QVERIFY(QFile::remove(temp(QStringLiteral("2.part.met"))));
        if (writtenAgain) {
            // Later than the quiet time, earlier than the second look.
            QTRY_VERIFY_WITH_TIMEOUT(scan.secondLookPending(), Patience);
            QVERIFY(download(QStringLiteral("zwei.avi"), 400000)
                        .saveInPieces(temp(QStringLiteral("2.part.met"))));
            QTRY_COMPARE_WITH_TIMEOUT(list.PartFile(2).PercentComplete(), 40, Patience);
            settle(list);
            QVERIFY(removed.isEmpty());
            QCOMPARE(list.count(), 3);
            QCOMPARE(list.PartFile(2).FileName(), QStringLiteral("zwei.avi"));
        } else {
            QVERIFY(QFile::remove(temp(QStringLiteral("2.part"))));
            QTRY_COMPARE_WITH_TIMEOUT(list.count(), 2, Patience);
            QCOMPARE(removed.size(), 1);
            QCOMPARE(list.PartFile(1).FileName(), QStringLiteral("eins.avi"));
            QCOMPARE(list.PartFile(2).FileName(), QStringLiteral("drei.avi"));
        }
    }

    // A client that saves one download again and again without a rest, seen at the worst moments:
    // whenever the scan looks (the watch's report, the second look), the metadata file has just
    // been deleted for the next save, yet it was written again since the scan last missed it. The
    // download keeps its row all along (the LCD would show a blank one for a moment, or none);
    // what the client does once it stops decides, as for any save.
    void aFileSavedWithoutRestKeepsItsRow_data()
    {
        QTest::addColumn<QString>("atEnd");
        QTest::newRow("saved whole") << "saved";
        QTest::newRow("cancelled") << "cancelled";
        QTest::newRow("finished") << "finished";
    }
    void aFileSavedWithoutRestKeepsItsRow()
    {
        QFETCH(QString, atEnd);
        addDownload(QStringLiteral("1.part"), QStringLiteral("eins.avi"), 1000);
        addDownload(QStringLiteral("2.part"), QStringLiteral("zwei.avi"), 2000);
        addDownload(QStringLiteral("3.part"), QStringLiteral("drei.avi"), 3000);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        QVERIFY(scan.IniteDonkey());
        scan.UpdateInfo();
        settle(list);
        QSignalSpy removed(&list, &DownloadList::rowsRemoved);
        const QString met = temp(QStringLiteral("2.part.met"));

        // The client's saves run between the scan's looks, never during one: at every look the
        // file is gone.
        quint32 done = 2000;
        QTimer client;
        client.setInterval(20);
        connect(&client, &QTimer::timeout, this, [&] {
            done += 1000;
            QVERIFY(download(QStringLiteral("zwei.avi"), done).saveInPieces(met));
            QVERIFY(QFile::remove(met));
        });
        client.start();
        // The watch reports the file now and then, each report starts a second look: a few
        // rounds of them.
        (void)QTest::qWaitFor([&] { return list.count() != 3; },
                              4 * (FolderWatcher::LongestWait + DownloadScan::SecondLookDelay));
        client.stop();
        QCOMPARE(list.count(), 3);
        QVERIFY(removed.isEmpty());
        QCOMPARE(list.PartFile(2).FileName(), QStringLiteral("zwei.avi"));
        QCOMPARE(list.PartFile(2).PercentComplete(), 0);

        if (atEnd == QLatin1String("saved")) {
            QVERIFY(download(QStringLiteral("zwei.avi"), 700000).saveInPieces(met));
            QTRY_COMPARE_WITH_TIMEOUT(list.PartFile(2).PercentComplete(), 70, Patience);
            settle(list);
            QCOMPARE(list.count(), 3);
            QVERIFY(removed.isEmpty());
        } else if (atEnd == QLatin1String("cancelled")) {
            QVERIFY(QFile::remove(temp(QStringLiteral("2.part"))));
            QTRY_COMPARE_WITH_TIMEOUT(list.count(), 2, Patience);
            QCOMPARE(removed.size(), 1);
            QCOMPARE(list.PartFile(2).FileName(), QStringLiteral("drei.avi"));
        } else {
            QVERIFY(QFile::rename(temp(QStringLiteral("2.part")), incoming(QStringLiteral("zwei.avi"))));
            QTRY_COMPARE_WITH_TIMEOUT(list.at(2).State, DownloadState::Completed, Patience);
            QCOMPARE(list.PartFile(2).PercentComplete(), 100);
            settle(list);
            QCOMPARE(list.count(), 3);
            QVERIFY(removed.isEmpty());
        }
        QCOMPARE(list.PartFile(1).FileName(), QStringLiteral("eins.avi"));
    }

    // A download is completed as soon as its file lies in Incoming and its metadata or data file
    // has gone, in whatever order the client does it; a file of the same name in Incoming while
    // the download still runs changes nothing.
    void aFileInIncomingCompletesItsDownload_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("completed");
        QTest::newRow("data file moved there, then metadata deleted") << "move, delete" << true;
        QTest::newRow("metadata deleted, then file copied there") << "delete, copy" << true;
        QTest::newRow("data file moved there, metadata left behind") << "move" << true;
        QTest::newRow("same name there, still running") << "copy" << false;
        QTest::newRow("same name there, metadata away for a save") << "copy, save" << false;
    }
    void aFileInIncomingCompletesItsDownload()
    {
        QFETCH(QString, how);
        QFETCH(bool, completed);
        addDownload(QStringLiteral("1.part"), QStringLiteral("eins.avi"), 990000);
        addDownload(QStringLiteral("2.part"), QStringLiteral("zwei.avi"), 2000);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        QVERIFY(scan.IniteDonkey());
        scan.UpdateInfo();
        settle(list);
        const QString target = incoming(QStringLiteral("eins.avi"));
        if (how.startsWith(QLatin1String("move"))) {
            QVERIFY(QFile::rename(temp(QStringLiteral("1.part")), target));
            if (how.contains(QLatin1String("delete")))
                QVERIFY(QFile::remove(temp(QStringLiteral("1.part.met"))));
        } else {
            if (how.startsWith(QLatin1String("delete"))) {
                QVERIFY(QFile::remove(temp(QStringLiteral("1.part.met"))));
                QVERIFY(QFile::remove(temp(QStringLiteral("1.part"))));
            }
            QFile out(target);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QVERIFY(out.write(QByteArray(4096, 'x')) == 4096);
            out.close();
        }
        if (how == QLatin1String("copy, save")) {
            // Away long enough for the watch to tell, written again before the second look.
            settle(list);
            QVERIFY(QFile::remove(temp(QStringLiteral("1.part.met"))));
            QTRY_VERIFY_WITH_TIMEOUT(scan.secondLookPending(), Patience);
            QVERIFY(download(QStringLiteral("eins.avi"), 995000)
                        .saveInPieces(temp(QStringLiteral("1.part.met"))));
            QTRY_COMPARE_WITH_TIMEOUT(list.PartFile(1).PercentComplete(), 99, Patience);
        }
        if (completed) {
            QTRY_COMPARE_WITH_TIMEOUT(list.at(1).State, DownloadState::Completed, Patience);
            QCOMPARE(list.PartFile(1).Status(), QStringLiteral("Completed"));
            QCOMPARE(list.PartFile(1).PercentComplete(), 100);
        }
        settle(list);
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.at(1).State, completed ? DownloadState::Completed : DownloadState::Active);
        QCOMPARE(list.at(2).State, DownloadState::Active);
    }

    // The kernel refuses the watches: one status line for each folder, however many scans ask
    // again, and the scans still bring every change.
    void aRefusedWatchLeavesTheScan()
    {
        addDownload(QStringLiteral("1.part"), QStringLiteral("eins.avi"), 1000);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        scan.setAddWatch([](int, const char *, quint32) {
            errno = ENOSPC;
            return -1;
        });
        QVERIFY(scan.IniteDonkey());
        scan.UpdateInfo();
        scan.UpdateInfo();
        QVERIFY(!scan.isWatching());
        const QString suffix = QStringLiteral(
            "' kann nicht überwacht werden (Grenze der Dateiüberwachungen erreicht): Änderungen erscheinen erst "
            "beim Durchlauf alle 30 Sekunden.");
        QCOMPARE(statusLines().filter(QStringLiteral("überwacht")).size(), 2);
        QCOMPARE(statusLines().filter(QStringLiteral("Verzeichnis '") + m_temp + suffix).size(), 1);
        QCOMPARE(statusLines().filter(QStringLiteral("Verzeichnis '") + m_incoming + suffix).size(), 1);

        QVERIFY(
            download(QStringLiteral("eins.avi"), 600000).saveInPieces(temp(QStringLiteral("1.part.met"))));
        QTest::qWait(FolderWatcher::QuietTime * 3);
        QCOMPARE(list.PartFile(1).PercentComplete(), 0); // nobody told
        scan.UpdateInfo();
        QCOMPARE(list.PartFile(1).PercentComplete(), 60);
        QCOMPARE(statusLines().filter(QStringLiteral("überwacht")).size(), 2);
    }

    // The temporary folder renamed away: the list learns it at once, not at the next scan.
    void aFolderThatGoesIsNoticedAtOnce()
    {
        addDownload(QStringLiteral("1.part"), QStringLiteral("eins.avi"), 1000);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        QVERIFY(scan.IniteDonkey());
        scan.UpdateInfo();
        settle(list);
        QVERIFY(QDir().rename(m_temp, m_root->filePath(QStringLiteral("away"))));
        QTRY_COMPARE_WITH_TIMEOUT(list.count(), 0, Patience);
        QCOMPARE(statusLines().filter(QStringLiteral(" existiert nicht!")).size(), 1);
        // Back again: the next scan sets the watch again, and changes are told once more.
        QVERIFY(QDir().rename(m_root->filePath(QStringLiteral("away")), m_temp));
        scan.UpdateInfo();
        QCOMPARE(list.count(), 1);
        QVERIFY(scan.isWatching());
        QVERIFY(
            download(QStringLiteral("eins.avi"), 200000).saveInPieces(temp(QStringLiteral("1.part.met"))));
        QTRY_COMPARE_WITH_TIMEOUT(list.PartFile(1).PercentComplete(), 20, Patience);
    }

    // The temporary folder replaced under the same path (a link re-pointed with "mv -T", the
    // folder removed and made again a while later): the list follows the folder that stands
    // there now without waiting for the 30 s scan, and changes in the old one mean nothing.
    void aReplacedFolderIsFollowed_data()
    {
        QTest::addColumn<bool>("viaLink");
        QTest::newRow("link re-pointed") << true;
        QTest::newRow("removed, made again later") << false;
    }
    void aReplacedFolderIsFollowed()
    {
        QFETCH(bool, viaLink);
        const QString a = m_root->filePath(QStringLiteral("a/"));
        const QString link = m_root->filePath(QStringLiteral("link"));
        if (viaLink) {
            QVERIFY(QDir().mkpath(a));
            QVERIFY(QDir(m_temp).removeRecursively());
            QVERIFY(QFile::link(a, link));
            m_temp = link + QLatin1Char('/');
            m_settings.TempVerz.set(m_temp);
        }
        addDownload(QStringLiteral("1.part"), QStringLiteral("alt.avi"), 1000);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        QVERIFY(scan.IniteDonkey());
        scan.tmrGetInfo.stop(); // no 30 s scan in this test
        scan.UpdateInfo();
        settle(list);
        QCOMPARE(list.count(), 1);
        const QString b = m_root->filePath(QStringLiteral("b/"));
        if (viaLink) {
            QVERIFY(QDir().mkpath(b));
            QVERIFY(touch(b + QStringLiteral("2.part")));
            QVERIFY(download(QStringLiteral("neu.avi"), 2000).saveInPieces(b + QStringLiteral("2.part.met")));
            const QString swap = m_root->filePath(QStringLiteral("link.new"));
            QVERIFY(QFile::link(b, swap));
            QCOMPARE(::rename(QFile::encodeName(swap).constData(), QFile::encodeName(link).constData()), 0);
        } else {
            QVERIFY(QDir(m_temp).removeRecursively());
            QTRY_COMPARE_WITH_TIMEOUT(list.count(), 0, Patience);
            QTest::qWait(FolderWatcher::FollowInterval + FolderWatcher::QuietTime);
            QVERIFY(QDir().mkpath(m_temp));
            addDownload(QStringLiteral("2.part"), QStringLiteral("neu.avi"), 2000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(list.count() == 1 && list.PartFile(1).FileName() == QLatin1String("neu.avi"),
                                 Patience);
        if (viaLink) {
            // The old folder's download goes on there: nothing of it reaches the list.
            QVERIFY(
                download(QStringLiteral("alt.avi"), 500000).saveInPieces(a + QStringLiteral("1.part.met")));
            QVERIFY(touch(a + QStringLiteral("3.part")));
            QVERIFY(
                download(QStringLiteral("drei.avi"), 3000).saveInPieces(a + QStringLiteral("3.part.met")));
        }
        settle(list);
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.PartFile(1).FileName(), QStringLiteral("neu.avi"));
        QVERIFY(scan.isWatching());
    }

    // Another folder in the settings: the watch moves with it.
    void theWatchFollowsTheSettings()
    {
        const QString other = m_root->filePath(QStringLiteral("other/"));
        QVERIFY(QDir().mkpath(other));
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        QVERIFY(scan.IniteDonkey());
        scan.UpdateInfo();
        m_settings.TempVerz.set(other);
        QVERIFY(scan.IniteDonkey());
        addDownload(QStringLiteral("1.part"), QStringLiteral("alt.avi"), 1000); // in the old folder
        QFile data(other + QStringLiteral("1.part"));
        QVERIFY(data.open(QIODevice::WriteOnly));
        QVERIFY(download(QStringLiteral("neu.avi"), 1000).saveInPieces(other + QStringLiteral("1.part.met")));
        QTRY_COMPARE_WITH_TIMEOUT(list.count(), 1, Patience);
        settle(list);
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.PartFile(1).FileName(), QStringLiteral("neu.avi"));
    }

    // A download whose count stops growing shows speed 0 after 30 s even though no change of its
    // file comes to say so.
    void aStandingDownloadShowsSpeedZero()
    {
        ManualClock clock;
        addDownload(QStringLiteral("1.part"), QStringLiteral("eins.avi"), 0);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        scan.setClock(clock);
        QVERIFY(scan.IniteDonkey());
        scan.UpdateInfo();
        settle(list);
        clock.advance(2000);
        QVERIFY(
            download(QStringLiteral("eins.avi"), 200000).saveInPieces(temp(QStringLiteral("1.part.met"))));
        QTRY_COMPARE_WITH_TIMEOUT(list.PartFile(1).Speed(), 100000, Patience);
        QCOMPARE(list.PartFile(1).Status(), QStringLiteral("Transferring..."));
        QSignalSpy changed(&list, &DownloadList::changed);
        // Half a minute later on the scan's clock, without a change of the file; anything that
        // makes the scan look at its timers again will do.
        clock.advance(SpeedMeter::StillTime);
        scan.UpdateFile(QStringLiteral("none.met"));
        QTRY_COMPARE_WITH_TIMEOUT(list.PartFile(1).Speed(), 0, Patience);
        QCOMPARE(list.PartFile(1).Status(), QStringLiteral("Looking..."));
        QCOMPARE(changed.size(), 1);
    }

    // The scan that runs every 30 s tells only of what changed.
    void aScanTellsOnlyOfChanges()
    {
        addDownload(QStringLiteral("1.part"), QStringLiteral("eins.avi"), 1000);
        addDownload(QStringLiteral("2.part"), QStringLiteral("zwei.avi"), 2000);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        QVERIFY(scan.IniteDonkey());
        scan.UpdateInfo();
        settle(list);
        QSignalSpy changed(&list, &DownloadList::changed);
        scan.UpdateInfo();
        QVERIFY(changed.isEmpty());
        scan.tmrGetInfo.stop();
        QVERIFY(download(QStringLiteral("eins.avi"), 5000).writeTo(temp(QStringLiteral("1.part.met"))));
        scan.UpdateInfo();
        QCOMPARE(keys(changed), QStringList{temp(QStringLiteral("1.part.met"))});
        settle(list); // the watch's own report of that write finds nothing new
        QCOMPARE(changed.size(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_ScanWatch)
#include "tst_scanwatch.moc"
