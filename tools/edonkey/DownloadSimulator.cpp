// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadSimulator.h"

#include "MetWriter.h"
#include "AnsiText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <cstdio>

namespace {

// Simulates a client's downloads with files on disk, driven by timers on one event loop, so its
// state needs no locks. Start() must come before Run(): it prepares the directories and numbering,
// builds downloads with NewDownload() and saves them. Each clock tick then calls Step(), which
// moves the downloads on and hands them to WriteMet(), Finish() or Cancel(). WriteMet() may leave
// the tail of a save in m_pending, to be completed by a one-shot timer, the next tick, the next
// save of that path, Stop() or the destructor. Random choices come from m_rng, so an extra draw
// anywhere shifts those after it.
struct NameEntry {
    const char *Name; // UTF-8 source text
    // Kept to ASCII, since NewDownload() reads it as Latin-1 and MetBytes() writes it back the
    // same way.
    const char *Type;
};

// German and other Western names (Windows-1252 can hold them), a few it cannot (written as
// UTF-8 only), short and long ones, so the display's cutting gets work too.
const NameEntry kNames[] = {
    {"Ärger im Büro – Folge 1.avi", "Video"},
    {"Die Brücke am Fluß.mkv", "Video"},
    {"Größenwahn & Übermut.mp3", "Audio"},
    {"Café Olé – Live in Köln.ogg", "Audio"},
    {"Zwölf Boxkämpfer jagen Viktor quer über den großen Sylter Deich.avi", "Video"},
    {"Œuvres complètes de Molière.pdf", "Doc"},
    {"Smørrebrød for begyndere.pdf", "Doc"},
    {"Señor Müller «Remix».mp3", "Audio"},
    {"Straßenbahn nach Überlingen.mpg", "Video"},
    {"Ça ira – Chansons françaises.flac", "Audio"},
    {"Jürgen’s Urlaubsfotos 2003.zip", "Arc"},
    {"Mäusejagd €-Spar-Edition.iso", "Iso"},
    {"„Gänsefüßchen“ im Überblick.txt", "Doc"},
    {"Dvořák – Symphonie Nr. 9.flac", "Audio"},
    {"Łódź – Stadtführer.pdf", "Doc"},
    {"Ελληνικά για αρχάριους.pdf", "Doc"},
    {"Kurz.txt", "Doc"},
    {"OpenOffice 1.1.4 Deutsch.zip", "Pro"},
    {"debian-12.5.0-amd64-netinst.iso", "Iso"},
    {"Sonnenuntergang über der Förde.jpg", "Image"},
};

// Takes what follows the last dot, so "OpenOffice 1.1.4 Deutsch.zip" gives "zip". A name without a
// dot gives an empty format.
QString formatOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

QString numberText(int n)
{
    // Three is the least width, not a limit: 7 becomes "007" and 1000 stays "1000".
    return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

} // namespace

// A seed other than 0 starts the same random sequence each time. The clock is only set up here and
// does not tick before Run().
DownloadSimulator::DownloadSimulator(const Options &options, QObject *parent)
    : QObject(parent), m_options(options),
      m_rng(options.Seed ? options.Seed : QRandomGenerator::global()->generate())
{
    m_clock.setInterval(TickMs());
    connect(&m_clock, &QTimer::timeout, this, &DownloadSimulator::Step);
}

DownloadSimulator::~DownloadSimulator()
{
    // The one-shot timers set by WriteMet() die with this object, so a save that stopped halfway
    // has to be completed here or its file would stay cut short.
    CompletePendingWrites();
}

QStringList DownloadSimulator::NamePool()
{
    QStringList names;
    for (const NameEntry &e : kNames)
        names << QString::fromUtf8(e.Name);
    return names;
}

QString DownloadSimulator::MetPath(const Download &d) const
{
    return QDir(m_options.TempDir).filePath(numberText(d.Number) + QStringLiteral(".part.met"));
}

QString DownloadSimulator::DataPath(const Download &d) const
{
    return QDir(m_options.TempDir).filePath(numberText(d.Number) + QStringLiteral(".part"));
}

bool DownloadSimulator::Start(QString *error)
{
    // An empty path is refused before mkpath() sees it. Missing directories are created, and
    // mkpath() also succeeds for one that exists already.
    for (const QString &dir : {m_options.TempDir, m_options.IncomingDir}) {
        if (dir.isEmpty() || !QDir().mkpath(dir) || !QFileInfo(dir).isDir()) {
            if (error)
                *error = QStringLiteral("not a usable directory: ") + dir;
            return false;
        }
    }
    // Go on after the files an earlier run left, as a client does with its numbering.
    static const QRegularExpression numbered(QStringLiteral("^(\\d+)\\.part(\\.met)?$"));
    // Both file kinds count, so a data file without metadata still keeps its number taken: with
    // 007.part present the next download is 008. Digits too long for an int convert to 0 and leave
    // m_nextNumber as it was.
    for (const QString &f : QDir(m_options.TempDir).entryList(QDir::Files)) {
        const auto m = numbered.match(f);
        if (m.hasMatch())
            m_nextNumber = qMax(m_nextNumber, m.captured(1).toInt() + 1);
    }
    // Files already in the incoming directory count as used names, so a finished download does not
    // collide with them.
    m_usedNames = QDir(m_options.IncomingDir).entryList(QDir::Files);

    for (int i = 0; i < m_options.Count; ++i) {
        // Progress starts between 5 and 95 percent, so none of the first downloads is complete
        // before the first tick.
        Download d = NewDownload(0.05 + 0.9 * m_rng.generateDouble());
        // A few of each state from the start, so a first scan sees them all.
        if (i == 1) {
            d.Status = 1;
            d.PauseLeft = 20 + m_rng.bounded(40);
        } else if (i == 2) {
            d.Speed = 0; // no sources right now
        }
        m_downloads.append(d);
        // Saves the element in the list, not the local copy, because WriteMet() updates SinceWrite
        // and WrittenDone, which Step() reads later. Pausing is off, so the file is whole when
        // Start() returns.
        WriteMet(m_downloads.last(), false);
        emit Event(QStringLiteral("new %1 %2").arg(numberText(d.Number), d.Name));
    }
    return true;
}

void DownloadSimulator::Run()
{
    // The first Step() comes one interval later, and only while an event loop runs.
    m_clock.start();
}

void DownloadSimulator::Stop()
{
    // The clock stops first, then the open saves are completed. One-shot timers still due find
    // nothing left for their path and do nothing.
    m_clock.stop();
    CompletePendingWrites();
}

// Puts a counter before the extension until the name is free: "Kurz.txt" becomes "Kurz (2).txt",
// then "Kurz (3).txt". The disk is asked too, as files may have reached the incoming directory
// after Start() listed it.
QString DownloadSimulator::UniqueName(const QString &name) const
{
    auto taken = [this](const QString &n) {
        if (m_usedNames.contains(n) || QFileInfo::exists(QDir(m_options.IncomingDir).filePath(n)))
            return true;
        for (const Download &d : m_downloads) {
            if (d.Name == n)
                return true;
        }
        return false;
    };
    if (!taken(name))
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    for (int k = 2;; ++k) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(base).arg(k).arg(ext);
        if (!taken(candidate))
            return candidate;
    }
}

DownloadSimulator::Download DownloadSimulator::NewDownload(double progress)
{
    const int poolSize = int(std::size(kNames));
    // The pool is used in order and starts again after its last entry; from then on UniqueName()
    // has to tell the repeats apart.
    const NameEntry &e = kNames[m_poolPos++ % poolSize];
    Download d;
    d.Number = m_nextNumber++;
    d.Name = UniqueName(QString::fromUtf8(e.Name));
    // Never taken out again, so the name of a cancelled download is not given a second time in
    // this run.
    m_usedNames << d.Name;
    d.Type = QString::fromLatin1(e.Type);
    d.Format = formatOf(d.Name);
    d.Hash.resize(16);
    for (int i = 0; i < 16; ++i)
        d.Hash[i] = char(m_rng.bounded(256));
    const bool fast = m_options.Fast;
    const quint32 mb = 1024 * 1024;
    // From 3 up to 80 MB when fast, otherwise from 30 up to 700 MB. All of it fits the 32-bit size
    // fields.
    d.Size = fast ? quint32(3 * mb + m_rng.bounded(77 * mb)) : quint32(30 * mb + m_rng.bounded(670 * mb));
    d.Done = quint32(d.Size * progress);
    d.TopSpeed = fast ? 40000 + m_rng.bounded(560000) : 3000 + m_rng.bounded(117000);
    d.Speed = d.TopSpeed * (0.3 + 0.7 * m_rng.generateDouble());
    const quint32 p = m_rng.bounded(10);
    // Of ten equally likely draws, 0 and 1 give priority 0, 2 to 7 give 1, and 8 and 9 give 2.
    d.Priority = p < 2 ? 0 : (p < 8 ? 1 : 2);
    // A name Windows-1252 cannot hold must be UTF-8. Of the others about one in four is UTF-8 as
    // well, so both encodings turn up for ordinary names.
    d.Utf8Name = !AnsiText::CanEncode(d.Name) || m_rng.bounded(4) == 0;
    d.TempTag = m_rng.bounded(3) != 0;
    d.LeaveMetBehind = m_rng.bounded(10) == 0;
    return d;
}

QByteArray DownloadSimulator::MetBytes(const Download &d)
{
    MetWriter w;
    w.date(quint32(QDateTime::currentSecsSinceEpoch()));
    w.fileHash(d.Hash);
    // One partial hash per 9500 KB part, as the network cuts files.
    const quint32 part = 9728000;
    // Rounds up: 20,000,000 bytes give 3 hashes. A file of one part or less, even exactly
    // 9,728,000 bytes, gets none. NewDownload() keeps sizes below 700 MB, so the sum stays within
    // 32 bits.
    const int parts = d.Size > part ? int((d.Size + part - 1) / part) : 0;
    for (int i = 0; i < parts; ++i) {
        // Not a hash of any data: it is the file hash with the part index in its first two bytes,
        // low byte first, so that the parts differ.
        QByteArray h = d.Hash;
        h[0] = char(i & 0xFF);
        h[1] = char((i >> 8) & 0xFF);
        w.partialHash(h);
    }
    const QByteArray nameBytes = d.Utf8Name ? d.Name.toUtf8() : AnsiText::Encode(d.Name);
    w.textTag(MetWriter::NameFileName, nameBytes);
    w.size(d.Size);
    w.textTag(MetWriter::NameFileType, d.Type.toLatin1());
    w.textTag(MetWriter::NameFileFormat, d.Format.toLatin1());
    if (d.TempTag)
        w.tempFileName(numberText(d.Number) + QStringLiteral(".part"));
    w.downloaded(d.Done);
    w.priority(d.Priority);
    w.status(d.Status);
    // What the reader passes over: last seen complete, the category, and the missing range.
    w.intTag(quint8(0x05), quint32(QDateTime::currentSecsSinceEpoch()));
    w.intTag(quint8(0x0F), 0);
    // Bytes arrive strictly from the front, so one gap from Done to Size describes all that is
    // missing. A complete file has no gap.
    if (d.Done < d.Size)
        w.gap(0, d.Done, d.Size);
    return w.bytes();
}

bool DownloadSimulator::GrowData(const Download &d)
{
    // Sparse: the data file has the length of what has arrived, without costing the disk.
    QFile f(DataPath(d));
    // ReadWrite creates the file if it is missing and keeps what is there. Because of the
    // creating, a finished download must not come through here again once its data file has been
    // moved.
    if (!f.open(QIODevice::ReadWrite))
        return false;
    return f.resize(d.Done);
}

bool DownloadSimulator::WriteMet(Download &d, bool allowPause, bool withData)
{
    const QString path = MetPath(d);
    // Completes an earlier save of the same file first. This keeps at most one entry per path in
    // m_pending, which CompletePendingWrite() relies on, and closes the old handle before the file
    // is removed.
    CompletePendingWrite(path);
    // The data file grows before the metadata is written, so a reader does not find more bytes
    // counted than the data file is long.
    if (withData)
        GrowData(d);
    const QByteArray bytes = MetBytes(d);
    d.SinceWrite = 0;
    d.WrittenDone = d.Done;
    // As aMule saves: delete the file, create it again, write it field by field, close it.
    QFile::remove(path);
    // Shared, so that the open file can live on in m_pending after this method returns.
    // Unbuffered, so each small piece reaches the file at once and a reader can see it.
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    // The first seconds write whole files only, so a reader that starts along with us finds
    // every download at its first scan; later a save stops halfway now and then.
    const bool settled = qint64(m_ticks) * TickMs() >= 5000;
    qsizetype stopAt = bytes.size();
    // Stops after at least one byte and before the last one, so a paused save always has both a
    // written part and a rest. About three in ten saves stop.
    if (allowPause && settled && m_options.InPlaceWrites && m_rng.bounded(10) < 3)
        stopAt = 1 + qsizetype(m_rng.bounded(quint32(bytes.size() - 1)));
    if (!WritePieces(*file, QByteArrayView(bytes).first(stopAt)))
        return false;
    if (stopAt < bytes.size()) {
        m_pending.append({path, bytes.mid(stopAt), file});
        // Looks the save up by path when it fires, after 50 to 399 ms. The next tick may have
        // completed it already; then nothing is found.
        QTimer::singleShot(50 + int(m_rng.bounded(350)), this, [this, path] { CompletePendingWrite(path); });
        return true;
    }
    file->close();
    // Reached only by a save written in one go. A paused one gets its backup in
    // CompletePendingWrite(), so the .bak is not a copy of a half-written file.
    Backup(path);
    return true;
}

bool DownloadSimulator::WritePieces(QFile &file, QByteArrayView bytes)
{
    for (qsizetype at = 0; at < bytes.size();) {
        // Pieces are 1 to 8 bytes long, the last one cut to what is left.
        const qsizetype n = qMin<qsizetype>(1 + m_rng.bounded(8), bytes.size() - at);
        if (file.write(bytes.data() + at, n) != n)
            return false;
        at += n;
    }
    return true;
}

void DownloadSimulator::Backup(const QString &path)
{
    const QString bak = path + QStringLiteral(".bak");
    // QFile::copy() does not overwrite, so the old backup has to go first.
    QFile::remove(bak);
    QFile::copy(path, bak);
}

void DownloadSimulator::CompletePendingWrite(const QString &path)
{
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        if (m_pending.at(i).Path != path)
            continue;
        // Taken out of the list before writing, so CompletePendingWrites() comes to an end even
        // when a write fails.
        const PendingWrite w = m_pending.takeAt(i);
        WritePieces(*w.File, w.Rest);
        w.File->close();
        Backup(path);
        return;
    }
}

QStringList DownloadSimulator::PendingPaths() const
{
    QStringList paths;
    for (const PendingWrite &w : m_pending)
        paths << w.Path;
    return paths;
}

void DownloadSimulator::CompletePendingWrites()
{
    while (!m_pending.isEmpty())
        CompletePendingWrite(m_pending.first().Path);
}

void DownloadSimulator::Finish(int index)
{
    // A copy, since the download leaves the list here. References into m_downloads held by the
    // caller are invalid from now on.
    Download d = m_downloads.takeAt(index);
    d.Done = d.Size;
    const QString met = MetPath(d);
    // Completing a save also makes a new .bak, so it has to come before the removals below.
    CompletePendingWrite(met);
    const QString target = QDir(m_options.IncomingDir).filePath(d.Name);
    // Brings the data file to its full length, as the last bytes came after the latest save.
    GrowData(d);
    if (!QFile::rename(DataPath(d), target)) {
        // Another file system: make the finished file there, then drop the data file.
        QFile out(target);
        if (out.open(QIODevice::WriteOnly))
            out.resize(d.Size);
        QFile::remove(DataPath(d));
    }
    if (d.LeaveMetBehind) {
        // No pause, so the file left behind is whole, and no data, as growing it would create the
        // .part file that was just moved away.
        WriteMet(d, false, false); // the client forgot it: its last state, complete
        emit Event(QStringLiteral("finished %1 %2 (metadata left behind)").arg(numberText(d.Number), d.Name));
    } else {
        QFile::remove(met);
        QFile::remove(met + QStringLiteral(".bak"));
        emit Event(QStringLiteral("finished %1 %2").arg(numberText(d.Number), d.Name));
    }
}

void DownloadSimulator::Cancel(int index)
{
    const Download d = m_downloads.takeAt(index);
    // Closes the handle and makes the last .bak before the files are removed; the other way round
    // the backup could outlast the download.
    CompletePendingWrite(MetPath(d));
    QFile::remove(MetPath(d));
    QFile::remove(MetPath(d) + QStringLiteral(".bak"));
    QFile::remove(DataPath(d));
    emit Event(QStringLiteral("cancelled %1 %2").arg(numberText(d.Number), d.Name));
}

void DownloadSimulator::Step()
{
    ++m_ticks;
    // Nothing stays half-written for longer than one tick, even if its own timer is due later.
    CompletePendingWrites();
    const double dt = TickMs() / 1000.0;
    // Chance that an event with a mean time of `seconds` happens within this tick.
    auto chance = [this, dt](double seconds) { return m_rng.generateDouble() < dt / seconds; };

    for (int i = 0; i < m_downloads.size();) {
        Download &d = m_downloads[i];
        bool rewrite = false;
        if (d.Status == 1) {
            if (--d.PauseLeft <= 0) {
                d.Status = 0;
                d.Speed = d.TopSpeed * 0.5;
                rewrite = true;
                emit Event(QStringLiteral("resumed %1 %2").arg(numberText(d.Number), d.Name));
            }
        } else if (chance(240)) {
            d.Status = 1;
            // Draws 15 to 59 seconds and turns them into ticks: 15 seconds are 15 ticks normally
            // and 60 when fast.
            d.PauseLeft = int((15 + m_rng.bounded(45)) / dt);
            rewrite = true;
            emit Event(QStringLiteral("paused %1 %2").arg(numberText(d.Number), d.Name));
        } else if (chance(1800)) {
            Cancel(i);
            // The next download has moved to index i, so i is not raised; raising it would skip
            // that one. The same holds after Finish().
            continue;
        } else {
            if (d.Speed <= 0) {
                if (chance(25))
                    d.Speed = d.TopSpeed * (0.2 + 0.8 * m_rng.generateDouble());
            } else if (chance(120)) {
                d.Speed = 0; // lost its sources for a while
            } else {
                // A random walk: each tick changes the speed by up to 15 percent either way, held
                // between 5 and 100 percent of TopSpeed.
                d.Speed =
                    qBound(d.TopSpeed * 0.05, d.Speed * (0.85 + 0.3 * m_rng.generateDouble()), d.TopSpeed);
            }
            // The random fraction keeps parts of a byte from being lost: 750.25 becomes 751 in
            // about a quarter of the ticks and 750 otherwise. At speed 0 the sum stays below 1, so
            // nothing is gained.
            const double gained = d.Speed * dt + m_rng.generateDouble();
            d.Done = quint32(qMin<double>(d.Size, d.Done + std::floor(gained)));
            if (d.Done >= d.Size) {
                Finish(i);
                continue;
            }
        }
        // Saved when its state changed, and about once a second while bytes arrive; a download
        // that stands is not saved, as with aMule.
        ++d.SinceWrite;
        // SaveEvery() is 4 ticks of 250 ms or 1 tick of a second. A pause or resume is saved at
        // once, whatever the count says.
        if (rewrite || (d.Done != d.WrittenDone && d.SinceWrite >= SaveEvery()))
            WriteMet(d, true);
        ++i;
    }

    // At most one new download per tick, after 6 seconds on average, so the list fills up slowly
    // after several have ended.
    if (m_downloads.size() < m_options.Count && chance(6)) {
        m_downloads.append(NewDownload(0));
        const Download &d = m_downloads.last();
        WriteMet(m_downloads.last(), true);
        emit Event(QStringLiteral("new %1 %2").arg(numberText(d.Number), d.Name));
    }
}
