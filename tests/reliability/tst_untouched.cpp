// SPDX-License-Identifier: GPL-3.0-or-later
// Nothing that is not ours changes: 1000 scans and a publishing session leave every byte in the
// temporary and incoming directories (and around them) as it was. Names from metadata files that
// hold a separator, "..", control characters or 1000 characters never complete through a path
// outside Incoming, never create or delete a file, and never break a list row or a line on the wire.
#include "ActivityLog.h"
#include "DownloadList.h"
#include "DownloadListModel.h"
#include "DownloadScan.h"
#include "Core.h"
#include "JalcdsStandin.h"
#include "LcdLink.h"
#include "MetWriter.h"
#include "TreeSnapshot.h"
#include "basError.h"
#include "Settings.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

bool touch(const QString &path, const QByteArray &bytes = "data")
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool hasControl(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

struct Planted {
    QString base;    // NNN.part; the metadata file is base + ".met"
    QByteArray name; // raw bytes of the name tag
    QByteArray format;
    QByteArray type;
    bool dataFile; // with a data file the row stays active; without, the scan decides
};

} // namespace

class tst_Untouched : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QTemporaryDir m_config;
    ActivityLog m_log;
    Settings m_settings{m_log};
    QString m_temp, m_incoming;
    QStringList m_boxes;
    QList<Planted> m_downloads;

    void write(const Planted &d)
    {
        MetWriter w;
        w.textTag(MetWriter::NameFileName, d.name)
            .size(5000000)
            .downloaded(1234567)
            .textTag(MetWriter::NameFileFormat, d.format)
            .textTag(MetWriter::NameFileType, d.type)
            .priority(1);
        if (d.dataFile)
            w.tempFileName(d.base);
        QVERIFY(w.writeTo(m_temp + d.base + QStringLiteral(".met")));
        if (d.dataFile)
            QVERIFY(touch(m_temp + d.base));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid() && m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        m_log.setBoxHandler([this](const QString &prompt, const QString &) {
            m_boxes << prompt;
            return basError::BoxButton::Ok;
        });
        m_temp = m_root.filePath(QStringLiteral("temp")) + u'/';
        m_incoming = m_root.filePath(QStringLiteral("incoming")) + u'/';
        QVERIFY(QDir().mkpath(m_temp));
        QVERIFY(QDir().mkpath(m_incoming + QStringLiteral("sub")));
        // What a name that leaves Incoming would find.
        QVERIFY(touch(m_root.filePath(QStringLiteral("outside.txt"))));
        QVERIFY(touch(m_incoming + QStringLiteral("sub/inner.avi")));
        QVERIFY(touch(m_incoming + QStringLiteral(".hidden.avi")));
        QVERIFY(touch(m_incoming + QStringLiteral("Fertig.avi"), "the finished file"));
        QVERIFY(touch(m_temp + QStringLiteral("notes.txt"), "not a metadata file"));

        const QByteArray longName = QByteArray(996, 'L') + ".avi";
        const QByteArray evil = "evil\r\nsetvar LCDfilename1 injected\r\n.avi";
        int n = 0;
        auto add = [&](const QByteArray &name, bool data, const QByteArray &format = "avi",
                       const QByteArray &type = "Video") {
            m_downloads.append(
                {QStringLiteral("%1.part").arg(++n, 3, 10, QLatin1Char('0')), name, format, type, data});
        };
        // Active rows, published to the LCD.
        add("Film.avi", true);
        add("../outside.txt", true, "../../txt");
        add("sub/inner.avi", true, "sub/avi");
        add("..", true, "..");
        add(evil, true, "a\nb",
            "Vi\x01"
            "deo\x7f");
        add(longName, true);
        add("\x1b[2Jclear.avi", true, "\r\n");
        add("/etc/passwd", true, "");
        // Rows whose data file is gone: completed only by a plain name directly in Incoming.
        add("Fertig.avi", false);
        add("../outside.txt", false);
        add("sub/inner.avi", false);
        add("..", false);
        add(".", false);
        add(".hidden.avi", false);
        add(m_root.filePath(QStringLiteral("outside.txt")).toUtf8(), false);
        add(longName, false);
        add(evil, false);
        for (const Planted &d : std::as_const(m_downloads))
            write(d);

        m_settings.TempVerz.set(m_root.filePath(QStringLiteral("temp")));
        m_settings.Incoming.set(m_root.filePath(QStringLiteral("incoming")));
        m_settings.jaLCDsServer.set(QStringLiteral("127.0.0.1"));
        m_settings.Timerjalcds.set(500);
        m_settings.jaLCDsShowVars.set(1048575);
        m_settings.jaLCDsAutostop.set(0);
        m_log.setDebugMode(true);
    }

    void cleanup() { QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(u'\n'))); }

    void scansAndPublishingChangeNothing()
    {
        const auto before = snapshotTree(m_root.path());
        QVERIFY(before.size() > m_downloads.size());

        JalcdsStandin server;
        QVERIFY(server.listen(0));
        m_settings.jaLCDsPort.set(server.port());
        auto core = std::make_unique<Core>(m_settings, m_log);
        core->link().setWindowList(nullptr);
        core->link().MinPort = 1;
        core->link().MaxPort = 65535;
        core->link().tmrjaLCDs.stop(); // ticks are driven below
        QVERIFY(core->scan().IniteDonkey());
        core->scan().tmrGetInfo.stop();

        DownloadScan &scan = core->scan();
        const DownloadList &list = core->list();
        const DownloadListModel rows(list, nullptr); // the list as the main window shows it
        for (int i = 0; i < 1000; ++i) {
            scan.UpdateInfo();
            if (i == 0 || i == 999) {
                // The 8 active rows and the one finished download; every other row vanished.
                QCOMPARE(list.count(), 9);
                QCOMPARE(rows.rowCount(), 9);
                for (int r = 0; r < rows.rowCount(); ++r) {
                    const QString key = rows.KeyAt(r);
                    for (int c = 0; c < rows.columnCount(); ++c)
                        QVERIFY2(!hasControl(rows.index(r, c).data().toString()), qPrintable(key));
                    const bool finished = rows.index(r, 0).data().toString() == QStringLiteral("Fertig.avi");
                    QCOMPARE(rows.index(r, 0).data(DownloadListModel::CompletedRole).toBool(), finished);
                }
            }
        }

        // A publishing session: connected, then ticks through every position, cut and uncut names.
        core->link().InitjaLCDs();
        QTRY_VERIFY_WITH_TIMEOUT(core->link().State() == 7 && !core->link().wireBusy(), 5000);
        core->link().tmrjaLCDs.stop();
        const int ticks = 2 * list.count();
        for (int t = 0; t < ticks; ++t) {
            m_settings.jaLCDsCutNames.set(t % 2);
            QSignalSpy free(&core->link(), &LcdLink::wireFree);
            core->link().tmrjaLCDs_Timer();
            QVERIFY(free.wait(30000));
        }
        core->Shutdown();

        // Every line on the wire is one request line without control bytes, and only ours.
        const QByteArray wire = server.receivedBytes();
        QVERIFY(wire.endsWith("\r\n"));
        QList<QByteArray> lines = wire.split('\n');
        QVERIFY(lines.takeLast().isEmpty());
        static const QRegularExpression request(QStringLiteral(
            "^(lcdsize|setvar LCD(filename|format|type|speed|size|sizecopied|percent|status|priority)[1-4]?( "
            ".*)?"
            "|setvar LCDspeedtotal( .*)?)$"));
        int slot1Names = 0;
        for (QByteArray line : std::as_const(lines)) {
            QVERIFY(line.endsWith('\r'));
            line.chop(1);
            for (char c : std::as_const(line))
                QVERIFY2(quint8(c) >= 0x20 && quint8(c) != 0x7F, line.constData());
            const QString text = JalcdsStandin::Decode(line);
            QVERIFY2(request.match(text).hasMatch(), line.constData());
            if (text.contains(QStringLiteral("injected")))
                QVERIFY2(text.indexOf(QStringLiteral("evil")) < text.indexOf(QStringLiteral("injected")) &&
                             text.indexOf(QStringLiteral("evil")) > 0,
                         line.constData());
            slot1Names += text.startsWith(QStringLiteral("setvar LCDfilename1 "));
        }
        QCOMPARE(slot1Names, ticks); // one per tick: no name smuggled a request of its own in
        QCOMPARE(server.totalConnections(), 1);

        const auto after = snapshotTree(m_root.path());
        QVERIFY2(after == before, qPrintable(treeDifferences(before, after).join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(tst_Untouched)
#include "tst_untouched.moc"
