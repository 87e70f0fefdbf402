// SPDX-License-Identifier: GPL-3.0-or-later
// The shared formats: the byte formatter, blanking control characters, and the one table of the
// download's fields (list columns and LCD variables).
#include "AnsiText.h"
#include "DownloadFields.h"
#include "FormatByte.h"

#include <QLocale>
#include <QSet>
#include <QtTest>

// Pins down the text and table contracts of three shared helpers by comparing their results with
// literal expectations. Qt Test runs initTestCase first and then the private slots in declaration
// order, calling a slot once per row when a matching _data slot supplies rows. The default locale
// is process-wide state shared by these slots, so the expected number texts depend on it being
// German unless a test switches it.
class tst_Formats : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QStringLiteral("de_DE"))); }

    // The unit changes at powers of 1000, but the divisor is a power of 1024. So 999999 stays in
    // KB as 999999 / 1024 = 976,6, while 1000000 moves to MB as 1000000 / 1048576 = 0,95, rounded
    // to 1,0. The same rule lets a value just past a limit read below one, such as 0,9 GB for
    // 1000^3.
    void formatByte_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << QStringLiteral("0 byte");
        QTest::newRow("999") << qint64(999) << QStringLiteral("999 byte");
        QTest::newRow("1000") << qint64(1000) << QStringLiteral("1,0 KB");
        QTest::newRow("1000^2-1") << qint64(999999) << QStringLiteral("976,6 KB");
        QTest::newRow("1000^2") << qint64(1000000) << QStringLiteral("1,0 MB");
        QTest::newRow("1000^3-1") << qint64(999999999) << QStringLiteral("953,7 MB");
        QTest::newRow("1000^3") << qint64(1000000000) << QStringLiteral("0,9 GB");
        QTest::newRow("max") << qint64(2147483647) << QStringLiteral("2,0 GB");
        // Past the 32-bit values: the same rules, and "TB" from 1000 GB on.
        QTest::newRow("2^31") << qint64(2147483648) << QStringLiteral("2,0 GB");
        QTest::newRow("2^32") << qint64(4294967296) << QStringLiteral("4,0 GB");
        QTest::newRow("4,4 GB as on the wire") << qint64(4724464026) << QStringLiteral("4,4 GB");
        QTest::newRow("5 * 10^9") << qint64(5000000000) << QStringLiteral("4,7 GB");
        QTest::newRow("1000^4-1") << qint64(999999999999) << QStringLiteral("931,3 GB");
        QTest::newRow("1000^4") << qint64(1000000000000) << QStringLiteral("0,9 TB");
        QTest::newRow("1024^4") << qint64(1099511627776) << QStringLiteral("1,0 TB");
        QTest::newRow("1000^5-1") << qint64(999999999999999) << QStringLiteral("909,5 TB");
        QTest::newRow("1000^5: TB goes on") << qint64(1000000000000000) << QStringLiteral("909,5 TB");
        // TB is the last unit, so the number grows instead: 2^63 / 2^40 is 2^23, or 8388608, with
        // the locale's grouping.
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << QStringLiteral("8.388.608,0 TB");
        QTest::newRow("negative") << qint64(-5) << QStringLiteral("-5 byte");
        // Negative values are never scaled, whatever their magnitude; they stay in bytes but are
        // still grouped.
        QTest::newRow("negative grouped") << qint64(-1500) << QStringLiteral("-1.500 byte");
        QTest::newRow("most negative")
            << std::numeric_limits<qint64>::min() << QStringLiteral("-9.223.372.036.854.775.808 byte");
    }
    void formatByte()
    {
        QFETCH(qint64, bytes);
        QTEST(FormatByte(bytes), "text");
    }

    void formatByteFollowsLocale()
    {
        // The second comparison shows that the locale is read on every call, not cached from the
        // first. Ending on German also restores what initTestCase set.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        QCOMPARE(FormatByte(999999), QStringLiteral("976.6 KB"));
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        QCOMPARE(FormatByte(999999), QStringLiteral("976,6 KB"));
    }

    void blankControlChars()
    {
        // Each control character becomes one space, so CR LF gives two and the length is kept. The
        // literal is split because a hex escape would otherwise take the following d as another
        // digit.
        QCOMPARE(AnsiText::BlankControls(QStringLiteral("a\r\nb\tc\x7F"
                                                        "d")),
                 QStringLiteral("a  b c d"));
        QCOMPARE(AnsiText::BlankControls(QStringLiteral("Schöne €")), QStringLiteral("Schöne €"));
    }

    void columnIndex_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("index");
        const char *keys[] = {"FileName", "FileFormat",      "FileType", "Speed",   "SizeCopied",
                              "Size",     "PercentComplete", "Status",   "Priority"};
        // The position in keys is the expected column index, so the array order is part of the
        // contract.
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
        const QStringList names{"LCDfilename",   "LCDformat",  "LCDtype",   "LCDspeed",   "LCDsize",
                                "LCDsizecopied", "LCDpercent", "LCDstatus", "LCDpriority"};
        QSet<int> fields;
        for (int k = 0; k < DownloadFields::Count; ++k) {
            const DownloadFields::Info &v = DownloadFields::Variable(k);
            QCOMPARE(v.Variable, names.at(k));
            QCOMPARE(v.VariableIndex, k);
            // Collecting the fields in a set exposes a duplicate, which would leave it smaller
            // than Count.
            fields.insert(int(v.field));
        }
        QCOMPARE(int(fields.size()), DownloadFields::Count); // each field once
        QCOMPARE(DownloadFields::Variable(4).Key, QStringLiteral("Size"));
        QCOMPARE(DownloadFields::Variable(5).Key, QStringLiteral("SizeCopied"));
        // The total speed has its own accessor and is not among the names checked in the loop.
        QCOMPARE(DownloadFields::SpeedTotalVariable(), QStringLiteral("LCDspeedtotal"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_Formats)
#include "tst_formats.moc"
