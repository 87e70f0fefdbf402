// SPDX-License-Identifier: GPL-3.0-or-later
// The metadata reader and the download record's derived values.
#include "ManualClock.h"
#include "MetParser.h"
#include "MetWriter.h"
#include "basError.h"
#include "clsPartFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The result is only good for comparing two calls: listing the directory may itself hold a
// descriptor open, the same in both. A file left open by a read in between shows up as one more
// entry.
int openFileCount()
{
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// The smallest file the reader accepts, byte for byte.
QByteArray smallestFile()
{
    // The header takes 27 bytes: the version byte, four bytes here filled with 0x11, the 16-byte
    // hash, a two-byte count of partial hashes and a four-byte count of tags. Counts are stored
    // low byte first, so 02000000 is two tags. Tests that look at offset 23 for the tag count rely
    // on this layout.
    QByteArray b;
    b.append(char(0xE0));
    b.append(QByteArray(4, '\x11'));
    b.append(QByteArray(16, '\x22'));
    b.append(QByteArray::fromHex("0000"));
    b.append(QByteArray::fromHex("02000000"));
    // A text tag: type 2, name length 1, name 0x01, text length 5, then the text "a.avi". The
    // length has to cover the "a" in the hex part as well as the four bytes appended.
    b.append(QByteArray::fromHex("02010001050061") + QByteArray(".avi"));
    // An integer tag: type 3, name length 1, name 0x02, then the value 00 10 00 00, which is
    // 0x1000 or 4096 with the low byte first.
    b.append(QByteArray::fromHex("03010002") + QByteArray::fromHex("00100000"));
    return b;
}

// The common starting point: 500 of 2000 bytes, so 25 percent. Tests set the same values again on
// the result to vary one thing, and count on the value set last being the one the reader reports.
MetWriter download(const QString &name = QStringLiteral("film.avi"))
{
    MetWriter w;
    w.fileName(name)
        .fileType(QStringLiteral("Video"))
        .fileFormat(QStringLiteral("avi"))
        .size(2000)
        .downloaded(500)
        .priority(1)
        .status(0);
    return w;
}

} // namespace

// Each test builds a file with MetWriter, or by hand where the exact bytes matter, writes it,
// reads it back through clsPartFile and compares the record. Qt Test runs a slot once per row of
// the slot with the same name plus "_data". The parser is also called directly on bytes, which
// separates why parsing stopped from what the record refuses afterwards. The speed tests keep one
// record over several reads, because speed comes from the difference between reads; the other
// tests mostly begin with a new record so that no earlier value can hide a fault.
class tst_MetReader : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The directory lives as long as the test object, and most tests overwrite the same default
    // name. A test therefore has to write its file before it reads, and missingFile needs a name
    // that is written nowhere else.
    QString path(const QString &name = QStringLiteral("1.part.met")) const { return m_dir.filePath(name); }
    // Truncating matters because a shorter file often follows a longer one: old bytes left at the
    // end would turn a cut file into a different input. The size comparison also catches a write
    // that was only partly done.
    bool write(const QByteArray &bytes, const QString &name = QStringLiteral("1.part.met"))
    {
        QFile f(path(name));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Set before the first test, so that the results do not hang on the locale of the machine
        // that runs them.
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    }

    void smallestAcceptedFile()
    {
        QVERIFY(write(smallestFile()));
        clsPartFile r;
        QVERIFY(r.GetInfos(path()));
        // The version is held in 16 signed bits, so 0xE0 has to come back as 224 and not as the
        // negative number a signed byte would give.
        QCOMPARE(r.Version(), qint16(0xE0));
        QCOMPARE(r.FileName(), QStringLiteral("a.avi"));
        QCOMPARE(r.Size(), 4096);
        QCOMPARE(r.PercentComplete(), 0);
        QCOMPARE(r.FileType(), QString());
        QCOMPARE(r.FileFormat(), QString());
        QCOMPARE(r.TempFileName(), QString());
        QCOMPARE(r.Priority(), QString());
        QCOMPARE(r.Status(), QString());
        QCOMPARE(r.id(), QStringLiteral("22222222222222222222222222222222"));
        QCOMPARE(r.NumberMetaTags(), 2);
        QCOMPARE(r.NumberPartialHashes(), 0);
        QVERIFY(r.Gaps().isEmpty());
        QVERIFY(r.PartialHashes().isEmpty());
    }

    void missingFile()
    {
        clsPartFile r;
        QVERIFY(!r.GetInfos(path(QStringLiteral("nothing.met"))));
        QVERIFY(!r.TempFileNameExist());
    }

    void wrongVersion_data()
    {
        QTest::addColumn<quint8>("version");
        QTest::newRow("zero") << quint8(0x00);
        QTest::newRow("E1") << quint8(0xE1);
        QTest::newRow("0E") << quint8(0x0E);
        QTest::newRow("FF") << quint8(0xFF);
    }
    void wrongVersion()
    {
        QFETCH(quint8, version);
        QVERIFY(download().version(version).writeTo(path()));
        clsPartFile r;
        const int before = openFileCount();
        // Reading five times with one record lets a descriptor lost per refusal add up in the
        // count below. The version is reported even though the file is refused, while the name
        // stays empty because no tag is read for an unknown version.
        for (int i = 0; i < 5; ++i) {
            QVERIFY(!r.GetInfos(path()));
            QCOMPARE(r.Version(), qint16(version));
            QCOMPARE(r.FileName(), QString());
        }
        QCOMPARE(openFileCount(), before);
    }

    void filesClosedOnEveryWayOut()
    {
        const QByteArray good = download().bytes();
        const int before = openFileCount();
        clsPartFile r;
        // The loop includes the full length, so the way out after a good read is covered as well
        // as the failures at each shorter length. Whether a read succeeds is of no interest here;
        // truncation() checks that.
        for (int len = 0; len <= good.size(); ++len) {
            QVERIFY(write(good.left(len)));
            r.GetInfos(path());
        }
        QCOMPARE(openFileCount(), before);
    }

    void partialHashes_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<bool>("hashes");
        QTest::newRow("none, skipped") << 0 << false;
        QTest::newRow("none, read") << 0 << true;
        QTest::newRow("three, skipped") << 3 << false;
        QTest::newRow("three, read") << 3 << true;
        QTest::newRow("221, read") << 221 << true;
    }
    void partialHashes()
    {
        QFETCH(int, n);
        QFETCH(bool, hashes);
        const MetWriter w = download().partialHashes(n);
        // Without partial hashes the tag count follows directly after the two-byte hash count, at
        // offset 23. With hashes it moves back by 16 bytes for each one, so the check holds only
        // for n equal to 0.
        if (n == 0)
            QCOMPARE(w.bytes().mid(23, 4), MetWriter::le32(quint32(w.tagCount())));
        QVERIFY(w.writeTo(path()));
        clsPartFile r;
        QVERIFY(r.GetInfos(path(), hashes));
        // The number of hashes is reported even when they are skipped; only the list depends on
        // the flag. The name and size checked next prove that skipping moved on by exactly 16
        // bytes per hash, since the tags begin right behind them.
        QCOMPARE(r.NumberPartialHashes(), n);
        QCOMPARE(r.FileName(), QStringLiteral("film.avi"));
        QCOMPARE(r.Size(), 2000);
        QCOMPARE(r.PartialHashes().size(), hashes ? n : 0);
        if (hashes && n > 0) {
            QCOMPARE(r.PartialHashes().first(), QStringLiteral("000102030405060708090A0B0C0D0E0F"));
            QCOMPARE(r.PartialHashes().at(1), QStringLiteral("101112131415161718191A1B1C1D1E1F"));
        }
    }

    void declaredHashesBeyondEnd()
    {
        // Fifty hashes would need 800 bytes, far more than the file has after its header. Both
        // ways through the hashes, skipping and reading, must notice this rather than go on past
        // the end.
        QVERIFY(download().partialHashes(1).declaredHashCount(50).writeTo(path()));
        clsPartFile r;
        QVERIFY(!r.GetInfos(path()));
        QVERIFY(!r.GetInfos(path(), true));
    }

    void texts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty (L = 0)") << QByteArray() << QString();
        QTest::newRow("ascii") << QByteArray("film.avi") << QStringLiteral("film.avi");
        QTest::newRow("windows-1252 umlauts") << QByteArray("\xE4\xF6\xFC") << QStringLiteral("äöü");
        QTest::newRow("utf-8 umlauts") << QByteArray("Sch\xC3\xB6ne.avi") << QStringLiteral("Schöne.avi");
        QTest::newRow("utf-8 with BOM") << QByteArray("\xEF\xBB\xBF\xC3\xA4x") << QStringLiteral("äx");
        // The length is given because a QByteArray made from a plain literal would end at the NUL,
        // and the case would then test only "ab".
        QTest::newRow("NUL dropped") << QByteArray("ab\0cd", 5) << QStringLiteral("abcd");
        QTest::newRow("NUL dropped, windows-1252") << QByteArray("\xE4\0\xF6", 3) << QStringLiteral("äö");
        QTest::newRow("euro sign 0x80") << QByteArray("5\x80") << QStringLiteral("5€");
        QTest::newRow("quotes 0x93 0x94") << QByteArray("\x93x\x94") << QStringLiteral("“x”");
        QTest::newRow("unassigned 0x81 kept") << QByteArray("\x81") << QString(QChar(0x81));
        // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 cannot continue it. The whole text is
        // then taken as windows-1252, where the two bytes are "Ã" and "(".
        QTest::newRow("invalid utf-8 falls back") << QByteArray("\xC3\x28") << QStringLiteral("Ã(");
        QTest::newRow("lone continuation byte") << QByteArray("a\xB6") << QStringLiteral("a¶");
    }
    void texts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // The decoder is checked on its own first, then through two text tags of a file. A failure
        // here points at the decoding, one further down at the reading of tags.
        QCOMPARE(clsPartFile::BytesToText(bytes), text);
        MetWriter w;
        QVERIFY(w.textTag(MetWriter::NameFileName, bytes)
                    .textTag(MetWriter::NameFileType, bytes)
                    .size(10)
                    .writeTo(path()));
        clsPartFile r;
        QVERIFY(r.GetInfos(path()));
        QCOMPARE(r.FileName(), text);
        QCOMPARE(r.FileType(), text);
    }

    void priorityAndStatus_data()
    {
        QTest::addColumn<quint32>("priority");
        QTest::addColumn<quint32>("status");
        QTest::addColumn<QString>("priorityText");
        QTest::addColumn<QString>("statusText");
        QTest::newRow("0 0") << 0u << 0u << QStringLiteral("Niedrig") << QStringLiteral("Looking...");
        QTest::newRow("1 1") << 1u << 1u << QStringLiteral("Normal") << QStringLiteral("Paused");
        QTest::newRow("2 9") << 2u << 9u << QStringLiteral("Hoch") << QStringLiteral("Unknown Status 9");
        // What today's clients write besides: aMule's default for a new download is 5, "auto".
        QTest::newRow("3 0") << 3u << 0u << QStringLiteral("Sehr hoch") << QStringLiteral("Looking...");
        // The codes do not rise with the priority: 4 is very low and ranks below 0, which is low.
        // Comparing or sorting by the stored number would give a wrong order.
        QTest::newRow("4 0") << 4u << 0u << QStringLiteral("Sehr niedrig") << QStringLiteral("Looking...");
        QTest::newRow("5 1") << 5u << 1u << QStringLiteral("Auto") << QStringLiteral("Paused");
        QTest::newRow("6 0") << 6u << 0u << QStringLiteral("Unknown Priority 6")
                             << QStringLiteral("Looking...");
        QTest::newRow("7 255") << 7u << 255u << QStringLiteral("Unknown Priority 7")
                               << QStringLiteral("Unknown Status 255");
        // Only the first byte counts, also when the rest would not fit 31 bits.
        QTest::newRow("first byte only")
            << 0xFFFFFF01u << 0x80000100u << QStringLiteral("Normal") << QStringLiteral("Looking...");
    }
    // Both tags hold four bytes with the lowest first, so 0xFFFFFF01 begins with 01 and reads as
    // "Normal", and 0x80000100 begins with 00 and reads as "Looking...". A code without a text
    // must still give a readable result with its number, not a failed read.
    void priorityAndStatus()
    {
        QFETCH(quint32, priority);
        QFETCH(quint32, status);
        MetWriter w;
        w.fileName(QStringLiteral("x"))
            .size(100)
            .intTag(MetWriter::NamePriority, priority)
            .intTag(MetWriter::NameStatus, status);
        QVERIFY(w.writeTo(path()));
        clsPartFile r;
        QVERIFY(r.GetInfos(path()));
        QTEST(r.Priority(), "priorityText");
        QTEST(r.Status(), "statusText");
    }

    // Every kind of tag the reader does not use sits between the name and the size tags.
    void skippedTags_data()
    {
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<bool>("ok");
        // The long form of a tag: type, two-byte name length, name, value. The value is passed in
        // raw, so a row can give a length that does not match what follows.
        const auto raw = [](quint8 type, const QByteArray &name, const QByteArray &value) {
            return QByteArray(1, char(type)) + MetWriter::le16(quint16(name.size())) + name + value;
        };
        QTest::newRow("text, long name") << raw(2, "comment", MetWriter::le16(3) + "abc") << true;
        QTest::newRow("text, unused one-byte name") << raw(2, "\x20", MetWriter::le16(2) + "zz") << true;
        QTest::newRow("integer, long name") << raw(3, "counter", MetWriter::le32(7)) << true;
        QTest::newRow("integer, unused, huge") << raw(3, "\x30", MetWriter::le32(0xFFFFFFFF)) << true;
        QTest::newRow("hash") << raw(1, "\x30", QByteArray(16, 'h')) << true;
        QTest::newRow("float") << raw(4, "\x30", QByteArray(4, 'f')) << true;
        QTest::newRow("bool") << raw(5, "\x30", QByteArray(1, '\1')) << true;
        // The two-byte count is in bits, not bytes: nine bits take two bytes. Taking the count as
        // bytes would skip nine and lose the size tag behind.
        QTest::newRow("bool array 9 bits") << raw(6, "\x30", MetWriter::le16(9) + QByteArray(2, 'b')) << true;
        QTest::newRow("blob") << raw(7, "\x30", MetWriter::le32(5) + QByteArray(5, 'B')) << true;
        QTest::newRow("16-bit") << raw(8, "\x30", QByteArray(2, 's')) << true;
        QTest::newRow("8-bit") << raw(9, "\x30", QByteArray(1, 'c')) << true;
        // This type has a length of a single byte, here 3, in front of its data, unlike the two
        // bytes of a text and the four of a blob.
        QTest::newRow("bsob") << raw(0x0A, "\x30", QByteArray(1, '\3') + "xyz") << true;
        QTest::newRow("64-bit") << raw(0x0B, "\x30", QByteArray(8, 'q')) << true;
        // For these types the length is part of the type: 0x15 less 0x10 gives five bytes of text,
        // with no length field in front.
        QTest::newRow("short string 0x15") << raw(0x15, "\x30", QByteArray("12345")) << true;
        // The compact form sets the high bit of the type and leaves out the name length, since the
        // name is one byte: 0x89 is type 9, 0x30 the name and 0x07 the value.
        QTest::newRow("compact 8-bit") << QByteArray("\x89\x30\x07", 3) << true;
        // The literal is split because "\x30A" would be read as one hex escape. 0x91 without the
        // high bit is 0x11, a text of one byte.
        QTest::newRow("compact short string 0x91") << QByteArray("\x91\x30"
                                                                 "A",
                                                                 3)
                                                   << true;
        // The upper end of the short strings: 0xA0 without the high bit is 0x20, which means 16
        // bytes. Type 0x21 below is already unknown.
        QTest::newRow("compact short string 0xA0") << QByteArray("\xA0\x30") + QByteArray(16, 'S') << true;
        QTest::newRow("compact integer, unused") << QByteArray("\x83\x30", 2) + MetWriter::le32(1) << true;
        QTest::newRow("unknown type 0x0C") << raw(0x0C, "\x30", QByteArray(4, 'u')) << false;
        QTest::newRow("unknown type 0") << raw(0, "\x30", QByteArray()) << false;
        QTest::newRow("unknown type 0x21") << raw(0x21, "\x30", QByteArray()) << false;
        QTest::newRow("name of length 0") << raw(2, "", MetWriter::le16(1) + "a") << false;
        // Added to a position in 32 bits, this length would wrap round to a small number and seem
        // to fit. It has to be held against the bytes that are left.
        QTest::newRow("blob longer than the file") << raw(7, "\x30", MetWriter::le32(0xFFFFFFF0)) << false;
    }
    void skippedTags()
    {
        QFETCH(QByteArray, tag);
        QFETCH(bool, ok);
        MetWriter w;
        w.fileName(QStringLiteral("before.avi")).rawBytes(tag).size(1000).fileFormat(QStringLiteral("avi"));
        QVERIFY(w.writeTo(path()));
        clsPartFile r;
        QCOMPARE(r.GetInfos(path()), ok);
        // Checked for refused files too: what was read before the bad tag stays in the record.
        // Callers cannot take a filled-in name as a sign that the read succeeded.
        QCOMPARE(r.FileName(), QStringLiteral("before.avi"));
        if (ok) {
            // Size and format stand behind the inserted tag, so they come out right only if it was
            // skipped by its exact length. One byte too many or too few would shift everything
            // that follows.
            QCOMPARE(r.Size(), 1000);
            QCOMPARE(r.FileFormat(), QStringLiteral("avi"));
        }
    }

    void compactKnownTags()
    {
        MetWriter w;
        // Known names must be recognised in the compact form as well as in the long one. 2500 of
        // 5000 bytes give the 50 percent expected below.
        w.compactTag(MetWriter::Text, MetWriter::NameFileName, MetWriter::le16(5) + "c.mkv")
            .compactTag(MetWriter::UInt32, MetWriter::NameSize, MetWriter::le32(5000))
            .compactTag(MetWriter::UInt32, MetWriter::NameTransferred, MetWriter::le32(2500));
        QVERIFY(w.writeTo(path()));
        clsPartFile r;
        QVERIFY(r.GetInfos(path()));
        QCOMPARE(r.FileName(), QStringLiteral("c.mkv"));
        QCOMPARE(r.Size(), 5000);
        QCOMPARE(r.PercentComplete(), 50);
    }

    // aMule writes priority and status as 8-bit tags and the sizes of large files as 64-bit tags.
    void narrowAndWideIntegers_data()
    {
        QTest::addColumn<QByteArrayList>("tags");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("priority");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("format");
        auto tag = [](quint8 type, quint8 name, const QByteArray &value) {
            return QByteArray(1, char(type)) + MetWriter::le16(1) + QByteArray(1, char(name)) + value;
        };
        // Rows about other fields carry this size as well, because the record refuses a file
        // without one.
        const QByteArray size10 = tag(3, 0x02, MetWriter::le32(10));
        QTest::newRow("8-bit priority and status")
            << QByteArrayList{size10, tag(9, 0x13, QByteArray(1, '\2')), tag(9, 0x14, QByteArray(1, '\1'))}
            << true << qint64(10) << QStringLiteral("Hoch") << QStringLiteral("Paused") << QString();
        QTest::newRow("16-bit size") << QByteArrayList{tag(8, 0x02, MetWriter::le16(300))} << true
                                     << qint64(300) << QString() << QString() << QString();
        QTest::newRow("64-bit size below 2^31")
            << QByteArrayList{tag(0x0B, 0x02, MetWriter::le32(123456) + MetWriter::le32(0))} << true
            << qint64(123456) << QString() << QString() << QString();
        // A 64-bit value is put together from two 32-bit halves, the low one first. Low 0 and high
        // 1 make 2^32, which a reader that drops the upper half would see as 0.
        QTest::newRow("64-bit size of 4 GiB")
            << QByteArrayList{tag(0x0B, 0x02, MetWriter::le32(0) + MetWriter::le32(1))} << true
            << (qint64(1) << 32) << QString() << QString() << QString();
        // No byte count comes near 2^63; the record could not hold it.
        QTest::newRow("64-bit size of 2^63")
            << QByteArrayList{tag(0x0B, 0x02, MetWriter::le32(0) + MetWriter::le32(0x80000000))} << false
            << qint64(0) << QString() << QString() << QString();
        QTest::newRow("compact 8-bit status")
            << QByteArrayList{size10, QByteArray("\x89\x14\x01", 3)} << true << qint64(10) << QString()
            << QStringLiteral("Paused") << QString();
        // 0x95 without the high bit is 0x15, a text of five bytes, so the row takes seven bytes
        // with type and name. The literal is split to end the hex escape before the text.
        QTest::newRow("compact short string format")
            << QByteArrayList{size10, QByteArray("\x95\x04"
                                                 "mkvxx",
                                                 7)}
            << true << qint64(10) << QString() << QString() << QStringLiteral("mkvxx");
    }
    void narrowAndWideIntegers()
    {
        QFETCH(QByteArrayList, tags);
        QFETCH(bool, ok);
        QFETCH(qint64, size);
        QFETCH(QString, priority);
        QFETCH(QString, status);
        QFETCH(QString, format);
        MetWriter w;
        w.fileName(QStringLiteral("a.avi"));
        for (const QByteArray &t : tags)
            w.rawBytes(t);
        QVERIFY(w.writeTo(path()));
        clsPartFile r;
        QCOMPARE(r.GetInfos(path()), ok);
        if (!ok)
            return;
        QCOMPARE(r.Size(), size);
        QCOMPARE(r.Priority(), priority);
        QCOMPARE(r.FileFormat(), format);
        // An empty status in a row means that it is not checked, whereas an empty priority or
        // format is itself the expected value.
        if (!status.isEmpty())
            QCOMPARE(r.Status(), status);
    }

    void integerRange_data()
    {
        QTest::addColumn<quint32>("size");
        QTest::addColumn<quint32>("done");
        QTest::addColumn<bool>("ok");
        // A 32-bit tag holds an unsigned value: every size up to 2^32 - 1 reads.
        QTest::newRow("largest size") << 0x7FFFFFFFu << 0u << true;
        QTest::newRow("size 2^31") << 0x80000000u << 0u << true;
        QTest::newRow("size 2^32-1") << 0xFFFFFFFFu << 0u << true;
        // The raw percent is 2147483648 * 100 / 1000 = 214748364, which still fits the 32 bits of
        // the record, so the file is accepted. percent() shows that the value reported for it is
        // cut to 100.
        QTest::newRow("downloaded 2^31") << 1000u << 0x80000000u << true;
        // A size of 0 leaves nothing to divide by for the percent, so the record refuses the file.
        QTest::newRow("size 0") << 0u << 0u << false;
        // A percent past what the record holds (214748364700 %).
        QTest::newRow("downloaded far above size") << 1u << 0x7FFFFFFFu << false;
    }
    void integerRange()
    {
        QFETCH(quint32, size);
        QFETCH(quint32, done);
        MetWriter w;
        QVERIFY(w.fileName(QStringLiteral("big.iso")).size(size).downloaded(done).writeTo(path()));
        clsPartFile r;
        QTEST(r.GetInfos(path()), "ok");
    }

    // Files of 4 GB and more come in the large-file form: version 0xE2, the same layout, sizes and
    // counts as 64-bit tags where they need them (and 32-bit ones where they do not).
    void largeFiles_data()
    {
        QTest::addColumn<quint8>("version");
        QTest::addColumn<bool>("wideTags");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<int>("percent");
        const qint64 two31 = qint64(1) << 31;
        const qint64 two32 = qint64(1) << 32;
        QTest::newRow("0xE0, 2^31") << quint8(0xE0) << false << two31 << two31 / 2 << 50;
        // Rounded down, not to the nearest: one byte short of 3,000,000,000 is 99 percent. The
        // size is also above 2^31, where a signed 32-bit value would turn negative.
        QTest::newRow("0xE0, 3,000,000,000")
            << quint8(0xE0) << false << qint64(3000000000) << qint64(2999999999) << 99;
        QTest::newRow("0xE0, 2^32 - 1") << quint8(0xE0) << false << two32 - 1 << two32 - 1 << 100;
        QTest::newRow("0xE2, 2^32") << quint8(0xE2) << true << two32 << two32 / 4 << 25;
        QTest::newRow("0xE2, 5 GB") << quint8(0xE2) << true << qint64(5000000000) << qint64(2500000000) << 50;
        QTest::newRow("0xE2, 5 GB, 1 byte short")
            << quint8(0xE2) << true << qint64(5000000000) << qint64(4999999999) << 99;
        QTest::newRow("0xE2 with 32-bit tags")
            << quint8(0xE2) << false << qint64(1000000) << qint64(10000) << 1;
        QTest::newRow("0xE0 with 64-bit tags")
            << quint8(0xE0) << true << qint64(5000000000) << qint64(0) << 0;
        // The most a record holds; the percent is computed without overflow all the same.
        QTest::newRow("0xE2, 2^63 - 1") << quint8(0xE2) << true << std::numeric_limits<qint64>::max()
                                        << std::numeric_limits<qint64>::max() - 1 << 99;
    }
    void largeFiles()
    {
        QFETCH(quint8, version);
        QFETCH(bool, wideTags);
        QFETCH(qint64, size);
        QFETCH(qint64, done);
        MetWriter w;
        w.version(version).fileName(QStringLiteral("Film.mkv")).priority(5).status(0);
        // Rows without wide tags have to stay below 2^32, or the casts in the other branch would
        // cut the value and the test would write a different size than it expects.
        if (wideTags)
            w.size64(quint64(size)).downloaded64(quint64(done));
        else
            w.size(quint32(size)).downloaded(quint32(done));
        QVERIFY(w.writeTo(path()));
        clsPartFile r;
        QVERIFY(r.GetInfos(path()));
        QCOMPARE(r.Version(), qint16(version));
        QCOMPARE(r.Size(), size);
        QCOMPARE(r.SizeCopied(), done);
        QTEST(r.PercentComplete(), "percent");
        QCOMPARE(r.Priority(), QStringLiteral("Auto"));
    }

    // Gaps of a large file lie past 4 GB: 64-bit gap tags, offsets and counts.
    void largeFileGaps()
    {
        const qint64 gb = 1000000000;
        MetWriter w;
        w.version(0xE2).fileName(QStringLiteral("Disc.iso")).size64(8 * gb).downloaded64(5 * gb);
        // The third gap uses narrow tags and lies before the others in the file. This shows that
        // both widths can be mixed and that the records keep the order of the tags, not that of
        // the offsets.
        w.gap64(0, 3 * gb, 4 * gb).gap64(1, 5 * gb, 8 * gb).gap(2, 1000, 2000);
        QVERIFY(w.writeTo(path()));
        clsPartFile r;
        QVERIFY(r.GetInfos(path(), false, true));
        QCOMPARE(r.Gaps().size(), 3);
        QCOMPARE(r.Gaps()[0].GapStart(), 3 * gb);
        QCOMPARE(r.Gaps()[0].GapEnd(), 4 * gb);
        QCOMPARE(r.Gaps()[0].GapBytesMissing(), gb);
        QCOMPARE(r.Gaps()[1].GapStart(), 5 * gb);
        QCOMPARE(r.Gaps()[1].GapBytesMissing(), 3 * gb);
        QCOMPARE(r.Gaps()[1].GapNumber(), 1);
        QCOMPARE(r.Gaps()[2].GapBytesMissing(), qint64(1000));
        // The lengths add up to 1 GB + 3 GB + 1000 bytes. This is past 32 bits, so the sum needs
        // the wide type as much as the offsets do.
        QCOMPARE(r.TotalMissing(), 4 * gb + 1000);
        // The first gap is the one with the smallest start, 1000, although it comes last in the
        // file.
        QCOMPARE(r.FirstGap(), qint64(1000));
        // 5 of 8 GB is 62.5 percent, rounded down. The percent comes from the downloaded count and
        // not from the gaps, which would leave only about half.
        QCOMPARE(r.PercentComplete(), 62);

        // Only gaps past 2^31: the smallest start is the smallest of them, not the value that
        // stands for "none".
        MetWriter far;
        far.version(0xE2).fileName(QStringLiteral("Disc.iso")).size64(8 * gb).gap64(0, 6 * gb, 7 * gb);
        QVERIFY(far.writeTo(path()));
        // The same record is read again, so its old smallest start of 1000 must be cleared first;
        // otherwise it would win over 6 GB.
        QVERIFY(r.GetInfos(path(), false, true));
        QCOMPARE(r.FirstGap(), 6 * gb);
        // The value is the first gap's start divided by the number of tags, as a whole number. The
        // start has to be divided in 64 bits, as 6 GB does not fit in 32.
        QCOMPARE(r.BlockComplete(), 6 * gb / r.NumberMetaTags());
    }

    void noSizeTag()
    {
        MetWriter w;
        QVERIFY(w.fileName(QStringLiteral("x.avi")).downloaded(5).writeTo(path()));
        clsPartFile r;
        // The read fails but leaves the name in place, while the downloaded count stays 0 although
        // the file has a tag with 5. The count is taken over only by a read that succeeds, which
        // keeps failed reads out of the speed.
        QVERIFY(!r.GetInfos(path()));
        QCOMPARE(r.FileName(), QStringLiteral("x.avi"));
        QCOMPARE(r.SizeCopied(), 0);
    }

    void threeHundredTags()
    {
        MetWriter w = download();
        // 300 is more than one byte can count: 0x012C, stored as 2C 01 00 00. A reader that took
        // only the first byte would stop after 44 tags.
        w.fillerTags(300 - w.tagCount());
        QCOMPARE(w.tagCount(), 300);
        QCOMPARE(w.bytes().mid(23, 4), QByteArray::fromHex("2C010000"));
        QVERIFY(w.writeTo(path()));
        clsPartFile r;
        QVERIFY(r.GetInfos(path()));
        QCOMPARE(r.NumberMetaTags(), 300);
        QCOMPARE(r.PercentComplete(), 25);
    }

    void gaps()
    {
        MetWriter w = download();
        w.gapStart(0, 100).gapEnd(0, 300).gapStart(1, 500).gapEnd(1, 600);
        QVERIFY(w.writeTo(path()));
        clsPartFile r;
        // The third argument asks for the gaps; the second, for the partial hashes, stays off.
        QVERIFY(r.GetInfos(path(), false, true));
        QCOMPARE(r.Gaps().size(), 2);
        QCOMPARE(r.Gaps()[0].GapStart(), 100);
        QCOMPARE(r.Gaps()[0].GapEnd(), 300);
        QCOMPARE(r.Gaps()[0].GapBytesMissing(), 200);
        QCOMPARE(r.Gaps()[0].GapNumber(), 0);
        QCOMPARE(r.Gaps()[1].GapStart(), 500);
        QCOMPARE(r.Gaps()[1].GapEnd(), 600);
        QCOMPARE(r.Gaps()[1].GapBytesMissing(), 100);
        QCOMPARE(r.Gaps()[1].GapNumber(), 1);
        // 200 bytes from the first gap and 100 from the second. This need not match size less
        // downloaded, which would be 1500 here: the record adds up the gaps as they stand in the
        // file.
        QCOMPARE(r.TotalMissing(), 300);
        QCOMPARE(r.FirstGap(), 100);
        QCOMPARE(r.BlockComplete(), 100 / r.NumberMetaTags());

        // The scan's read ignores them.
        QVERIFY(r.GetInfos(path()));
        QVERIFY(r.Gaps().isEmpty());
        QCOMPARE(r.TotalMissing(), 0);
        // This value means that no gap is known. The read before had set 100, so a read without
        // gaps must put it back as well as empty the list.
        QCOMPARE(r.FirstGap(), 2147483647);
    }

    void unusualGaps_data()
    {
        QTest::addColumn<QByteArray>("startName");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("number");
        QTest::newRow("three digits") << QByteArray("\x09"
                                                    "123")
                                      << true << 1 << 123;
        QTest::newRow("two digits") << QByteArray("\x09"
                                                  "42")
                                    << true << 1 << 42;
        // The part of the name after the first byte must be a number. If it is not, the whole file
        // is refused when gaps are asked for, rather than only this gap being left out.
        QTest::newRow("not digits") << QByteArray("\x09"
                                                  "x")
                                    << false << 0 << 0;
    }
    void unusualGaps()
    {
        QFETCH(QByteArray, startName);
        QFETCH(bool, ok);
        MetWriter w = download();
        w.gapEnd(9, 50); // an end with no start closes nothing
        // The start carries the number under test and the end always "0", so they are matched by
        // their order and not by number. With 123 as start the record gets number 123 and 40 - 10
        // = 30 missing bytes.
        w.intTag(startName, 10)
            .intTag(QByteArray("\x0A"
                               "0"),
                    40);
        QVERIFY(w.writeTo(path()));
        clsPartFile r;
        QCOMPARE(r.GetInfos(path(), false, true), ok);
        if (!ok)
            return;
        QFETCH(int, records);
        QCOMPARE(r.Gaps().size(), records);
        QTEST(r.Gaps().first().GapNumber(), "number");
        QCOMPARE(r.Gaps().first().GapBytesMissing(), 30);
        QCOMPARE(r.TotalMissing(), 30);
        QCOMPARE(r.FirstGap(), 10);
    }

    // Cut at every byte: false at once, and nothing taken from bytes that are not there.
    void truncation()
    {
        MetWriter w;
        w.fileName(QStringLiteral("name.avi"))
            .size(1000)
            .downloaded(400)
            .tempFileName(QStringLiteral("1.part"))
            .fileFormat(QStringLiteral("avi"));
        const QByteArray full = w.bytes();
        // The loop stops one byte short of the whole file. A cut exactly between two tags must
        // fail too: what is left is well formed, but the header still declares all the tags.
        for (int len = 0; len < full.size(); ++len) {
            QVERIFY(w.writeTo(path(), len));
            clsPartFile r;
            QVERIFY2(!r.GetInfos(path()), qPrintable(QString::number(len)));
            // A text is either complete or absent. A cut inside the name must not leave "name.a"
            // in the record.
            QVERIFY(r.FileName().isEmpty() || r.FileName() == QLatin1String("name.avi"));
            QVERIFY(r.Size() == 0 || r.Size() == 1000);
            QVERIFY(r.TempFileName().isEmpty() || r.TempFileName() == QLatin1String("1.part"));
            // Even when the tag with 400 was read in full, the count and the percent stay 0,
            // because the read as a whole failed.
            QCOMPARE(r.SizeCopied(), 0);
            QCOMPARE(r.PercentComplete(), 0);
        }
        QVERIFY(w.writeTo(path()));
        clsPartFile r;
        QVERIFY(r.GetInfos(path()));
        QCOMPARE(r.PercentComplete(), 40);
    }

    // The parser on its own, over bytes: what it read before it stopped, and why it stopped.
    void parserReasons_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("problem");
        QTest::addColumn<int>("detail");
        const QByteArray good = download().bytes();
        QTest::newRow("whole") << good << int(MetProblem::None) << 0;
        QTest::newRow("large-file form") << download().version(0xE2).bytes() << int(MetProblem::None) << 0;
        QTest::newRow("empty") << QByteArray() << int(MetProblem::CutShort) << 0;
        // 23 bytes end just before the tag count. The parser must call this cut short and not take
        // it for a file with no tags.
        QTest::newRow("header only") << good.left(23) << int(MetProblem::CutShort) << 0;
        QTest::newRow("cut in the tags") << good.left(good.size() - 3) << int(MetProblem::CutShort) << 0;
        QTest::newRow("version 0xE1")
            << download().version(0xE1).bytes() << int(MetProblem::UnknownVersion) << 0xE1;
        // The detail carries the version byte, which is 0 here, the same as for problems without a
        // detail. Only the problem itself tells the two apart.
        QTest::newRow("version 0x00")
            << download().version(0x00).bytes() << int(MetProblem::UnknownVersion) << 0;
        QTest::newRow("tag of no known type")
            << download().rawTag(0x0C, QByteArray("\x30"), QByteArray(4, 'u')).bytes()
            << int(MetProblem::DamagedTag) << 0;
        QTest::newRow("tag without a name")
            << download().rawTag(0x02, QByteArray(), MetWriter::le16(1) + "a").bytes()
            << int(MetProblem::DamagedTag) << 0;
        QTest::newRow("size of 2^63")
            << download().size64(quint64(1) << 63).bytes() << int(MetProblem::ValueTooLarge) << 0;
        // Size 0 is the record's to refuse: the parser reads it.
        QTest::newRow("size 0") << download().size(0).bytes() << int(MetProblem::None) << 0;
    }
    void parserReasons()
    {
        QFETCH(QByteArray, bytes);
        MetValues v;
        const MetParser::Result result = MetParser::Parse(bytes, false, false, v);
        QTEST(int(result.problem), "problem");
        QTEST(result.detail, "detail");
        QCOMPARE(result.ok(), result.problem == MetProblem::None);
        if (result.ok())
            QCOMPARE(v.FileName, QStringLiteral("film.avi"));
    }

    // The record says why its last read failed, also for a file it could not open.
    void recordSaysWhy_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("problem");
        QTest::newRow("missing") << "missing" << int(MetProblem::Missing);
        QTest::newRow("no size") << "no size" << int(MetProblem::NoSize);
        QTest::newRow("other version") << "E1" << int(MetProblem::UnknownVersion);
        // A directory exists under the name but gives no bytes, so it counts as a read error and
        // not as missing.
        QTest::newRow("a directory") << "directory" << int(MetProblem::ReadError);
        QTest::newRow("read") << "good" << int(MetProblem::None);
    }
    void recordSaysWhy()
    {
        QFETCH(QString, how);
        const QString file = path(QStringLiteral("why.part.met"));
        // The rows share one path, and an earlier one may have left a file or a directory there.
        // Both are removed here, since the removal at the end is not reached when a check fails.
        QFile::remove(file);
        QDir(file).removeRecursively();
        if (how == QLatin1String("no size"))
            QVERIFY(MetWriter().fileName(QStringLiteral("x")).writeTo(file));
        else if (how == QLatin1String("E1"))
            QVERIFY(download().version(0xE1).writeTo(file));
        else if (how == QLatin1String("directory"))
            QVERIFY(QDir().mkpath(file));
        else if (how == QLatin1String("good"))
            QVERIFY(download().writeTo(file));
        clsPartFile r;
        QCOMPARE(r.GetInfos(file), how == QLatin1String("good"));
        QTEST(int(r.LastProblem()), "problem");
        if (how == QLatin1String("E1"))
            QCOMPARE(r.LastProblemDetail(), 0xE1);
        QDir(file).removeRecursively();
    }

    void decoders_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<qint32>("value");
        QTest::addColumn<bool>("ok");
        // The digits are bytes with the lowest first: 00 10 00 00 is 0x00001000, or 4096. Read
        // from left to right they would give 1048576.
        QTest::newRow("4096") << QStringLiteral("00100000") << 4096 << true;
        QTest::newRow("max") << QStringLiteral("FFFFFF7F") << 2147483647 << true;
        QTest::newRow("2^31") << QStringLiteral("00000080") << 0 << false;
        QTest::newRow("short") << QStringLiteral("001000") << 0 << false;
        QTest::newRow("not hex") << QStringLiteral("0010ZZ00") << 0 << false;
    }
    void decoders()
    {
        QFETCH(QString, hex);
        // Starts as true so that the rows that must fail show that the decoder really sets it to
        // false. The value is 0 in those rows, so only this flag tells a failure from a real 0.
        bool ok = true;
        QTEST(clsPartFile::HexToLong(hex, &ok), "value");
        QTEST(ok, "ok");
    }

    void hexHelpers()
    {
        QCOMPARE(clsPartFile::BytesToHex(QByteArray::fromHex("00ff0a")), QStringLiteral("00FF0A"));
        QCOMPARE(clsPartFile::HexByteValue(QStringLiteral("FF")), 255);
        QCOMPARE(clsPartFile::HexByteValue(QStringLiteral("0a")), 10);
        // Exactly two digits are taken, in either case. The result for anything else is -1, which
        // no byte from 0 to 255 can be confused with.
        QCOMPARE(clsPartFile::HexByteValue(QStringLiteral("A")), -1);
        QCOMPARE(clsPartFile::HexByteValue(QStringLiteral("ABC")), -1);
        QCOMPARE(clsPartFile::HexByteValue(QStringLiteral("G0")), -1);
    }

    // Speed is the bytes gained between the reads that saw them, over the real time between those
    // reads, taken over the last ten seconds or so; a count that stands for 30 s is speed 0.
    void speed_data()
    {
        QTest::addColumn<QList<int>>("times");      // when each read happens, ms
        QTest::addColumn<QList<int>>("downloaded"); // -1: the read fails (file cut short)
        QTest::addColumn<QList<int>>("speeds");
        // How long the count has stood, in ms, as seen at each read. It goes back to 0 whenever
        // the count changes, also when it falls.
        QTest::addColumn<QList<int>>("ticks");
        // The second read finds the count standing for 30 s: the 600 bytes came after it.
        QTest::newRow("200 200 800 900, a read every 30 s")
            << QList<int>{0, 30000, 60000, 90000} << QList<int>{200, 200, 800, 900} << QList<int>{0, 0, 20, 3}
            << QList<int>{0, 30000, 0, 0};
        // 3000 bytes in 30 s are 100 a second, twice. The last read finds the count unchanged for
        // 30 s, which is the limit, so the speed drops to 0 at once.
        QTest::newRow("change at every read")
            << QList<int>{0, 30000, 60000, 90000} << QList<int>{0, 3000, 6000, 6000}
            << QList<int>{0, 100, 100, 0} << QList<int>{0, 0, 0, 30000};
        QTest::newRow("going back is no negative speed")
            << QList<int>{0, 30000, 60000} << QList<int>{800, 800, 500} << QList<int>{0, 0, 0}
            << QList<int>{0, 30000, 0};
        QTest::newRow("no time between reads measures nothing")
            << QList<int>{0, 0, 0, 0} << QList<int>{200, 200, 800, 900} << QList<int>{0, 0, 0, 0}
            << QList<int>{0, 0, 0, 0};
        // The failed read saw no count, so it cannot serve as a starting point: 600 bytes over the
        // full 60 s give 10. Had it seen 200, the result would be 600 over 30 s, or 20, as in the
        // first row.
        QTest::newRow("failed read still counts its time")
            << QList<int>{0, 30000, 60000} << QList<int>{200, -1, 800} << QList<int>{0, 0, 10}
            << QList<int>{0, 30000, 0};
        // A refresh by hand five seconds after a scan: five seconds, not a scan's thirty.
        QTest::newRow("a read between two scans takes its own time")
            << QList<int>{0, 5000} << QList<int>{0, 500000} << QList<int>{0, 100000} << QList<int>{0, 0};
        // 10 MB over 3 s, saved about once a second by the client.
        QTest::newRow("10 MB in 3 s")
            << QList<int>{0, 1000, 2000, 3000} << QList<int>{0, 3000000, 7000000, 10000000}
            << QList<int>{0, 3000000, 4000000, 3500000} << QList<int>{0, 0, 0, 0};
        // A second of ten times the usual: spread over the last ten seconds, not shown alone.
        QList<int> times, done, speeds, ticks;
        for (int s = 0; s <= 11; ++s) {
            times << s * 1000;
            done << (s <= 10 ? s * 100000 : 2000000);
            // At second 11 the window reaches back to second 1: (2000000 - 100000) / 10 s =
            // 190000. The last second alone would show 1000000.
            speeds << (s == 0 ? 0 : s <= 10 ? 100000 : 190000);
            ticks << 0;
        }
        QTest::newRow("a burst is spread over ten seconds") << times << done << speeds << ticks;
        // At 45 s the count has stood for only 15 s and the speed of 1000 is kept, so a client
        // that saves seldom does not flicker to 0. At 60 s it has stood for 30 s and the speed
        // ends.
        QTest::newRow("a count that stands for 30 s stops the speed")
            << QList<int>{0, 30000, 45000, 60000, 90000} << QList<int>{0, 30000, 30000, 30000, 30000}
            << QList<int>{0, 1000, 1000, 0, 0} << QList<int>{0, 0, 15000, 30000, 60000};
        // Once it moves again, the bytes came after the last read that saw it stand.
        // The first read saw 0 long before the client started: the first growth is measured from
        // it, the next ones from that growth on.
        QTest::newRow("the time before the first growth counts only once")
            << QList<int>{0, 20000, 21000, 22000} << QList<int>{0, 1000000, 2000000, 3000000}
            << QList<int>{0, 50000, 1000000, 1000000} << QList<int>{0, 0, 0, 0};
        // The last growth is 5000 bytes over the 5 s since the read at 90 s, so 1000. Measured
        // from the growth at 30 s it would be 5000 over 65 s, or 76.
        QTest::newRow("after standing, measured from the last read that saw it stand")
            << QList<int>{0, 30000, 60000, 90000, 95000} << QList<int>{0, 30000, 30000, 30000, 35000}
            << QList<int>{0, 1000, 0, 0, 1000} << QList<int>{0, 0, 30000, 60000, 0};
    }
    void speed()
    {
        QFETCH(QList<int>, times);
        QFETCH(QList<int>, downloaded);
        QFETCH(QList<int>, speeds);
        QFETCH(QList<int>, ticks);
        ManualClock clock;
        // The times in the rows are offsets from whatever the clock begins with, so the test does
        // not depend on that value.
        const qint64 start = clock.now;
        clsPartFile r;
        // The record reads this clock at later reads too, so the clock must outlive it. It is
        // declared first and therefore destroyed last.
        r.setClock(&clock);
        for (int k = 0; k < downloaded.size(); ++k) {
            const int d = downloaded[k];
            clock.now = start + times[k];
            MetWriter w = download();
            w.size(20000000).downloaded(quint32(qMax(d, 0))).status(1);
            // For a failing read the file is cut to 30 bytes: the header of 27 and three bytes of
            // the first tag.
            QVERIFY(w.writeTo(path(), d < 0 ? 30 : -1));
            QCOMPARE(r.GetInfos(path()), d >= 0);
            // Speed and ticks are checked after failed reads as well, because time goes on for
            // them; count and status are checked only when the read succeeded.
            QCOMPARE(r.Speed(), speeds[k]);
            QCOMPARE(r.TimerTicks(), ticks[k]);
            if (d >= 0) {
                QCOMPARE(r.SizeCopied(), d);
                // The file says paused in each step, but a speed above 0 overrules it. Once the
                // speed is 0 again, the stored status shows.
                QCOMPARE(r.Status(),
                         speeds[k] > 0 ? QStringLiteral("Transferring...") : QStringLiteral("Paused"));
            }
        }
    }

    // Without a clock of its own the record times its reads by the machine's steady clock.
    void speedInRealTime()
    {
        clsPartFile r;
        MetWriter w = download();
        QVERIFY(w.size(20000000).downloaded(0).writeTo(path()));
        QVERIFY(r.GetInfos(path()));
        // Started after the first read, so it gives an outer bound for the interval that the
        // record measures. The one ms allowed below makes up for the small difference in start and
        // for rounding to whole ms.
        QElapsedTimer elapsed;
        elapsed.start();
        QTest::qWait(200);
        QVERIFY(w.downloaded(1000000).writeTo(path()));
        QVERIFY(r.GetInfos(path()));
        // At most a million bytes over the time that went by at least.
        QVERIFY(r.Speed() > 0);
        // One million bytes over at least 200 ms is at most 5000000 a second. A slow machine only
        // lowers the speed, so the bound holds under load.
        QVERIFY2(r.Speed() <= 1000000 * 1000 / 200, qPrintable(QString::number(r.Speed())));
        QVERIFY(r.TimerInterval() >= 200);
        QVERIFY(r.TimerInterval() <= elapsed.elapsed() + 1);
    }

    // The same measure at the sizes and speeds of large files: 10 GB in 3 s, gigabytes a second
    // (the "10 MB in 3 s" case a thousand times over).
    void speedOfLargeDownloads()
    {
        const QList<qint64> times{0, 1000, 2000, 3000};
        const QList<qint64> done{0, 3000000000, 7000000000, 10000000000};
        // The third value is (7 - 3) GB over 1 s. The fourth is (10 - 3) GB over 2 s, since after
        // the first growth the measure runs from that growth and not from the read at 0.
        const QList<qint64> speeds{0, 3000000000, 4000000000, 3500000000};
        ManualClock clock;
        const qint64 start = clock.now;
        clsPartFile r;
        r.setClock(&clock);
        for (int k = 0; k < times.size(); ++k) {
            clock.now = start + times[k];
            MetWriter w = download();
            QVERIFY(
                w.version(0xE2).size64(20000000000).downloaded64(quint64(done[k])).status(0).writeTo(path()));
            QVERIFY(r.GetInfos(path()));
            QCOMPARE(r.Speed(), speeds[k]);
            QCOMPARE(r.SizeCopied(), done[k]);
            // The steps give 0, 15, 35 and 50 percent. The product reaches 10^12, so it is worked
            // out in 64 bits and only the result is narrowed.
            QCOMPARE(r.PercentComplete(), int(done[k] * 100 / 20000000000));
        }
        QCOMPARE(r.Status(), QStringLiteral("Transferring..."));
    }

    void percent_data()
    {
        QTest::addColumn<quint32>("size");
        QTest::addColumn<quint32>("done");
        QTest::addColumn<int>("percent");
        QTest::newRow("1500/2000") << 2000u << 1500u << 75;
        // 99.95 is rounded down, so 100 is not shown while a byte is still missing.
        QTest::newRow("1999/2000") << 2000u << 1999u << 99;
        QTest::newRow("all") << 2000u << 2000u << 100;
        QTest::newRow("large") << 2147483647u << 2147483646u << 99;
        QTest::newRow("no downloaded tag") << 2000u << 0u << 0;
        // A count past the size (damaged or hand-made): never more than the whole.
        QTest::newRow("twice the size") << 2000u << 4000u << 100;
        QTest::newRow("2^31 of 1000") << 1000u << 0x80000000u << 100;
    }
    void percent()
    {
        QFETCH(quint32, size);
        QFETCH(quint32, done);
        MetWriter w;
        w.fileName(QStringLiteral("p")).size(size);
        // A count of 0 stands for a file without the tag at all, which must read as 0 percent and
        // not as a failure.
        if (done)
            w.downloaded(done);
        QVERIFY(w.writeTo(path()));
        clsPartFile r;
        QVERIFY(r.GetInfos(path()));
        QTEST(r.PercentComplete(), "percent");
    }

    void dataFile_data()
    {
        QTest::addColumn<bool>("withTag");
        QTest::addColumn<QString>("tagValue");
        QTest::addColumn<QString>("existing");
        QTest::addColumn<bool>("tempExists");
        QTest::addColumn<bool>("dataExists");
        QTest::newRow("tag names the file") << true << "7.part"
                                            << "7.part" << true << true;
        QTest::newRow("tag names a missing file") << true << "7.part"
                                                  << "" << false << false;
        // An empty name joined to the directory would give the directory itself, which exists. It
        // must count as neither a named file nor a data file.
        QTest::newRow("empty tag, dir exists") << true << ""
                                               << "" << false << false;
        // Without a tag the data file is looked for under the metadata file's own name less
        // ".met", so 7.part.met leads to 7.part. The first check stays false, because it concerns
        // only a name given by the tag.
        QTest::newRow("no tag: name of the metadata file") << false << ""
                                                           << "7.part" << false << true;
        QTest::newRow("no tag, no data file") << false << ""
                                              << "" << false << false;
        // The file really is there, one level up, so the expected false comes from the name
        // leading out of the directory and not from a missing file.
        QTest::newRow("tag leaves the directory") << true << "../outside.part"
                                                  << "../outside.part" << false << false;
        QTest::newRow("tag is the directory") << true << "."
                                              << "" << false << false;
    }
    void dataFile()
    {
        QFETCH(bool, withTag);
        QFETCH(QString, tagValue);
        QFETCH(QString, existing);
        // A root of its own with "temp" inside it, so that "../outside.part" still lands in a
        // place that is removed with the test.
        QTemporaryDir root;
        const QString dir = root.filePath(QStringLiteral("temp"));
        QVERIFY(QDir().mkpath(dir));
        if (!existing.isEmpty()) {
            QFile f(dir + QLatin1Char('/') + existing);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        MetWriter w = download();
        if (withTag)
            w.tempFileName(tagValue);
        QVERIFY(w.writeTo(dir + QStringLiteral("/7.part.met")));
        clsPartFile r;
        // Before the first read there is no name to look for, and the answer must be false.
        QVERIFY(!r.TempFileNameExist());
        QVERIFY(r.GetInfos(dir + QStringLiteral("/7.part.met")));
        QTEST(r.TempFileNameExist(), "tempExists");
        QTEST(r.DataFileExists(), "dataExists");
    }

    void fixtures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("percent");
        QTest::newRow("original client")
            << "edonkey/12.part.met" << QStringLiteral("Urlaub am Wörthersee.avi") << qint64(734003200) << 37;
        QTest::newRow("linux client")
            << "amule/003.part.met" << QStringLiteral("Schöne Grüße.mkv") << qint64(1048576000) << 61;
    }
    void fixtures()
    {
        QFETCH(QString, file);
        clsPartFile r;
        // Hashes and gaps are both asked for, so the stored sample files go through the whole
        // reader. The macro has to be a string literal, as it is joined to the "/" at compile
        // time.
        QVERIFY(r.GetInfos(QStringLiteral(VELLAMOR_TEST_DATA "/") + file, true, true));
        QTEST(r.FileName(), "name");
        QTEST(r.Size(), "size");
        QTEST(r.PercentComplete(), "percent");
    }
};

// Makes a main with a QCoreApplication, which needs no display but gives qWait() an event loop to
// run. The include after it brings in the meta-object code for the class, which is needed because
// Q_OBJECT stands in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_MetReader)
#include "tst_metreader.moc"
