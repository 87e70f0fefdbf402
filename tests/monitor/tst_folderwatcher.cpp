// SPDX-License-Identifier: GPL-3.0-or-later
// The folder watcher on real temporary folders: which changes are told, when, how often, and what
// happens when the kernel cannot watch, loses events or the folder goes.
#include "FolderWatcher.h"
#include "MetWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <sys/inotify.h>

namespace {

bool isMetName(QByteArrayView name)
{
    return name.size() >= 4 && QByteArrayView(name.last(4)).compare(".met", Qt::CaseInsensitive) == 0;
}

bool touch(const QString &path, const QByteArray &bytes = "x")
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

MetWriter download(quint32 done)
{
    MetWriter w;
    w.fileName(QStringLiteral("film.avi")).size(1000000).downloaded(done).status(0).priority(1);
    return w;
}

QStringList names(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toString();
    return out;
}

// Long enough for a report after its quiet time on a busy machine; reports come far sooner.
constexpr int Patience = 10000;

} // namespace

class tst_FolderWatcher : public QObject {
    Q_OBJECT

    QTemporaryDir *m_root = nullptr;
    QString m_dir;

    QString file(const QString &name) const { return m_dir + name; }

    // Waits until the watcher has nothing pending and a quiet time has gone by without a report.
    static void settle(FolderWatcher &w, QSignalSpy &spy)
    {
        QTRY_COMPARE_WITH_TIMEOUT(w.pending(), 0, Patience);
        qsizetype before;
        do {
            before = spy.size();
            QTest::qWait(FolderWatcher::QuietTime * 2);
        } while (spy.size() != before || w.pending() != 0);
    }

private slots:
    void init()
    {
        m_root = new QTemporaryDir;
        QVERIFY(m_root->isValid());
        m_dir = m_root->filePath(QStringLiteral("temp")) + QLatin1Char('/');
        QVERIFY(QDir().mkpath(m_dir));
    }
    void cleanup()
    {
        delete m_root;
        m_root = nullptr;
    }

    // Each way a file can change is told by its name, and only names the filter takes count.
    void changesAreToldByName_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("told");
        QTest::newRow("written") << "write"
                                 << "1.part.met" << true;
        QTest::newRow("saved as aMule does") << "pieces"
                                             << "2.part.met" << true;
        QTest::newRow("created empty") << "create"
                                       << "3.part.met" << true;
        QTest::newRow("deleted") << "delete"
                                 << "4.part.met" << true;
        QTest::newRow("moved in") << "move in"
                                  << "5.part.met" << true;
        QTest::newRow("moved out") << "move out"
                                   << "6.part.met" << true;
        QTest::newRow("renamed within") << "rename"
                                        << "7.part.met" << true;
        QTest::newRow("upper-case extension") << "write"
                                              << "8.PART.MET" << true;
        QTest::newRow("data file") << "write"
                                   << "9.part" << false;
        QTest::newRow("aMule's backup") << "write"
                                        << "10.part.met.bak" << false;
        QTest::newRow("a directory named like one") << "mkdir"
                                                    << "11.part.met" << false;
    }
    void changesAreToldByName()
    {
        QFETCH(QString, how);
        QFETCH(QString, name);
        QFETCH(bool, told);
        const QString outside = m_root->filePath(QStringLiteral("outside.met"));
        // What must be there before the watch.
        if (how == QLatin1String("delete") || how == QLatin1String("move out") ||
            how == QLatin1String("rename"))
            QVERIFY(touch(file(how == QLatin1String("rename") ? QStringLiteral("old.tmp") : name)));
        if (how == QLatin1String("move in"))
            QVERIFY(touch(outside));

        FolderWatcher w(isMetName);
        QSignalSpy spy(&w, &FolderWatcher::fileChanged);
        QSignalSpy failed(&w, &FolderWatcher::watchFailed);
        QVERIFY(w.watch(m_dir));
        QVERIFY(w.isWatching());

        if (how == QLatin1String("write"))
            QVERIFY(touch(file(name)));
        else if (how == QLatin1String("pieces"))
            QVERIFY(download(500).saveInPieces(file(name)));
        else if (how == QLatin1String("create"))
            QVERIFY(touch(file(name), QByteArray()));
        else if (how == QLatin1String("delete"))
            QVERIFY(QFile::remove(file(name)));
        else if (how == QLatin1String("move in"))
            QVERIFY(QFile::rename(outside, file(name)));
        else if (how == QLatin1String("move out"))
            QVERIFY(QFile::rename(file(name), outside));
        else if (how == QLatin1String("rename"))
            QVERIFY(QFile::rename(file(QStringLiteral("old.tmp")), file(name)));
        else if (how == QLatin1String("mkdir"))
            QVERIFY(QDir().mkdir(file(name)));

        // A name that is told makes the proof for one that is not: changes are told in order.
        QVERIFY(touch(file(QStringLiteral("marker.met"))));
        QTRY_VERIFY_WITH_TIMEOUT(names(spy).contains(QStringLiteral("marker.met")), Patience);
        settle(w, spy);
        QStringList expected;
        if (told)
            expected << name;
        expected << QStringLiteral("marker.met");
        QCOMPARE(names(spy), expected);
        QCOMPARE(failed.size(), 0);
    }

    // aMule deletes the file and writes it again in many small writes: one report, after the
    // writer has closed it, whatever the number of writes.
    void aFileBeingWrittenIsToldOnceWhenDone()
    {
        FolderWatcher w(isMetName);
        QSignalSpy spy(&w, &FolderWatcher::fileChanged);
        QVERIFY(w.watch(m_dir));
        QVERIFY(download(1).writeTo(file(QStringLiteral("1.part.met"))));
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, Patience);
        spy.clear();

        // Events are taken while the writer writes, as with a client running beside us.
        QVERIFY(download(2).saveInPieces(file(QStringLiteral("1.part.met")), 3,
                                         [] { QCoreApplication::processEvents(); }));
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, Patience);
        settle(w, spy);
        QCOMPARE(names(spy), QStringList{QStringLiteral("1.part.met")});
    }

    // Many downloads saved at once: each is told once.
    void manyFilesAreEachToldOnce()
    {
        FolderWatcher w(isMetName);
        QSignalSpy spy(&w, &FolderWatcher::fileChanged);
        QVERIFY(w.watch(m_dir));
        QStringList expected;
        for (int i = 0; i < 50; ++i) {
            const QString name = QStringLiteral("%1.part.met").arg(i);
            QVERIFY(download(quint32(i)).saveInPieces(file(name), 16));
            expected << name;
        }
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 50, Patience);
        settle(w, spy);
        QStringList got = names(spy);
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
    }

    // A writer that never rests is still told of now and then (never more than once per quiet
    // time or so), and the last report comes after its last write.
    void aWriterThatNeverRestsIsToldNowAndThen()
    {
        FolderWatcher w(isMetName);
        QSignalSpy spy(&w, &FolderWatcher::fileChanged);
        QVERIFY(w.watch(m_dir));
        std::atomic<bool> stop{false};
        std::atomic<int> saves{0};
        std::atomic<qint64> lastSaved{0};
        QElapsedTimer running;
        running.start();
        qint64 lastReport = -1;
        connect(&w, &FolderWatcher::fileChanged, this, [&] { lastReport = running.elapsed(); });
        const QString path = file(QStringLiteral("1.part.met"));
        QThread *writer = QThread::create([&] {
            while (!stop) {
                download(quint32(saves.load())).saveInPieces(path, 8);
                lastSaved = running.elapsed();
                ++saves;
                QThread::msleep(2);
            }
        });
        writer->start();
        // Until it has been told of at least twice while the writer still writes.
        QTRY_VERIFY_WITH_TIMEOUT(spy.size() >= 2, Patience * 2);
        stop = true;
        writer->wait();
        delete writer;
        const qint64 elapsed = running.elapsed();
        const qsizetype whileWriting = spy.size();
        QTRY_COMPARE_WITH_TIMEOUT(w.pending(), 0, Patience);
        settle(w, spy);
        QVERIFY2(saves > 4 * spy.size(),
                 qPrintable(QStringLiteral("%1 saves, %2 reports").arg(saves).arg(spy.size())));
        // Two reports of one file lie at least a quiet time apart, however the machine is loaded.
        QVERIFY2(whileWriting <= elapsed / FolderWatcher::QuietTime + 1,
                 qPrintable(QStringLiteral("%1 reports in %2 ms").arg(whileWriting).arg(elapsed)));
        // The last save is told of.
        QVERIFY2(
            lastReport >= lastSaved,
            qPrintable(
                QStringLiteral("last report at %1 ms, last save at %2 ms").arg(lastReport).arg(lastSaved)));
    }

    // Whether a file was there after a moment, as the kernel told: created, moved in or written
    // after the mark counts, also when it is gone again (a save caught between its delete and its
    // next write); a file only deleted or moved out since, one there before the mark only, another
    // name, a name nobody follows, or a folder without a watch does not. No event loop runs: what
    // the kernel has queued is taken at the mark and at the question.
    void aFileWasThereSinceAMark_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("watched");
        QTest::addColumn<bool>("there");
        QTest::addColumn<bool>("followed");
        QTest::newRow("created") << ""
                                 << "create" << true << true << true;
        QTest::newRow("created, not followed") << ""
                                               << "create" << true << false << false;
        QTest::newRow("written again") << "write"
                                       << "write" << true << true << true;
        QTest::newRow("moved in") << ""
                                  << "move in" << true << true << true;
        QTest::newRow("saved, then deleted") << "write"
                                             << "save, delete" << true << true << true;
        QTest::newRow("deleted") << "write"
                                 << "delete" << true << false << true;
        QTest::newRow("moved out") << "write"
                                   << "move out" << true << false << true;
        QTest::newRow("written before the mark only") << "write"
                                                      << "" << true << false << true;
        QTest::newRow("saved and deleted before the mark") << "save, delete"
                                                           << "" << true << false << true;
        QTest::newRow("another file created") << ""
                                              << "other" << true << false << true;
        QTest::newRow("no watch") << ""
                                  << "create" << false << false << true;
    }
    void aFileWasThereSinceAMark()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, watched);
        QFETCH(bool, there);
        QFETCH(bool, followed);
        const QString name = QStringLiteral("1.part.met");
        const QString outside = m_root->filePath(QStringLiteral("outside.met"));
        const auto act = [&](const QString &how) {
            if (how == QLatin1String("create") || how == QLatin1String("write"))
                QVERIFY(touch(file(name)));
            else if (how == QLatin1String("save, delete")) {
                QVERIFY(download(7).saveInPieces(file(name)));
                QVERIFY(QFile::remove(file(name)));
            } else if (how == QLatin1String("delete"))
                QVERIFY(QFile::remove(file(name)));
            else if (how == QLatin1String("move in")) {
                QVERIFY(touch(outside));
                QVERIFY(QFile::rename(outside, file(name)));
            } else if (how == QLatin1String("move out"))
                QVERIFY(QFile::rename(file(name), outside));
            else if (how == QLatin1String("other"))
                QVERIFY(touch(file(QStringLiteral("2.part.met"))));
        };
        FolderWatcher w(isMetName);
        if (!watched)
            w.setAddWatch([](int, const char *, quint32) {
                errno = ENOSPC;
                return -1;
            });
        QCOMPARE(w.watch(m_dir), watched);
        act(before);
        if (QTest::currentTestFailed())
            return;
        const quint64 mark = w.changeMark();
        if (followed)
            w.keepMark(name);
        act(after);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(w.wasThereSince(name, mark), there);
        // Asked again once the changes have been reported: the same answer.
        QTRY_COMPARE_WITH_TIMEOUT(w.pending(), 0, Patience);
        QCOMPARE(w.wasThereSince(name, mark), there);
    }

    // Names come and go in a watched folder by the thousand: only the followed ones are kept,
    // each until it is dropped or the watch ends.
    void onlyFollowedNamesAreKept()
    {
        FolderWatcher w;
        QSignalSpy spy(&w, &FolderWatcher::fileChanged);
        QVERIFY(w.watch(m_dir));
        w.changeMark();
        w.keepMark(QStringLiteral("kept.met"));
        for (int i = 0; i < 3000; ++i) {
            const QString path = file(QStringLiteral("f%1.avi").arg(i));
            QVERIFY(touch(path));
            QVERIFY(QFile::remove(path));
        }
        QVERIFY(touch(file(QStringLiteral("kept.met"))));
        QVERIFY(QFile::remove(file(QStringLiteral("kept.met"))));
        settle(w, spy);
        QCOMPARE(w.marks(), 1);
        QVERIFY(w.wasThereSince(QStringLiteral("kept.met"), 0));
        w.dropMark(QStringLiteral("kept.met"));
        QCOMPARE(w.marks(), 0);
        w.keepMark(QStringLiteral("again.met"));
        QCOMPARE(w.marks(), 1);
        w.unwatch();
        QCOMPARE(w.marks(), 0);
    }

    // The kernel refuses the watch (its limit reached, a file system without notifications): one
    // status line that names the folder and says why, however often the scan asks again; once a
    // watch can be set, changes are told.
    void aRefusedWatchIsToldOnce_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("reason");
        QTest::newRow("watch limit") << ENOSPC << "Grenze der Dateiüberwachungen erreicht";
        QTest::newRow("no memory") << ENOMEM << "nicht genug Speicher";
        QTest::newRow("not supported") << EOPNOTSUPP << "vom Dateisystem nicht unterstützt";
        QTest::newRow("anything else")
            << EXDEV
            << QStringLiteral("Fehler %1 (%2)").arg(EXDEV).arg(QString::fromLocal8Bit(std::strerror(EXDEV)));
    }
    void aRefusedWatchIsToldOnce()
    {
        QFETCH(int, error);
        QFETCH(QString, reason);
        bool refuse = true;
        FolderWatcher w(isMetName);
        w.setAddWatch([&](int fd, const char *path, quint32 mask) {
            if (refuse) {
                errno = error;
                return -1;
            }
            return ::inotify_add_watch(fd, path, mask);
        });
        QSignalSpy failed(&w, &FolderWatcher::watchFailed);
        QSignalSpy spy(&w, &FolderWatcher::fileChanged);
        QVERIFY(!w.watch(m_dir));
        QVERIFY(!w.watch(m_dir));
        QVERIFY(!w.isWatching());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(),
                 QStringLiteral("Verzeichnis '") + m_dir + QStringLiteral("' kann nicht überwacht werden (") +
                     reason +
                     QStringLiteral("): Änderungen erscheinen erst beim Durchlauf alle 30 Sekunden."));
        QVERIFY(touch(file(QStringLiteral("1.part.met"))));
        QTest::qWait(FolderWatcher::QuietTime * 2);
        QCOMPARE(spy.size(), 0);

        refuse = false;
        QVERIFY(w.watch(m_dir));
        QVERIFY(touch(file(QStringLiteral("2.part.met"))));
        QTRY_COMPARE_WITH_TIMEOUT(names(spy), QStringList{QStringLiteral("2.part.met")}, Patience);
        QCOMPARE(failed.size(), 1);
        // A refusal after it worked again is told again.
        refuse = true;
        QVERIFY(!w.watch(m_dir));
        QCOMPARE(failed.size(), 2);
    }

    // A missing folder is no watch failure to tell of: the scan tells that it is missing; so is
    // one that cannot be read or searched.
    void aMissingFolderIsNotTold()
    {
        FolderWatcher w(isMetName);
        QSignalSpy failed(&w, &FolderWatcher::watchFailed);
        w.setAddWatch([](int, const char *, quint32) {
            errno = EACCES;
            return -1;
        });
        QVERIFY(!w.watch(m_dir));
        w.setAddWatch({});
        QVERIFY(!w.watch(m_root->filePath(QStringLiteral("none/"))));
        QVERIFY(touch(file(QStringLiteral("1.part.met"))));
        QVERIFY(!w.watch(file(QStringLiteral("1.part.met/"))));
        QVERIFY(!w.isWatching());
        QCOMPARE(failed.size(), 0);
    }

    // More events than the kernel keeps: one call for a look at everything, and the files
    // waiting are covered by it.
    void lostEventsAskForOneRescan()
    {
        QFile limitFile(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
        if (!limitFile.open(QIODevice::ReadOnly))
            QSKIP("the kernel's queue length is not known");
        const int limit = limitFile.readAll().trimmed().toInt();
        if (limit <= 0 || limit > 200000)
            QSKIP("the kernel's queue is too long to run over here");
        FolderWatcher w(isMetName);
        QSignalSpy spy(&w, &FolderWatcher::fileChanged);
        QSignalSpy rescan(&w, &FolderWatcher::rescanNeeded);
        QVERIFY(w.watch(m_dir));
        // Without the event loop running, nobody takes them from the queue. Two names in turn, so
        // the kernel cannot fold them into one.
        for (int i = 0; i < limit + 100; ++i)
            QVERIFY(touch(file(i % 2 ? QStringLiteral("a.met") : QStringLiteral("b.met"))));
        QTRY_COMPARE_WITH_TIMEOUT(rescan.size(), 1, Patience);
        settle(w, spy);
        QCOMPARE(rescan.size(), 1);
        QCOMPARE(spy.size(), 0);
        // Watching goes on.
        QVERIFY(w.isWatching());
        QVERIFY(touch(file(QStringLiteral("c.met"))));
        QTRY_COMPARE_WITH_TIMEOUT(names(spy), QStringList{QStringLiteral("c.met")}, Patience);
    }

    // The folder goes (deleted, renamed away): one call for a rescan, no watch meanwhile, and the
    // next watch() at the scan sets it again on the folder that stands there then.
    void aFolderThatGoesIsWatchedAgainAtTheNextScan_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::newRow("deleted") << false;
        QTest::newRow("renamed away") << true;
    }
    void aFolderThatGoesIsWatchedAgainAtTheNextScan()
    {
        QFETCH(bool, rename);
        FolderWatcher w(isMetName);
        QSignalSpy spy(&w, &FolderWatcher::fileChanged);
        QSignalSpy rescan(&w, &FolderWatcher::rescanNeeded);
        QSignalSpy failed(&w, &FolderWatcher::watchFailed);
        QVERIFY(w.watch(m_dir));
        const QString away = m_root->filePath(QStringLiteral("away"));
        if (rename)
            QVERIFY(QDir().rename(m_dir, away));
        else
            QVERIFY(QDir(m_dir).removeRecursively());
        QTRY_COMPARE_WITH_TIMEOUT(rescan.size(), 1, Patience);
        QVERIFY(!w.isWatching());
        if (rename) {
            // Changes in the folder under its new name are none of ours.
            QVERIFY(touch(away + QStringLiteral("/1.part.met")));
            QTest::qWait(FolderWatcher::QuietTime * 2);
            QCOMPARE(spy.size(), 0);
        }
        QVERIFY(!w.watch(m_dir)); // not there: the scan says so
        QVERIFY(QDir().mkpath(m_dir));
        QVERIFY(w.watch(m_dir));
        QVERIFY(touch(file(QStringLiteral("2.part.met"))));
        QTRY_COMPARE_WITH_TIMEOUT(names(spy), QStringList{QStringLiteral("2.part.met")}, Patience);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(rescan.size(), 1);
    }

    // The path comes to lead to another folder (the old one renamed away, a new one made in its
    // place, faster than any report): watch() follows the path.
    void watchFollowsThePath()
    {
        FolderWatcher w(isMetName);
        QSignalSpy spy(&w, &FolderWatcher::fileChanged);
        QVERIFY(w.watch(m_dir));
        const QString away = m_root->filePath(QStringLiteral("away"));
        QVERIFY(QDir().rename(m_dir, away));
        QVERIFY(QDir().mkpath(m_dir));
        QVERIFY(w.watch(m_dir));
        QVERIFY(touch(away + QStringLiteral("/old.met")));
        QVERIFY(touch(file(QStringLiteral("new.met"))));
        QTRY_VERIFY_WITH_TIMEOUT(names(spy).contains(QStringLiteral("new.met")), Patience);
        settle(w, spy);
        QCOMPARE(names(spy), QStringList{QStringLiteral("new.met")});
    }

    // The path comes to lead to another folder while nobody calls watch() (a link re-pointed with
    // "mv -T", the folder removed or renamed away and made again a while later): the watcher
    // follows it by itself, asks for a look at everything, and tells the new folder's changes;
    // the old folder's are not told under the path.
    void aReplacedFolderIsFollowed_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("link re-pointed") << "link";
        QTest::newRow("removed, made again later") << "remove";
        QTest::newRow("renamed away, made again later") << "rename";
    }
    void aReplacedFolderIsFollowed()
    {
        QFETCH(QString, how);
        const QString a = m_root->filePath(QStringLiteral("a/"));
        const QString b = m_root->filePath(QStringLiteral("b/"));
        const QString link = m_root->filePath(QStringLiteral("link"));
        QVERIFY(QDir().mkpath(a));
        QVERIFY(QDir().mkpath(b));
        QVERIFY(QFile::link(a, link));
        const bool viaLink = how == QLatin1String("link");
        const QString path = viaLink ? link + QLatin1Char('/') : m_dir;
        FolderWatcher w(isMetName);
        QSignalSpy spy(&w, &FolderWatcher::fileChanged);
        QSignalSpy rescan(&w, &FolderWatcher::rescanNeeded);
        QVERIFY(w.watch(path));
        QString old; // where the folder watched before is now
        if (viaLink) {
            const QString swap = m_root->filePath(QStringLiteral("link.new"));
            QVERIFY(QFile::link(b, swap));
            QCOMPARE(::rename(QFile::encodeName(swap).constData(), QFile::encodeName(link).constData()), 0);
            old = a;
        } else {
            if (how == QLatin1String("remove")) {
                QVERIFY(QDir(m_dir).removeRecursively());
            } else {
                old = m_root->filePath(QStringLiteral("away/"));
                QVERIFY(QDir().rename(m_dir, old));
            }
            QTRY_COMPARE_WITH_TIMEOUT(rescan.size(), 1, Patience);
            QVERIFY(!w.isWatching());
            QTest::qWait(FolderWatcher::FollowInterval + FolderWatcher::QuietTime); // the scan has looked
            QVERIFY(QDir().mkpath(m_dir));
        }
        const int rescans = viaLink ? 1 : 2;
        QTRY_COMPARE_WITH_TIMEOUT(rescan.size(), rescans, Patience);
        QVERIFY(w.isWatching());
        if (!old.isEmpty())
            QVERIFY(touch(old + QStringLiteral("old.met")));
        QVERIFY(touch(path + QStringLiteral("new.met")));
        QTRY_VERIFY_WITH_TIMEOUT(names(spy).contains(QStringLiteral("new.met")), Patience);
        settle(w, spy);
        QCOMPARE(names(spy), QStringList{QStringLiteral("new.met")});
        QCOMPARE(rescan.size(), rescans);
    }

    // Another folder in the settings: the old one's changes, waiting or new, are no longer told.
    void anotherFolderEndsTheOldOnesReports()
    {
        const QString other = m_root->filePath(QStringLiteral("other/"));
        QVERIFY(QDir().mkpath(other));
        FolderWatcher w(isMetName);
        QSignalSpy spy(&w, &FolderWatcher::fileChanged);
        QVERIFY(w.watch(m_dir));
        QVERIFY(touch(file(QStringLiteral("waiting.met"))));
        QTRY_COMPARE_WITH_TIMEOUT(w.pending(), 1, Patience);
        QVERIFY(w.watch(other));
        QCOMPARE(w.directory(), other);
        QCOMPARE(w.pending(), 0);
        QVERIFY(touch(file(QStringLiteral("old.met"))));
        QVERIFY(touch(other + QStringLiteral("new.met")));
        QTRY_VERIFY_WITH_TIMEOUT(names(spy).contains(QStringLiteral("new.met")), Patience);
        settle(w, spy);
        QCOMPARE(names(spy), QStringList{QStringLiteral("new.met")});

        w.unwatch();
        QVERIFY(!w.isWatching());
        QVERIFY(touch(other + QStringLiteral("after.met")));
        QTest::qWait(FolderWatcher::QuietTime * 2);
        QCOMPARE(names(spy), QStringList{QStringLiteral("new.met")});
        QVERIFY(!w.watch(QString()));
    }

    // Without a filter every entry counts, the incoming folder's finished files for instance.
    void withoutFilterEveryFileCounts()
    {
        FolderWatcher w;
        QSignalSpy spy(&w, &FolderWatcher::fileChanged);
        QVERIFY(w.watch(m_dir));
        QVERIFY(touch(file(QStringLiteral("Film.avi"))));
        QTRY_COMPARE_WITH_TIMEOUT(names(spy), QStringList{QStringLiteral("Film.avi")}, Patience);
    }
};

QTEST_GUILESS_MAIN(tst_FolderWatcher)
#include "tst_folderwatcher.moc"
