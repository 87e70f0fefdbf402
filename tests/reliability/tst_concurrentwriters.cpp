// SPDX-License-Identifier: GPL-3.0-or-later
// A writer thread rewrites 200 metadata files as fast as it can, in place (truncate, then two
// writes, so a reader can meet the file cut short) and by replace (a new file renamed over the old
// one), while the scan runs back to back. Nothing may crash or go astray, and once the writer has
// stopped one scan shows every row with the values of its file.
//
// VELLAMOR_WRITER_SECONDS sets how long the writer and the scans race (default 10).
#include "ActivityLog.h"
#include "DownloadScan.h"
#include "FormatByte.h"
#include "MetWriter.h"
#include "basError.h"
#include "Settings.h"
#include "TestState.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int FileCount = 200;

struct Written {
    quint32 size = 0;
    quint32 done = 0;
    quint8 priority = 0;
};

QString baseName(int i)
{
    return QStringLiteral("%1.part").arg(i, 3, 10, QLatin1Char('0'));
}
QString fileNameOf(int i)
{
    return QStringLiteral("Datei Nummer %1.mkv").arg(i);
}

QByteArray metBytes(int i, const Written &w)
{
    MetWriter m;
    m.fileName(fileNameOf(i))
        .size(w.size)
        .downloaded(w.done)
        .fileType(QStringLiteral("Video"))
        .fileFormat(QStringLiteral("mkv"))
        .priority(w.priority)
        .status(0);
    if (i % 2) // half of them name their data file, the other half rely on the metadata file's name
        m.tempFileName(baseName(i));
    // A varying number of filler tags changes the file's length from write to write.
    m.fillerTags(int(w.done % 7));
    return m.bytes();
}

bool writeAll(int fd, const char *p, qsizetype n)
{
    while (n > 0) {
        const ssize_t k = ::write(fd, p, size_t(n));
        if (k <= 0)
            return false;
        p += k;
        n -= k;
    }
    return true;
}

// In place: truncate, write the first part, then the rest (two system calls).
bool writeInPlace(const QByteArray &path, const QByteArray &bytes, qsizetype split)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_TRUNC | O_CREAT, 0644);
    if (fd < 0)
        return false;
    const bool ok = writeAll(fd, bytes.constData(), split) &&
                    writeAll(fd, bytes.constData() + split, bytes.size() - split);
    ::close(fd);
    return ok;
}

// By replace: a whole new file renamed over the old one.
bool writeByReplace(const QByteArray &path, const QByteArray &bytes)
{
    const QByteArray tmp = path + ".tmp";
    const int fd = ::open(tmp.constData(), O_WRONLY | O_TRUNC | O_CREAT, 0644);
    if (fd < 0)
        return false;
    const bool ok = writeAll(fd, bytes.constData(), bytes.size());
    ::close(fd);
    return ok && std::rename(tmp.constData(), path.constData()) == 0;
}

} // namespace

class tst_ConcurrentWriters : public QObject {
    Q_OBJECT
    ActivityLog m_log;

private slots:
    void initTestCase()
    {
        TestState::useTemporaryConfig();
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        m_log.setBoxHandler([](const QString &prompt, const QString &) {
            qWarning("box: %s", qPrintable(prompt));
            return basError::BoxButton::Ok;
        });
    }

    void scanWhileRewritten()
    {
        const int seconds = qEnvironmentVariableIsSet("VELLAMOR_WRITER_SECONDS")
                                ? qEnvironmentVariableIntValue("VELLAMOR_WRITER_SECONDS")
                                : 10;
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString temp = root.filePath(QStringLiteral("temp")) + u'/';
        QVERIFY(QDir().mkpath(temp));
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("incoming"))));

        QList<QByteArray> paths;
        std::vector<Written> last(FileCount + 1);
        for (int i = 1; i <= FileCount; ++i) {
            paths.append(QFile::encodeName(temp + baseName(i) + QStringLiteral(".met")));
            QFile data(temp + baseName(i));
            QVERIFY(data.open(QIODevice::WriteOnly));
            last[i] = {quint32(10000000 + i * 1000), quint32(i), quint8(i % 3)};
            QVERIFY(writeByReplace(paths.last(), metBytes(i, last[i])));
        }
        paths.prepend(QByteArray()); // 1-based like the files

        Settings settings{m_log};
        settings.TempVerz.set(root.filePath(QStringLiteral("temp")));
        settings.Incoming.set(root.filePath(QStringLiteral("incoming")));
        DownloadList list;
        DownloadScan scan(settings, list, m_log);
        QVERIFY(scan.IniteDonkey());
        scan.tmrGetInfo.stop(); // scans are driven here, back to back

        std::atomic<bool> stop{false};
        std::atomic<qint64> writes{0}, failedWrites{0};
        std::thread writer([&] {
            quint32 round = 0;
            while (!stop.load()) {
                ++round;
                for (int i = 1; i <= FileCount && !stop.load(); ++i) {
                    Written w = last[i];
                    w.done = (w.done + 4096 + round) % w.size;
                    w.priority = quint8((w.priority + 1) % 3);
                    const QByteArray bytes = metBytes(i, w);
                    const bool ok = (round + i) % 2 ? writeInPlace(paths[i], bytes,
                                                                   1 + (round * 7 + i) % (bytes.size() - 1))
                                                    : writeByReplace(paths[i], bytes);
                    if (ok)
                        last[i] = w; // what the file holds once this write is complete
                    else
                        ++failedWrites;
                    ++writes;
                }
            }
        });

        QElapsedTimer clock;
        clock.start();
        int scans = 0;
        int largest = 0;
        while (clock.elapsed() < seconds * 1000) {
            scan.UpdateInfo();
            ++scans;
            largest = qMax(largest, list.count());
        }
        stop = true;
        writer.join();
        QCOMPARE(failedWrites.load(), 0);
        qInfo("%d scans and %lld writes in %d s", scans, qint64(writes.load()), seconds);
        QVERIFY(scans > 10);
        QVERIFY(largest <= FileCount);

        // The writer has stopped: one scan, and every row holds its own file's values.
        scan.UpdateInfo();
        QCOMPARE(list.count(), FileCount);
        for (int i = 1; i <= FileCount; ++i) {
            const Download *row = list.find(QFile::decodeName(paths[i]));
            QVERIFY2(row, qPrintable(baseName(i)));
            const Written &w = last[i];
            const clsPartFile &r = row->PartFile;
            QCOMPARE(r.FileName(), fileNameOf(i));
            QCOMPARE(FormatByte(r.Size()), FormatByte(qint32(w.size)));
            QCOMPARE(r.Size(), qint32(w.size));
            QCOMPARE(FormatByte(r.SizeCopied()), FormatByte(qint32(w.done)));
            QCOMPARE(r.SizeCopied(), qint32(w.done));
            QCOMPARE(r.PercentComplete(), qint32(qint64(w.done) * 100 / w.size));
            QCOMPARE(r.Priority(), QStringList({QStringLiteral("Niedrig"), QStringLiteral("Normal"),
                                                QStringLiteral("Hoch")})
                                       .at(w.priority));
            QCOMPARE(r.FileFormat(), QStringLiteral("mkv"));
            QVERIFY(row->State == DownloadState::Active);
        }
    }
};

QTEST_GUILESS_MAIN(tst_ConcurrentWriters)
#include "tst_concurrentwriters.moc"
