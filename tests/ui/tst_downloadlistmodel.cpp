// SPDX-License-Identifier: GPL-3.0-or-later
// The download list's model over a real scan: the cells it formats from the records, the
// file-type pictures it picks, and the signals a view relies on (each change told for its own row).
#include "ActivityLog.h"
#include "DownloadList.h"
#include "DownloadListModel.h"
#include "DownloadScan.h"
#include "DummyFileIcons.h"
#include "FileIconList.h"
#include "FormatByte.h"
#include "ManualClock.h"
#include "MetWriter.h"
#include "Settings.h"
#include "TestState.h"
#include "basError.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Leaves an empty file, cutting an existing one to zero bytes. A failed open marks the running
// test as failed, but QVERIFY returns only from this helper, so the caller goes on with its next
// line.
void touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

} // namespace

// Each test writes metadata files into a temp folder of its own, runs a real DownloadScan over a
// DownloadList and reads the result back through a DownloadListModel. The model is made while the
// list is still empty, so its rows arrive through the list's notifications. Rewriting a file and
// scanning again is how progress is played.
class tst_DownloadListModel : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    // Shared by all tests and emptied in init(). It is declared before m_settings, which is built
    // on it, so it is destroyed after it.
    ActivityLog m_log;
    std::unique_ptr<Settings> m_settings;
    // Both folder paths end in "/", which is what lets temp() and incoming() simply append a name.
    QString m_temp;
    QString m_incoming;
    // The prompts of message boxes raised during the running test; cleanup() fails the test when
    // there is one.
    QStringList m_boxes;

    QString temp(const QString &name) const { return m_temp + name; }
    QString incoming(const QString &name) const { return m_incoming + name; }

    // A running download the way the original client leaves it: N.part.met naming N.part.
    void addDownload(const QString &base, const QString &fileName, quint32 size, quint32 done,
                     const QString &format = QStringLiteral("avi"))
    {
        // Called again with the same base, this overwrites the metadata file, so the next scan
        // meets the same download with new values. Priority 2 reads as "Hoch" in the cells and
        // status 0 as "Looking..." while nothing arrives.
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
        // The data file has to lie beside its metadata file: a download whose data file is gone,
        // and which is not in the incoming folder either, is dropped by the next scan.
        touch(temp(base));
    }
    // Plays the end of a download: both temp files go and a file of the download's name appears in
    // the incoming folder. The next scan then keeps the row and marks it completed. The name must
    // be the one given to addDownload().
    void finish(const QString &base, const QString &fileName)
    {
        QVERIFY(QFile::remove(temp(base + QStringLiteral(".met"))));
        QVERIFY(QFile::remove(temp(base)));
        touch(incoming(fileName));
    }
    // Looks the column up by its key, so the tests stay right when columns are moved. The text is
    // what the view would display, already formatted.
    static QString cell(const QAbstractItemModel &model, int row, const char *key)
    {
        return model.index(row, DownloadListModel::ColumnOfKey(QString::fromLatin1(key))).data().toString();
    }

private slots:
    void initTestCase()
    {
        // The expected texts use the German decimal comma, as in "976,6 KB". Without a fixed
        // default locale they would depend on the machine the test runs on.
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        // Records the prompt and answers at once, so no box waits for a user in an unattended run.
        m_log.setBoxHandler([this](const QString &prompt, const QString &) {
            m_boxes << prompt;
            return basError::BoxButton::Ok;
        });
    }

    // Runs before each test and each data row. The stores are removed before Settings is
    // constructed, and the folders are set afterwards, so a test starts with its own paths and not
    // with those of the test before.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_temp = m_root->filePath(QStringLiteral("temp")) + QLatin1Char('/');
        m_incoming = m_root->filePath(QStringLiteral("incoming")) + QLatin1Char('/');
        QVERIFY(QDir().mkpath(m_temp));
        QVERIFY(QDir().mkpath(m_incoming));
        TestState::removeStores();
        m_settings = std::make_unique<Settings>(m_log);
        m_settings->TempVerz.set(m_temp);
        m_settings->Incoming.set(m_incoming);
        // Cleared last, so that whatever the set-up itself logged or asked does not count against
        // the test.
        m_log.clear();
        m_boxes.clear();
    }

    void cleanup()
    {
        // A failure here returns before the two resets below; init() then replaces both objects
        // for the next test.
        QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(u'\n')));
        m_settings.reset();
        m_root.reset();
    }

    void cellsFromTheRecords()
    {
        // Written in the order 2, 1 while the rows are expected as 1, 2: the row order comes from
        // the scan and not from the order in which the files were made.
        addDownload(QStringLiteral("2.part"), QStringLiteral("Zweiter Film.avi"), 2000000, 1500000);
        addDownload(QStringLiteral("1.part"), QStringLiteral("Erster Film.mkv"), 999999, 999,
                    QStringLiteral("mkv"));
        DownloadList list;
        DownloadScan scan(*m_settings, list, m_log);
        DownloadListModel model(list, nullptr);
        QVERIFY(scan.IniteDonkey());
        scan.UpdateInfo();
        QCOMPARE(model.rowCount(), 2);
        // A row's key is the full path of its metadata file, not the name of the download.
        QCOMPARE(model.index(0, 0).data(DownloadListModel::KeyRole).toString(),
                 temp(QStringLiteral("1.part.met")));
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Erster Film.mkv"));
        QCOMPARE(cell(model, 0, "FileName"), QStringLiteral("Erster Film.mkv"));
        QCOMPARE(cell(model, 0, "FileFormat"), QStringLiteral("mkv"));
        QCOMPARE(cell(model, 0, "FileType"), QStringLiteral("Video"));
        QCOMPARE(cell(model, 0, "Speed"), QStringLiteral("0 byte/s"));
        QCOMPARE(cell(model, 0, "SizeCopied"), QStringLiteral("999 byte"));
        // 999999 / 1024 = 976.56, rounded to one decimal. The 999 bytes copied stay below 1024 and
        // are therefore shown as plain bytes.
        QCOMPARE(cell(model, 0, "Size"), QStringLiteral("976,6 KB"));
        // 999 of 999999 bytes is just under 0.1 percent and shows as a whole number, 0.
        QCOMPARE(cell(model, 0, "PercentComplete"), QStringLiteral("0%"));
        QCOMPARE(cell(model, 0, "Status"), QStringLiteral("Looking..."));
        QCOMPARE(cell(model, 0, "Priority"), QStringLiteral("Hoch"));
        QVERIFY(!model.index(0, 0).data(DownloadListModel::CompletedRole).toBool());
        // 1500000 of 2000000 bytes is 75 percent, and 2000000 / 1048576 = 1.907 gives the "1,9 MB"
        // below.
        QCOMPARE(cell(model, 1, "PercentComplete"), QStringLiteral("75%"));
        QCOMPARE(cell(model, 1, "Size"), QStringLiteral("1,9 MB"));
        // The tool tip says what the cell says.
        QCOMPARE(model.index(1, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("Zweiter Film.avi"));
    }

    void rereadShowsSpeedAndProgress()
    {
        addDownload(QStringLiteral("1.part"), QStringLiteral("a.avi"), 3000000, 0);
        DownloadList list;
        DownloadScan scan(*m_settings, list, m_log);
        DownloadListModel model(list, nullptr);
        ManualClock clock;
        // Set before the first scan, so that each time the speed is worked out from comes from the
        // same hand-moved clock, and the expected speed is exact however slowly the test runs.
        scan.setClock(clock);
        scan.IniteDonkey();
        scan.UpdateInfo();
        clock.advance(30000);
        scan.UpdateInfo(); // unchanged: 30 s of no progress
        addDownload(QStringLiteral("1.part"), QStringLiteral("a.avi"), 3000000, 1200000);
        clock.advance(60000);
        scan.UpdateInfo(); // 1200000 bytes over 60 s
        // The time counts from the last scan, also when that one found nothing new: 1200000 bytes
        // / 60 s = 20000 bytes/s, and 20000 / 1024 = 19.53. Counted from the first scan, 90 s
        // before, it would be about 13 KB/s.
        QCOMPARE(cell(model, 0, "Speed"), QStringLiteral("19,5 KB/s"));
        // The status byte in the file is still 0; it is the speed above zero that turns
        // "Looking..." into "Transferring...".
        QCOMPARE(cell(model, 0, "Status"), QStringLiteral("Transferring..."));
        QCOMPARE(cell(model, 0, "PercentComplete"), QStringLiteral("40%"));
    }

    // Downloads past 2 GiB show with their size, percent and speed: one of 3,000,000,000 bytes in
    // the usual form, one of 10 GB in the large-file form at gigabytes a second.
    void largeDownloadCells()
    {
        // 3000000000 lies above the largest signed 32-bit number, 2147483647, but below the
        // unsigned limit of 4294967295, so it still fits a quint32 and would turn negative in an
        // int.
        MetWriter usual;
        usual.fileName(QStringLiteral("Film.mkv"))
            .size(3000000000u)
            .downloaded(1500000000u)
            .tempFileName(QStringLiteral("1.part"))
            .priority(5)
            .status(0);
        QVERIFY(usual.writeTo(temp(QStringLiteral("1.part.met"))));
        touch(temp(QStringLiteral("1.part")));
        MetWriter large;
        // 10000000000 does not fit 32 bits at all, hence the 64-bit setters together with this
        // version byte.
        large.version(0xE2)
            .fileName(QStringLiteral("Disc.iso"))
            .size64(10000000000)
            .downloaded64(2000000000)
            .tempFileName(QStringLiteral("2.part"))
            .priority(3)
            .status(0);
        QVERIFY(large.writeTo(temp(QStringLiteral("2.part.met"))));
        touch(temp(QStringLiteral("2.part")));
        DownloadList list;
        DownloadScan scan(*m_settings, list, m_log);
        ManualClock clock;
        scan.setClock(clock);
        DownloadListModel model(list, nullptr);
        scan.IniteDonkey();
        scan.UpdateInfo();
        QCOMPARE(model.rowCount(), 2);
        // The units are powers of 1024: 3000000000 / 1073741824 = 2.79, 1500000000 gives 1.40 and
        // 10000000000 gives 9.31.
        QCOMPARE(cell(model, 0, "Size"), QStringLiteral("2,8 GB"));
        QCOMPARE(cell(model, 0, "SizeCopied"), QStringLiteral("1,4 GB"));
        QCOMPARE(cell(model, 0, "PercentComplete"), QStringLiteral("50%"));
        QCOMPARE(cell(model, 0, "Priority"), QStringLiteral("Auto"));
        QCOMPARE(cell(model, 1, "Size"), QStringLiteral("9,3 GB"));
        QCOMPARE(cell(model, 1, "PercentComplete"), QStringLiteral("20%"));
        QCOMPARE(cell(model, 1, "Priority"), QStringLiteral("Sehr hoch"));
        // Three gigabytes in a second.
        QVERIFY(large.downloaded64(5000000000).writeTo(temp(QStringLiteral("2.part.met"))));
        // The writer keeps its other fields, so only the copied size has changed: 5000000000 -
        // 2000000000 = 3000000000 bytes within 1000 ms.
        clock.advance(1000);
        scan.UpdateInfo();
        QCOMPARE(cell(model, 1, "SizeCopied"), QStringLiteral("4,7 GB"));
        QCOMPARE(cell(model, 1, "PercentComplete"), QStringLiteral("50%"));
        QCOMPARE(cell(model, 1, "Speed"), QStringLiteral("2,8 GB/s"));
        // The list counts from 1, the model from 0, so PartFile(2) is model row 1. The raw number
        // is checked too, as the rounded cell "2,8 GB/s" would hide a small error.
        QCOMPARE(list.PartFile(2).Speed(), qint64(3000000000));
    }

    void completedRow()
    {
        addDownload(QStringLiteral("1.part"), QStringLiteral("fertig.avi"), 5000000, 4000000);
        DownloadList list;
        DownloadScan scan(*m_settings, list, m_log);
        DownloadListModel model(list, nullptr);
        scan.IniteDonkey();
        scan.UpdateInfo();
        // The last metadata read said 4000000 of 5000000 bytes, and that file is gone now, so the
        // values of the finished row cannot be read from it again.
        finish(QStringLiteral("1.part"), QStringLiteral("fertig.avi"));
        scan.UpdateInfo();
        // Completion changes the row in place; it leaves only when completed downloads are
        // cleared.
        QCOMPARE(model.rowCount(), 1);
        QVERIFY(model.index(0, 0).data(DownloadListModel::CompletedRole).toBool());
        QCOMPARE(cell(model, 0, "Status"), QStringLiteral("Completed"));
        QCOMPARE(cell(model, 0, "Speed"), FormatByte(0) + QStringLiteral("/s"));
        // The copied size is the full size, 5000000 / 1048576 = 4.77. The last value read,
        // 4000000, would have shown as "3,8 MB".
        QCOMPARE(cell(model, 0, "SizeCopied"), QStringLiteral("4,8 MB"));
        QCOMPARE(cell(model, 0, "Size"), QStringLiteral("4,8 MB"));
        QCOMPARE(cell(model, 0, "PercentComplete"), QStringLiteral("100%"));
    }

    // The cells never carry a control character: one would end the request line on the wire
    // early, and a list row cannot show one.
    void controlCharactersBlanked()
    {
        MetWriter w;
        // The names go in as raw bytes, carriage return, line feed and tab included, so the
        // blanking is tested on what was read from a file.
        w.textTag(MetWriter::NameFileName, QByteArray("evil\r\nsetvar x.avi"))
            .size(1000)
            .textTag(MetWriter::NameFileType, QByteArray("Vid\teo"))
            .tempFileName(QStringLiteral("1.part"));
        QVERIFY(w.writeTo(temp(QStringLiteral("1.part.met"))));
        touch(temp(QStringLiteral("1.part")));
        DownloadList list;
        DownloadScan scan(*m_settings, list, m_log);
        DownloadListModel model(list, nullptr);
        scan.IniteDonkey();
        scan.UpdateInfo();
        // One blank stands for each control character, so "\r\n" becomes two blanks and the text
        // keeps its length.
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("evil  setvar x.avi"));
        QCOMPARE(cell(model, 0, "FileType"), QStringLiteral("Vid eo"));
        // The static function gives the same blanked text as the cell, for callers that have a
        // record but no model.
        QCOMPARE(DownloadListModel::ShownName(list.PartFile(1)), QStringLiteral("evil  setvar x.avi"));
    }

    void icons_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("smallIcon");
        // How often the desktop is asked for a picture. 0 means the picture was held already or
        // the format was not fit to ask for; 3 means one question for each scan.
        QTest::addColumn<int>("lookups"); // over three scans
        QTest::newRow("exe is there from the start") << "exe"
                                                     << "setup.exe"
                                                     << "exe" << 0;
        // The format is lowered before it is used as a key: "AVI" is looked up and held as "avi",
        // and the two later scans find it there.
        QTest::newRow("desktop icon, fetched once") << "AVI"
                                                    << "f.avi"
                                                    << "avi" << 1;
        QTest::newRow("no desktop icon: asked at every change") << "xyz"
                                                                << "f.xyz"
                                                                << "Vellamor" << 3;
        QTest::newRow("no format: extension of the name") << ""
                                                          << "film.mkv"
                                                          << "mkv" << 1;
        QTest::newRow("no format, no extension") << ""
                                                 << "README"
                                                 << "Vellamor" << 0;
        // A format that reads like a path is not handed to the desktop at all, hence no lookup and
        // the program's own picture.
        QTest::newRow("format leading elsewhere") << "../../x"
                                                  << "f"
                                                  << "Vellamor" << 0;
    }
    void icons()
    {
        QFETCH(QString, format);
        QFETCH(QString, fileName);
        MetWriter w;
        w.fileName(fileName).fileFormat(format).size(1000).tempFileName(QStringLiteral("1.part"));
        QVERIFY(w.writeTo(temp(QStringLiteral("1.part.met"))));
        touch(temp(QStringLiteral("1.part")));
        DummyFileIcons desktop;
        desktop.withoutIcon << QStringLiteral("xyz");
        FileIconList images(desktop);
        DownloadList list;
        DownloadScan scan(*m_settings, list, m_log);
        DownloadListModel model(list, &images);
        scan.IniteDonkey();
        // Three scans, each finding some progress.
        for (int k = 0; k < 3; ++k) {
            // The copied size goes 0, 100, 200. The first scan adds the row and the next two find
            // it changed, so each of the three has a reason to pick the picture again.
            QVERIFY(w.downloaded(quint32(k) * 100).writeTo(temp(QStringLiteral("1.part.met"))));
            scan.UpdateInfo();
        }
        QTEST(model.index(0, 0).data(DownloadListModel::SmallIconKeyRole).toString(), "smallIcon");
        QFETCH(QString, smallIcon);
        const QIcon shown = model.index(0, 0).data(Qt::DecorationRole).value<QIcon>();
        // Copies of one QIcon share their cache key, so this proves that the cell hands out the
        // very picture the image list holds under that key.
        QCOMPARE(shown.cacheKey(), images.Image(smallIcon).cacheKey());
        // Only the first column carries the picture.
        QVERIFY(!model.index(0, 1).data(Qt::DecorationRole).isValid());
        QTEST(int(desktop.askedExtensions.size()), "lookups");
    }

    void noIconsWithoutImageList()
    {
        addDownload(QStringLiteral("1.part"), QStringLiteral("a.avi"), 1000, 1);
        DownloadList list;
        DownloadScan scan(*m_settings, list, m_log);
        DownloadListModel model(list, nullptr);
        scan.IniteDonkey();
        scan.UpdateInfo();
        // With no image list there is nothing to choose from, so the key falls back to the
        // program's own picture although the format is "avi", and the cell has no decoration.
        QCOMPARE(model.index(0, 0).data(DownloadListModel::SmallIconKeyRole).toString(),
                 QStringLiteral("Vellamor"));
        QVERIFY(!model.index(0, 0).data(Qt::DecorationRole).isValid());
    }

    // A download that leaves takes its picture with it; one that comes back under the same key
    // picks its picture afresh.
    void iconsFollowTheirDownloads()
    {
        addDownload(QStringLiteral("1.part"), QStringLiteral("a.avi"), 1000, 1);
        addDownload(QStringLiteral("2.part"), QStringLiteral("b.mkv"), 1000, 1, QStringLiteral("mkv"));
        DummyFileIcons desktop;
        FileIconList images(desktop);
        DownloadList list;
        DownloadScan scan(*m_settings, list, m_log);
        DownloadListModel model(list, &images);
        scan.IniteDonkey();
        scan.UpdateInfo();
        QCOMPARE(model.index(1, 0).data(DownloadListModel::SmallIconKeyRole).toString(),
                 QStringLiteral("mkv"));
        // Position 1 in the list is model row 0. The "mkv" download moves up from row 1, and its
        // picture key has to move with it; a key kept by row number would now show "avi".
        list.removeAt(1);
        QCOMPARE(model.index(0, 0).data(DownloadListModel::SmallIconKeyRole).toString(),
                 QStringLiteral("mkv"));
        // The same metadata path as the download just removed, now with another format: a picture
        // remembered for that key would be the wrong one.
        addDownload(QStringLiteral("1.part"), QStringLiteral("a.xyz"), 1000, 1, QStringLiteral("xyz"));
        scan.UpdateInfo();
        QCOMPARE(model.rowCount(), 2);
        // The returning download is appended, so it stands behind 2.part in row 1.
        QCOMPARE(model.index(1, 0).data(DownloadListModel::SmallIconKeyRole).toString(),
                 QStringLiteral("xyz"));
    }

    // A checker follows every signal while a scan adds, re-reads, completes and removes
    // downloads, and while the list is cleared.
    void soundThroughScans()
    {
        DownloadList list;
        DownloadScan scan(*m_settings, list, m_log);
        DummyFileIcons desktop;
        FileIconList images(desktop);
        DownloadListModel model(list, &images);
        // Checks the model's consistency at each signal and reports a breach as a failure of this
        // test, also where no line below looks.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (int i = 1; i <= 6; ++i)
            addDownload(QStringLiteral("%1.part").arg(i), QStringLiteral("film %1.avi").arg(i), 1000,
                        quint32(i));
        QVERIFY(scan.IniteDonkey());
        scan.UpdateInfo();
        QCOMPARE(model.rowCount(), 6);
        finish(QStringLiteral("2.part"), QStringLiteral("film 2.avi"));
        // Only the data files of 4 and 5 go; their metadata files stay behind. With nothing in the
        // incoming folder either, the downloads count as gone and not as completed.
        QVERIFY(QFile::remove(temp(QStringLiteral("4.part")))); // gone for good
        QVERIFY(QFile::remove(temp(QStringLiteral("5.part"))));
        addDownload(QStringLiteral("7.part"), QStringLiteral("film 7.avi"), 1000, 7);
        scan.UpdateInfo();
        // Six rows, less 4 and 5, plus 7. What stays is 1, 2, 3, 6, 7, so the completed 2 is still
        // row 1 and 7 is row 4.
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("film 2.avi"));
        QVERIFY(model.index(1, 0).data(DownloadListModel::CompletedRole).toBool());
        QCOMPARE(model.index(4, 0).data().toString(), QStringLiteral("film 7.avi"));
        scan.ClearCompleted();
        QCOMPARE(model.rowCount(), 4);
        scan.clear();
        QCOMPARE(model.rowCount(), 0);
    }

    // Each change is told for the row of the download that changed, also after rows before it
    // have left; a change told for any other row would leave a view showing stale cells.
    void changeToldForItsOwnRow()
    {
        for (int i = 1; i <= 4; ++i)
            addDownload(QStringLiteral("%1.part").arg(i), QStringLiteral("film %1.avi").arg(i), 1000, 100);
        DownloadList list;
        DownloadScan scan(*m_settings, list, m_log);
        DownloadListModel model(list, nullptr);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        scan.IniteDonkey();
        scan.UpdateInfo();
        QCOMPARE(model.rowCount(), 4);

        // Made after the first scan, so it counts nothing of the rows being added.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        addDownload(QStringLiteral("3.part"), QStringLiteral("film 3.avi"), 1000, 700);
        // Re-reads a single download by its position in the list, counted from 1: position 3 is
        // model row 2.
        scan.GetInfo(3);
        QCOMPARE(changed.size(), 1);
        auto topLeft = changed.at(0).at(0).value<QModelIndex>();
        auto bottomRight = changed.at(0).at(1).value<QModelIndex>();
        QCOMPARE(topLeft.row(), 2);
        QCOMPARE(bottomRight.row(), 2);
        QCOMPARE(topLeft.column(), 0);
        QCOMPARE(bottomRight.column(), model.columnCount() - 1);
        QCOMPARE(cell(model, 2, "PercentComplete"), QStringLiteral("70%"));

        // The first download leaves: the third is the second row now, and its change is told there.
        list.removeAt(1);
        changed.clear();
        addDownload(QStringLiteral("3.part"), QStringLiteral("film 3.avi"), 1000, 900);
        // The download that was at position 3 is at position 2 after the removal and must be told
        // as row 1. The key checked below proves that it is 3.part.
        scan.GetInfo(2);
        QCOMPARE(changed.size(), 1);
        topLeft = changed.at(0).at(0).value<QModelIndex>();
        bottomRight = changed.at(0).at(1).value<QModelIndex>();
        QCOMPARE(topLeft.row(), 1);
        QCOMPARE(bottomRight.row(), 1);
        QCOMPARE(topLeft.data(DownloadListModel::KeyRole).toString(), temp(QStringLiteral("3.part.met")));
        QCOMPARE(cell(model, 1, "PercentComplete"), QStringLiteral("90%"));

        // A whole scan tells each download that changed once, for its own row, and nothing of the
        // ones that did not.
        for (int i = 2; i <= 4; ++i)
            addDownload(QStringLiteral("%1.part").arg(i), QStringLiteral("film %1.avi").arg(i), 1000, 950);
        changed.clear();
        scan.UpdateInfo();
        QList<int> rows;
        for (const QList<QVariant> &args : std::as_const(changed)) {
            // Both corners must lie in one row: a range over several rows would claim changes for
            // rows that had none.
            QCOMPARE(args.at(0).value<QModelIndex>().row(), args.at(1).value<QModelIndex>().row());
            rows << args.at(0).value<QModelIndex>().row();
        }
        // Comparing the whole list checks three things at once: no row is missing, none is told
        // twice, and they come in list order.
        QCOMPARE(rows, (QList<int>{0, 1, 2}));
        changed.clear();
        // Nothing was written since the scan before, so a view has nothing to redraw.
        scan.UpdateInfo();
        QVERIFY(changed.isEmpty());
    }

    // Rows are told as they come and go: new downloads at the end in one range, leaving ones as
    // the ranges of the list.
    void rowsToldAsTheyComeAndGo()
    {
        for (int i = 1; i <= 5; ++i)
            addDownload(QStringLiteral("%1.part").arg(i), QStringLiteral("film %1.avi").arg(i), 1000, 100);
        DownloadList list;
        DownloadScan scan(*m_settings, list, m_log);
        DownloadListModel model(list, nullptr);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        scan.IniteDonkey();
        scan.UpdateInfo();
        // Five new downloads come as one insertion. Arguments 1 and 2 of the signal are the first
        // and last row, here 0 and 4.
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(inserted.at(0).at(2).toInt(), 4);
        // The second and third data files go for good, and the fifth: two pieces.
        for (const char *gone : {"2.part", "3.part", "5.part"})
            QVERIFY(QFile::remove(temp(QString::fromLatin1(gone))));
        scan.UpdateInfo();
        // Rows 1 and 2 are neighbours and leave as one range, row 4 as another. After the first
        // piece the old row 4 has become 4 - 2 = row 2.
        QCOMPARE(removed.size(), 2);
        QCOMPARE(removed.at(0).at(1).toInt(), 1);
        QCOMPARE(removed.at(0).at(2).toInt(), 2);
        QCOMPARE(removed.at(1).at(1).toInt(), 2); // counted after the first piece has gone
        QCOMPARE(removed.at(1).at(2).toInt(), 2);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("film 1.avi"));
        QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("film 4.avi"));
    }

    // The main window releases the list before its views go: the model tells them it is empty
    // and reads as empty from then on.
    void listGoesBeforeTheModel()
    {
        addDownload(QStringLiteral("1.part"), QStringLiteral("a.avi"), 1000, 1);
        // On the heap, so that the test can destroy it while the model is still alive.
        auto list = std::make_unique<DownloadList>();
        DownloadListModel model(*list, nullptr);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        {
            // The scan works on the list by reference, so it lives in an inner block and is gone
            // before the list is.
            DownloadScan scan(*m_settings, *list, m_log);
            scan.IniteDonkey();
            scan.UpdateInfo();
        }
        QCOMPARE(model.rowCount(), 1);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        list.reset();
        QCOMPARE(reset.size(), 1);
        QCOMPARE(model.rowCount(), 0);
        // Reading after the list has gone must give nothing and must not reach into the destroyed
        // list.
        QVERIFY(!model.index(0, 0).data().isValid());
        QCOMPARE(model.KeyAt(0), QString());
    }

    // The client saves one download while the user looks at the list: its row is redrawn alone,
    // once, and the selection and the scroll position stay where the user left them.
    void aSaveRedrawsItsRowOnly()
    {
        // Thirty rows are more than the small view can show, so there is something to scroll. The
        // two-digit names keep name order and number order the same: "10.part" would otherwise
        // sort before "2.part". Number 22 is therefore row 21.
        for (int i = 1; i <= 30; ++i)
            addDownload(QStringLiteral("%1.part").arg(i, 2, 10, QLatin1Char('0')),
                        QStringLiteral("film %1.avi").arg(i), 1000, 100);
        DownloadList list;
        DownloadScan scan(*m_settings, list, m_log);
        DownloadListModel model(list, nullptr);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(scan.IniteDonkey());
        scan.UpdateInfo();
        QTableView view;
        view.setModel(&model);
        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.selectRow(19);
        // Done after selecting the row, since a selection may scroll the view itself. The check
        // below needs a position other than 0, or a view thrown back to the top would go
        // unnoticed.
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
        const int scrolled = view.verticalScrollBar()->value();
        QVERIFY(scrolled > 0);
        QTest::qWait(FolderWatcher::QuietTime * 3); // whatever the watch has to tell of the set-up

        // The spies are made only after the wait, so late news about the files of the set-up is
        // not counted as a result of the save.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        MetWriter w;
        w.fileName(QStringLiteral("film 22.avi"))
            .size(1000)
            .downloaded(600)
            .fileType(QStringLiteral("Video"))
            .fileFormat(QStringLiteral("avi"))
            .tempFileName(QStringLiteral("22.part"))
            .priority(2)
            .status(0);
        // Written in several steps, so the folder watch can see the file unfinished; the row must
        // still be told once and not for each step. Apart from the 600 bytes copied, the fields
        // repeat those of addDownload().
        QVERIFY(w.saveInPieces(temp(QStringLiteral("22.part.met"))));
        // No scan is called here: the change has to arrive through the folder watch, which needs
        // the event loop that this macro runs while it waits.
        QTRY_COMPARE_WITH_TIMEOUT(cell(model, 21, "PercentComplete"), QStringLiteral("60%"), 10000);
        // Waits on after the expected value has come, so that a second signal arriving late would
        // be counted below.
        QTest::qWait(FolderWatcher::QuietTime * 3);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), model.index(21, 0));
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), model.index(21, model.columnCount() - 1));
        QVERIFY(reset.isEmpty());
        QVERIFY(layout.isEmpty());
        QVERIFY(inserted.isEmpty());
        QVERIFY(removed.isEmpty());
        // Row 19 was selected and row 21 changed; a reset or a change of layout could have lost
        // the selection or moved the view.
        QCOMPARE(view.selectionModel()->selectedRows(), QModelIndexList{model.index(19, 0)});
        QCOMPARE(view.verticalScrollBar()->value(), scrolled);
    }

    void headers()
    {
        DownloadList list;
        DownloadListModel model(list, nullptr);
        QCOMPARE(model.columnCount(), DownloadFields::Count);
        for (int c = 0; c < model.columnCount(); ++c) {
            // The captions and alignments are compared with the shared column table, so a new
            // column needs no change here. The model adds the vertical centring to the table's
            // alignment.
            const DownloadFields::Info &column = DownloadFields::Columns()[size_t(c)];
            QCOMPARE(model.headerData(c, Qt::Horizontal).toString(), column.Caption);
            QCOMPARE(Qt::Alignment(model.headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt()),
                     column.Alignment | Qt::AlignVCenter);
        }
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
        // Count is one past the last column, the nearest index that must give nothing.
        QVERIFY(!model.headerData(DownloadFields::Count, Qt::Horizontal).isValid());
        QCOMPARE(model.KeyAt(0), QString());
    }
};

// Provides main() with an application object, which the QTableView above needs. The moc output is
// included below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_DownloadListModel)
#include "tst_downloadlistmodel.moc"
