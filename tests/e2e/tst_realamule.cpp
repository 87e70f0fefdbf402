// SPDX-License-Identifier: GPL-3.0-or-later
// The built program against a real aMule: Debian's amuled on loopback, fed ed2k links with made-up
// hashes through amulecmd, writes its own metadata files; the program reads them and publishes to
// the jaLCDs stand-in. What arrives on the wire is checked per download: name, size, status,
// priority; then aMule drops one download and changes another while the program runs.
#include "AmuleFolders.h"
#include "AmuleDaemon.h"
#include "JalcdsStandin.h"
#include "ProgramRig.h"

#include <QRegularExpression>
#include <memory>

namespace {

// One download handed to aMule, and what the LCD is to show of it.
struct Download {
    QString Row; // data row name
    QString Name;
    quint64 Size;
    QString Hash;
    QString Priority; // amulecmd's word, set after adding
    bool Pause;
    quint8 Version;    // format byte aMule writes for this size
    QString ShownSize; // German locale
    QString ShownStatus;
    QString ShownPriority;
};

const QList<Download> &downloads()
{
    static const QList<Download> list = {
        {QStringLiteral("5 GB, large-file form"), QStringLiteral("Übergröße-Film.mkv"), 5000000000ULL,
         QStringLiteral("5A5A0000000000000000000000000005"), QStringLiteral("high"), false, 0xE2,
         QStringLiteral("4,7 GB"), QStringLiteral("Looking..."), QStringLiteral("Hoch")},
        {QStringLiteral("3 GB, 32-bit size"), QStringLiteral("Bücher-Archiv.iso"), 3000000000ULL,
         QStringLiteral("3A3A0000000000000000000000000003"), QStringLiteral("auto"), false, 0xE0,
         QStringLiteral("2,8 GB"), QStringLiteral("Looking..."), QStringLiteral("Auto")},
        {QStringLiteral("small, high"), QStringLiteral("Schöne-Grüße.avi"), 4500000ULL,
         QStringLiteral("0A0A0000000000000000000000000045"), QStringLiteral("high"), false, 0xE0,
         QStringLiteral("4,3 MB"), QStringLiteral("Looking..."), QStringLiteral("Hoch")},
        {QStringLiteral("small, paused"), QStringLiteral("Kurz-Clip.mp3"), 12345ULL,
         QStringLiteral("0B0B0000000000000000000000012345"), QStringLiteral("low"), true, 0xE0,
         QStringLiteral("12,1 KB"), QStringLiteral("Paused"), QStringLiteral("Niedrig")},
        {QStringLiteral("small, auto"), QStringLiteral("Notiz-Ärger.txt"), 999ULL,
         QStringLiteral("0C0C0000000000000000000000000999"), QStringLiteral("auto"), false, 0xE0,
         QStringLiteral("999 byte"), QStringLiteral("Looking..."), QStringLiteral("Auto")},
        {QStringLiteral("small, normal, to cancel"), QStringLiteral("Weg-damit.zip"), 50000ULL,
         QStringLiteral("0D0D0000000000000000000000050000"), QStringLiteral("normal"), false, 0xE0,
         QStringLiteral("48,8 KB"), QStringLiteral("Looking..."), QStringLiteral("Normal")},
    };
    return list;
}

const Download &byRow(const QString &row)
{
    for (const Download &d : downloads())
        if (d.Row == row)
            return d;
    qFatal("no download row %s", qPrintable(row));
}

// What the LCD was last told about each download, gathered from the stand-in's lines as they
// arrive. A download is known by its name in "$fix:<pos>:§ <name>"; the variables after a
// file-name line of the single set or of a slot belong to that download, on the same connection:
// other programs on this machine may connect to the port too (one set to 9825, and this test took
// it) and send ticks of their own meanwhile.
class WireView {
public:
    struct Shown {
        QString Size, SizeCopied, Percent, Status, Priority;
        int LastTick = -1; // ticks of its connection before it was last shown
        int Connection = 0;
    };

    void take(int connection, const QString &line)
    {
        static const QRegularExpression setvar(
            QStringLiteral("^setvar LCD(filename|format|type|speed|size|sizecopied|percent|status|priority)"
                           "([1-4]?)(?: (.*))?$"));
        static const QRegularExpression fix(QStringLiteral("^\\$fix:\\d+:§ *(.*?)(?: \\*\\*\\*)?$"));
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
        QMap<QString, QString> &current = m_current[connection];
        if (family == QLatin1String("filename")) {
            const QRegularExpressionMatch f = fix.match(value);
            current[slot] = f.hasMatch() ? f.captured(1) : QString();
            if (f.hasMatch()) {
                Shown &s = m_shown[f.captured(1)];
                s.LastTick = m_ticksOn.value(connection);
                s.Connection = connection;
            }
            return;
        }
        const QString name = current.value(slot);
        if (name.isEmpty())
            return;
        Shown &s = m_shown[name];
        if (family == QLatin1String("size"))
            s.Size = value;
        else if (family == QLatin1String("sizecopied"))
            s.SizeCopied = value;
        else if (family == QLatin1String("percent"))
            s.Percent = value;
        else if (family == QLatin1String("status"))
            s.Status = value;
        else if (family == QLatin1String("priority"))
            s.Priority = value;
    }

    bool seen(const QString &name) const { return m_shown.contains(name); }
    Shown shown(const QString &name) const { return m_shown.value(name); }
    int ticks() const { return m_ticks; }
    // Publishing ticks of its connection since the name was last on the wire (all ticks when never).
    int ticksWithout(const QString &name) const
    {
        if (!seen(name))
            return m_ticks;
        const Shown s = m_shown.value(name);
        return m_ticksOn.value(s.Connection) - s.LastTick;
    }
    QStringList names() const { return m_shown.keys(); }

private:
    QMap<QString, Shown> m_shown;
    QMap<int, QMap<QString, QString>> m_current; // connection -> slot ("" = single set) -> name it shows now
    QMap<int, int> m_ticksOn;
    int m_ticks = 0; // on every connection
};

QString describe(const WireView &wire)
{
    QStringList out;
    for (const QString &n : wire.names()) {
        const WireView::Shown s = wire.shown(n);
        out << QStringLiteral("%1: %2 / %3 / %4 / %5 (tick %6)")
                   .arg(n, s.Size, s.Status, s.Priority)
                   .arg(s.Percent)
                   .arg(s.LastTick);
    }
    return QStringLiteral("%1 ticks; ").arg(wire.ticks()) + out.join(QStringLiteral("; "));
}

} // namespace

class TestRealAmule : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void readsAmulesOwnConfiguration();
    void amuleWritesItsFormat_data();
    void amuleWritesItsFormat();
    void downloadOnTheWire_data();
    void downloadOnTheWire();
    void changesInAmuleReachTheWire();

private:
    void waitForRotation(int extraTicks);
    // The command went through; otherwise what amulecmd said and the daemon's log go to the output.
    bool done(const AmuleDaemon::Result &r) const
    {
        if (!r.Ok)
            qWarning().noquote() << r.Output << '\n' << m_amule->log();
        return r.Ok;
    }

    std::unique_ptr<AmuleDaemon> m_amule;
    std::unique_ptr<JalcdsStandin> m_lcd;
    std::unique_ptr<ProgramRig> m_rig;
    std::unique_ptr<QProcess> m_program;
    WireView m_wire;
};

void TestRealAmule::initTestCase()
{
    if (!AmuleDaemon::installed())
        QSKIP("amuled or amulecmd not installed (Debian packages amule-daemon and amule-utils)");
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

    m_amule = std::make_unique<AmuleDaemon>();
    QString error;
    QVERIFY2(m_amule->start(&error), qPrintable(error));
    for (const Download &d : downloads()) {
        const AmuleDaemon::Result added = m_amule->addLink(d.Name, d.Size, d.Hash);
        QVERIFY2(done(added), qPrintable(d.Name));
        const AmuleDaemon::Result prio = m_amule->setPriority(d.Hash, d.Priority);
        QVERIFY2(done(prio), qPrintable(d.Name));
        if (d.Pause) {
            const AmuleDaemon::Result paused = m_amule->pause(d.Hash);
            QVERIFY2(done(paused), qPrintable(d.Name));
        }
    }
    // aMule writes pause and some priority changes only at its next save; its end saves them all.
    QVERIFY2(m_amule->restart(&error), qPrintable(error));

    // No folder in the settings: the program takes them from aMule's configuration as the daemon
    // has written it back (its home is the program's), as on a user's first start.
    m_rig = std::make_unique<ProgramRig>();
    m_rig->writeSettings(false, port,
                         {{QStringLiteral("jaLCDsServer"), QStringLiteral("127.0.0.1")},
                          {QStringLiteral("jaLCDsPort"), port},
                          {QStringLiteral("Timerjalcds"), 500},
                          {QStringLiteral("jaLCDsShowVars"), 1048575},
                          {QStringLiteral("jaLCDsCutNames"), 0}});
    QProcessEnvironment env = m_rig->env();
    env.insert(QStringLiteral("HOME"), m_amule->home());
    // Sizes as a German user sees them ("4,7 GB").
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    m_program = std::make_unique<QProcess>();
    m_rig->start(*m_program, {QStringLiteral("wait:0")}, env);
    QVERIFY2(m_program->waitForStarted(10000), qPrintable(m_program->errorString()));

    // Every download that reads today is on the wire, then a full round more: whatever the
    // program lists has been in a slot by then.
    QTRY_VERIFY2_WITH_TIMEOUT(
        m_wire.seen(byRow(QStringLiteral("small, high")).Name) &&
            m_wire.seen(byRow(QStringLiteral("small, paused")).Name) &&
            m_wire.seen(byRow(QStringLiteral("small, auto")).Name) &&
            m_wire.seen(byRow(QStringLiteral("small, normal, to cancel")).Name),
        qPrintable(describe(m_wire) + u'\n' + QString::fromLocal8Bit(m_program->readAllStandardError())),
        40000);
    waitForRotation(int(downloads().size()) + 1);
}

void TestRealAmule::cleanupTestCase()
{
    if (m_program)
        ProgramRig::end(*m_program);
    if (m_amule)
        m_amule->stop();
}

void TestRealAmule::waitForRotation(int extraTicks)
{
    const int until = m_wire.ticks() + extraTicks;
    QTRY_VERIFY2_WITH_TIMEOUT(m_wire.ticks() >= until, qPrintable(describe(m_wire)), 30000);
}

// The folders as the daemon wrote them into its configuration (it rewrites the file when it ends).
void TestRealAmule::readsAmulesOwnConfiguration()
{
    const AmuleFolders::Folders f = AmuleFolders::Read(m_amule->configDir() + u'/');
    QVERIFY(f.Read);
    QCOMPARE(f.TempDir, m_amule->tempDir() + u'/');
    QCOMPARE(f.IncomingDir, m_amule->incomingDir() + u'/');
}

void TestRealAmule::amuleWritesItsFormat_data()
{
    QTest::addColumn<QString>("row");
    for (const Download &d : downloads())
        QTest::newRow(qPrintable(d.Row)) << d.Row;
}

void TestRealAmule::amuleWritesItsFormat()
{
    // The cases below stand on what aMule itself writes: the large-file form above about 4 GB.
    QFETCH(QString, row);
    const Download &d = byRow(row);
    const QString met = m_amule->partMetFor(d.Hash);
    QVERIFY2(!met.isEmpty(),
             qPrintable(d.Name + QStringLiteral(": no metadata file in ") + m_amule->tempDir()));
    QFile f(met);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(quint8(f.read(1).at(0)), d.Version);
}

void TestRealAmule::downloadOnTheWire_data()
{
    amuleWritesItsFormat_data();
}

void TestRealAmule::downloadOnTheWire()
{
    QFETCH(QString, row);
    const Download &d = byRow(row);
    QVERIFY2(m_wire.seen(d.Name), qPrintable(describe(m_wire)));
    const WireView::Shown s = m_wire.shown(d.Name);
    QCOMPARE(s.Size, d.ShownSize);
    QCOMPARE(s.SizeCopied, QStringLiteral("0 byte"));
    QCOMPARE(s.Percent, QStringLiteral("0"));
    QCOMPARE(s.Status, d.ShownStatus);
    QCOMPARE(s.Priority, d.ShownPriority);
}

void TestRealAmule::changesInAmuleReachTheWire()
{
    // A cancelled download leaves; a priority that really changes is written by aMule at once. The
    // program hears of both from the kernel and shows them within seconds, not at its next scan.
    const Download &gone = byRow(QStringLiteral("small, normal, to cancel"));
    const Download &changed = byRow(QStringLiteral("small, high"));
    const AmuleDaemon::Result cancelled = m_amule->cancel(gone.Hash);
    QVERIFY2(done(cancelled), qPrintable(gone.Name));
    QTRY_VERIFY2_WITH_TIMEOUT(m_amule->partMetFor(gone.Hash).isEmpty(), "aMule keeps the cancelled file",
                              10000);
    const AmuleDaemon::Result prio = m_amule->setPriority(changed.Hash, QStringLiteral("normal"));
    QVERIFY2(done(prio), qPrintable(changed.Name));

    const int rounds = int(downloads().size()) + 1;
    QTRY_VERIFY2_WITH_TIMEOUT(m_wire.shown(changed.Name).Priority == QLatin1String("Normal") &&
                                  m_wire.ticksWithout(gone.Name) > rounds,
                              qPrintable(describe(m_wire)), 15000);
    // The others stay.
    for (const QString &row :
         {QStringLiteral("small, high"), QStringLiteral("small, paused"), QStringLiteral("small, auto")})
        QVERIFY2(m_wire.ticksWithout(byRow(row).Name) <= rounds, qPrintable(row + u'\n' + describe(m_wire)));
    QCOMPARE(m_program->state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestRealAmule)
#include "tst_realamule.moc"
