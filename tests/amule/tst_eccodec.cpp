// SPDX-License-Identifier: GPL-3.0-or-later
// The EC packet codec: what a real aMule sent decodes to what it meant, packets survive the way
// there and back in every form the flags allow, and damaged or hostile bytes end in the problem
// they are, within the limits, never in a crash or an unbounded allocation.
#include "EcCodec.h"

#include <QFile>
#include <QTest>

namespace {

// Returns the raw bytes of a recorded packet from the ec folder of the test data. A file that
// can't be opened ends the whole test program through qFatal, so a wrong data path shows up as a
// missing fixture and not as a decoding problem.
QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(VELLAMOR_TEST_DATA "/ec/") + QString::fromLatin1(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return f.readAll();
}

// Reads four bytes, most significant first, starting at offset at. It doesn't check the size, so
// the caller must know that at + 4 bytes exist; decodeWhole tests for 8 bytes before it calls
// this.
quint32 word(const QByteArray &b, int at)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | quint8(b[at + i]);
    // The cast to quint8 matters where char is signed: a byte such as 0x80 would otherwise widen
    // to a negative number and set the upper bits of the result. Example: 06 40 00 00 gives
    // 0x06400000.
    return v;
}

// Decodes one complete packet without the stream reader: the flags word, the length word, then the
// body. The checks run from cheap to costly, and the first problem found is the one returned.
EcProblem decodeWhole(const QByteArray &packet, EcPacket &out, const EcLimits &limits = {})
{
    if (packet.size() < 8)
        return EcProblem::CutShort;
    // The header is judged before the length is compared with the bytes at hand, so bad flags or
    // an announced size above the limit are reported as such, even when the body is also missing.
    if (const EcProblem p = EcCodec::CheckHeader(word(packet, 0), word(packet, 4), limits);
        p != EcProblem::None)
        return p;
    // The announced length leaves out the 8 header bytes. A mismatch in either direction counts as
    // CutShort here, so bytes beyond the announced body never reach DecodeBody.
    if (qsizetype(word(packet, 4)) != packet.size() - 8)
        return EcProblem::CutShort;
    return EcCodec::DecodeBody(word(packet, 0), QByteArrayView(packet).sliced(8), out, limits);
}

// Compares name, type, raw data and children in order, all the way down. Since the type takes
// part, a number that came back with the same value but another width counts as different.
bool sameTag(const EcTag &a, const EcTag &b)
{
    if (a.name != b.name || a.type != b.type || a.data != b.data || a.children.size() != b.children.size())
        return false;
    for (qsizetype i = 0; i < a.children.size(); ++i)
        if (!sameTag(a.children[i], b.children[i]))
            return false;
    return true;
}

bool samePacket(const EcPacket &a, const EcPacket &b)
{
    if (a.op != b.op || a.tags.size() != b.tags.size())
        return false;
    for (qsizetype i = 0; i < a.tags.size(); ++i)
        if (!sameTag(a.tags[i], b.tags[i]))
            return false;
    return true;
}

// A packet with something of every kind: numbers of each width, text with umlauts, a hash,
// empty tags, children three deep, a tag with many children, and one with both children and data.
EcPacket richPacket(qsizetype bigData)
{
    EcPacket p;
    p.op = Ec::Op::SharedFiles;
    // The numbers are picked by size: 7 fits one byte, 300 needs two, 70000 passes 16 bits and
    // 5000000000 passes 32. The all-ones value for the done size is the largest 64-bit number and
    // would expose a signed or narrowed conversion.
    EcTag file = EcTag::number(Ec::Tag::PartFile, 70000);
    file.children = {
        EcTag::text(Ec::Tag::PartFileName, QStringLiteral("Schöne Grüße – Ärger.mkv")),
        EcTag::number(Ec::Tag::PartFileSizeFull, 5000000000ULL),
        EcTag::number(Ec::Tag::PartFileSizeDone, 0xFFFFFFFFFFFFFFFFULL),
        EcTag::number(Ec::Tag::PartFileStatus, 7),
        EcTag::number(Ec::Tag::PartFilePrio, 300),
        EcTag::hash(Ec::Tag::PartFileHash, QByteArray::fromHex("5A5A0000000000000000000000000005")),
        EcTag::empty(0x0316)};
    EcTag inner = EcTag::empty(0x0315);
    EcTag innermost = EcTag::number(0x0315, 3);
    innermost.children = {EcTag::text(0x0315, QStringLiteral("ein Name")), EcTag::number(0x031C, 2)};
    // Children are held by value, so the tree is built from the inside out: innermost needs its
    // children before it is copied into inner, and inner before it is appended to file.
    inner.children = {innermost};
    file.children.append(inner);
    p.tags.append(file);
    EcTag many = EcTag::empty(0x0600);
    // 300 children take the count past one byte. Their values run from 0 to 299 * 977 = 292123, so
    // they also cross the 8-bit and 16-bit borders.
    for (int i = 0; i < 300; ++i)
        many.children.append(EcTag::number(0x0601, quint64(i) * 977));
    p.tags.append(many);
    // A length that needs a long UTF-8 form.
    EcTag big;
    // On the wire the name is shifted left by one, and the lowest bit tells whether children
    // follow. 0x7FFF becomes 0xFFFE, which still fits 16 bits; 0x8000 would not.
    big.name = 0x7FFF; // the largest name that fits its shifted form
    big.type = Ec::Type::Custom;
    big.data = QByteArray(bigData, 'x');
    p.tags.append(big);
    return p;
}

} // namespace

// Qt Test runs each private slot as a test, except those ending in _data: these fill the table for
// the slot of the same name, which then runs once per row. Column names and types must match the
// QFETCH lines in that slot.
class TestEcCodec : public QObject {
    Q_OBJECT

private slots:
    void amulesOwnPackets();
    void roundTrip_data();
    void roundTrip();
    void damaged_data();
    void damaged();
    void limits_data();
    void limits();
    void streamInPieces();
    void headerRefusedBeforeBody();
};

void TestEcCodec::amulesOwnPackets()
{
    EcPacket salt;
    QCOMPARE(decodeWhole(fixture("salt-utf8.bin"), salt), EcProblem::None);
    QCOMPARE(salt.op, Ec::Op::AuthSalt);
    // Checked first because the next line dereferences the result of tag().
    QVERIFY(salt.tag(Ec::Tag::PasswdSalt));
    QCOMPARE(salt.tag(Ec::Tag::PasswdSalt)->type, Ec::Type::UInt64);

    EcPacket ok;
    QCOMPARE(decodeWhole(fixture("authok-utf8.bin"), ok), EcProblem::None);
    QCOMPARE(ok.op, Ec::Op::AuthOk);
    QCOMPARE(ok.tag(Ec::Tag::ServerVersion)->toText(), QStringLiteral("2.3.3"));

    // The full queue and the first incremental answer carry the same downloads.
    for (const char *name : {"dloadqueue-zlib.bin", "update-first-zlib.bin"}) {
        EcPacket q;
        QCOMPARE(decodeWhole(fixture(name), q), EcProblem::None);
        // These pointers point into q.tags, so q must neither change nor go away while files is in
        // use. Other tags in the answer are skipped, and the count is verified before the list is
        // indexed.
        QList<const EcTag *> files;
        for (const EcTag &t : q.tags)
            if (t.name == Ec::Tag::PartFile)
                files.append(&t);
        QCOMPARE(files.size(), 3);
        QCOMPARE(files[0]->child(Ec::Tag::PartFileName)->toText(), QStringLiteral("Schöne-Grüße.avi"));
        QCOMPARE(files[0]->child(Ec::Tag::PartFileSizeFull)->toNumber(), 4500000u);
        // 5000000000 is above the 32-bit maximum of 4294967295, so this file must arrive as a
        // 64-bit number. The first file, at 4500000 bytes, doesn't reach that case.
        QCOMPARE(files[1]->child(Ec::Tag::PartFileSizeFull)->type, Ec::Type::UInt64);
        QCOMPARE(files[1]->child(Ec::Tag::PartFileSizeFull)->toNumber(), 5000000000ULL);
        QCOMPARE(files[1]->child(Ec::Tag::PartFileHash)->data.toHex(),
                 QByteArray("5a5a0000000000000000000000000005"));
        QCOMPARE(files[2]->child(Ec::Tag::PartFileStatus)->toNumber(), 7u);
        QCOMPARE(files[2]->child(Ec::Tag::PartFilePartMetId)->toNumber(), 3u);
        QCOMPARE(files[2]->child(Ec::Tag::PartFilePrio)->toNumber(), 12u);
    }
    // The next incremental answer names them by number only.
    EcPacket next;
    QCOMPARE(decodeWhole(fixture("update-next-utf8.bin"), next), EcProblem::None);
    QCOMPARE(next.op, Ec::Op::SharedFiles);
    int files = 0;
    for (const EcTag &t : next.tags) {
        if (t.name != Ec::Tag::PartFile)
            continue;
        ++files;
        // No children means nothing changed since the previous answer. The tag's own number is
        // then all that ties it to a known download, so it has to be readable.
        QVERIFY(t.children.isEmpty());
        QVERIFY(t.toNumber().has_value());
    }
    QCOMPARE(files, 3);
}

void TestEcCodec::roundTrip_data()
{
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<qsizetype>("bigData");
    const quint32 base = Ec::Flag::Base;
    // bigData sets the length of the last tag and with it the size of its UTF-8 form: 5 is below
    // 128 and takes one byte, 70000 is above 0xFFFF and takes four, and 0x200000 is the first
    // value beyond the 21 bits that four bytes hold.
    QTest::newRow("plain") << base << qsizetype(70000);
    QTest::newRow("UTF-8 numbers, 3-byte length") << (base | Ec::Flag::Utf8Numbers) << qsizetype(70000);
    QTest::newRow("UTF-8 numbers, 5-byte length") << (base | Ec::Flag::Utf8Numbers) << qsizetype(0x200000);
    QTest::newRow("UTF-8 numbers, 1-byte length") << (base | Ec::Flag::Utf8Numbers) << qsizetype(5);
    QTest::newRow("zlib") << (base | Ec::Flag::Zlib) << qsizetype(70000);
    QTest::newRow("zlib and UTF-8 numbers")
        << (base | Ec::Flag::Zlib | Ec::Flag::Utf8Numbers) << qsizetype(4000);
}

void TestEcCodec::roundTrip()
{
    QFETCH(quint32, flags);
    QFETCH(qsizetype, bigData);
    const EcPacket sent = richPacket(bigData);
    const QByteArray bytes = EcCodec::Encode(sent, flags);
    // The header stays in plain big-endian words whatever the flags say, since the receiver must
    // read the flags before it knows the form of the body. The length counts the body as sent, so
    // after compression.
    QCOMPARE(word(bytes, 0), flags);
    QCOMPARE(qsizetype(word(bytes, 4)), bytes.size() - 8);
    EcPacket got;
    QCOMPARE(decodeWhole(bytes, got), EcProblem::None);
    QVERIFY(samePacket(sent, got));
    QCOMPARE(got.tags[0].child(Ec::Tag::PartFileName)->toText(), QStringLiteral("Schöne Grüße – Ärger.mkv"));
    QCOMPARE(got.tags[0].child(Ec::Tag::PartFileSizeDone)->toNumber(), 0xFFFFFFFFFFFFFFFFULL);
}

void TestEcCodec::damaged_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<EcProblem>("problem");
    // Puts a header with a truthful length before the given body, so that a row fails for its
    // flags or its body and not for a wrong length. Flags 0x120 become the bytes 00 00 01 20.
    auto with = [](quint32 flags, const QByteArray &body) {
        QByteArray out;
        for (quint32 v : {flags, quint32(body.size())})
            for (int i = 3; i >= 0; --i)
                out.append(char((v >> (8 * i)) & 0xFF));
        return out + body;
    };
    const quint32 plain = Ec::Flag::Base;
    const quint32 utf8 = Ec::Flag::Base | Ec::Flag::Utf8Numbers;
    // op 0x1F, one tag: name 0x0300 (shifted, no children), type UInt8, length 1, one data byte.
    const QByteArray good = QByteArray::fromHex("1f0001"
                                                "0600"
                                                "02"
                                                "00000001"
                                                "07");
    QTest::newRow("the good one") << with(plain, good) << EcProblem::None;
    // The flag rows reuse the good body, so nothing but the flags word can cause the refusal.
    QTest::newRow("no 0x20") << with(0x00, good) << EcProblem::BadFlags;
    QTest::newRow("0x40 set") << with(0x60, good) << EcProblem::BadFlags;
    QTest::newRow("unknown flag 0x100") << with(0x120, good) << EcProblem::BadFlags;
    QTest::newRow("announced flag 0x10") << with(0x30, good) << EcProblem::BadFlags;
    QTest::newRow("empty body") << with(plain, QByteArray()) << EcProblem::CutShort;
    // Five bytes hold the opcode, the tag count and the name; the type is the first thing missing.
    QTest::newRow("cut inside the header of a tag") << with(plain, good.left(5)) << EcProblem::CutShort;
    QTest::newRow("cut inside the data") << with(plain, good.left(good.size() - 1)) << EcProblem::CutShort;
    QTest::newRow("a byte too many") << with(plain, good + 'x') << EcProblem::TrailingBytes;
    // The count says 2 but the bytes end after one tag, so the decoder runs out while looking for
    // the second.
    QTest::newRow("more tags counted than there are") << with(plain, QByteArray::fromHex("1f0002"
                                                                                         "0600"
                                                                                         "02"
                                                                                         "00000001"
                                                                                         "07"))
                                                      << EcProblem::CutShort;
    // Children that claim more than the tag's length: a child of 1 data byte counts 8 bytes.
    QTest::newRow("tag shorter than its child") << with(plain, QByteArray::fromHex("1f0001"
                                                                                   "0601"
                                                                                   "02"
                                                                                   "00000004"
                                                                                   "0001"
                                                                                   "0602"
                                                                                   "02"
                                                                                   "00000001"
                                                                                   "07"))
                                                << EcProblem::BadLength;
    // In this form the opcode is itself a UTF-8 number, so these short bodies fail on their first
    // bytes. c4 must be followed by a byte from 80 to bf, which 41 is not. c480 is well formed but
    // means 4 * 64 + 0 = 256, too large for an opcode.
    QTest::newRow("UTF-8: a continuation byte first")
        << with(utf8, QByteArray::fromHex("80")) << EcProblem::BadNumber;
    QTest::newRow("UTF-8: overlong form of 0")
        << with(utf8, QByteArray::fromHex("c080")) << EcProblem::BadNumber;
    QTest::newRow("UTF-8: a broken sequence")
        << with(utf8, QByteArray::fromHex("c441")) << EcProblem::BadNumber;
    QTest::newRow("UTF-8: opcode above 255") << with(utf8, QByteArray::fromHex("c480"
                                                                               "00"))
                                             << EcProblem::BadNumber;
    // e0 opens a three-byte sequence and nothing follows. Bytes that are missing give CutShort,
    // while bytes that are present but wrong give BadNumber.
    QTest::newRow("UTF-8: cut inside a number") << with(utf8, QByteArray::fromHex("1f"
                                                                                  "e0"))
                                                << EcProblem::CutShort;
    QTest::newRow("UTF-8: 0xFE lead") << with(utf8, QByteArray::fromHex("fe")) << EcProblem::BadNumber;
    QTest::newRow("zlib: not a zlib stream")
        << with(plain | Ec::Flag::Zlib, QByteArray("not compressed")) << EcProblem::BadCompression;
    // mid(8) drops the header made by Encode, because with() writes a new one that fits the
    // altered body.
    QByteArray packed =
        EcCodec::Encode(EcPacket{Ec::Op::DloadQueue, {EcTag::text(0x301, QStringLiteral("abc"))}},
                        plain | Ec::Flag::Zlib)
            .mid(8);
    // A zlib stream ends in a four-byte checksum. Taking three bytes off leaves the compressed
    // text whole but the stream unfinished, and that alone must be refused.
    QTest::newRow("zlib: stream cut short")
        << with(plain | Ec::Flag::Zlib, packed.left(packed.size() - 3)) << EcProblem::BadCompression;
    QTest::newRow("zlib: bytes after the stream")
        << with(plain | Ec::Flag::Zlib, packed + "zz") << EcProblem::BadCompression;
}

void TestEcCodec::damaged()
{
    QFETCH(QByteArray, packet);
    QFETCH(EcProblem, problem);
    EcPacket out;
    QCOMPARE(decodeWhole(packet, out), problem);
    // Fed as a stream, the reader says the same and stops there.
    EcReader reader;
    reader.append(packet);
    EcPacket streamed;
    // One call is enough: the header's length is truthful in all rows, so the reader holds the
    // whole packet and must not answer NeedMore, even where the body ends too early inside.
    const EcReader::Result r = reader.next(streamed);
    QCOMPARE(r, problem == EcProblem::None ? EcReader::Result::Packet : EcReader::Result::Failed);
    QCOMPARE(reader.problem(), problem);
}

void TestEcCodec::limits_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<EcProblem>("problem");
    const quint32 base = Ec::Flag::Base;
    // Tags nested 20 deep.
    EcTag deep = EcTag::number(0x0301, 1);
    // One number wrapped 19 times makes 20 levels. Each round copies the tree so far into a new
    // outer tag.
    for (int i = 0; i < 19; ++i) {
        EcTag outer = EcTag::empty(0x0300);
        outer.children = {deep};
        deep = outer;
    }
    QTest::newRow("nested deeper than 16")
        << EcCodec::Encode(EcPacket{Ec::Op::DloadQueue, {deep}}) << EcProblem::TooDeep;
    EcPacket many{Ec::Op::DloadQueue, {}};
    // An empty tag takes 7 bytes in the plain form (name 2, type 1, length 4), so 2000 of them
    // stay near 14000 bytes, well below the size limits in limits(). The tag count alone decides.
    for (int i = 0; i < 2000; ++i)
        many.tags.append(EcTag::empty(0x0300));
    QTest::newRow("more tags than 1000") << EcCodec::Encode(many) << EcProblem::TooManyTags;
    EcTag big;
    big.name = 0x0301;
    big.data = QByteArray(300000, 'a');
    const EcPacket large{Ec::Op::DloadQueue, {big}};
    QTest::newRow("announced body above the limit") << EcCodec::Encode(large) << EcProblem::TooLarge;
    // Compressed it is small; inflated it passes the limit (a zlib bomb).
    QTest::newRow("inflates above the limit")
        << EcCodec::Encode(large, base | Ec::Flag::Zlib) << EcProblem::TooLarge;
}

void TestEcCodec::limits()
{
    QFETCH(QByteArray, packet);
    QFETCH(EcProblem, problem);
    // The limits are lowered so that small packets reach them. The 300000-byte tag exceeds both
    // sizes; sent plain it is refused by its announced length, while compressed it passes
    // maxWireBody and is caught by maxBody. The depth limit keeps its default.
    EcLimits limits;
    limits.maxWireBody = 100000;
    limits.maxBody = 200000;
    limits.maxTags = 1000;
    EcPacket out;
    QCOMPARE(decodeWhole(packet, out, limits), problem);
    // Within the usual limits every one of them is a sound packet.
    EcPacket plain;
    // The counter-check: with bounds above 20 levels, 2000 tags and 300000 bytes the same bytes
    // decode, so the refusal above came from the limits and not from a malformed packet.
    QCOMPARE(decodeWhole(packet, plain, EcLimits{1u << 24, 1 << 26, 32, 1000000}), EcProblem::None);
}

void TestEcCodec::streamInPieces()
{
    // Two packets of aMule's, then one of ours, arriving a byte at a time and then all at once.
    const QByteArray stream = fixture("salt-utf8.bin") + fixture("update-first-zlib.bin") +
                              EcCodec::Encode(richPacket(10), Ec::Flag::Base | Ec::Flag::Utf8Numbers);
    // Pieces of 7 bytes are shorter than the 8-byte header, so headers get split as well as
    // bodies. The three packets use different flags, so the reader must take the form from each
    // header anew.
    for (const int piece : {1, 7, int(stream.size())}) {
        EcReader reader;
        QList<Ec::Op> ops;
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            reader.append(QByteArrayView(stream).sliced(at, qMin<qsizetype>(piece, stream.size() - at)));
            EcPacket p;
            EcReader::Result r;
            // One append may complete several packets, all three when the stream comes in one
            // piece, so the loop drains the reader until it asks for more. Failed would also end
            // the loop, hence the check after it.
            while ((r = reader.next(p)) == EcReader::Result::Packet)
                ops.append(p.op);
            QCOMPARE(r, EcReader::Result::NeedMore);
        }
        QCOMPARE(ops, (QList<Ec::Op>{Ec::Op::AuthSalt, Ec::Op::SharedFiles, Ec::Op::SharedFiles}));
        // Nothing may be left over: a remainder would mean that a packet took fewer bytes than its
        // header announced.
        QCOMPARE(reader.pending(), 0);
    }
}

void TestEcCodec::headerRefusedBeforeBody()
{
    // A header announcing 100 MB fails with its eighth byte; nothing waits for the body.
    EcReader reader;
    // Flags 0x20, then length 0x06400000 = 104857600. The flags are valid, so the size is the
    // reason for the refusal, and the answer must be Failed rather than NeedMore although no body
    // byte has arrived.
    reader.append(QByteArray::fromHex("0000002006400000"));
    EcPacket p;
    QCOMPARE(reader.next(p), EcReader::Result::Failed);
    QCOMPARE(reader.problem(), EcProblem::TooLarge);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestEcCodec)
#include "tst_eccodec.moc"
