// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up helpers of basMain: the "wait:" option, the directory expansion, the version text.
#include "basMain.h"

#include <QDir>
#include <QtTest>

// Drives the start-up helpers with fixed texts, one data row per form of the command line, and
// compares their plain return values. The folder test goes through the process environment, which
// it changes itself.
class TestBasMain : public QObject {
    Q_OBJECT

private slots:
    void waitOption_data()
    {
        QTest::addColumn<QString>("cmd");
        QTest::addColumn<int>("ms");
        QTest::newRow("none") << "" << 250;
        QTest::newRow("upper case") << "WAIT:1500" << 1500;
        QTest::newRow("blank and more") << "wait: 1500 more" << 1500;
        QTest::newRow("not numeric") << "wait:abc" << 0;
        QTest::newRow("bare") << "wait:" << 0;
        QTest::newRow("negative bounded") << "wait:-5" << 0;
        // 99999999999 does not fit a 32-bit int, so the bound has to act before the number is
        // narrowed; the row expects MaxWait, not a wrapped value.
        QTest::newRow("too large bounded") << "wait:99999999999" << basMain::MaxWait;
        QTest::newRow("other words first") << "x wait:20" << 20;
        QTest::newRow("fraction rounds") << "wait:1500.6" << 1501;
        QTest::newRow("not a number after all") << "wait:15x" << 0;
    }
    void waitOption()
    {
        QFETCH(QString, cmd);
        QFETCH(int, ms);
        QCOMPARE(basMain::WaitMilliseconds(cmd), ms);
    }

    // The result ends in one separator whether or not the input had one. A known variable is
    // replaced, so "$VELLAMOR_T/x" gives "/v/x/", while an unknown name stays as written.
    void getEnvDir()
    {
        const QString sep = QDir::separator();
        QCOMPARE(basMain::GetEnvDir(QStringLiteral("%Temp%")), QDir::tempPath() + sep);
        QCOMPARE(basMain::GetEnvDir(QStringLiteral("/plain")), QStringLiteral("/plain") + sep);
        QCOMPARE(basMain::GetEnvDir(QStringLiteral("/plain/")), QStringLiteral("/plain/"));
        qputenv("VELLAMOR_T", "/v");
        QCOMPARE(basMain::GetEnvDir(QStringLiteral("$VELLAMOR_T/x")), QStringLiteral("/v/x") + sep);
        QCOMPARE(basMain::GetEnvDir(QStringLiteral("%NO_SUCH_VAR_X%")),
                 QStringLiteral("%NO_SUCH_VAR_X%") + sep);
    }

    void versionText() { QCOMPARE(basMain::VersionText(), QStringLiteral("Version: 1.03.000")); }
};

QTEST_GUILESS_MAIN(TestBasMain)
#include "tst_basmain.moc"
