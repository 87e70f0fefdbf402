// SPDX-License-Identifier: GPL-3.0-or-later
// The scan over real temporary directories: discovery, re-reads, completion, vanishing, and the
// download list it fills.
#include "ActivityLog.h"
#include "DownloadScan.h"
#include "FormatByte.h"
#include "ManualClock.h"
#include "MetWriter.h"
#include "basError.h"
#include "Settings.h"
#include "TestState.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QtTest>
#include <cerrno>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <linux/capability.h>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The state of entry i as the marker it was once kept as: "Completed" or "".
QString tagOf(const DownloadList &list, int i)
{
    return list.at(i).State == DownloadState::Completed ? QStringLiteral("Completed") : QString();
}

// A record that has read the metadata of a download named fileName.
clsPartFile readRecord(const QString &fileName, quint32 size = 1000, quint8 status = 0)
{
    clsPartFile r;
    MetWriter w;
    w.fileName(fileName).size(size).status(status);
    r.ReadFrom(w.bytes());
    return r;
}

void touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// While it lives, this thread is held to the file permissions even when it runs as root (the
// capabilities that override them are taken out of its effective set, and put back after).
class PermissionsApply {
public:
    PermissionsApply()
    {
        m_data[0].effective = m_data[1].effective = 0;
        if (::syscall(SYS_capget, &m_header, m_data) != 0)
            return;
        m_saved = m_data[0].effective;
        m_data[0].effective &= ~Overrides;
        m_changed = m_saved != m_data[0].effective && ::syscall(SYS_capset, &m_header, m_data) == 0;
    }
    ~PermissionsApply()
    {
        if (!m_changed)
            return;
        m_data[0].effective = m_saved;
        ::syscall(SYS_capset, &m_header, m_data);
    }
    PermissionsApply(const PermissionsApply &) = delete;
    PermissionsApply &operator=(const PermissionsApply &) = delete;

private:
    static constexpr quint32 Overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_data[2]{};
    quint32 m_saved = 0;
    bool m_changed = false;
};

} // namespace

class tst_DownloadScan : public QObject {
    Q_OBJECT

    ActivityLog m_log;
    Settings m_settings{m_log};
    ManualClock m_clock; // the scans' clock, for the tests that measure speeds
    QTemporaryDir *m_root = nullptr;
    QString m_temp;
    QString m_incoming;
    QStringList m_boxes;
    QString m_restoreMode; // a directory a test took the permissions from

    QString temp(const QString &name) const { return m_temp + name; }
    QString incoming(const QString &name) const { return m_incoming + name; }

    // A running download the way the original client leaves it: N.part.met naming N.part.
    void addDownload(const QString &base, const QString &fileName, quint32 size, quint32 done,
                     const QString &format = QStringLiteral("avi"))
    {
        MetWriter w;
        w.fileName(fileName)
            .size(size)
            .downloaded(done)
            .fileType(QStringLiteral("Video"))
            .fileFormat(format)
            .tempFileName(base)
            .priority(2)
            .status(0);
        QVERIFY(w.writeTo(temp(base + QStringLiteral(".met"))));
        touch(temp(base));
    }
    // The download finished: eDonkey removes both files and places the result in Incoming.
    void finish(const QString &base, const QString &fileName)
    {
        QVERIFY(QFile::remove(temp(base + QStringLiteral(".met"))));
        QVERIFY(QFile::remove(temp(base)));
        touch(incoming(fileName));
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
        m_root = new QTemporaryDir;
        QVERIFY(m_root->isValid());
        QVERIFY(QDir().mkpath(m_root->filePath(QStringLiteral("temp"))));
        QVERIFY(QDir().mkpath(m_root->filePath(QStringLiteral("incoming"))));
        // Without separators: the settings hold them with one.
        TestState::removeStores();
        m_settings.TempVerz.set(m_root->filePath(QStringLiteral("temp")));
        m_settings.Incoming.set(m_root->filePath(QStringLiteral("incoming")));
        m_temp = m_root->filePath(QStringLiteral("temp")) + QLatin1Char('/');
        m_incoming = m_root->filePath(QStringLiteral("incoming")) + QLatin1Char('/');
        m_log.clear();
        m_boxes.clear();
    }

    void cleanup()
    {
        if (!m_restoreMode.isEmpty())
            ::chmod(QFile::encodeName(m_restoreMode).constData(), 0700);
        m_restoreMode.clear();
        QVERIFY(m_boxes.isEmpty());
        delete m_root;
        m_root = nullptr;
    }

    void initeDonkey_data()
    {
        QTest::addColumn<QString>("setting"); // "<root>" is replaced by the temporary root
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("after");
        QTest::newRow("directory with downloads")
            << "<root>/temp" << QStringList{"1.part.met"} << true << "<root>/temp/";
        QTest::newRow("empty directory") << "<root>/temp/" << QStringList{} << true << "<root>/temp/";
        QTest::newRow("only hidden files")
            << "<root>/temp" << QStringList{".hidden.met", ".x"} << true << "<root>/temp/";
        QTest::newRow("missing directory") << "<root>/none" << QStringList{} << false << "<root>/none/";
        QTest::newRow("a file, not a directory")
            << "<root>/temp/1.part.met" << QStringList{"1.part.met"} << false << "<root>/temp/1.part.met/";
        QTest::newRow("empty setting") << "" << QStringList{} << false << "";
    }
    void initeDonkey()
    {
        QFETCH(QString, setting);
        QFETCH(QStringList, files);
        QFETCH(QString, after);
        for (const QString &f : files)
            touch(temp(f));
        m_settings.TempVerz.set(setting.replace(QLatin1String("<root>"), m_root->path()));
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        QVERIFY(!scan.tmrGetInfo.isActive());
        QCOMPARE(scan.tmrGetInfo.interval(), 30000);
        QFETCH(bool, result);
        QCOMPARE(scan.IniteDonkey(), result);
        QCOMPARE(scan.tmrGetInfo.isActive(), result);
        QCOMPARE(m_settings.TempVerz(), after.replace(QLatin1String("<root>"), m_root->path()));
        QCOMPARE(m_settings.Incoming(), m_incoming);
    }

    // The temporary directory goes away or cannot be read any more: one status line names it and
    // says why; the downloads leave the list (a completed one stays, it lies in Incoming), and
    // they come back once the directory can be listed again.
    void unusableFolderEmptiesListUntilReadable_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        // An empty setting names no directory: the line says that instead.
        QTest::newRow("setting emptied") << "empty"
                                         << "Kein Temp-Verzeichnis eingestellt!";
        QTest::newRow("setting names no directory") << "other"
                                                    << " existiert nicht!";
        QTest::newRow("renamed away") << "renamed"
                                      << " existiert nicht!";
        QTest::newRow("a file in its place") << "file"
                                             << " ist kein Verzeichnis!";
        QTest::newRow("no permission") << "chmod 000"
                                       << " kann nicht gelesen werden: keine Leseberechtigung!";
        QTest::newRow("names readable, files not") << "chmod 600"
                                                   << " kann nicht gelesen werden: keine Leseberechtigung!";
        QTest::newRow("link that loops") << "loop"
                                         << " kann nicht gelesen werden: zu viele symbolische Verknüpfungen!";
    }
    void unusableFolderEmptiesListUntilReadable()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        addDownload(QStringLiteral("1.part"), QStringLiteral("eins.avi"), 1000, 100);
        addDownload(QStringLiteral("2.part"), QStringLiteral("zwei.avi"), 1000, 200);
        addDownload(QStringLiteral("3.part"), QStringLiteral("fertig.avi"), 1000, 300);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        QVERIFY(scan.IniteDonkey());
        scan.UpdateInfo();
        finish(QStringLiteral("3.part"), QStringLiteral("fertig.avi"));
        scan.UpdateInfo();
        QCOMPARE(list.count(), 3);
        QCOMPARE(tagOf(list, 3), QStringLiteral("Completed"));
        m_log.clear();

        const QString dir = m_temp.chopped(1);
        const QString moved = dir + QStringLiteral(".weg");
        std::unique_ptr<PermissionsApply> permissions;
        QString shownAs = m_temp;
        if (how == QLatin1String("empty")) {
            m_settings.TempVerz.set(QString());
            shownAs.clear();
        } else if (how == QLatin1String("other")) {
            shownAs = m_root->filePath(QStringLiteral("gone/"));
            m_settings.TempVerz.set(shownAs);
        } else if (how == QLatin1String("renamed")) {
            QVERIFY(QFile::rename(dir, moved));
        } else if (how == QLatin1String("file")) {
            QVERIFY(QFile::rename(dir, moved));
            touch(dir);
        } else if (how == QLatin1String("loop")) {
            QVERIFY(QFile::rename(dir, moved));
            QVERIFY(QFile::link(dir, dir));
        } else {
            permissions = std::make_unique<PermissionsApply>();
            m_restoreMode = dir;
            const mode_t mode = how == QLatin1String("chmod 000") ? 0 : 0600;
            QCOMPARE(::chmod(QFile::encodeName(dir).constData(), mode), 0);
            struct stat st;
            if (::stat(QFile::encodeName(temp(QStringLiteral("1.part.met"))).constData(), &st) == 0) {
                ::chmod(QFile::encodeName(dir).constData(), 0700);
                QSKIP("file permissions do not hold for this user here");
            }
        }

        QSignalSpy removed(&list, &DownloadList::rowsRemoved);
        scan.UpdateInfo();
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.PartFile(1).FileName(), QStringLiteral("fertig.avi"));
        QCOMPARE(tagOf(list, 1), QStringLiteral("Completed"));
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.at(0).at(0).toInt(), 0);
        QCOMPARE(removed.at(0).at(1).toInt(), 1);
        QVERIFY(!scan.secondLookPending());
        const QString line =
            shownAs.isEmpty() ? reason
                              : QStringLiteral("Temp-Verzeichnis '") + shownAs + QLatin1Char('\'') + reason;
        QStringList status = m_log.lines(ActivityLog::List::Status);
        QCOMPARE(status.size(), 1);
        QVERIFY2(status.first().endsWith(QStringLiteral(" » ") + line), qPrintable(status.first()));
        // Later scans while it stays so add nothing.
        scan.UpdateInfo();
        scan.UpdateInfo();
        QCOMPARE(m_log.lines(ActivityLog::List::Status).size(), 1);
        QCOMPARE(list.count(), 1);
        QCOMPARE(m_settings.TempVerz(), shownAs);

        // Readable again: the downloads are back, read as new rows after the completed one.
        if (how == QLatin1String("empty") || how == QLatin1String("other")) {
            m_settings.TempVerz.set(m_temp);
        } else if (permissions) {
            QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0700), 0);
            permissions.reset();
        } else {
            if (how != QLatin1String("renamed"))
                QVERIFY(QFile::remove(dir));
            QVERIFY(QFile::rename(moved, dir));
        }
        scan.UpdateInfo();
        QCOMPARE(list.count(), 3);
        QCOMPARE(list.PartFile(2).FileName(), QStringLiteral("eins.avi"));
        QCOMPARE(list.PartFile(2).PercentComplete(), 10);
        QCOMPARE(list.PartFile(3).FileName(), QStringLiteral("zwei.avi"));
        QCOMPARE(m_log.lines(ActivityLog::List::Status).size(), 1);
        // Gone again later: said again.
        QVERIFY(QFile::rename(dir, moved));
        scan.UpdateInfo();
        QCOMPARE(list.count(), 1);
        status = m_log.lines(ActivityLog::List::Status);
        QCOMPARE(status.size(), 2);
        QVERIFY2(status.last().endsWith(QStringLiteral("Temp-Verzeichnis '") + m_temp +
                                        QStringLiteral("' existiert nicht!")),
                 qPrintable(status.last()));
        QVERIFY(QFile::rename(moved, dir));
    }

    void newDownloads()
    {
        addDownload(QStringLiteral("2.part"), QStringLiteral("Zweiter Film.avi"), 2000000, 1500000);
        addDownload(QStringLiteral("1.part"), QStringLiteral("Erster Film.mkv"), 999999, 999,
                    QStringLiteral("mkv"));
        touch(temp(QStringLiteral("notes.txt")));
        QVERIFY(QDir().mkpath(temp(QStringLiteral("dir.met"))));
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        QSignalSpy inserted(&list, &DownloadList::rowsInserted);
        QVERIFY(scan.IniteDonkey());
        scan.UpdateInfo();
        QCOMPARE(list.count(), 2);
        // Both join at once, in the order of the listing (the cells they show: the list model's tests).
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.at(0).at(0).toInt(), 0);
        QCOMPARE(inserted.at(0).at(1).toInt(), 1);

        const Download &entry = list.at(1);
        QCOMPARE(entry.Key, temp(QStringLiteral("1.part.met")));
        QCOMPARE(tagOf(list, 1), QString());
        const clsPartFile &rec = list.PartFile(1);
        QCOMPARE(rec.FileName(), QStringLiteral("Erster Film.mkv"));
        QCOMPARE(rec.FileFormat(), QStringLiteral("mkv"));
        QCOMPARE(rec.FileType(), QStringLiteral("Video"));
        QCOMPARE(rec.Speed(), 0);
        QCOMPARE(rec.SizeCopied(), 999);
        QCOMPARE(rec.Size(), 999999);
        QCOMPARE(rec.PercentComplete(), 0);
        QCOMPARE(rec.Status(), QStringLiteral("Looking..."));
        QCOMPARE(rec.Priority(), QStringLiteral("Hoch"));
        QCOMPARE(list.PartFile(2).PercentComplete(), 75);
        QCOMPARE(FormatByte(list.PartFile(2).Size()), QStringLiteral("1,9 MB"));
        QCOMPARE(rec.TimerInterval(), 0); // read once: no time between reads yet
        QCOMPARE(list.indexOf(temp(QStringLiteral("2.part.met"))), 2);
        QVERIFY(list.PartFileExists(temp(QStringLiteral("2.part.met"))));
        QVERIFY(list.find(temp(QStringLiteral("2.part.met"))));
        QVERIFY(!list.PartFileExists(temp(QStringLiteral("3.part.met"))));
    }

    void rereadUpdatesSameRow()
    {
        addDownload(QStringLiteral("1.part"), QStringLiteral("a.avi"), 3000000, 0);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        scan.setClock(m_clock);
        scan.IniteDonkey();
        scan.UpdateInfo();
        addDownload(QStringLiteral("1.part"), QStringLiteral("a.avi"), 3000000, 0);
        m_clock.advance(30000);
        scan.UpdateInfo(); // unchanged: 30 s of no progress
        addDownload(QStringLiteral("1.part"), QStringLiteral("a.avi"), 3000000, 1200000);
        QSignalSpy changed(&list, &DownloadList::changed);
        m_clock.advance(5000);
        scan.UpdateInfo(); // a manual refresh five seconds later counts those five seconds
        QCOMPARE(list.count(), 1);
        QVERIFY(!changed.isEmpty());
        QCOMPARE(changed.first().at(0).toString(), list.at(1).Key);
        QCOMPARE(list.PartFile(1).Speed(), 240000); // 1200000 bytes over 5 s
        QCOMPARE(FormatByte(list.PartFile(1).Speed()) + QStringLiteral("/s"), QStringLiteral("234,4 KB/s"));
        QCOMPARE(list.PartFile(1).Status(), QStringLiteral("Transferring..."));
        QCOMPARE(list.PartFile(1).PercentComplete(), 40);
    }

    void unreadableFileLeavesRow()
    {
        addDownload(QStringLiteral("1.part"), QStringLiteral("a.avi"), 1000, 500);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        scan.IniteDonkey();
        scan.UpdateInfo();
        // The client is in the middle of rewriting the file.
        MetWriter w;
        w.fileName(QStringLiteral("a.avi")).size(1000).downloaded(900).tempFileName(QStringLiteral("1.part"));
        QVERIFY(w.writeTo(temp(QStringLiteral("1.part.met")), 40));
        scan.UpdateInfo();
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.PartFile(1).PercentComplete(), 50);
        QCOMPARE(list.PartFile(1).FileName(), QStringLiteral("a.avi"));
    }

    void completedRow()
    {
        addDownload(QStringLiteral("1.part"), QStringLiteral("fertig.avi"), 5000000, 4000000);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        scan.IniteDonkey();
        scan.UpdateInfo();
        finish(QStringLiteral("1.part"), QStringLiteral("fertig.avi"));
        scan.UpdateInfo();
        QCOMPARE(list.count(), 1);
        QCOMPARE(tagOf(list, 1), QStringLiteral("Completed"));
        const clsPartFile &rec = list.PartFile(1);
        QCOMPARE(FormatByte(rec.SizeCopied()), QStringLiteral("4,8 MB"));
        QCOMPARE(FormatByte(rec.Size()), QStringLiteral("4,8 MB"));
        QCOMPARE(rec.Status(), QStringLiteral("Completed"));
        QCOMPARE(rec.Speed(), 0);
        QCOMPARE(rec.SizeCopied(), 5000000);
        QCOMPARE(rec.PercentComplete(), 100);
        // It stays on later scans while the file is in Incoming.
        scan.UpdateInfo();
        QCOMPARE(list.count(), 1);
        QCOMPARE(tagOf(list, 1), QStringLiteral("Completed"));
        // Gone from Incoming too: removed.
        QVERIFY(QFile::remove(incoming(QStringLiteral("fertig.avi"))));
        scan.UpdateInfo();
        QCOMPARE(list.count(), 0);
    }

    void vanishedRowsMoveUp()
    {
        addDownload(QStringLiteral("1.part"), QStringLiteral("eins.avi"), 1000, 1);
        addDownload(QStringLiteral("2.part"), QStringLiteral("zwei.avi"), 1000, 2);
        addDownload(QStringLiteral("3.part"), QStringLiteral("drei.avi"), 1000, 3);
        addDownload(QStringLiteral("4.part"), QStringLiteral("vier.avi"), 1000, 4);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        scan.IniteDonkey();
        scan.UpdateInfo();
        QCOMPARE(list.count(), 4);
        QSignalSpy removed(&list, &DownloadList::rowsRemoved);
        QVERIFY(QFile::remove(temp(QStringLiteral("2.part.met"))));
        QVERIFY(QFile::remove(temp(QStringLiteral("3.part")))); // data file gone, metadata left
        scan.UpdateInfo();
        // The data file is gone for good: that row leaves at once. The missing metadata file may
        // be one the client is saving: that row keeps its place until the second look.
        QCOMPARE(list.count(), 3);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.at(0).at(0).toInt(), 2);
        QCOMPARE(removed.at(0).at(1).toInt(), 2);
        QCOMPARE(list.PartFile(2).FileName(), QStringLiteral("zwei.avi"));
        QTRY_COMPARE(list.count(), 2);
        QCOMPARE(removed.size(), 2);
        QCOMPARE(removed.at(1).at(0).toInt(), 1);
        QCOMPARE(removed.at(1).at(1).toInt(), 1);
        QCOMPARE(list.PartFile(1).FileName(), QStringLiteral("eins.avi"));
        QCOMPARE(list.PartFile(2).FileName(), QStringLiteral("vier.avi"));
        for (int i = 1; i <= list.count(); ++i) {
            QCOMPARE(list.PartFile(i).FileName(), list.PartFile(i).FileName());
            QCOMPARE(list.indexOf(list.at(i).Key), i);
        }
        QCOMPARE(list.indexOf(temp(QStringLiteral("2.part.met"))), 0);
        // The removed one with its metadata file left comes back, as a new row at the end.
        touch(temp(QStringLiteral("3.part")));
        scan.UpdateInfo();
        QCOMPARE(list.count(), 3);
        QCOMPARE(list.PartFile(3).FileName(), QStringLiteral("drei.avi"));
    }

    void emptyIncomingVanishes()
    {
        addDownload(QStringLiteral("1.part"), QStringLiteral("a.avi"), 1000, 1);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        scan.IniteDonkey();
        m_settings.Incoming.set(QString());
        scan.UpdateInfo();
        finish(QStringLiteral("1.part"), QStringLiteral("a.avi"));
        scan.UpdateInfo();
        QTRY_COMPARE(list.count(), 0); // at the second look
    }

    void completedIsFrozenAndClearBringsItBack()
    {
        addDownload(QStringLiteral("1.part"), QStringLiteral("x.avi"), 1000, 100);
        addDownload(QStringLiteral("2.part"), QStringLiteral("y.avi"), 1000, 200);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        scan.IniteDonkey();
        scan.UpdateInfo();
        // The data file goes, the metadata file stays behind.
        QVERIFY(QFile::remove(temp(QStringLiteral("1.part"))));
        touch(incoming(QStringLiteral("x.avi")));
        scan.UpdateInfo();
        QCOMPARE(tagOf(list, 1), QStringLiteral("Completed"));
        // Rewritten metadata is not read any more.
        MetWriter w;
        w.fileName(QStringLiteral("x.avi")).size(1000).downloaded(700).tempFileName(QStringLiteral("1.part"));
        QVERIFY(w.writeTo(temp(QStringLiteral("1.part.met"))));
        scan.UpdateInfo();
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.PartFile(1).PercentComplete(), 100);
        QCOMPARE(tagOf(list, 1), QStringLiteral("Completed"));

        scan.ClearCompleted();
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.PartFile(1).FileName(), QStringLiteral("y.avi"));
        // Next scan: back as a new row, completed again in the same scan.
        scan.UpdateInfo();
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.at(2).Key, temp(QStringLiteral("1.part.met")));
        QCOMPARE(tagOf(list, 2), QStringLiteral("Completed"));
        QCOMPARE(list.PartFile(2).FileName(), QStringLiteral("x.avi"));
        QCOMPARE(FormatByte(list.PartFile(2).SizeCopied()), QStringLiteral("1,0 KB"));
        QCOMPARE(list.PartFile(2).SizeCopied(), 1000);
    }

    // Clients without tag 0x12: the data file is the metadata file's name without ".met".
    void linuxClientFiles()
    {
        QVERIFY(QFile::copy(QStringLiteral(VELLAMOR_TEST_DATA "/amule/003.part.met"),
                            temp(QStringLiteral("003.part.met"))));
        touch(temp(QStringLiteral("003.part")));
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        scan.IniteDonkey();
        scan.UpdateInfo();
        scan.UpdateInfo();
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.PartFile(1).FileName(), QStringLiteral("Schöne Grüße.mkv"));
        QCOMPARE(tagOf(list, 1), QString());
        // Finished: the data file is gone and the file lies in Incoming under its UTF-8 name.
        QVERIFY(QFile::remove(temp(QStringLiteral("003.part"))));
        touch(incoming(QStringLiteral("Schöne Grüße.mkv")));
        scan.UpdateInfo();
        QCOMPARE(tagOf(list, 1), QStringLiteral("Completed"));
    }

    // The metadata file is missing for a moment while the client rewrites it.
    void rewriteRaceKeepsRow()
    {
        MetWriter w;
        w.fileName(QStringLiteral("r.avi")).size(1000).downloaded(10);
        QVERIFY(w.writeTo(temp(QStringLiteral("5.part.met"))));
        touch(temp(QStringLiteral("5.part")));
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        scan.IniteDonkey();
        scan.UpdateInfo();
        QVERIFY(w.writeTo(temp(QStringLiteral("5.part.met")), 0)); // emptied, being rewritten
        scan.UpdateInfo();
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.PartFile(1).FileName(), QStringLiteral("r.avi"));
    }

    // The client saves a metadata file by deleting it and writing it again. A scan that comes in
    // between keeps the download in its place with its last values; the speed goes on from them.
    void savingClientKeepsPlaceAndSpeed_data()
    {
        QTest::addColumn<qint64>("caughtAt"); // -1: no file at all; else the length written so far
        QTest::addColumn<qint64>("speed");
        // 60000 bytes since the scan that saw the count stand, over the real time since: measured
        // at the second look 31 s later, or (no second look for a file that is there) at the
        // refresh 45 s later.
        QTest::newRow("deleted") << qint64(-1) << qint64(60000 / 31);
        QTest::newRow("emptied") << qint64(0) << qint64(60000 / 45);
        QTest::newRow("half-written") << qint64(40) << qint64(60000 / 45);
    }
    void savingClientKeepsPlaceAndSpeed()
    {
        QFETCH(qint64, caughtAt);
        addDownload(QStringLiteral("1.part"), QStringLiteral("eins.avi"), 100000, 100);
        addDownload(QStringLiteral("2.part"), QStringLiteral("zwei.avi"), 100000, 100);
        addDownload(QStringLiteral("3.part"), QStringLiteral("drei.avi"), 100000, 100);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        scan.setClock(m_clock);
        scan.IniteDonkey();
        scan.UpdateInfo();
        m_clock.advance(30000);
        scan.UpdateInfo(); // 30 s without progress
        QSignalSpy inserted(&list, &DownloadList::rowsInserted);
        QSignalSpy removed(&list, &DownloadList::rowsRemoved);

        const QString met = temp(QStringLiteral("2.part.met"));
        MetWriter w;
        w.fileName(QStringLiteral("zwei.avi"))
            .size(100000)
            .downloaded(60100)
            .fileType(QStringLiteral("Video"))
            .fileFormat(QStringLiteral("avi"))
            .tempFileName(QStringLiteral("2.part"))
            .priority(2)
            .status(0);
        if (caughtAt < 0)
            QVERIFY(QFile::remove(met));
        else
            QVERIFY(w.writeTo(met, caughtAt));
        m_clock.advance(30000);
        scan.UpdateInfo();
        QCOMPARE(list.count(), 3);
        QCOMPARE(list.PartFile(2).FileName(), QStringLiteral("zwei.avi"));
        QCOMPARE(list.PartFile(2).PercentComplete(), 0);
        QCOMPARE(list.PartFile(2).Priority(), QStringLiteral("Hoch"));
        QCOMPARE(list.PartFile(2).FileName(), QStringLiteral("zwei.avi"));

        // Written whole again; the second look (when one is due) and a refresh find it.
        QVERIFY(w.writeTo(met));
        m_clock.advance(1000);
        QTRY_VERIFY(!scan.secondLookPending());
        m_clock.advance(14000);
        scan.UpdateInfo();
        QCOMPARE(list.count(), 3);
        QCOMPARE(list.PartFile(2).FileName(), QStringLiteral("zwei.avi"));
        QCOMPARE(list.PartFile(3).FileName(), QStringLiteral("drei.avi"));
        QCOMPARE(list.PartFile(2).PercentComplete(), 60);
        // Not a fresh start at 0.
        QTEST(list.PartFile(2).Speed(), "speed");
        QCOMPARE(list.PartFile(2).Status(), QStringLiteral("Transferring..."));
        QVERIFY(inserted.isEmpty());
        QVERIFY(removed.isEmpty());
    }

    // A metadata file missing at a scan is looked for again about a second later, by a timer:
    // the scan itself does not wait. Only a second look that still finds no file lets it leave.
    void secondLookDecides_data()
    {
        QTest::addColumn<QString>("atSecondLook");
        QTest::addColumn<bool>("stays");
        QTest::newRow("still missing") << "missing" << false;
        QTest::newRow("back, empty") << "empty" << true;
        QTest::newRow("back, whole") << "whole" << true;
        QTest::newRow("back, data file gone") << "no data file" << false;
        QTest::newRow("finished meanwhile") << "in Incoming" << true;
    }
    void secondLookDecides()
    {
        QFETCH(QString, atSecondLook);
        QFETCH(bool, stays);
        addDownload(QStringLiteral("1.part"), QStringLiteral("eins.avi"), 1000, 100);
        addDownload(QStringLiteral("2.part"), QStringLiteral("zwei.avi"), 1000, 200);
        addDownload(QStringLiteral("3.part"), QStringLiteral("drei.avi"), 1000, 300);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        scan.IniteDonkey();
        scan.UpdateInfo();
        QSignalSpy removed(&list, &DownloadList::rowsRemoved);
        const QString met = temp(QStringLiteral("2.part.met"));
        QVERIFY(QFile::remove(met));
        scan.UpdateInfo();
        QVERIFY(scan.secondLookPending());
        QCOMPARE(list.count(), 3);
        QCOMPARE(list.PartFile(2).PercentComplete(), 20);

        MetWriter w;
        w.fileName(QStringLiteral("zwei.avi"))
            .size(1000)
            .downloaded(500)
            .tempFileName(QStringLiteral("2.part"));
        if (atSecondLook == QLatin1String("empty")) {
            QVERIFY(w.writeTo(met, 0));
        } else if (atSecondLook == QLatin1String("whole")) {
            QVERIFY(w.writeTo(met));
        } else if (atSecondLook == QLatin1String("no data file")) {
            QVERIFY(w.writeTo(met));
            QVERIFY(QFile::remove(temp(QStringLiteral("2.part"))));
        } else if (atSecondLook == QLatin1String("in Incoming")) {
            QVERIFY(QFile::remove(temp(QStringLiteral("2.part"))));
            touch(incoming(QStringLiteral("zwei.avi")));
        }
        QTRY_VERIFY(!scan.secondLookPending());
        QCOMPARE(list.count(), stays ? 3 : 2);
        QCOMPARE(list.PartFile(1).FileName(), QStringLiteral("eins.avi"));
        QCOMPARE(list.PartFile(list.count()).FileName(), QStringLiteral("drei.avi"));
        if (stays) {
            QCOMPARE(list.PartFile(2).FileName(), QStringLiteral("zwei.avi"));
            const int percent = atSecondLook == QLatin1String("whole")         ? 50
                                : atSecondLook == QLatin1String("in Incoming") ? 100
                                                                               : 20;
            QCOMPARE(list.PartFile(2).PercentComplete(), percent);
            QCOMPARE(tagOf(list, 2) == QLatin1String("Completed"),
                     atSecondLook == QLatin1String("in Incoming"));
            QVERIFY(removed.isEmpty());
        } else {
            QCOMPARE(removed.size(), 1);
            QCOMPARE(removed.at(0).at(0).toInt(), 1);
            QCOMPARE(removed.at(0).at(1).toInt(), 1);
        }
        for (int i = 1; i <= list.count(); ++i)
            QCOMPARE(list.indexOf(list.at(i).Key), i);
    }

    // Each missed download gets its own full second look, a second after it was missed: of two
    // saves close together, the later one is not judged at the earlier one's look. Only the
    // download that does not come back leaves, at its own look.
    void eachMissGetsItsOwnSecondLook_data()
    {
        QTest::addColumn<bool>("firstComesBack");
        QTest::newRow("both saved again") << true;
        QTest::newRow("first cancelled") << false;
    }
    void eachMissGetsItsOwnSecondLook()
    {
        QFETCH(bool, firstComesBack);
        addDownload(QStringLiteral("1.part"), QStringLiteral("eins.avi"), 1000, 100);
        addDownload(QStringLiteral("2.part"), QStringLiteral("zwei.avi"), 1000, 200);
        addDownload(QStringLiteral("3.part"), QStringLiteral("drei.avi"), 1000, 300);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        scan.setClock(m_clock);
        // No watch: the test tells the scan of each change itself, at the moments it chooses.
        scan.setAddWatch([](int, const char *, quint32) {
            errno = ENOSPC;
            return -1;
        });
        scan.IniteDonkey();
        scan.UpdateInfo();
        QSignalSpy removed(&list, &DownloadList::rowsRemoved);

        QVERIFY(QFile::remove(temp(QStringLiteral("1.part.met"))));
        if (!firstComesBack)
            QVERIFY(QFile::remove(temp(QStringLiteral("1.part"))));
        scan.UpdateFile(QStringLiteral("1.part.met"));
        m_clock.advance(900);
        QVERIFY(QFile::remove(temp(QStringLiteral("2.part.met"))));
        scan.UpdateFile(QStringLiteral("2.part.met"));
        m_clock.advance(100);
        if (firstComesBack)
            addDownload(QStringLiteral("1.part"), QStringLiteral("eins.avi"), 1000, 500);
        // The first one's look: it is read again, or it leaves; the second still waits.
        QTRY_VERIFY(firstComesBack ? list.PartFile(1).PercentComplete() == 50 : list.count() == 2);
        QVERIFY(scan.secondLookPending());
        QCOMPARE(list.count(), firstComesBack ? 3 : 2);
        const int second = firstComesBack ? 2 : 1;
        QCOMPARE(list.PartFile(second).FileName(), QStringLiteral("zwei.avi"));
        QCOMPARE(list.PartFile(second).PercentComplete(), 20);

        // Written again half a second after its delete; its own look finds it.
        addDownload(QStringLiteral("2.part"), QStringLiteral("zwei.avi"), 1000, 600);
        m_clock.advance(900);
        QTRY_VERIFY(!scan.secondLookPending());
        QCOMPARE(list.count(), firstComesBack ? 3 : 2);
        QCOMPARE(list.PartFile(second).FileName(), QStringLiteral("zwei.avi"));
        QCOMPARE(list.PartFile(second).PercentComplete(), 60);
        QCOMPARE(list.PartFile(list.count()).FileName(), QStringLiteral("drei.avi"));
        QCOMPARE(removed.size(), firstComesBack ? 0 : 1);
    }

    // A running download is no finished one because a file of its name lies in Incoming (an
    // older download of that name, a common name): while its data file is in the temporary
    // folder, a scan, a second look or a file landing in Incoming that finds its metadata file
    // away for a save leaves it running with its values. Once the data file has gone too, it is
    // completed.
    void aRunningDownloadIsNotCompletedByItsName_data()
    {
        QTest::addColumn<QString>("missedBy");
        QTest::newRow("a scan") << "scan";
        QTest::newRow("the watch") << "watch";
        QTest::newRow("a file landing in Incoming") << "incoming";
    }
    void aRunningDownloadIsNotCompletedByItsName()
    {
        QFETCH(QString, missedBy);
        addDownload(QStringLiteral("1.part"), QStringLiteral("video.avi"), 1000, 100);
        addDownload(QStringLiteral("2.part"), QStringLiteral("zwei.avi"), 1000, 200);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        scan.setAddWatch([](int, const char *, quint32) {
            errno = ENOSPC;
            return -1;
        });
        bool everCompleted = false;
        connect(&list, &DownloadList::changed, this, [&](const QString &key) {
            const Download *d = list.find(key);
            everCompleted = everCompleted || (d && d->State == DownloadState::Completed);
        });
        scan.IniteDonkey();
        scan.UpdateInfo();
        if (missedBy != QLatin1String("incoming"))
            touch(incoming(QStringLiteral("video.avi")));
        QVERIFY(QFile::remove(temp(QStringLiteral("1.part.met"))));
        if (missedBy == QLatin1String("scan")) {
            scan.UpdateInfo();
        } else {
            scan.UpdateFile(QStringLiteral("1.part.met"));
            if (missedBy == QLatin1String("incoming")) {
                touch(incoming(QStringLiteral("video.avi")));
                scan.IncomingFile(QStringLiteral("video.avi"));
            }
        }
        QCOMPARE(list.count(), 2);
        QCOMPARE(tagOf(list, 1), QString());
        QCOMPARE(list.PartFile(1).PercentComplete(), 10);
        // Still away at the second look: still not finished.
        QTRY_VERIFY(!scan.secondLookPending());
        QVERIFY(!everCompleted);
        scan.UpdateInfo();
        QVERIFY(!everCompleted);
        // The client writes it again: it goes on.
        addDownload(QStringLiteral("1.part"), QStringLiteral("video.avi"), 1000, 400);
        scan.UpdateInfo();
        QCOMPARE(list.count(), 2);
        const int i = list.indexOf(temp(QStringLiteral("1.part.met")));
        QVERIFY(i);
        QCOMPARE(list.PartFile(i).PercentComplete(), 40);
        QVERIFY(!everCompleted);
        // Finished for real: the data file has gone and the metadata file with it.
        QVERIFY(QFile::remove(temp(QStringLiteral("1.part"))));
        QVERIFY(QFile::remove(temp(QStringLiteral("1.part.met"))));
        scan.UpdateFile(QStringLiteral("1.part.met"));
        QCOMPARE(tagOf(list, i), QStringLiteral("Completed"));
        QCOMPARE(list.PartFile(i).PercentComplete(), 100);
    }

    // A listener of the list may run a nested event loop (a box), where the second look's timer
    // can fire: it waits for the scan's end instead of changing the list under it.
    void secondLookWaitsForRunningScan()
    {
        addDownload(QStringLiteral("1.part"), QStringLiteral("eins.avi"), 1000, 100);
        addDownload(QStringLiteral("2.part"), QStringLiteral("zwei.xyz"), 1000, 200, QStringLiteral("xyz"));
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        std::function<void()> duringChange;
        connect(&list, &DownloadList::changed, this, [&] {
            if (duringChange)
                duringChange();
        });
        scan.IniteDonkey();
        scan.UpdateInfo();
        QVERIFY(QFile::remove(temp(QStringLiteral("1.part.met"))));
        scan.UpdateInfo(); // the second look is due
        int countInside = -1;
        duringChange = [&] {
            QTest::qWait(DownloadScan::SecondLookDelay + 300);
            countInside = list.count();
        };
        // "zwei.xyz" makes progress, so the scan tells of it.
        addDownload(QStringLiteral("2.part"), QStringLiteral("zwei.xyz"), 1000, 300, QStringLiteral("xyz"));
        scan.UpdateInfo(); // still missing; the listener of "zwei.xyz" waits past the second look
        QCOMPARE(countInside, 2);
        QCOMPARE(list.count(), 2);
        duringChange = nullptr;
        QTRY_COMPARE(list.count(), 1);
        QCOMPARE(list.PartFile(1).FileName(), QStringLiteral("zwei.xyz"));
    }

    // Many downloads leave at once in one pass. The list is told in contiguous pieces from its
    // start to its end, each counted in the list as it stands then, and the list reads right at
    // every signal: the piece's rows still there before, the next row in their place after.
    void manyLeaveInPieces_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("every"); // every n-th row (from the first) is completed
        QTest::newRow("scan finds none of them") << "scan" << 20000 << 0;
        QTest::newRow("clear, all completed") << "clear" << 20000 << 1;
        QTest::newRow("clear, every second") << "clear" << 20000 << 2;
        QTest::newRow("clear, every seventh") << "clear" << 5000 << 7;
        QTest::newRow("clear, none completed") << "clear" << 100 << 0;
        QTest::newRow("scan, completed ones stay") << "scan" << 5000 << 3;
    }
    void manyLeaveInPieces()
    {
        QFETCH(QString, how);
        QFETCH(int, rows);
        QFETCH(int, every);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        QStringList mirror;
        QList<Download> downloads;
        for (int i = 0; i < rows; ++i) {
            const QString key = temp(QStringLiteral("%1.part.met").arg(i));
            downloads << Download{key, readRecord(QStringLiteral("%1.avi").arg(i))};
            if (every > 0 && i % every == 0)
                downloads.last().State = DownloadState::Completed;
            mirror << key;
        }
        list.append(downloads);
        QStringList staying;
        for (int i = 0; i < rows; ++i) {
            const bool completed = every > 0 && i % every == 0;
            if (how == QLatin1String("scan") ? completed : !completed)
                staying << mirror.at(i);
        }
        // A completed row stays in a scan only while its file lies in Incoming.
        for (int i = 0; how == QLatin1String("scan") && every > 0 && i < rows; i += every)
            touch(incoming(QStringLiteral("%1.avi").arg(i)));

        int previousFirst = -1;
        int announcedFirst = -1, announcedLast = -1;
        QString problem; // the first thing wrong with the signals
        const auto wrong = [&](const char *what, int first, int last) {
            if (problem.isEmpty())
                problem = QStringLiteral("%1 at rows %2..%3").arg(QLatin1String(what)).arg(first).arg(last);
        };
        // The list as it reads now, against the copy the signals have been replayed on.
        const auto readsAsMirror = [&](int from, int to) {
            if (list.count() != mirror.size())
                return false;
            for (int r = qMax(0, from); r <= to && r < mirror.size(); ++r) {
                if (list.at(r + 1).Key != mirror.at(r) || list.indexOf(mirror.at(r)) != r + 1)
                    return false;
            }
            return true;
        };
        connect(&list, &DownloadList::rowsAboutToBeRemoved, this, [&](int first, int last) {
            if (first > last || first < 0 || last >= mirror.size())
                return wrong("not a range of the list", first, last);
            if (first <= previousFirst)
                wrong("not from the start to the end", first, last);
            previousFirst = announcedFirst = first;
            announcedLast = last;
            if ((first > 0 && !staying.contains(mirror.at(first - 1))) ||
                (last + 1 < mirror.size() && !staying.contains(mirror.at(last + 1))))
                wrong("piece cut short", first, last);
            for (int r = first; r <= last; ++r)
                if (staying.contains(mirror.at(r)))
                    return wrong("a row that stays", first, last);
            if (!readsAsMirror(first - 1, last + 1))
                wrong("list changed before the announcement", first, last);
        });
        connect(&list, &DownloadList::rowsRemoved, this, [&](int first, int last) {
            if (first != announcedFirst || last != announcedLast)
                return wrong("gone other than announced", first, last);
            mirror.remove(first, last - first + 1);
            if (!readsAsMirror(first - 1, first))
                wrong("list not right after the removal", first, last);
            announcedFirst = announcedLast = -1;
        });
        if (how == QLatin1String("scan")) {
            QVERIFY(scan.IniteDonkey());
            scan.UpdateInfo();
        } else {
            scan.ClearCompleted();
        }
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(mirror, staying);
        QCOMPARE(list.count(), staying.size());
        for (int i = 1; i <= list.count(); ++i) {
            QCOMPARE(list.at(i).Key, staying.at(i - 1));
            QCOMPARE(list.indexOf(staying.at(i - 1)), i);
        }
        QVERIFY(!scan.secondLookPending());
    }

    // A file caught while the client rewrites it: the record keeps the last good values, so the
    // list and the LCD do not show a blank download until the next scan; the time goes on counting.
    void failedReadKeepsLastGoodValues_data()
    {
        QTest::addColumn<qint64>("truncateAt");
        QTest::addColumn<bool>("withTag");
        QTest::newRow("emptied, original client") << qint64(0) << true;
        QTest::newRow("cut in the tags, original client") << qint64(40) << true;
        QTest::newRow("cut in the tags, aMule") << qint64(40) << false;
    }
    void failedReadKeepsLastGoodValues()
    {
        QFETCH(qint64, truncateAt);
        QFETCH(bool, withTag);
        MetWriter w;
        w.fileName(QStringLiteral("r.avi"))
            .fileFormat(QStringLiteral("avi"))
            .fileType(QStringLiteral("Video"))
            .size(1000)
            .downloaded(100)
            .priority(2)
            .status(0);
        if (withTag)
            w.tempFileName(QStringLiteral("5.part"));
        QVERIFY(w.writeTo(temp(QStringLiteral("5.part.met"))));
        touch(temp(QStringLiteral("5.part")));
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        scan.setClock(m_clock);
        scan.IniteDonkey();
        scan.UpdateInfo();
        QVERIFY(w.writeTo(temp(QStringLiteral("5.part.met")), truncateAt));
        m_clock.advance(DownloadScan::ScanInterval);
        scan.UpdateInfo();
        QCOMPARE(list.count(), 1);
        const clsPartFile &r = list.PartFile(1);
        QCOMPARE(r.FileName(), QStringLiteral("r.avi"));
        QCOMPARE(r.FileFormat(), QStringLiteral("avi"));
        QCOMPARE(r.Size(), 1000);
        QCOMPARE(r.PercentComplete(), 10);
        QCOMPARE(r.Priority(), QStringLiteral("Hoch"));
        QCOMPARE(r.TimerTicks(), DownloadScan::ScanInterval);
        // Written whole again with 700 more bytes: the speed spans both intervals.
        w = MetWriter();
        w.fileName(QStringLiteral("r.avi")).size(1000).downloaded(800);
        if (withTag)
            w.tempFileName(QStringLiteral("5.part"));
        QVERIFY(w.writeTo(temp(QStringLiteral("5.part.met"))));
        m_clock.advance(DownloadScan::ScanInterval);
        scan.UpdateInfo();
        QCOMPARE(list.PartFile(1).Speed(), 700 / 60);
    }

    // A later scan reads a metadata file again only when it is no longer the file it read: another
    // file in its place, another size or another modification time. A file changed within a
    // moment of the scan that read it is read again at the next, whatever its stamp says (the
    // file system's clock is coarse). Unchanged files still count their time: a download that
    // stands shows speed 0 after 30 s as before.
    void laterScansReadOnlyChangedFiles_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("readAgain");
        QTest::newRow("bytes changed, size and time as before") << "bytes" << false;
        QTest::newRow("time changed") << "time" << true;
        QTest::newRow("size changed, time as before") << "size" << true;
        QTest::newRow("another file in its place, size and time as before") << "replaced" << true;
        QTest::newRow("written just before the scan that read it") << "fresh" << true;
    }
    void laterScansReadOnlyChangedFiles()
    {
        QFETCH(QString, change);
        QFETCH(bool, readAgain);
        const QString met = temp(QStringLiteral("1.part.met"));
        const auto download = [](quint32 done, const QString &type) {
            MetWriter w;
            w.fileName(QStringLiteral("eins.avi"))
                .size(100000)
                .downloaded(done)
                .fileType(type)
                .tempFileName(QStringLiteral("1.part"))
                .status(0);
            return w;
        };
        const auto setTime = [&](qint64 secondsAgo) {
            timespec times[2];
            ::clock_gettime(CLOCK_REALTIME, &times[0]);
            times[0].tv_sec -= secondsAgo;
            times[1] = times[0];
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(met).constData(), times, 0), 0);
        };
        QVERIFY(download(1000, QStringLiteral("Video")).writeTo(met));
        touch(temp(QStringLiteral("1.part")));
        if (change != QLatin1String("fresh"))
            setTime(3600);
        struct stat before;
        QCOMPARE(::stat(QFile::encodeName(met).constData(), &before), 0);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        scan.setClock(m_clock);
        scan.setAddWatch([](int, const char *, quint32) {
            errno = ENOSPC;
            return -1;
        });
        scan.IniteDonkey();
        m_clock.advance(10000);
        scan.UpdateInfo();
        m_clock.advance(10000);
        QVERIFY(download(21000, QStringLiteral("Video")).writeTo(met));
        m_clock.advance(10000);
        scan.UpdateInfo(); // 20000 bytes in 20 s
        QCOMPARE(list.PartFile(1).Speed(), 1000);
        QCOMPARE(list.PartFile(1).Status(), QStringLiteral("Transferring..."));
        if (change != QLatin1String("fresh"))
            setTime(3600);
        scan.UpdateInfo();
        QCOMPARE(::stat(QFile::encodeName(met).constData(), &before), 0);

        // Another file type, of the same length as the one before.
        const MetWriter changed =
            download(change == QLatin1String("size") ? 2100000 : 21000,
                     change == QLatin1String("size") ? QStringLiteral("Audio!") : QStringLiteral("Audio"));
        if (change == QLatin1String("replaced")) {
            QVERIFY(changed.writeTo(met + QStringLiteral(".new")));
            QVERIFY(QFile::remove(met));
            QVERIFY(QFile::rename(met + QStringLiteral(".new"), met));
        } else {
            QVERIFY(changed.writeTo(met));
        }
        if (change != QLatin1String("time")) {
            const timespec times[2] = {before.st_atim, before.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(met).constData(), times, 0), 0);
        }
        scan.UpdateInfo();
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.PartFile(1).FileType() != QLatin1String("Video"), readAgain);

        // Standing for half a minute: speed 0 and the status tag's text, read again or not.
        QSignalSpy told(&list, &DownloadList::changed);
        m_clock.advance(SpeedMeter::StillTime);
        scan.UpdateInfo();
        QCOMPARE(list.PartFile(1).Speed(), 0);
        QCOMPARE(list.PartFile(1).Status(), QStringLiteral("Looking..."));
        QCOMPARE(told.size(), 1);
    }

    // A metadata file that has never read (another format version, a size past what a record
    // holds, cut short when first met) is no download: it goes in the scan that found it, even
    // though a data file of its name lies beside it, so the list and the LCD never show an empty
    // download.
    void neverReadableFileVanishes_data()
    {
        QTest::addColumn<bool>("withTag");
        QTest::addColumn<quint8>("version");
        QTest::addColumn<quint64>("size");
        QTest::addColumn<qint64>("truncateAt");
        QTest::newRow("other version, no tag") << false << quint8(0xE1) << quint64(1000) << qint64(-1);
        QTest::newRow("other version, tag") << true << quint8(0xE1) << quint64(1000) << qint64(-1);
        QTest::newRow("size 2^63") << false << quint8(0xE2) << (quint64(1) << 63) << qint64(-1);
        QTest::newRow("cut short") << false << quint8(0xE0) << quint64(1000) << qint64(30);
    }
    void neverReadableFileVanishes()
    {
        QFETCH(bool, withTag);
        QFETCH(quint8, version);
        QFETCH(quint64, size);
        QFETCH(qint64, truncateAt);
        addDownload(QStringLiteral("1.part"), QStringLiteral("gut.avi"), 1000, 500);
        MetWriter w;
        w.version(version).fileName(QStringLiteral("kaputt.avi")).size64(size).downloaded(10);
        if (withTag)
            w.tempFileName(QStringLiteral("2.part"));
        QVERIFY(w.writeTo(temp(QStringLiteral("2.part.met")), truncateAt));
        touch(temp(QStringLiteral("2.part")));
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        scan.IniteDonkey();
        for (int pass = 0; pass < 2; ++pass) {
            scan.UpdateInfo();
            QCOMPARE(list.count(), 1);
            QCOMPARE(list.PartFile(1).FileName(), QStringLiteral("gut.avi"));
        }
        // Once it reads, it is listed like any other.
        MetWriter good;
        good.fileName(QStringLiteral("kaputt.avi")).size(1000).downloaded(10);
        QVERIFY(good.writeTo(temp(QStringLiteral("2.part.met"))));
        scan.UpdateInfo();
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.PartFile(2).FileName(), QStringLiteral("kaputt.avi"));
    }

    // A metadata file that never reads gets one status line naming it and the reason, once the
    // second look a moment after the first finds it still unreadable; then no more for the run.
    void neverReadableFileIsTold_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::newRow("other version") << "version"
                                       << "unbekannte Version 0xE1";
        QTest::newRow("cut short") << "cut"
                                   << "zu kurz";
        QTest::newRow("empty") << "empty"
                               << "zu kurz";
        QTest::newRow("no permission") << "chmod"
                                       << "keine Leseberechtigung";
        QTest::newRow("damaged tag") << "tag"
                                     << "beschädigter Eintrag";
        QTest::newRow("no size") << "no size"
                                 << "keine Dateigröße";
        QTest::newRow("size past 2^63") << "huge"
                                        << "Wert zu groß";
    }
    void neverReadableFileIsTold()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        addDownload(QStringLiteral("1.part"), QStringLiteral("gut.avi"), 1000, 500);
        const QString met = temp(QStringLiteral("2.part.met"));
        MetWriter w;
        w.fileName(QStringLiteral("kaputt.avi"))
            .size(1000)
            .downloaded(10)
            .tempFileName(QStringLiteral("2.part"));
        std::unique_ptr<PermissionsApply> permissions;
        if (how == QLatin1String("version")) {
            QVERIFY(w.version(0xE1).writeTo(met));
        } else if (how == QLatin1String("cut")) {
            QVERIFY(w.writeTo(met, 40));
        } else if (how == QLatin1String("empty")) {
            QVERIFY(w.writeTo(met, 0));
        } else if (how == QLatin1String("chmod")) {
            QVERIFY(w.writeTo(met));
            permissions = std::make_unique<PermissionsApply>();
            QCOMPARE(::chmod(QFile::encodeName(met).constData(), 0), 0);
            QFile probe(met);
            if (probe.open(QIODevice::ReadOnly))
                QSKIP("file permissions do not hold for this user here");
        } else if (how == QLatin1String("tag")) {
            QVERIFY(w.rawTag(0x0C, QByteArray("\x30"), QByteArray(4, 'u')).writeTo(met));
        } else if (how == QLatin1String("no size")) {
            QVERIFY(MetWriter()
                        .fileName(QStringLiteral("kaputt.avi"))
                        .tempFileName(QStringLiteral("2.part"))
                        .writeTo(met));
        } else {
            QVERIFY(w.version(0xE2).size64(quint64(1) << 63).writeTo(met));
        }
        touch(temp(QStringLiteral("2.part")));
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        scan.IniteDonkey();
        scan.UpdateInfo();
        // Not yet: it may be a file the client is writing at this moment.
        QCOMPARE(list.count(), 1);
        QVERIFY(m_log.lines(ActivityLog::List::Status).isEmpty());
        QVERIFY(scan.secondLookPending());
        QTRY_VERIFY(!scan.secondLookPending());
        QStringList status = m_log.lines(ActivityLog::List::Status);
        QCOMPARE(status.size(), 1);
        const QString line = QStringLiteral("Datei '") + met +
                             QStringLiteral("' kann nicht gelesen werden: ") + reason + QLatin1Char('!');
        QVERIFY2(status.first().endsWith(QStringLiteral(" » ") + line), qPrintable(status.first()));
        // Later scans and looks say nothing more about it.
        scan.UpdateInfo();
        QTRY_VERIFY(!scan.secondLookPending());
        scan.UpdateInfo();
        QCOMPARE(m_log.lines(ActivityLog::List::Status).size(), 1);
        QCOMPARE(list.count(), 1);
        // Another such file is a line of its own.
        QVERIFY(MetWriter()
                    .version(0xE1)
                    .fileName(QStringLiteral("x.avi"))
                    .size(5)
                    .writeTo(temp(QStringLiteral("3.part.met"))));
        scan.UpdateInfo();
        QTRY_VERIFY(!scan.secondLookPending());
        status = m_log.lines(ActivityLog::List::Status);
        QCOMPARE(status.size(), 2);
        QVERIFY2(
            status.last().endsWith(QStringLiteral("Datei '") + temp(QStringLiteral("3.part.met")) +
                                   QStringLiteral("' kann nicht gelesen werden: unbekannte Version 0xE1!")),
            qPrintable(status.last()));
        // Once it reads, it is a download like any other.
        if (permissions) {
            QCOMPARE(::chmod(QFile::encodeName(met).constData(), 0600), 0);
            permissions.reset();
        }
        QVERIFY(MetWriter()
                    .fileName(QStringLiteral("kaputt.avi"))
                    .size(1000)
                    .tempFileName(QStringLiteral("2.part"))
                    .writeTo(met));
        scan.UpdateInfo();
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.PartFile(2).FileName(), QStringLiteral("kaputt.avi"));
        QCOMPARE(m_log.lines(ActivityLog::List::Status).size(), 2);
    }

    // A new metadata file the client is still writing when the scan meets it reads a moment later:
    // it joins the list then and is never mentioned.
    void halfWrittenFileIsNotTold_data()
    {
        QTest::addColumn<qint64>("caughtAt");    // bytes written when the scan meets it
        QTest::addColumn<bool>("refreshAtOnce"); // a refresh by hand before the second look
        QTest::newRow("empty") << qint64(0) << false;
        QTest::newRow("half-written") << qint64(40) << false;
        QTest::newRow("half-written, refreshed at once") << qint64(40) << true;
    }
    void halfWrittenFileIsNotTold()
    {
        QFETCH(qint64, caughtAt);
        QFETCH(bool, refreshAtOnce);
        addDownload(QStringLiteral("1.part"), QStringLiteral("gut.avi"), 1000, 500);
        const QString met = temp(QStringLiteral("2.part.met"));
        MetWriter w;
        w.fileName(QStringLiteral("neu.avi"))
            .size(1000)
            .downloaded(10)
            .tempFileName(QStringLiteral("2.part"));
        QVERIFY(w.writeTo(met, caughtAt));
        touch(temp(QStringLiteral("2.part")));
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        scan.IniteDonkey();
        scan.UpdateInfo();
        QCOMPARE(list.count(), 1);
        if (refreshAtOnce)
            scan.UpdateInfo(); // a second failure right away is no sign of a broken file
        QVERIFY(w.writeTo(met));
        QTRY_VERIFY(!scan.secondLookPending());
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.PartFile(2).FileName(), QStringLiteral("neu.avi"));
        QVERIFY2(m_log.lines(ActivityLog::List::Status).isEmpty(),
                 qPrintable(m_log.lines(ActivityLog::List::Status).join(u'\n')));
    }

    // Full paths longer than one path may be (PATH_MAX): the files are reached relative to their
    // directories, which are not. The download is read, completes and leaves as any other.
    void pathsLongerThanPathMax()
    {
        // Two folders of about 4000 characters each, in components of 200.
        QString temp = m_root->path();
        QString incoming = m_root->path();
        for (int i = 0; i < 20; ++i) {
            temp += u'/' + QString(200, QLatin1Char('t'));
            incoming += u'/' + QString(200, QLatin1Char('i'));
        }
        QVERIFY(QDir().mkpath(temp));
        QVERIFY(QDir().mkpath(incoming));
        temp += u'/';
        incoming += u'/';
        const QString base = QString(240, QLatin1Char('n')) + QStringLiteral(".part");
        const QString name = QString(240, QLatin1Char('f')) + QStringLiteral(".avi");
        QVERIFY(QFile::encodeName(temp + base + QStringLiteral(".met")).size() > PATH_MAX);
        QVERIFY(QFile::encodeName(incoming + name).size() > PATH_MAX);
        // Written relative to their folders as well.
        const auto writeIn = [](const QString &dir, const QString &file, const QByteArray &bytes) {
            const int d = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (d < 0)
                return false;
            const int f = ::openat(d, QFile::encodeName(file).constData(),
                                   O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            const bool ok = f >= 0 && ::write(f, bytes.constData(), size_t(bytes.size())) == bytes.size();
            if (f >= 0)
                ::close(f);
            ::close(d);
            return ok;
        };
        // Removed relative to their folders too: by full path the temporary root could not go.
        const auto removeIn = [](const QString &dir, const QString &file) {
            const int d = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (d >= 0) {
                ::unlinkat(d, QFile::encodeName(file).constData(), 0);
                ::close(d);
            }
        };
        const auto cleanUp = qScopeGuard([&] {
            removeIn(temp, base + QStringLiteral(".met"));
            removeIn(temp, base);
            removeIn(incoming, name);
        });
        MetWriter w;
        w.fileName(name).size(2000).downloaded(500).fileFormat(QStringLiteral("avi")).tempFileName(base);
        QVERIFY(writeIn(temp, base + QStringLiteral(".met"), w.bytes()));
        QVERIFY(writeIn(temp, base, QByteArray()));
        m_settings.TempVerz.set(temp);
        m_settings.Incoming.set(incoming);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        QVERIFY(scan.IniteDonkey());
        scan.UpdateInfo();
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.at(1).Key, temp + base + QStringLiteral(".met"));
        QCOMPARE(list.PartFile(1).FileName(), name);
        QCOMPARE(list.PartFile(1).PercentComplete(), 25);
        QVERIFY(list.PartFile(1).TempFileNameExist());
        scan.GetInfo(1); // a read by the key alone, as a refresh of one download does
        QCOMPARE(list.PartFile(1).PercentComplete(), 25);
        // Finished: the data file goes, the file lies in Incoming.
        removeIn(temp, base);
        QVERIFY(writeIn(incoming, name, QByteArray("done")));
        scan.UpdateInfo();
        QCOMPARE(list.count(), 1);
        QCOMPARE(tagOf(list, 1), QStringLiteral("Completed"));
        QVERIFY(m_log.lines(ActivityLog::List::Status).isEmpty());
    }

    void unsafeNamesNeverComplete_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("planted"); // relative to the temporary root
        QTest::newRow("parent directory") << "../outside.avi"
                                          << "outside.avi";
        QTest::newRow("sub-directory") << "sub/inner.avi"
                                       << "incoming/sub/inner.avi";
        QTest::newRow("dot-dot") << ".."
                                 << "";
        QTest::newRow("dot") << "."
                             << "";
        QTest::newRow("hidden") << ".hidden.avi"
                                << "incoming/.hidden.avi";
        QTest::newRow("empty name") << ""
                                    << "";
    }
    void unsafeNamesNeverComplete()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, planted);
        QVERIFY(QDir().mkpath(m_incoming + QStringLiteral("sub")));
        if (!planted.isEmpty())
            touch(m_root->filePath(planted));
        MetWriter w;
        w.fileName(fileName).size(1000).tempFileName(QStringLiteral("1.part"));
        QVERIFY(w.writeTo(temp(QStringLiteral("1.part.met"))));
        touch(temp(QStringLiteral("1.part")));
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        scan.IniteDonkey();
        scan.UpdateInfo();
        QCOMPARE(list.count(), 1);
        QVERIFY(QFile::remove(temp(QStringLiteral("1.part"))));
        scan.UpdateInfo();
        QCOMPARE(list.count(), 0);
    }

    // Whether a download lies in Incoming is answered alike when a few rows ask and when many do
    // (then Incoming is read once instead of looking up every name).
    void incomingAlikeForFewAndMany_data()
    {
        QTest::addColumn<int>("others"); // rows gone besides the ones looked at
        QTest::newRow("few") << 0;
        QTest::newRow("many") << 200;
    }
    void incomingAlikeForFewAndMany()
    {
        QFETCH(int, others);
        touch(incoming(QStringLiteral("plain.avi")));
        touch(incoming(QStringLiteral(".hidden.avi")));
        touch(incoming(QStringLiteral("Schöne Grüße.mkv")));
        QVERIFY(QDir().mkpath(incoming(QStringLiteral("dir.avi"))));
        QVERIFY(QDir().mkpath(incoming(QStringLiteral("sub"))));
        touch(incoming(QStringLiteral("sub/inner.avi")));
        QVERIFY(QFile::link(incoming(QStringLiteral("plain.avi")), incoming(QStringLiteral("link.avi"))));
        QVERIFY(QFile::link(incoming(QStringLiteral("none")), incoming(QStringLiteral("dangling.avi"))));
        const QStringList names{QStringLiteral("plain.avi"),        QStringLiteral(".hidden.avi"),
                                QStringLiteral("Schöne Grüße.mkv"), QStringLiteral("dir.avi"),
                                QStringLiteral("sub/inner.avi"),    QStringLiteral("link.avi"),
                                QStringLiteral("dangling.avi"),     QStringLiteral("PLAIN.AVI")};
        const QStringList completed{QStringLiteral("plain.avi"), QStringLiteral("Schöne Grüße.mkv"),
                                    QStringLiteral("link.avi")};
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        QList<Download> downloads;
        for (int i = 0; i < others; ++i)
            downloads << Download{temp(QStringLiteral("o%1.met").arg(i)),
                                  readRecord(QStringLiteral("o%1.avi").arg(i))};
        for (int i = 0; i < names.size(); ++i)
            downloads << Download{temp(QStringLiteral("n%1.met").arg(i)), readRecord(names.at(i))};
        list.append(downloads);
        QVERIFY(scan.IniteDonkey());
        scan.UpdateInfo();
        QStringList found;
        for (int i = 1; i <= list.count(); ++i) {
            QCOMPARE(tagOf(list, i), QStringLiteral("Completed"));
            found << list.PartFile(i).FileName();
        }
        QCOMPARE(found, completed);
    }

    // A file landing in Incoming completes exactly the downloads of its name, found by the name
    // the list shows: control characters as blanks, every download of a name two share, a
    // download under the name its latest read gave and not under an earlier one, none that left.
    void aLandedFileFindsItsDownloadsByName()
    {
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        QList<Download> downloads;
        const QStringList names{QStringLiteral("Film\t1.avi"), QStringLiteral("same.avi"),
                                QStringLiteral("same.avi"),    QStringLiteral("alt.avi"),
                                QStringLiteral("weg.avi"),     QStringLiteral("other.avi")};
        for (int i = 0; i < names.size(); ++i)
            downloads << Download{temp(QStringLiteral("%1.part.met").arg(i)), readRecord(names.at(i))};
        list.append(downloads);
        list.edit(4).PartFile = readRecord(QStringLiteral("neu.avi")); // read again: renamed
        list.notifyChanged(4);
        list.removeAt(5); // "weg.avi" left
        QCOMPARE(list.count(), 5);
        const auto completed = [&] {
            QStringList out;
            for (int i = 1; i <= list.count(); ++i)
                if (list.at(i).State == DownloadState::Completed)
                    out << list.at(i).Key.section(QLatin1Char('/'), -1);
            return out;
        };
        for (const QString &name :
             {QStringLiteral("alt.avi"), QStringLiteral("weg.avi"), QStringLiteral("Film\t1.avi")}) {
            touch(incoming(name));
            scan.IncomingFile(name);
        }
        QCOMPARE(completed(), QStringList());
        for (const QString &name :
             {QStringLiteral("Film 1.avi"), QStringLiteral("same.avi"), QStringLiteral("neu.avi")}) {
            touch(incoming(name));
            scan.IncomingFile(name);
        }
        QCOMPARE(completed(), (QStringList{QStringLiteral("0.part.met"), QStringLiteral("1.part.met"),
                                           QStringLiteral("2.part.met"), QStringLiteral("3.part.met")}));
        QCOMPARE(list.keysNamed(QStringLiteral("same.avi")).size(), 2);
        QVERIFY(list.keysNamed(QStringLiteral("alt.avi")).isEmpty());
        QVERIFY(list.keysNamed(QStringLiteral("weg.avi")).isEmpty());
        list.clear();
        QVERIFY(list.keysNamed(QStringLiteral("same.avi")).isEmpty());
    }

    // A listener of the list may run a nested event loop (a box): timer ticks, refreshes and user
    // actions can come in there.
    void nestedCallsDuringScan()
    {
        addDownload(QStringLiteral("1.part"), QStringLiteral("a.avi"), 1000, 1);
        addDownload(QStringLiteral("2.part"), QStringLiteral("b.avi"), 1000, 2);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        int afterScan = 0;
        scan.AfterScan = [&] { ++afterScan; };
        std::function<void()> duringChange = [&] {
            scan.UpdateInfo();
            scan.tmrGetInfo_Timer();
            scan.ClearCompleted();
        };
        connect(&list, &DownloadList::changed, this, [&] { duringChange(); });
        connect(&list, &DownloadList::rowsInserted, this, [&] { duringChange(); });
        scan.IniteDonkey();
        touch(incoming(QStringLiteral("a.avi")));
        QVERIFY(QFile::remove(temp(QStringLiteral("1.part"))));
        scan.tmrGetInfo_Timer();
        QCOMPARE(afterScan, 1);
        // Found as completed in this scan; the clear asked for during it runs at its end.
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.PartFile(1).FileName(), QStringLiteral("b.avi"));

        duringChange = [&] { scan.clear(); };
        scan.UpdateInfo();
        QCOMPARE(list.count(), 0);
    }

    void timerRunsScanThenHook()
    {
        addDownload(QStringLiteral("1.part"), QStringLiteral("a.avi"), 1000, 1);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        int seen = -1;
        scan.AfterScan = [&] { seen = list.count(); };
        scan.IniteDonkey();
        scan.tmrGetInfo.setInterval(10); // only here: let the real timer fire
        QTRY_COMPARE(seen, 1);
        scan.tmrGetInfo.stop();
    }

    // A hook that fails is one status line naming the timer's handler; the scan has run, and the
    // next tick scans and calls the hook again.
    void failingHookIsToldAndTicksGoOn_data()
    {
        QTest::addColumn<bool>("standard"); // a std::exception, or anything else thrown
        QTest::newRow("std::exception") << true;
        QTest::newRow("other exception") << false;
    }
    void failingHookIsToldAndTicksGoOn()
    {
        QFETCH(bool, standard);
        addDownload(QStringLiteral("1.part"), QStringLiteral("a.avi"), 1000, 1);
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        scan.setReportOrigin(QStringLiteral("frmInfo")); // as the program's main window hands it in
        int calls = 0;
        int seen = -1;
        scan.AfterScan = [&] {
            if (++calls == 1) {
                if (standard)
                    throw std::runtime_error("hook failed");
                throw 7;
            }
            seen = list.count();
        };
        QVERIFY(scan.IniteDonkey());
        scan.tmrGetInfo_Timer();
        QCOMPARE(list.count(), 1);
        const QStringList status = m_log.lines(ActivityLog::List::Status);
        QCOMPARE(status.size(), 1);
        QVERIFY2(status.first().endsWith(QStringLiteral(
                     "Im Formular 'frmInfo' ist in Prozedur 'tmrGetInfo_Timer' ein Fehler aufgetreten")),
                 qPrintable(status.first()));
        QVERIFY(scan.tmrGetInfo.isActive());

        addDownload(QStringLiteral("2.part"), QStringLiteral("b.avi"), 1000, 2);
        scan.tmrGetInfo_Timer();
        QCOMPARE(calls, 2);
        QCOMPARE(seen, 2);
        QCOMPARE(m_log.lines(ActivityLog::List::Status).size(), 1);
        scan.tmrGetInfo.stop();
    }

    // What the listing admits: "*.met" in any case, hidden files, links to regular files; not
    // directories, dangling links or links to a pipe (opening a pipe would block the scan for ever).
    void listingAdmitsOnlyRegularMetFiles()
    {
        addDownload(QStringLiteral("b.part"), QStringLiteral("b.avi"), 100, 10);
        addDownload(QStringLiteral("A.PART"), QStringLiteral("a.avi"), 100, 10);
        QVERIFY(QFile::rename(temp(QStringLiteral("A.PART.met")), temp(QStringLiteral("A.PART.MET"))));
        addDownload(QStringLiteral(".hidden.part"), QStringLiteral("h.avi"), 100, 10);
        QVERIFY(QDir().mkdir(temp(QStringLiteral("dir.met"))));
        QVERIFY(QFile::link(temp(QStringLiteral("b.part.met")), temp(QStringLiteral("link.met"))));
        QVERIFY(QFile::link(temp(QStringLiteral("nothing")), temp(QStringLiteral("dangling.met"))));
        const QByteArray fifo = QFile::encodeName(temp(QStringLiteral("pipe")));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        QVERIFY(QFile::link(temp(QStringLiteral("pipe")), temp(QStringLiteral("pipe.met"))));
        touch(temp(QStringLiteral("notes.txt")));

        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        QVERIFY(scan.IniteDonkey());
        scan.UpdateInfo();
        QStringList keys;
        for (int i = 1; i <= list.count(); ++i)
            keys << QFileInfo(list.at(i).Key).fileName();
        // The link shares b.part's data file, so it is a download of its own, read like the others.
        QCOMPARE(keys, (QStringList{QStringLiteral(".hidden.part.met"), QStringLiteral("A.PART.MET"),
                                    QStringLiteral("b.part.met"), QStringLiteral("link.met")}));
    }

    // The list keeps the speeds of its downloads added up as they join, change and leave; a sum
    // past 64 bits is the largest value and says so, and comes back once the sum fits again.
    void speedTotalFollowsTheList()
    {
        constexpr qint64 Largest = std::numeric_limits<qint64>::max();
        DownloadList list;
        bool overflowed = true;
        QCOMPARE(list.SpeedTotal(overflowed), 0);
        QVERIFY(!overflowed);
        const auto withSpeed = [](const QString &name, qint64 speed) {
            clsPartFile r = readRecord(name);
            r.setSpeed(speed);
            return r;
        };
        list.append({Download{QStringLiteral("/t/a.met"), withSpeed(QStringLiteral("a"), 1000)},
                     Download{QStringLiteral("/t/b.met"), withSpeed(QStringLiteral("b"), 250)},
                     Download{QStringLiteral("/t/c.met"), withSpeed(QStringLiteral("c"), -50)}});
        QCOMPARE(list.SpeedTotal(overflowed), 1200);
        list.edit(2).PartFile.setSpeed(4000);
        list.notifyChanged(2);
        QCOMPARE(list.SpeedTotal(overflowed), 4950);
        list.removeAt(1);
        QCOMPARE(list.SpeedTotal(overflowed), 3950);
        list.edit(1).PartFile.setSpeed(Largest);
        list.notifyChanged(1);
        list.append({Download{QStringLiteral("/t/d.met"), withSpeed(QStringLiteral("d"), Largest)}});
        QCOMPARE(list.SpeedTotal(overflowed), Largest);
        QVERIFY(overflowed);
        list.removeAt(3);
        QCOMPARE(list.SpeedTotal(overflowed), Largest - 50);
        QVERIFY(!overflowed);
        list.clear();
        QCOMPARE(list.SpeedTotal(overflowed), 0);
        QVERIFY(!overflowed);
    }

    // Whatever the scan does to its downloads (speeds measured, a download that stands, one
    // completed, one gone, a refresh by hand, a clear), the list's total is the sum of its
    // records' speeds at every step.
    void theKeptTotalIsTheSumOfTheRecords()
    {
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        scan.setClock(m_clock);
        const auto sumOfRecords = [&] {
            qint64 sum = 0;
            for (int i = 1; i <= list.count(); ++i)
                sum += list.PartFile(i).Speed();
            return sum;
        };
        const auto check = [&](const char *step) {
            bool overflowed = true;
            QVERIFY2(list.SpeedTotal(overflowed) == sumOfRecords() && !overflowed, step);
        };
        for (int i = 1; i <= 4; ++i)
            addDownload(QStringLiteral("%1.part").arg(i), QStringLiteral("f%1.avi").arg(i), 1000000, 1000);
        scan.IniteDonkey();
        scan.UpdateInfo();
        check("first scan");
        m_clock.advance(10000);
        scan.UpdateInfo();
        for (int i = 1; i <= 4; ++i)
            addDownload(QStringLiteral("%1.part").arg(i), QStringLiteral("f%1.avi").arg(i), 1000000,
                        1000 + i * 20000);
        m_clock.advance(10000);
        scan.UpdateInfo();
        QVERIFY(sumOfRecords() > 0);
        check("speeds measured");
        addDownload(QStringLiteral("2.part"), QStringLiteral("f2.avi"), 1000000, 500000);
        m_clock.advance(5000);
        scan.GetInfo(2);
        check("refresh by hand");
        finish(QStringLiteral("3.part"), QStringLiteral("f3.avi"));
        QVERIFY(QFile::remove(temp(QStringLiteral("4.part"))));
        m_clock.advance(5000);
        scan.UpdateInfo();
        check("one completed, one gone");
        m_clock.advance(SpeedMeter::StillTime);
        scan.UpdateInfo();
        QCOMPARE(sumOfRecords(), 0);
        check("standing");
        scan.ClearCompleted();
        check("cleared");
        scan.clear();
        check("released");
    }

    void listOperations()
    {
        DownloadList list;
        DownloadScan scan(m_settings, list, m_log);
        QSignalSpy reset(&list, &DownloadList::reset);
        list.GetPartFile(QStringLiteral("/t/a.met"), readRecord(QStringLiteral("a.met")));
        QCOMPARE(list.GetPartFile(QStringLiteral("/t/a.met"), readRecord(QStringLiteral("other"))).FileName(),
                 QStringLiteral("a.met"));
        clsPartFile record;
        record.setStatus(QStringLiteral("given"));
        QCOMPARE(list.GetPartFile(QStringLiteral("/t/a.met"), record).Status(),
                 QStringLiteral("Looking...")); // existing kept
        QCOMPARE(list.GetPartFile(QStringLiteral("/t/b.met"), record).Status(), QStringLiteral("given"));
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.at(2).Key, QStringLiteral("/t/b.met"));
        QCOMPARE(tagOf(list, 2), QString());
        list.removeAt(1);
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.indexOf(QStringLiteral("/t/b.met")), 1);
        QVERIFY(list.find(QStringLiteral("/t/b.met")));
        QVERIFY(!list.find(QStringLiteral("/t/a.met")));
        scan.clear();
        QCOMPARE(list.count(), 0);
        QCOMPARE(reset.size(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_DownloadScan)
#include "tst_downloadscan.moc"
