// SPDX-License-Identifier: GPL-3.0-or-later
// The built program watches a real download. Two aMule daemons in a network namespace of the test's
// own: A shares a file of random bytes, B fetches it after a stand-in eD2k server (tools/ed2kserver)
// logged B in and named A as the source. B saves its metadata file as aMule does while the bytes
// arrive (deleted, written again in small pieces, about every 240 KB) and at the end moves the file
// to Incoming. The program reads B's folders from outside, as any user's, and publishes to the
// jaLCDs stand-in and to a real LCDd. On every publishing tick the download is there and its percent
// never goes back; while the bytes come at the pace it shows "Transferring..." and a speed near the
// real one (aMule's own figures beside it); "Completed" follows the file into Incoming within
// seconds; and the copy is the original.
#include "AmuleDaemon.h"
#include "JalcdsStandin.h"
#include "LcdDaemon.h"
#include "NetNamespace.h"
#include "ProgramRig.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <functional>
#include <memory>
#include <sys/prctl.h>

namespace {

// Of this run: another program on the machine may publish to the same port meanwhile.
const QString FileName = QStringLiteral("Echt-%1.bin").arg(QCoreApplication::applicationPid() % 100000);
constexpr quint64 FileSize = 15100000;

// B's download limit is the pace; A may send twice that. Without a limit of its own, aMule 2.3.3
// often stops reading the connection after a few seconds and the download stands still; a client
// held at its limit finds data waiting at each of its ticks and reads on.
constexpr int PaceKBs = 200;

const QString AddressA = QStringLiteral("10.99.0.1");
const QString AddressB = QStringLiteral("10.99.0.2");
const QString AddressServer = QStringLiteral("10.99.0.3");

// The pace is reached once aMule's own rate is this share of it (B's limit starts low and grows).
constexpr double SteadyShare = 0.75;
// A tick is taken as one "while the bytes come at the pace" when B's own figures show the bytes
// coming at it from this long before the tick (two saves or more) to a second after it.
constexpr qint64 FlowBeforeMs = 6000;
constexpr qint64 FlowAfterMs = 1000;
// aMule 2.3.3 now and then stops handling its own timer and socket events for good (seen under
// load, on either side: its figures freeze, nothing more is sent or read); a download that moved
// no byte for this long is taken up again by restarting both daemons (B goes on from its metadata
// file). After a restart they get longer: A is to share again, B to log in and find A.
constexpr qint64 StandstillMs = 10000;
constexpr qint64 RestartGraceMs = 30000;
// "Completed" is on the wire this soon after the file landed in Incoming.
constexpr qint64 CompletedWithinMs = 5000;

// Bytes per second of a speed text such as "195,3 KB/s".
double bytesPerSecond(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^([0-9.,]+) (byte|KB|MB|GB)/s$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return -1;
    QString number = m.captured(1);
    number.remove(u'.'); // grouping
    number.replace(u',', u'.');
    const QStringList units{QStringLiteral("byte"), QStringLiteral("KB"), QStringLiteral("MB"),
                            QStringLiteral("GB")};
    double v = number.toDouble();
    for (int i = 0; i < units.indexOf(m.captured(2)); ++i)
        v *= 1024;
    return v;
}

// What each publishing tick told the LCD of the single set, per connection (other programs on this
// machine may connect to the same port and publish ticks of their own meanwhile).
class TickLog {
public:
    struct Tick {
        qint64 At = 0;
        int Connection = 0;
        QString Name, Percent, Status, Speed, SizeCopied;
    };

    explicit TickLog(const QElapsedTimer &clock) : m_clock(clock) {}

    void take(int connection, const QString &line)
    {
        static const QRegularExpression setvar(
            QStringLiteral("^setvar LCD(filename|speed|sizecopied|percent|status)(?: (.*))?$"));
        static const QRegularExpression fix(QStringLiteral("^\\$fix:\\d+:§ *(.*?)(?: \\*\\*\\*)?$"));
        Tick &current = m_current[connection];
        if (line.startsWith(QLatin1String("setvar LCDspeedtotal"))) {
            current.At = m_clock.elapsed();
            current.Connection = connection;
            m_ticks << current;
            current = Tick();
            return;
        }
        const QRegularExpressionMatch m = setvar.match(line);
        if (!m.hasMatch())
            return;
        const QString family = m.captured(1);
        const QString value = m.captured(2);
        if (family == QLatin1String("filename")) {
            const QRegularExpressionMatch f = fix.match(value);
            current.Name = f.hasMatch() ? f.captured(1) : QString();
        } else if (family == QLatin1String("speed")) {
            current.Speed = value;
        } else if (family == QLatin1String("sizecopied")) {
            current.SizeCopied = value;
        } else if (family == QLatin1String("percent")) {
            current.Percent = value;
        } else if (family == QLatin1String("status")) {
            current.Status = value;
        }
    }

    // The ticks of the connections that showed name, from the first that showed it on.
    QList<Tick> ticksOf(const QString &name) const
    {
        QSet<int> seen;
        QList<Tick> out;
        for (const Tick &t : m_ticks) {
            if (t.Name == name)
                seen.insert(t.Connection);
            if (seen.contains(t.Connection))
                out << t;
        }
        return out;
    }
    int count() const { return int(m_ticks.size()); }

private:
    const QElapsedTimer &m_clock;
    QList<Tick> m_ticks;
    QHash<int, Tick> m_current;
};

QString show(const TickLog::Tick &t)
{
    return QStringLiteral("%1 ms [%2] %3 %4% %5 %6")
        .arg(t.At)
        .arg(t.Connection)
        .arg(t.Name, t.Percent, t.Status, t.Speed);
}

// Lets events run until done() holds or timeoutMs passed (QTRY_* waits on beyond its limit to report
// when the condition came true: too long for waits of minutes).
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(50);
    }
    return true;
}

QByteArray sha1Of(const QString &path)
{
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha1);
    return f.open(QIODevice::ReadOnly) && h.addData(&f) ? h.result() : QByteArray();
}

} // namespace

class TestRealDownload : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fileArrives();
    void onEveryTick();
    void percentNeverGoesBack();
    void transferringAtThePace();
    void speedNearTheRealRate();
    void completedSoonAfterLanding();
    void lcddFollows();

private:
    void sample();
    // What happened, for a failure message.
    QString story(int lastTicks = 12) const;
    // The bytes came at the pace from FlowBeforeMs before at to FlowAfterMs after it, by B's figures.
    bool flowing(qint64 at) const;
    // The real rate in bytes per second over the stretches where the bytes came at the pace, and
    // aMule's own figure on average there.
    double realRate(double *amuleOwnKBs) const;

    QElapsedTimer m_clock;
    NetNamespace m_net;
    QProcess m_server;
    std::unique_ptr<AmuleDaemon> m_a;
    std::unique_ptr<AmuleDaemon> m_b;
    std::unique_ptr<JalcdsStandin> m_lcd;
    std::unique_ptr<LcdDaemon> m_lcdd;
    std::unique_ptr<ProgramRig> m_rig;
    QProcess m_program;
    TickLog m_wire{m_clock};
    QByteArray m_original; // SHA-1
    QString m_hash;

    struct Sample {
        qint64 At = 0;
        AmuleDaemon::Transfer Transfer;
    };
    QList<Sample> m_samples;
    bool m_sampling = false;
    QTimer m_sampler;
    QTimer m_incomingWatch;
    qint64 m_landedAt = -1;
    qint64 m_addedAt = -1;
    qint64 m_progressAt = -1; // when B last reported more than before
    double m_progress = 0;
    QList<qint64> m_restarts; // when A and B were restarted for standing still
    bool m_justRestarted = false;
    quint16 m_serverPort = 0;
};

void TestRealDownload::initTestCase()
{
    m_clock.start();
    if (!AmuleDaemon::installed())
        QSKIP("amuled or amulecmd not installed (Debian packages amule-daemon and amule-utils)");
    const QString why = NetNamespace::unavailable();
    if (!why.isEmpty())
        QSKIP(qPrintable(QStringLiteral("a real download needs a network of the test's own: ") + why));
    // The program only takes jaLCDs ports 9825-9834; one of them must be free here.
    m_lcd = std::make_unique<JalcdsStandin>();
    quint16 port = 0;
    for (quint16 candidate = 9825; candidate <= 9834 && !port; ++candidate)
        if (m_lcd->listen(candidate))
            port = candidate;
    if (!port)
        QSKIP("every port of 9825-9834 is taken on this machine");
    connect(m_lcd.get(), &JalcdsStandin::lineReceivedOn, this,
            [this](int connection, const QString &line) { m_wire.take(connection, line); });

    QString error;
    QVERIFY2(m_net.start({AddressA, AddressB, AddressServer}, &error), qPrintable(error));

    // A shares the file from its Incoming folder, hashed at its start.
    AmuleDaemon::Setup a;
    a.Namespace = &m_net;
    a.Address = AddressA;
    a.MaxUploadKBs = 2 * PaceKBs;
    m_a = std::make_unique<AmuleDaemon>(a);
    {
        QByteArray bytes(qsizetype(FileSize + 3) / 4 * 4, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        bytes.truncate(qsizetype(FileSize));
        QDir().mkpath(m_a->incomingDir());
        QFile f(m_a->incomingDir() + u'/' + FileName);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        m_original = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    }
    QVERIFY2(m_a->start(&error), qPrintable(error));
    QVERIFY2(waitFor([this] { return !(m_hash = m_a->sharedHash(FileName)).isEmpty(); }, 60000),
             qPrintable(m_a->log()));

    // The server names A for every file.
    const quint16 serverPort = m_serverPort = m_net.takePort();
    m_net.prepare(m_server, QStringLiteral(VELLAMOR_BIN_DIR "/ed2k-server-standin"),
                  {QStringLiteral("--address"), AddressServer, QStringLiteral("--port"),
                   QString::number(serverPort), QStringLiteral("--source"),
                   QStringLiteral("%1:%2").arg(AddressA).arg(m_a->ed2kPort())});
    m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_server.start();
    QVERIFY2(m_server.waitForStarted(10000), qPrintable(m_server.errorString()));
    QByteArray serverOut;
    QTRY_VERIFY2_WITH_TIMEOUT((serverOut += m_server.readAllStandardOutput()).contains("listening on"),
                              qPrintable(QString::fromLocal8Bit(serverOut + m_server.readAllStandardError())),
                              10000);

    AmuleDaemon::Setup b;
    b.Namespace = &m_net;
    b.Address = AddressB;
    b.MaxDownloadKBs = PaceKBs;
    b.ConnectToEd2k = true;
    m_b = std::make_unique<AmuleDaemon>(b);
    QVERIFY2(m_b->start(&error), qPrintable(error));
    const AmuleDaemon::Result connected = m_b->connectToServer(AddressServer, serverPort);
    QVERIFY2(connected.Ok, qPrintable(connected.Output));
    QVERIFY2(waitFor([this] { return m_b->connectedToServer(); }, 20000), qPrintable(m_b->log()));

    QString lcddMissing;
    if (LcdDaemon::installed(&lcddMissing)) {
        m_lcdd = std::make_unique<LcdDaemon>(20, 4);
        QVERIFY2(m_lcdd->start(&error), qPrintable(error));
    }

    m_rig = std::make_unique<ProgramRig>();
    QVariantMap more{{QStringLiteral("TempVerz"), m_b->tempDir() + u'/'},
                     {QStringLiteral("Incoming"), m_b->incomingDir() + u'/'},
                     {QStringLiteral("Timerjalcds"), 500},
                     {QStringLiteral("jaLCDsShowVars"), 1048575},
                     {QStringLiteral("jaLCDsCutNames"), 0}};
    if (m_lcdd) {
        more.insert(QStringLiteral("LCDprocServer"), QStringLiteral("127.0.0.1"));
        more.insert(QStringLiteral("LCDprocPort"), m_lcdd->port());
    }
    m_rig->writeSettings(true, port, more);
    QProcessEnvironment env = m_rig->env();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    // Should the test die first (its watchdog ends a function that takes too long), the program
    // goes too, instead of publishing on to whoever takes the port next.
    m_program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_rig->start(m_program, {QStringLiteral("wait:0")}, env);
    QVERIFY2(m_program.waitForStarted(10000), qPrintable(m_program.errorString()));

    connect(&m_sampler, &QTimer::timeout, this, &TestRealDownload::sample);
    m_sampler.start(1000);
    connect(&m_incomingWatch, &QTimer::timeout, this, [this] {
        if (m_landedAt < 0 && QFileInfo::exists(m_b->incomingDir() + u'/' + FileName))
            m_landedAt = m_clock.elapsed();
    });
    m_incomingWatch.start(50);

    const AmuleDaemon::Result added = m_b->addLink(FileName, FileSize, m_hash);
    QVERIFY2(added.Ok, qPrintable(added.Output));
    m_addedAt = m_progressAt = m_clock.elapsed();
}

void TestRealDownload::cleanupTestCase()
{
    m_sampler.stop();
    m_incomingWatch.stop();
    ProgramRig::end(m_program);
    if (m_b)
        m_b->stop();
    if (m_a)
        m_a->stop();
    ProgramRig::end(m_server);
    if (m_lcdd)
        m_lcdd->stop();
    m_net.stop();
}

void TestRealDownload::sample()
{
    if (m_sampling || m_landedAt >= 0)
        return;
    m_sampling = true; // amulecmd lets events run meanwhile
    for (const AmuleDaemon::Transfer &t : m_b->downloads()) {
        if (t.Hash != m_hash)
            continue;
        m_samples << Sample{m_clock.elapsed(), t};
        if (t.Percent > m_progress) {
            m_progress = t.Percent;
            m_progressAt = m_clock.elapsed();
            m_justRestarted = false;
        }
    }
    const qint64 still = m_clock.elapsed() - m_progressAt;
    if (m_landedAt < 0 && still > (m_justRestarted ? RestartGraceMs : StandstillMs)) {
        m_restarts << m_clock.elapsed();
        qInfo().noquote() << QStringLiteral("the download stood still at %1% for %2 ms; restarting A and B")
                                 .arg(m_progress)
                                 .arg(still);
        QString error;
        if (!m_b->stop(&error) || !m_a->restart(&error) || !m_b->start(&error) ||
            !m_b->connectToServer(AddressServer, m_serverPort).Ok)
            qWarning().noquote() << "restarting:" << error << m_a->log().right(1500)
                                 << m_b->log().right(1500);
        m_progressAt = m_clock.elapsed();
        m_justRestarted = true;
    }
    m_sampling = false;
}

QString TestRealDownload::story(int lastTicks) const
{
    QStringList out;
    QStringList restarts;
    for (qint64 r : m_restarts)
        restarts << QString::number(r);
    out << QStringLiteral("link added at %1 ms, file in Incoming at %2 ms, %3 ticks, restarts at [%4] ms")
               .arg(m_addedAt)
               .arg(m_landedAt)
               .arg(m_wire.count())
               .arg(restarts.join(QStringLiteral(", ")));
    const QList<Sample> samples = m_samples.mid(qMax<qsizetype>(0, m_samples.size() - 8));
    for (const Sample &s : samples)
        out << QStringLiteral("  aMule at %1 ms: %2% %3 %4 kB/s")
                   .arg(s.At)
                   .arg(s.Transfer.Percent)
                   .arg(s.Transfer.State)
                   .arg(s.Transfer.RateKBs);
    const QList<TickLog::Tick> ticks = m_wire.ticksOf(FileName);
    for (const TickLog::Tick &t : ticks.mid(qMax<qsizetype>(0, ticks.size() - lastTicks)))
        out << QStringLiteral("  tick ") + show(t);
    return out.join(u'\n');
}

bool TestRealDownload::flowing(qint64 at) const
{
    if (m_landedAt >= 0 && at + FlowAfterMs >= m_landedAt)
        return false;
    for (qint64 r : m_restarts)
        if (r >= at - FlowBeforeMs - StandstillMs && r <= at + FlowAfterMs)
            return false;
    const Sample *previous = nullptr;
    int inside = 0;
    for (const Sample &s : m_samples) {
        if (s.At < at - FlowBeforeMs || s.At > at + FlowAfterMs)
            continue;
        if (s.Transfer.RateKBs < SteadyShare * PaceKBs ||
            (previous && s.Transfer.Percent <= previous->Transfer.Percent))
            return false;
        // The samples come about once a second; a gap means amulecmd was held up.
        if (previous && s.At - previous->At > 2500)
            return false;
        previous = &s;
        ++inside;
    }
    return inside >= int((FlowBeforeMs + FlowAfterMs) / 1000) - 1;
}

double TestRealDownload::realRate(double *amuleOwnKBs) const
{
    double bytes = 0, ms = 0, own = 0;
    int n = 0;
    for (qsizetype i = 1; i < m_samples.size(); ++i) {
        const Sample &a = m_samples[i - 1];
        const Sample &b = m_samples[i];
        if (!flowing(a.At) || !flowing(b.At))
            continue;
        bytes += (b.Transfer.Percent - a.Transfer.Percent) / 100.0 * double(FileSize);
        ms += double(b.At - a.At);
        own += b.Transfer.RateKBs;
        ++n;
    }
    *amuleOwnKBs = n ? own / n : 0;
    return ms > 0 ? bytes / (ms / 1000.0) : 0;
}

void TestRealDownload::fileArrives()
{
    // 15 MB at 200 KB/s: well over a minute, and B's limit takes its time to grow (again after a
    // restart).
    QVERIFY2(waitFor([this] { return m_landedAt >= 0; }, 360000),
             qPrintable(story() + u'\n' + m_b->log().right(3000)));
    // The ticks that follow, for the checks after this one.
    const qint64 until = m_landedAt + CompletedWithinMs + 2000;
    waitFor([&] { return m_clock.elapsed() >= until; }, int(until - m_clock.elapsed()) + 1000);
    QCOMPARE(sha1Of(m_b->incomingDir() + u'/' + FileName).toHex(), m_original.toHex());
    QCOMPARE(m_program.state(), QProcess::Running);
}

void TestRealDownload::onEveryTick()
{
    const QList<TickLog::Tick> ticks = m_wire.ticksOf(FileName);
    QVERIFY2(!ticks.isEmpty(), qPrintable(story()));
    QStringList missed;
    for (const TickLog::Tick &t : ticks)
        if (t.Name != FileName)
            missed << show(t);
    QVERIFY2(
        missed.isEmpty(),
        qPrintable(
            QStringLiteral("%1 of %2 ticks without the download:\n").arg(missed.size()).arg(ticks.size()) +
            missed.join(u'\n')));
}

void TestRealDownload::percentNeverGoesBack()
{
    const QList<TickLog::Tick> ticks = m_wire.ticksOf(FileName);
    QVERIFY(!ticks.isEmpty());
    int last = -1;
    QSet<int> values;
    for (const TickLog::Tick &t : ticks) {
        if (t.Name != FileName)
            continue;
        bool ok = false;
        const int p = t.Percent.toInt(&ok);
        QVERIFY2(ok && p >= 0 && p <= 100, qPrintable(show(t)));
        QVERIFY2(p >= last, qPrintable(QStringLiteral("%1% after %2%: ").arg(p).arg(last) + show(t)));
        last = p;
        values.insert(p);
    }
    QCOMPARE(last, 100);
    // The percent climbed through the download, not in one jump at its end.
    QVERIFY2(values.size() > 50, qPrintable(QStringLiteral("%1 different values").arg(values.size())));
}

void TestRealDownload::transferringAtThePace()
{
    QStringList other;
    int checked = 0;
    for (const TickLog::Tick &t : m_wire.ticksOf(FileName)) {
        if (!flowing(t.At))
            continue;
        ++checked;
        if (t.Status != QLatin1String("Transferring..."))
            other << show(t);
    }
    QVERIFY2(checked > 20, qPrintable(story()));
    QVERIFY2(other.isEmpty(), qPrintable(QStringLiteral("%1 of %2 ticks while the bytes came at the pace:\n")
                                             .arg(other.size())
                                             .arg(checked) +
                                         other.join(u'\n')));
}

void TestRealDownload::speedNearTheRealRate()
{
    // The real rate: what B took where the bytes came at the pace, by its own count.
    double amuleOwn = 0;
    const double real = realRate(&amuleOwn);
    QVERIFY2(real > 0, qPrintable(story()));
    QStringList off;
    int checked = 0;
    double lowest = 1e12, highest = 0;
    for (const TickLog::Tick &t : m_wire.ticksOf(FileName)) {
        if (!flowing(t.At))
            continue;
        ++checked;
        const double shown = bytesPerSecond(t.Speed);
        lowest = qMin(lowest, shown);
        highest = qMax(highest, shown);
        if (shown < 0.5 * real || shown > 2 * real)
            off << show(t);
    }
    qInfo().noquote() << QStringLiteral(
                             "real rate %1 KB/s, aMule's own figure %2 KB/s on average; %3 ticks at the "
                             "pace showed %4..%5 KB/s; %6 restarts")
                             .arg(real / 1024, 0, 'f', 1)
                             .arg(amuleOwn, 0, 'f', 1)
                             .arg(checked)
                             .arg(lowest / 1024, 0, 'f', 1)
                             .arg(highest / 1024, 0, 'f', 1)
                             .arg(m_restarts.size());
    QVERIFY2(checked > 20, qPrintable(story()));
    QVERIFY2(off.isEmpty(), qPrintable(QStringLiteral("%1 of %2 ticks outside 0.5x-2x of %3 KB/s:\n")
                                           .arg(off.size())
                                           .arg(checked)
                                           .arg(real / 1024, 0, 'f', 1) +
                                       off.join(u'\n')));
}

void TestRealDownload::completedSoonAfterLanding()
{
    QVERIFY2(m_landedAt >= 0, qPrintable(story()));
    qint64 completedAt = -1;
    for (const TickLog::Tick &t : m_wire.ticksOf(FileName)) {
        if (completedAt < 0 && t.Status == QLatin1String("Completed")) {
            completedAt = t.At;
            // Not before the file was there (the watch looks every 50 ms).
            QVERIFY2(t.At >= m_landedAt - 100, qPrintable(story()));
        } else if (completedAt >= 0) {
            QVERIFY2(t.Status == QLatin1String("Completed"), qPrintable(show(t)));
        }
    }
    QVERIFY2(completedAt >= 0, qPrintable(story()));
    qInfo().noquote() << QStringLiteral("\"Completed\" on the wire %1 ms after the file landed")
                             .arg(completedAt - m_landedAt);
    QVERIFY2(completedAt - m_landedAt <= CompletedWithinMs,
             qPrintable(
                 QStringLiteral("\"Completed\" %1 ms after the file landed\n").arg(completedAt - m_landedAt) +
                 story()));
}

void TestRealDownload::lcddFollows()
{
    if (!m_lcdd)
        QSKIP("LCDd not installed (Debian package lcdproc)");
    // The download screen: name, bar with percent, status, speed.
    int last = -1;
    bool transferring = false;
    QString lastStatus;
    int frames = 0;
    for (const LcdDaemon::Frame &f : m_lcdd->frames()) {
        if (f.size() != 4 || !f[0].startsWith(FileName) || !f[1].endsWith(u'%'))
            continue;
        ++frames;
        const int p = f[1].right(4).chopped(1).trimmed().toInt();
        QVERIFY2(p >= last, qPrintable(LcdDaemon::show(f)));
        last = p;
        lastStatus = f[2].trimmed();
        transferring = transferring || lastStatus == QLatin1String("Transferring...");
    }
    QVERIFY2(frames > 10, qPrintable(LcdDaemon::show(m_lcdd->latest()) + u'\n' + m_lcdd->log()));
    QVERIFY(transferring);
    QCOMPARE(lastStatus, QStringLiteral("Completed"));
    QCOMPARE(last, 100);
}

QTEST_GUILESS_MAIN(TestRealDownload)
#include "tst_realdownload.moc"
