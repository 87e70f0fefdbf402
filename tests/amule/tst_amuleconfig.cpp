// SPDX-License-Identifier: GPL-3.0-or-later
// What the user's own amule.conf says of External Connections, as the options window offers it.
#include "AmuleConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Writes short amule.conf texts into a temporary folder and compares what AmuleConfig::ReadEc
// makes of them. Qt Test runs readEc once for each row of readEc_data, while missingFile expects
// no value at all when the file is absent.
class TestAmuleConfig : public QObject {
    Q_OBJECT

private slots:
    void readEc_data();
    void readEc();
    void missingFile();
};

void TestAmuleConfig::readEc_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepts");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("hash");
    const QByteArray hash = "5EBE2294ECD0E0F08EAB7690D2A6EE69";
    // ECPort=1 under [eMule] must be passed over for the 4713 of [ExternalConnect]. The hash
    // stands in capitals in the file and is expected in small letters.
    QTest::newRow("accepting, as aMule writes it")
        << "[eMule]\nNick=x\nECPort=1\n[ExternalConnect]\nAcceptExternalConnections=1\nECAddress=\nECPort=4713\n"
           "ECPassword=" +
               hash + "\n[WebServer]\nEnabled=0\n"
        << true << 4713 << QStringLiteral("5ebe2294ecd0e0f08eab7690d2a6ee69");
    // The hash is told even when connections are off, and without an ECPort the port is 4712.
    QTest::newRow("not accepting") << "[ExternalConnect]\nAcceptExternalConnections=0\nECPassword=" + hash +
                                          "\n"
                                   << false << 4712 << QStringLiteral("5ebe2294ecd0e0f08eab7690d2a6ee69");
    QTest::newRow("no password set") << QByteArray(
                                            "[ExternalConnect]\nAcceptExternalConnections=1\nECPassword=\n")
                                     << true << 4712 << QString();
    QTest::newRow("a password that is no MD5")
        << QByteArray("[ExternalConnect]\nAcceptExternalConnections=1\nECPassword=geheim\n") << true << 4712
        << QString();
    // 70000 is above the highest port, 65535; the default 4712 is expected, not the 4464 that
    // cutting it to 16 bits would give.
    QTest::newRow("keys of another section do not count")
        << "[eMule]\nAcceptExternalConnections=1\nECPassword=" + hash + "\n[ExternalConnect]\nECPort=70000\n"
        << false << 4712 << QString();
    QTest::newRow("blanks and CR LF")
        << QByteArray("[ExternalConnect]\r\n AcceptExternalConnections = 1 \r\nECPort= 4800\r\n") << true
        << 4800 << QString();
}

void TestAmuleConfig::readEc()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, accepts);
    QFETCH(int, port);
    QFETCH(QString, hash);
    QTemporaryDir dir;
    QFile f(dir.path() + QStringLiteral("/amule.conf"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    // Closing writes out the buffered text before ReadEc opens the file.
    f.close();
    const std::optional<AmuleEcConfig> ec = AmuleConfig::ReadEc(f.fileName());
    // Ends the test here if there is no value, before ec is dereferenced.
    QVERIFY(ec);
    QCOMPARE(ec->accepts, accepts);
    QCOMPARE(int(ec->port), port);
    QCOMPARE(ec->passwordHash, hash);
}

void TestAmuleConfig::missingFile()
{
    QTemporaryDir dir;
    QVERIFY(!AmuleConfig::ReadEc(dir.path() + QStringLiteral("/amule.conf")));
}

QTEST_GUILESS_MAIN(TestAmuleConfig)
#include "tst_amuleconfig.moc"
