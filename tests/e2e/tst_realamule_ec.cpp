// SPDX-License-Identifier: GPL-3.0-or-later
// The built program reading a real aMule over EC (Debian's amuled on loopback, no folder set) and
// publishing to the jaLCDs stand-in: names with umlauts, sizes past 4 GB, status and priority as
// aMule has them; a pause and a priority change in aMule reach the wire within 2 s without
// restarting aMule; after the daemon restarts, the program reads it again by itself.
#include "AmuleDaemon.h"
#include "JalcdsStandin.h"
#include "ProgramRig.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <memory>

namespace {

// One test download with both halves of its case: what is fed to aMule (the first five fields) and
// the texts expected on the wire (the last three). The hash is the handle for later commands, the
// name the key for looking up what was shown.
struct Added {
    QString name;
    quint64 size;
    QString hash;
    QString priority; // amulecmd's word
    bool pause;
    QString shownSize, shownStatus, shownPriority;
};

const QList<Added> &added()
{
    // The order counts: the later tests take rows by index (1 for the live changes, 0 and 2 after
    // the restart). The first size is above 4294967296, so it does not fit 32 bits. Shown sizes
    // divide by 1024 and round to one decimal: 4500000 / 1048576 = 4.29, hence "4,3 MB".
    static const QList<Added> list = {
        {QStringLiteral("Übergröße-Film.mkv"), 5000000000ULL,
         QStringLiteral("5A5A0000000000000000000000000005"), QStringLiteral("high"), false,
         QStringLiteral("4,7 GB"), QStringLiteral("Looking..."), QStringLiteral("Hoch")},
        {QStringLiteral("Schöne-Grüße.avi"), 4500000ULL, QStringLiteral("0A0A0000000000000000000000000045"),
         QStringLiteral("low"), false, QStringLiteral("4,3 MB"), QStringLiteral("Looking..."),
         QStringLiteral("Niedrig")},
        {QStringLiteral("Kurz-Clip.mp3"), 12345ULL, QStringLiteral("0B0B0000000000000000000000012345"),
         QStringLiteral("auto"), true, QStringLiteral("12,1 KB"), QStringLiteral("Paused"),
         QStringLiteral("Auto")},
    };
    return list;
}

// The latest values the LCD was told per download name, from the numbered slots: each slot's file
// name line says which download the slot's next lines describe, on that connection.
class Wire {
public:
    struct Shown {
        QString size, status, priority, type;
    };
    // Lines must come in the order they were sent: a value line carries only a slot number, so it
    // is credited to the name last seen in that slot.
    void take(int connection, const QString &line)
    {
        // Without a slot digit from 1 to 4 a line is ignored. The value is optional; a variable
        // set to nothing stores an empty string.
        static const QRegularExpression setvar(
            QStringLiteral("^setvar LCD(filename|type|size|status|priority)([1-4])(?: (.*))?$"));
        // Takes the bare name out of the scrolling form: "$fix:20:§ Kurz-Clip.mp3 ***" gives
        // "Kurz-Clip.mp3". The lazy group leaves a trailing " ***" to the optional tail.
        static const QRegularExpression fix(QStringLiteral("^\\$fix:\\d+:§ *(.*?)(?: \\*\\*\\*)?$"));
        const QRegularExpressionMatch m = setvar.match(line);
        if (!m.hasMatch())
            return;
        // Slot 2 of connection 3 becomes "3/2", so two connections using the same slot number
        // don't mix up their names.
        const QString slot = QString::number(connection) + u'/' + m.captured(2);
        const QString value = m.captured(3);
        if (m.captured(1) == QLatin1String("filename")) {
            const QRegularExpressionMatch f = fix.match(value);
            // A text in any other form empties the slot's name, and the value lines after it are
            // dropped until a proper name arrives. Otherwise they would be booked on the previous
            // download.
            m_current[slot] = f.hasMatch() ? f.captured(1) : QString();
            return;
        }
        const QString name = m_current.value(slot);
        if (name.isEmpty())
            return;
        // Creates the entry on the first value line, so a name line alone does not make seen()
        // true.
        Shown &s = m_shown[name];
        if (m.captured(1) == QLatin1String("size"))
            s.size = value;
        else if (m.captured(1) == QLatin1String("status"))
            s.status = value;
        else if (m.captured(1) == QLatin1String("priority"))
            s.priority = value;
        else
            s.type = value;
    }
    bool seen(const QString &name) const { return m_shown.contains(name); }
    // For an unknown name this returns empty texts and adds no entry, so polling does not disturb
    // seen().
    Shown shown(const QString &name) const { return m_shown.value(name); }
    QString describe() const
    {
        QStringList out;
        for (auto it = m_shown.begin(); it != m_shown.end(); ++it)
            out << it.key() + QStringLiteral(": ") + it->size + u'/' + it->status + u'/' + it->priority;
        return out.join(QStringLiteral("; "));
    }

private:
    QMap<QString, QString> m_current;
    // Entries are overwritten but never removed, and stay when a download changes its slot or
    // connection. A test waiting for a change must therefore wait for a value other than the last
    // one.
    QMap<QString, Shown> m_shown;
};

} // namespace

class TestRealAmuleEc : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the slots in this order, and it matters: downloadOnTheWire() expects the
    // starting values, which the two tests after it change.
    void initTestCase();
    void cleanupTestCase();
    void downloadOnTheWire_data();
    void downloadOnTheWire();
    void changesInAmuleWithinTwoSeconds();
    void daemonRestartedComesBack();

private:
    bool done(const AmuleDaemon::Result &r) const
    {
        if (!r.Ok)
            qWarning().noquote() << r.Output << '\n' << m_amule->log();
        return r.Ok;
    }
    QString why() const
    {
        // Reading empties the buffer, so a second call has only the error output written since the
        // first.
        return m_wire.describe() + u'\n' + QString::fromLocal8Bit(m_program->readAllStandardError());
    }

    // These stay null when initTestCase() skips or fails early.
    std::unique_ptr<AmuleDaemon> m_amule;
    std::unique_ptr<JalcdsStandin> m_lcd;
    std::unique_ptr<ProgramRig> m_rig;
    std::unique_ptr<QProcess> m_program;
    Wire m_wire;
};

void TestRealAmuleEc::initTestCase()
{
    if (!AmuleDaemon::installed())
        QSKIP("amuled or amulecmd not installed (Debian packages amule-daemon and amule-utils)");
    m_lcd = std::make_unique<JalcdsStandin>();
    quint16 port = 0;
    // Stops at the first port that can be opened; port stays 0 if none can.
    for (quint16 candidate = 9825; candidate <= 9834 && !port; ++candidate)
        if (m_lcd->listen(candidate))
            port = candidate;
    if (!port)
        QSKIP("every port of 9825-9834 is taken on this machine");
    // Connected before the program starts, so that its first lines are recorded too.
    connect(m_lcd.get(), &JalcdsStandin::lineReceivedOn, this,
            [this](int connection, const QString &line) { m_wire.take(connection, line); });

    m_amule = std::make_unique<AmuleDaemon>();
    QString error;
    QVERIFY2(m_amule->start(&error), qPrintable(error));
    for (const Added &a : added()) {
        // The link goes first, as priority and pause address the download by its hash.
        QVERIFY(done(m_amule->addLink(a.name, a.size, a.hash)));
        QVERIFY(done(m_amule->setPriority(a.hash, a.priority)));
        if (a.pause)
            QVERIFY(done(m_amule->pause(a.hash)));
    }

    // No folder at all: the program reads aMule only. The settings hold the password's MD5.
    m_rig = std::make_unique<ProgramRig>();
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(m_amule->password().toUtf8(), QCryptographicHash::Md5).toHex());
    m_rig->writeSettings(true, port,
                         {{QStringLiteral("TempVerz"), QString()},
                          {QStringLiteral("aMuleServer"), QStringLiteral("127.0.0.1")},
                          {QStringLiteral("aMulePort"), m_amule->ecPort()},
                          {QStringLiteral("aMulePasswordHash"), hash},
                          {QStringLiteral("Timerjalcds"), 500},
                          {QStringLiteral("jaLCDsShowVars"), 1048575},
                          {QStringLiteral("jaLCDsCutNames"), 0}});
    QProcessEnvironment env = m_rig->env();
    // The expected texts have a decimal comma and German priority words, so the locale is set here
    // and not left to the machine.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    m_program = std::make_unique<QProcess>();
    m_rig->start(*m_program, {QStringLiteral("wait:0")}, env);
    QVERIFY2(m_program->waitForStarted(10000), qPrintable(m_program->errorString()));
    // Every download whole on the wire: its priority is the last of its lines in a slot.
    auto whole = [this] {
        // A download not yet seen yields an empty priority too, so it counts as not whole.
        for (const Added &a : added())
            if (m_wire.shown(a.name).priority.isEmpty())
                return false;
        return true;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(whole(), qPrintable(why()), 40000);
}

void TestRealAmuleEc::cleanupTestCase()
{
    // Runs after a skipped initTestCase() as well, hence the null checks.
    if (m_program)
        ProgramRig::end(*m_program);
    if (m_amule)
        m_amule->stop();
}

void TestRealAmuleEc::downloadOnTheWire_data()
{
    QTest::addColumn<int>("index");
    // Passes the row's index, so Added needs no registration as a meta type.
    for (int i = 0; i < added().size(); ++i)
        QTest::newRow(qPrintable(added()[i].name)) << i;
}

void TestRealAmuleEc::downloadOnTheWire()
{
    QFETCH(int, index);
    const Added &a = added()[index];
    QVERIFY2(m_wire.seen(a.name), qPrintable(why()));
    const Wire::Shown s = m_wire.shown(a.name);
    QCOMPARE(s.size, a.shownSize);
    QCOMPARE(s.status, a.shownStatus);
    QCOMPARE(s.priority, a.shownPriority);
}

void TestRealAmuleEc::changesInAmuleWithinTwoSeconds()
{
    // This row starts as "Looking..." and "Niedrig", so each value awaited below differs from the
    // one before it and cannot be met by an old entry. Each limit starts once the command has
    // returned.
    const Added &a = added()[1];
    QVERIFY(done(m_amule->pause(a.hash)));
    QTRY_VERIFY2_WITH_TIMEOUT(m_wire.shown(a.name).status == QLatin1String("Paused"), qPrintable(why()),
                              2000);
    QVERIFY(done(m_amule->setPriority(a.hash, QStringLiteral("high"))));
    QTRY_VERIFY2_WITH_TIMEOUT(m_wire.shown(a.name).priority == QLatin1String("Hoch"), qPrintable(why()),
                              2000);
    QVERIFY(done(m_amule->resume(a.hash)));
    QTRY_VERIFY2_WITH_TIMEOUT(m_wire.shown(a.name).status == QLatin1String("Looking..."), qPrintable(why()),
                              2000);
    QCOMPARE(m_program->state(), QProcess::Running);
}

void TestRealAmuleEc::daemonRestartedComesBack()
{
    QString error;
    QVERIFY2(m_amule->restart(&error), qPrintable(error));
    // The rows outlast the restart; what aMule does after it reaches the wire once the program
    // has connected again, within a reconnect delay or two.
    QVERIFY(done(m_amule->pause(added()[0].hash)));
    // Row 0 was last shown as "Looking...", so "Paused" can only come from a line sent after the
    // restart.
    QTRY_VERIFY2_WITH_TIMEOUT(m_wire.shown(added()[0].name).status == QLatin1String("Paused"),
                              qPrintable(why()), 20000);
    QCOMPARE(m_wire.shown(added()[0].name).size, QStringLiteral("4,7 GB"));
    // Paused since initTestCase() and not touched here: the pause has to survive the restart.
    QCOMPARE(m_wire.shown(added()[2].name).status, QStringLiteral("Paused"));
    QCOMPARE(m_program->state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestRealAmuleEc)
#include "tst_realamule_ec.moc"
