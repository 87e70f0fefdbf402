// SPDX-License-Identifier: GPL-3.0-or-later
// The eDonkey stand-in must write what the reader reads: every metadata file it leaves whole reads
// back with the values it wrote, finished downloads land in the incoming directory, and the
// program ends cleanly on a signal.
#include "DownloadSimulator.h"
#include "clsPartFile.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// A name of the pool, or one made unique with " (k)" before the extension.
bool isPoolName(const QString &name)
{
    // Matches a number in brackets just before the last extension, or at the end of a name without
    // one. The lookahead leaves the extension in place: "Name (2).avi" becomes "Name.avi", and
    // "Name (2)" becomes "Name".
    static const QRegularExpression suffix(QStringLiteral(" \\(\\d+\\)(?=\\.[^.]*$|$)"));
    QString base = name;
    base.remove(suffix);
    return DownloadSimulator::NamePool().contains(base);
}

// The pattern must match the whole name, so "x.part.met" is listed and its copy "x.part.met.bak"
// is not. A directory that doesn't exist yet gives an empty list, which the program tests rely on.
QStringList metFiles(const QString &dir)
{
    QStringList paths;
    for (const QString &f : QDir(dir).entryList({QStringLiteral("*.met")}, QDir::Files))
        paths << QDir(dir).filePath(f);
    return paths;
}

} // namespace

// The first four tests drive a DownloadSimulator inside the test process, step by step and with a
// fixed seed, so a failure can be repeated. The last two start the built program and judge it by
// its exit, its output and the files it leaves.
class tst_EdonkeyStandin : public QObject {
    Q_OBJECT
private slots:
    void writtenFilesReadBack_data();
    void writtenFilesReadBack();
    void everyStateOccurs();
    void halfWrittenFileFailsUntilComplete();
    void savesAsAmuleDoes();
    void programEndsOnSignal_data();
    void programEndsOnSignal();
    void badArgumentsAreRefused_data();
    void badArgumentsAreRefused();
};

// Each row is one simulated run. With 0 steps the first row checks just what Start() writes; the
// long fast rows are there to bring finished downloads and renamed duplicates into the
// directories.
void tst_EdonkeyStandin::writtenFilesReadBack_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("fast");
    QTest::addColumn<int>("count");
    QTest::newRow("first files") << 1u << 0 << false << 6;
    QTest::newRow("a minute, normal") << 2u << 60 << false << 6;
    QTest::newRow("fast, many finished") << 3u << 4000 << true << 6;
    QTest::newRow("fast, many downloads") << 4u << 1500 << true << 25;
    QTest::newRow("fast, other seed") << 5u << 2500 << true << 8;
}

// Runs the simulator, stops it, then compares two views of the same downloads: what the simulator
// holds in memory and what clsPartFile reads from disk. Afterwards the remaining files in both
// directories are accounted for.
void tst_EdonkeyStandin::writtenFilesReadBack()
{
    QFETCH(quint32, seed);
    QFETCH(int, steps);
    QFETCH(bool, fast);
    QFETCH(int, count);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    DownloadSimulator::Options o;
    o.TempDir = root.filePath(QStringLiteral("Temp"));
    o.IncomingDir = root.filePath(QStringLiteral("Incoming"));
    o.Count = count;
    o.Fast = fast;
    o.Seed = seed;
    DownloadSimulator sim(o);
    QString error;
    QVERIFY2(sim.Start(&error), qPrintable(error));
    for (int i = 0; i < steps; ++i)
        sim.Step();
    // Must come before any reading: a metadata file may still be half-written after the last step,
    // and Stop() has to complete it.
    sim.Stop();
    QVERIFY(sim.PendingPaths().isEmpty());

    QSet<QString> active;
    for (const DownloadSimulator::Download &d : sim.Downloads()) {
        const QString met = sim.MetPath(d);
        // Remembered so that the loop over the directory below can tell running downloads from
        // finished ones.
        active << met;
        clsPartFile f;
        QVERIFY2(f.GetInfos(met), qPrintable(met));
        QCOMPARE(f.FileName(), d.Name);
        QCOMPARE(f.Size(), qint32(d.Size));
        // The file holds the state of its last write; the client has moved on since.
        QCOMPARE(f.PercentComplete(), qint32(qint64(d.WrittenDone) * 100 / d.Size));
        QVERIFY(d.WrittenDone <= d.Done);
        QCOMPARE(f.FileType(), d.Type);
        QCOMPARE(f.FileFormat(), d.Format);
        QCOMPARE(f.Status(), d.Status == 1 ? QStringLiteral("Paused") : QStringLiteral("Looking..."));
        const QStringList priorities = {QStringLiteral("Niedrig"), QStringLiteral("Normal"),
                                        QStringLiteral("Hoch")};
        // The simulator's priority 0, 1 or 2 indexes the list. value() gives an empty string for
        // anything else, so a bad number fails the comparison instead of reading past the end.
        QCOMPARE(f.Priority(), priorities.value(d.Priority));
        QCOMPARE(f.HasTempFileTag(), d.TempTag);
        QVERIFY2(f.DataFileExists(), qPrintable(met));
        QVERIFY(isPoolName(d.Name));
    }
    // Whatever else is left is the metadata of a finished download the client forgot.
    for (const QString &met : metFiles(o.TempDir)) {
        if (active.contains(met))
            continue;
        clsPartFile f;
        QVERIFY2(f.GetInfos(met), qPrintable(met));
        // A finished download must read as complete while its data file is gone from the temporary
        // directory and present in the incoming one under the name the metadata gives.
        QCOMPARE(f.PercentComplete(), 100);
        QVERIFY(!f.DataFileExists());
        QVERIFY2(QFileInfo::exists(QDir(o.IncomingDir).filePath(f.FileName())), qPrintable(f.FileName()));
    }
    for (const QString &name : QDir(o.IncomingDir).entryList(QDir::Files))
        QVERIFY2(isPoolName(name), qPrintable(name));
    // No temporary file may remain once the simulator has stopped.
    QCOMPARE(QDir(o.TempDir).entryList({QStringLiteral("*.tmp")}, QDir::Files), QStringList());
}

// A long fast run with one fixed seed must pass through each kind of event and each download state
// at least once. A change in how the simulator draws its random numbers can shift what this seed
// produces.
void tst_EdonkeyStandin::everyStateOccurs()
{
    QTemporaryDir root;
    DownloadSimulator::Options o;
    o.TempDir = root.filePath(QStringLiteral("Temp"));
    o.IncomingDir = root.filePath(QStringLiteral("Incoming"));
    o.Fast = true;
    o.Seed = 42;
    DownloadSimulator sim(o);
    QStringList events;
    // Keeps the first word of each event line, its kind: a line starting "finished " adds
    // "finished".
    connect(&sim, &DownloadSimulator::Event, this,
            [&events](const QString &line) { events << line.section(u' ', 0, 0); });
    QVERIFY(sim.Start(nullptr));
    bool sawPaused = false, sawStalled = false, sawMoving = false;
    for (int i = 0; i < 20000; ++i) {
        sim.Step();
        for (const DownloadSimulator::Download &d : sim.Downloads()) {
            sawPaused |= d.Status == 1;
            // Status 0 covers both moving and stalled downloads; the speed tells them apart.
            sawStalled |= d.Status == 0 && d.Speed <= 0;
            sawMoving |= d.Status == 0 && d.Speed > 0;
        }
    }
    sim.Stop();
    for (const char *kind : {"new", "paused", "resumed", "finished", "cancelled"})
        QVERIFY2(events.contains(QLatin1String(kind)), kind);
    QVERIFY(sawPaused);
    QVERIFY(sawStalled);
    QVERIFY(sawMoving);
    QVERIFY(!QDir(o.IncomingDir).isEmpty());
    // Count is left at its default here. The number of downloads must still be 6 after all the
    // finished and cancelled ones, so each that goes is replaced.
    QCOMPARE(sim.Downloads().size(), 6);
}

// A reader that comes across a metadata file in the middle of a write must get a failure, not
// wrong values, and must succeed once the write is complete.
void tst_EdonkeyStandin::halfWrittenFileFailsUntilComplete()
{
    QTemporaryDir root;
    DownloadSimulator::Options o;
    o.TempDir = root.filePath(QStringLiteral("Temp"));
    o.IncomingDir = root.filePath(QStringLiteral("Incoming"));
    o.Fast = true;
    o.Seed = 7;
    DownloadSimulator sim(o);
    QVERIFY(sim.Start(nullptr));
    int seen = 0;
    // Ends after a step that brings the count to 5 or more, or after 3000 steps. A file still
    // pending at the next step is counted again.
    for (int i = 0; i < 3000 && seen < 5; ++i) {
        sim.Step();
        for (const QString &path : sim.PendingPaths()) {
            clsPartFile f;
            QVERIFY2(!f.GetInfos(path), qPrintable(path));
            ++seen;
        }
    }
    // Without this the test would pass even if no write had ever been caught halfway.
    QVERIFY(seen > 0);
    // Copied before Stop(), which empties the simulator's own list.
    const QStringList pending = sim.PendingPaths();
    sim.Stop();
    for (const QString &path : pending) {
        clsPartFile f;
        QVERIFY2(f.GetInfos(path), qPrintable(path));
    }
}

// While bytes arrive, a download's metadata file is saved about once a second the way aMule saves
// it: deleted, created again and written, closed; never renamed into place. A copy stays beside it.
void tst_EdonkeyStandin::savesAsAmuleDoes()
{
    QTemporaryDir root;
    DownloadSimulator::Options o;
    o.TempDir = root.filePath(QStringLiteral("Temp"));
    o.IncomingDir = root.filePath(QStringLiteral("Incoming"));
    o.Seed = 11;
    // Leaves out the writes in place, which would add events that don't fit the pattern checked
    // below.
    o.InPlaceWrites = false;
    DownloadSimulator sim(o);
    QVERIFY(sim.Start(nullptr));
    // The watch starts after Start(), so the first files' creation isn't recorded. Non-blocking,
    // because the inner loop reads until the queue is empty and must then return to the simulator.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(fd >= 0);
    QVERIFY(::inotify_add_watch(fd, QFile::encodeName(o.TempDir).constData(),
                                IN_DELETE | IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO) >= 0);
    const int steps = 10;
    QHash<QString, QString> seen; // per metadata file: D(eleted) C(reated) W(ritten and closed) M(oved in)
    for (int i = 0; i < steps; ++i) {
        sim.Step();
        // The bytes are read as inotify_event structures, so the buffer needs their alignment.
        alignas(inotify_event) char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (const char *p = buffer; p < buffer + n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(p);
                // Records vary in length: a fixed header, then len bytes of name padded with
                // nulls. The pointer moves on before the filter below, so that its continue can't
                // loop on the same record.
                p += sizeof(inotify_event) + e->len;
                const QString name = QFile::decodeName(QByteArray(e->name));
                // Drops the ".part.met.bak" copies and the data files. A file renamed into place
                // would arrive under its final name and be recorded as M.
                if (!name.endsWith(QLatin1String(".part.met")))
                    continue;
                seen[name] += QLatin1Char(e->mask & IN_DELETE        ? 'D'
                                          : e->mask & IN_CREATE      ? 'C'
                                          : e->mask & IN_CLOSE_WRITE ? 'W'
                                                                     : 'M');
            }
        }
    }
    ::close(fd);
    sim.Stop();
    // One save is DCW. A download that began during the run starts with CW, and one that ended
    // finishes with D, so "DCWDCW" and "CWDCWD" pass. An M anywhere fails, as does a second W
    // without a new D and C.
    static const QRegularExpression saves(QStringLiteral("^C?W?(DCW)*D?$"));
    int mostSaves = 0;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        QVERIFY2(saves.match(it.value()).hasMatch(), qPrintable(it.key() + u' ' + it.value()));
        // Each W is one completed write. Over 10 steps the busiest file must show 8 to 10 of them;
        // the slack of two leaves room for steps in which it had nothing to save.
        mostSaves = qMax(mostSaves, int(it.value().count(QLatin1Char('W'))));
    }
    // A download that moved all the time was saved at every one-second tick, none more often.
    QVERIFY2(mostSaves >= steps - 2, qPrintable(QString::number(mostSaves)));
    QVERIFY2(mostSaves <= steps, qPrintable(QString::number(mostSaves)));
    for (const DownloadSimulator::Download &d : sim.Downloads())
        QVERIFY2(QFileInfo::exists(sim.MetPath(d) + QStringLiteral(".bak")), qPrintable(sim.MetPath(d)));
}

void tst_EdonkeyStandin::programEndsOnSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

// Starts the real program, lets it work, sends the signal and expects an orderly end: a normal
// exit with code 0 and metadata files that all read back.
void tst_EdonkeyStandin::programEndsOnSignal()
{
    QFETCH(int, signal);
    QTemporaryDir root;
    const QString temp = root.filePath(QStringLiteral("Temp"));
    QProcess p;
    p.setProgram(QStringLiteral(VELLAMOR_BIN_DIR "/edonkey-standin"));
    p.setArguments({QStringLiteral("--temp"), temp, QStringLiteral("--incoming"),
                    root.filePath(QStringLiteral("Incoming")), QStringLiteral("--fast"),
                    QStringLiteral("--count"), QStringLiteral("10"), QStringLiteral("--seed"),
                    QStringLiteral("9")});
    p.start();
    QVERIFY(p.waitForStarted(5000));
    // A failed check returns from the test at once; this guard then stops the program so that it
    // doesn't outlive the test.
    const auto cleanup = qScopeGuard([&p] {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
    });
    // One metadata file for each of the 10 downloads asked for shows that the program is past its
    // start.
    QTRY_VERIFY_WITH_TIMEOUT(metFiles(temp).size() >= 10, 10000);
    // Past the first seconds, so writes in place happen too.
    QTest::qWait(7000);
    // Also protects the next line: processId() is 0 for a program that has ended, and kill() with
    // 0 would signal the test's own process group.
    QCOMPARE(p.state(), QProcess::Running);
    QCOMPARE(::kill(pid_t(p.processId()), signal), 0);
    QVERIFY(p.waitForFinished(5000));
    // A program killed by the signal itself would be reported as CrashExit, so this shows that it
    // handled the signal and left by its own exit.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(p.readAllStandardOutput().contains("new "));
    // Nothing is left half-written.
    for (const QString &met : metFiles(temp)) {
        clsPartFile f;
        QVERIFY2(f.GetInfos(met), qPrintable(met));
    }
}

// TEMP, IN and FILE are placeholders. The test replaces them with paths in its temporary
// directory, which doesn't exist yet when the rows are made.
void tst_EdonkeyStandin::badArgumentsAreRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no directories") << QStringList{};
    QTest::newRow("no incoming") << QStringList{QStringLiteral("--temp"), QStringLiteral("TEMP")};
    QTest::newRow("count not a number")
        << QStringList{QStringLiteral("--temp"), QStringLiteral("TEMP"),    QStringLiteral("--incoming"),
                       QStringLiteral("IN"),     QStringLiteral("--count"), QStringLiteral("x")};
    QTest::newRow("temp is a file") << QStringList{QStringLiteral("--temp"),     QStringLiteral("FILE"),
                                                   QStringLiteral("--incoming"), QStringLiteral("IN"),
                                                   QStringLiteral("--steps"),    QStringLiteral("1")};
}

void tst_EdonkeyStandin::badArgumentsAreRefused()
{
    QFETCH(QStringList, args);
    QTemporaryDir root;
    // An ordinary file, handed over where the program needs a directory.
    QFile file(root.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    for (QString &a : args) {
        // Replaces whole arguments only, so options and numbers pass unchanged. Neither directory
        // is created here.
        if (a == QLatin1String("TEMP") || a == QLatin1String("IN"))
            a = root.filePath(a);
        else if (a == QLatin1String("FILE"))
            a = file.fileName();
    }
    QProcess p;
    p.start(QStringLiteral(VELLAMOR_BIN_DIR "/edonkey-standin"), args);
    // Also false when the program can't be started, so a missing binary doesn't pass for a
    // refusal.
    QVERIFY(p.waitForFinished(10000));
    QVERIFY(p.exitCode() != 0);
    QVERIFY(!p.readAllStandardError().isEmpty());
    // A refused start must leave no downloads behind. This holds as well when the directory was
    // never made.
    QVERIFY(metFiles(root.filePath(QStringLiteral("TEMP"))).isEmpty());
}

// Needs no display: the main function it makes uses a QCoreApplication.
QTEST_GUILESS_MAIN(tst_EdonkeyStandin)
#include "tst_edonkeystandin.moc"
