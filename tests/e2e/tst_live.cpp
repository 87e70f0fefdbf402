// SPDX-License-Identifier: GPL-3.0-or-later
// The built program follows the client as it writes: metadata files saved the way aMule saves
// them (deleted, written again in many small writes) reach the jaLCDs stand-in within a couple of
// seconds at a 500 ms interval, without waiting for the program's 30 s scan; so do new, cancelled
// and finished downloads, and the speed is measured in real time. A directory the kernel will not
// watch still follows on the scan; a writer that never rests costs little and never shows half a
// file.
#include "FormatByte.h"
#include "JalcdsStandin.h"
#include "MetWriter.h"
#include "ProgramRig.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <memory>
#include <unistd.h>

namespace {

// A value that changed in the client is on the wire by then: a save is read once it has been
// quiet for a quarter of a second, and the next publishing tick (every 500 ms) sends it. Far below
// the 30 s of the scan, which is all the program had before it watched.
constexpr int Fresh = 2500;
// The program's periodic scan, with room for a busy machine.
constexpr int ScanWait = 45000;

constexpr quint32 Size = 100000000;

// What the LCD was told of each download, by its name, with the time each value arrived. Every
// connection is followed on its own: other programs on this machine may connect to the same port
// (one set to 9825, and this test took it) and send ticks of their own meanwhile, whose lines must
// not count for the download a line of ours named just before.
class LiveWire {
public:
    struct Value {
        QString Text;
        qint64 At = -1;
    };

    explicit LiveWire(const QElapsedTimer &clock) : m_clock(clock) {}

    void take(int connection, const QString &line)
    {
        static const QRegularExpression setvar(
            QStringLiteral("^setvar LCD(filename|format|type|speed|size|sizecopied|percent|status|priority)"
                           "([1-4]?)(?: (.*))?$"));
        static const QRegularExpression fix(QStringLiteral("^\\$fix:\\d+:§ *(.*?)(?: \\*\\*\\*)?$"));
        const qint64 now = m_clock.elapsed();
        if (line.startsWith(QLatin1String("setvar LCDspeedtotal"))) {
            ++m_ticks;
            ++m_ticksOn[connection];
            return;
        }
        const QRegularExpressionMatch m = setvar.match(line);
        if (!m.hasMatch())
            return;
        const QString family = m.captured(1);
        const QString slot = m.captured(2);
        const QString value = m.captured(3);
        QHash<QString, QString> &current = m_current[connection];
        if (family == QLatin1String("filename")) {
            const QRegularExpressionMatch f = fix.match(value);
            current[slot] = f.hasMatch() ? f.captured(1) : QString();
            if (f.hasMatch())
                m_lastTick[f.captured(1)] = {connection, m_ticksOn.value(connection)};
            return;
        }
        const QString name = current.value(slot);
        if (name.isEmpty())
            return;
        QList<Value> &history = m_values[name][family];
        if (history.isEmpty() || history.constLast().Text != value)
            history.append({value, now});
    }

    bool seen(const QString &name) const { return m_lastTick.contains(name); }
    // The latest value of a family for name ("" when none came).
    QString latest(const QString &name, const QString &family) const
    {
        const QList<Value> h = m_values.value(name).value(family);
        return h.isEmpty() ? QString() : h.constLast().Text;
    }
    // When value first arrived for name at or after since; -1 when it has not.
    qint64 arrived(const QString &name, const QString &family, const QString &value, qint64 since) const
    {
        for (const Value &v : m_values.value(name).value(family))
            if (v.At >= since && v.Text == value)
                return v.At;
        return -1;
    }
    // Every distinct value of a family shown for name, in order.
    QStringList history(const QString &name, const QString &family) const
    {
        QStringList out;
        for (const Value &v : m_values.value(name).value(family))
            out << v.Text;
        return out;
    }
    // Whole publishing ticks that went by without name on the connection that showed it last (with
    // up to four downloads every tick names each of them).
    int ticksWithout(const QString &name) const
    {
        if (!seen(name))
            return m_ticks;
        const Tick last = m_lastTick.value(name);
        return m_ticksOn.value(last.Connection) - last.Count - 1;
    }
    int ticks() const { return m_ticks; }

private:
    struct Tick {
        int Connection = 0;
        int Count = 0; // ticks of that connection before
    };
    const QElapsedTimer &m_clock;
    QHash<QString, QHash<QString, QList<Value>>> m_values;
    QHash<QString, Tick> m_lastTick;
    // Per connection: slot ("" = single set) -> name it shows now.
    QHash<int, QHash<QString, QString>> m_current;
    QHash<int, int> m_ticksOn;
    int m_ticks = 0; // on every connection
};

// Bytes per second of a speed text such as "3,2 MB/s".
double bytesPerSecond(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^([0-9.,]+) (byte|KB|MB|GB)/s$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return -1;
    QString number = m.captured(1);
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    const QStringList units{QStringLiteral("byte"), QStringLiteral("KB"), QStringLiteral("MB"),
                            QStringLiteral("GB")};
    double v = number.toDouble();
    for (int i = 0; i < units.indexOf(m.captured(2)); ++i)
        v *= 1024;
    return v;
}

// CPU time (user and system) a process has used, in ms.
qint64 cpuMs(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The fields after the command name, which stands in parentheses and may hold blanks.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const qint64 ticks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
    return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

} // namespace

class TestLive : public QObject {
    Q_OBJECT

    QElapsedTimer m_clock;
    std::unique_ptr<JalcdsStandin> m_lcd;
    std::unique_ptr<LiveWire> m_wire;
    std::unique_ptr<ProgramRig> m_rig;
    std::unique_ptr<QProcess> m_program;
    quint16 m_port = 0;

    QString temp(const QString &name) const { return m_rig->tempDir() + name; }
    QString incoming(const QString &name) const
    {
        return m_rig->home() + QStringLiteral("/incoming/") + name;
    }

    static MetWriter download(const QString &name, quint32 done, quint8 status = 0)
    {
        MetWriter w;
        w.fileName(name)
            .size(Size)
            .downloaded(done)
            .fileType(QStringLiteral("Video"))
            .fileFormat(QStringLiteral("avi"))
            .priority(2)
            .status(status);
        return w;
    }
    // A download as aMule keeps it: N.part.met beside its data file N.part.
    void addDownload(const QString &base, const QString &name, quint32 done)
    {
        QFile data(temp(base));
        QVERIFY(data.open(QIODevice::WriteOnly));
        QVERIFY(download(name, done).saveInPieces(temp(base + QStringLiteral(".met"))));
    }
    static QString percentOf(quint32 done) { return QString::number(qint64(done) * 100 / Size); }

    // Starts the program on the downloads already in the folder; preload: a library for
    // LD_PRELOAD.
    void startProgram(const QString &preload = QString())
    {
        QProcessEnvironment env = m_rig->env();
        // Sizes and speeds as a German user sees them ("3,2 MB/s").
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
        if (!preload.isEmpty()) {
            env.insert(QStringLiteral("LD_PRELOAD"), preload);
            // A sanitizer build wants its own library first; this one only stands in for a call.
            env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) +
                                                           QStringLiteral(":verify_asan_link_order=0"));
        }
        m_program = std::make_unique<QProcess>();
        m_program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_rig->start(*m_program, {QStringLiteral("wait:0")}, env);
        QVERIFY2(m_program->waitForStarted(10000), qPrintable(m_program->errorString()));
    }

    // Waits until value arrives for name at or after since; gives how long it took from since.
    qint64 waitFor(const QString &name, const QString &family, const QString &value, qint64 since, int limit)
    {
        (void)QTest::qWaitFor([&] { return m_wire->arrived(name, family, value, since) >= 0; }, limit);
        const qint64 at = m_wire->arrived(name, family, value, since);
        return at < 0 ? -1 : at - since;
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        m_clock.start();
        m_lcd = std::make_unique<JalcdsStandin>();
        // The program takes a jaLCDs port of 9825-9834 only; one of them must be free here.
        for (quint16 candidate = 9825; candidate <= 9834 && !m_port; ++candidate)
            if (m_lcd->listen(candidate))
                m_port = candidate;
        if (!m_port)
            QSKIP("every port of 9825-9834 is taken on this machine");
        connect(m_lcd.get(), &JalcdsStandin::lineReceivedOn, this,
                [this](int connection, const QString &line) {
                    if (m_wire)
                        m_wire->take(connection, line);
                });
    }

    void init()
    {
        m_wire = std::make_unique<LiveWire>(m_clock);
        m_rig = std::make_unique<ProgramRig>();
        QVERIFY(QDir().mkpath(m_rig->home() + QStringLiteral("/incoming")));
        m_rig->writeSettings(true, m_port,
                             {{QStringLiteral("Incoming"), m_rig->home() + QStringLiteral("/incoming/")},
                              {QStringLiteral("Timerjalcds"), 500},
                              {QStringLiteral("jaLCDsShowVars"), 1048575},
                              {QStringLiteral("jaLCDsCutNames"), 0}});
    }

    void cleanup()
    {
        if (m_program)
            ProgramRig::end(*m_program);
        m_program.reset();
        m_rig.reset();
        m_wire.reset();
    }

    // Saved again and again as aMule saves: each new value is on the wire soon after, every time.
    void rewrittenFileReachesTheWire()
    {
        const QString name = QStringLiteral("Fortsetzung folgt.avi");
        addDownload(QStringLiteral("001.part"), name, 0);
        startProgram();
        QTRY_VERIFY_WITH_TIMEOUT(m_wire->latest(name, QStringLiteral("percent")) == QLatin1String("0"),
                                 20000);
        for (int k = 1; k <= 6; ++k) {
            const quint32 done = quint32(k) * 11 * (Size / 100);
            QVERIFY(download(name, done).saveInPieces(temp(QStringLiteral("001.part.met"))));
            const qint64 since = m_clock.elapsed();
            const qint64 took = waitFor(name, QStringLiteral("percent"), percentOf(done), since, ScanWait);
            QVERIFY2(took >= 0, qPrintable(QStringLiteral("save %1 never arrived").arg(k)));
            qInfo("save %d on the wire after %lld ms", k, took);
            QVERIFY2(took <= Fresh, qPrintable(QStringLiteral("save %1 took %2 ms").arg(k).arg(took)));
        }
    }

    // A download that appears, and one that the client cancels (both its files go).
    void newAndCancelledDownloads()
    {
        const QString first = QStringLiteral("Schon da.mkv");
        const QString added = QStringLiteral("Neu hinzu.mkv");
        addDownload(QStringLiteral("001.part"), first, 5000000);
        startProgram();
        QTRY_VERIFY_WITH_TIMEOUT(m_wire->seen(first), 20000);

        addDownload(QStringLiteral("002.part"), added, 7000000);
        qint64 since = m_clock.elapsed();
        qint64 took = waitFor(added, QStringLiteral("percent"), percentOf(7000000), since, ScanWait);
        QVERIFY2(took >= 0 && took <= Fresh,
                 qPrintable(QStringLiteral("new download after %1 ms").arg(took)));

        QVERIFY(QFile::remove(temp(QStringLiteral("002.part.met"))));
        QVERIFY(QFile::remove(temp(QStringLiteral("002.part"))));
        since = m_clock.elapsed();
        const int ticksBefore = m_wire->ticks();
        (void)QTest::qWaitFor(
            [&] { return m_wire->ticksWithout(added) >= 1 && m_wire->ticks() > ticksBefore; }, ScanWait);
        took = m_clock.elapsed() - since;
        QVERIFY2(m_wire->ticksWithout(added) >= 1, "the cancelled download stays on the wire");
        QVERIFY2(took <= Fresh, qPrintable(QStringLiteral("gone after %1 ms").arg(took)));
        QCOMPARE(m_wire->ticksWithout(first), 0);
    }

    // Finished as aMule finishes: the data file moves to Incoming, then the metadata file goes.
    void finishedDownloadShowsCompleted()
    {
        const QString name = QStringLiteral("Fertig gleich.avi");
        addDownload(QStringLiteral("001.part"), name, 99000000);
        startProgram();
        QTRY_VERIFY_WITH_TIMEOUT(m_wire->seen(name), 20000);
        QVERIFY(QFile::rename(temp(QStringLiteral("001.part")), incoming(name)));
        QVERIFY(QFile::remove(temp(QStringLiteral("001.part.met"))));
        const qint64 since = m_clock.elapsed();
        const qint64 took =
            waitFor(name, QStringLiteral("status"), QStringLiteral("Completed"), since, ScanWait);
        QVERIFY2(took >= 0, "never shown as completed");
        QVERIFY2(took <= Fresh, qPrintable(QStringLiteral("completed after %1 ms").arg(took)));
        // A tick takes each value right before its command: one that was under way when the
        // download finished sent the old percent before "Completed"; the next one sends 100.
        const qint64 full = waitFor(name, QStringLiteral("percent"), QStringLiteral("100"), since, ScanWait);
        QVERIFY2(full >= 0 && full <= Fresh, qPrintable(QStringLiteral("100 % after %1 ms").arg(full)));
        QTRY_COMPARE_WITH_TIMEOUT(m_wire->latest(name, QStringLiteral("percent")), QStringLiteral("100"),
                                  2000);
    }

    // 10 MB over 3 s, saved every half second: the speed shown is near 3.3 MB/s.
    void speedInRealTime()
    {
        const QString name = QStringLiteral("Schnell.iso");
        addDownload(QStringLiteral("001.part"), name, 0);
        startProgram();
        QTRY_VERIFY_WITH_TIMEOUT(m_wire->seen(name), 20000);
        QTest::qWait(1000); // the program has read the first state
        QElapsedTimer running;
        running.start();
        const quint32 total = 10000000;
        for (int k = 1; k <= 6; ++k) {
            QTest::qWait(int(qMax<qint64>(0, k * 500 - running.elapsed())));
            const quint32 done = quint32(qint64(total) * qMin<qint64>(running.elapsed(), 3000) / 3000);
            QVERIFY(download(name, done).saveInPieces(temp(QStringLiteral("001.part.met"))));
        }
        const double truth = double(total) * 1000.0 / double(running.elapsed());
        const qint64 since = m_clock.elapsed();
        (void)QTest::qWaitFor(
            [&] {
                const double shown = bytesPerSecond(m_wire->latest(name, QStringLiteral("speed")));
                return m_clock.elapsed() - since > Fresh && shown > 0;
            },
            ScanWait);
        const QString text = m_wire->latest(name, QStringLiteral("speed"));
        const double shown = bytesPerSecond(text);
        QVERIFY2(shown >= truth / 2 && shown <= truth * 2,
                 qPrintable(QStringLiteral("shown %1, true %2 byte/s").arg(text).arg(truth)));
    }

    // The kernel refuses the watch: the program goes on with its 30 s scan, which brings the change.
    void refusedWatchFollowsOnTheScan()
    {
        const QString preload = QStringLiteral(VELLAMOR_BIN_DIR "/libvellamor_nowatch.so");
        QVERIFY2(QFile::exists(preload), qPrintable(preload));
        const QString name = QStringLiteral("Ohne Meldungen.avi");
        addDownload(QStringLiteral("001.part"), name, 0);
        startProgram(preload);
        QTRY_VERIFY_WITH_TIMEOUT(m_wire->latest(name, QStringLiteral("percent")) == QLatin1String("0"),
                                 20000);
        const quint32 done = 42 * (Size / 100);
        QVERIFY(download(name, done).saveInPieces(temp(QStringLiteral("001.part.met"))));
        const qint64 since = m_clock.elapsed();
        const qint64 took = waitFor(name, QStringLiteral("percent"), percentOf(done), since, ScanWait);
        QVERIFY2(took >= 0, "the scan did not bring the change either");
        // Had a watch been set, this would have come within a second or two.
        QVERIFY2(took > Fresh,
                 qPrintable(QStringLiteral("arrived after %1 ms: no watch was refused").arg(took)));
        QCOMPARE(m_program->state(), QProcess::Running);
    }

    // A writer that rewrites one file as fast as it can for a minute, byte by byte: the program
    // spends little on it, shows nothing of a half-written file, and shows the last value written.
    void hammeringWriterCostsLittle()
    {
        const QString name = QStringLiteral("Dauerfeuer.avi");
        addDownload(QStringLiteral("001.part"), name, 0);
        startProgram();
        QTRY_VERIFY_WITH_TIMEOUT(m_wire->seen(name), 20000);
        const qint64 cpuBefore = cpuMs(m_program->processId());
        QElapsedTimer running;
        running.start();

        std::atomic<bool> stop{false};
        std::atomic<int> saves{0};
        QMutex written;
        QSet<QString> percents{QStringLiteral("0")};
        const QString path = temp(QStringLiteral("001.part.met"));
        QThread *writer = QThread::create([&] {
            for (quint32 k = 1; !stop; ++k) {
                const quint32 done = (k % 97) * (Size / 100);
                {
                    QMutexLocker lock(&written);
                    percents << percentOf(done);
                }
                download(name, done).saveInPieces(path, 1);
                ++saves;
            }
        });
        writer->start();
        QTest::qWait(60000);
        stop = true;
        writer->wait();
        delete writer;
        // The last save, with a value of its own.
        const quint32 last = 98 * (Size / 100);
        QVERIFY(download(name, last).saveInPieces(path, 1));
        const qint64 cpu = cpuMs(m_program->processId()) - cpuBefore;
        const qint64 wall = running.elapsed();
        qInfo("%d saves in %lld ms; the program used %lld ms of CPU", saves.load(), wall, cpu);

        const qint64 since = m_clock.elapsed();
        const qint64 took = waitFor(name, QStringLiteral("percent"), percentOf(last), since, ScanWait);
        QVERIFY2(took >= 0 && took <= Fresh, qPrintable(QStringLiteral("last value after %1 ms").arg(took)));
        QTest::qWait(1500);
        QCOMPARE(m_wire->latest(name, QStringLiteral("percent")), percentOf(last));
        // Only whole files were shown.
        percents << percentOf(last);
        for (const QString &p : m_wire->history(name, QStringLiteral("percent")))
            QVERIFY2(percents.contains(p), qPrintable(p));
        QCOMPARE(m_wire->history(name, QStringLiteral("size")), QStringList{FormatByte(qint32(Size))});
        QCOMPARE(m_wire->history(name, QStringLiteral("priority")), QStringList{QStringLiteral("Hoch")});
        for (const QString &s : m_wire->history(name, QStringLiteral("status")))
            QVERIFY2(s == QLatin1String("Looking...") || s == QLatin1String("Transferring..."),
                     qPrintable(s));
        // A program that read at every write would keep a core busy; this one sleeps mostly.
        QVERIFY2(saves > 100, qPrintable(QString::number(saves.load())));
        QVERIFY2(cpu * 2 < wall, qPrintable(QStringLiteral("%1 ms of CPU in %2 ms").arg(cpu).arg(wall)));
        QCOMPARE(m_program->state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestLive)
#include "tst_live.moc"
