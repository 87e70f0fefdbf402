// SPDX-License-Identifier: GPL-3.0-or-later
// The shared formats: the byte formatter, blanking control characters, and the one table of the
// download's fields (list columns and LCD variables).
#include "AnsiText.h"
#include "DownloadFields.h"
#include "FormatByte.h"

#include <QLocale>
#include <QSet>
#include <QtTest>

class tst_Formats : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QStringLiteral("de_DE"))); }

    void formatByte_data()
    {
        QTest::addColumn<qint32>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << QStringLiteral("0 byte");
        QTest::newRow("999") << 999 << QStringLiteral("999 byte");
        QTest::newRow("1000") << 1000 << QStringLiteral("1,0 KB");
        QTest::newRow("1000^2-1") << 999999 << QStringLiteral("976,6 KB");
        QTest::newRow("1000^2") << 1000000 << QStringLiteral("1,0 MB");
        QTest::newRow("1000^3-1") << 999999999 << QStringLiteral("953,7 MB");
        QTest::newRow("1000^3") << 1000000000 << QStringLiteral("0,9 GB");
        QTest::newRow("max") << 2147483647 << QStringLiteral("2,0 GB");
        QTest::newRow("negative") << -5 << QStringLiteral("-5 byte");
        QTest::newRow("negative grouped") << -1500 << QStringLiteral("-1.500 byte");
    }
    void formatByte()
    {
        QFETCH(qint32, bytes);
        QTEST(FormatByte(bytes), "text");
    }

    void formatByteFollowsLocale()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        QCOMPARE(FormatByte(999999), QStringLiteral("976.6 KB"));
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        QCOMPARE(FormatByte(999999), QStringLiteral("976,6 KB"));
    }

    void blankControlChars()
    {
        QCOMPARE(AnsiText::BlankControls(QStringLiteral("a\r\nb\tc\x7F" "d")), QStringLiteral("a  b c d"));
        QCOMPARE(AnsiText::BlankControls(QStringLiteral("Schöne €")), QStringLiteral("Schöne €"));
    }

    void columnIndex_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("index");
        const char *keys[] = {"FileName", "FileFormat", "FileType", "Speed", "SizeCopied",
                              "Size", "PercentComplete", "Status", "Priority"};
        for (int i = 0; i < 9; ++i)
            QTest::newRow(keys[i]) << QString::fromLatin1(keys[i]) << i;
        QTest::newRow("unknown") << QStringLiteral("Nope") << -1;
        QTest::newRow("a caption is no key") << QStringLiteral("Datei") << -1;
    }
    void columnIndex()
    {
        QFETCH(QString, key);
        QTEST(DownloadFields::ColumnOfKey(key), "index");
    }

    // The variables go out in the order of their bits, which is not the order of the columns:
    // the size before the size copied.
    void variablesInTheirBitOrder()
    {
        const QStringList names{"LCDfilename", "LCDformat", "LCDtype", "LCDspeed", "LCDsize",
                                "LCDsizecopied", "LCDpercent", "LCDstatus", "LCDpriority"};
        QSet<int> fields;
        for (int k = 0; k < DownloadFields::Count; ++k) {
            const DownloadFields::Info &v = DownloadFields::Variable(k);
            QCOMPARE(v.Variable, names.at(k));
            QCOMPARE(v.VariableIndex, k);
            fields.insert(int(v.field));
        }
        QCOMPARE(int(fields.size()), DownloadFields::Count); // each field once
        QCOMPARE(DownloadFields::Variable(4).Key, QStringLiteral("Size"));
        QCOMPARE(DownloadFields::Variable(5).Key, QStringLiteral("SizeCopied"));
        QCOMPARE(DownloadFields::SpeedTotalVariable(), QStringLiteral("LCDspeedtotal"));
    }
};

QTEST_GUILESS_MAIN(tst_Formats)
#include "tst_formats.moc"
