// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MetParser.h"
#include "SpeedMeter.h"
#include "SteadyClock.h"
#include "clsFileGap.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

class DirectoryHandle;

// One download, filled from eDonkey's metadata file (*.met) by GetInfos: what the file says, and
// what two reads in a row give (percent, speed).
class clsPartFile {
public:
    // Reads the metadata file at FileName (full path). Partial hashes are skipped unless Hashes is
    // true; gap tags are ignored unless Gaps is true. True when the tag list was read to its end and
    // the derived values (percent, speed, status) were computed. Reports nothing: every failure,
    // including a file cut short, is false, and LastProblem() says which it was.
    bool GetInfos(const QString &FileName, bool Hashes = false, bool Gaps = false);
    // The same for the file name in the directory folder, opened relative to it.
    bool GetInfos(const DirectoryHandle &folder, const QString &name, bool Hashes = false, bool Gaps = false);
    // The same for the bytes of a metadata file, without a file.
    bool ReadFrom(QByteArrayView bytes, bool Hashes = false, bool Gaps = false);
    // The same for values another source has read already (a client that tells its downloads
    // itself): the fields are taken as given and the derived values computed as after a read.
    bool ReadValues(const MetValues &values);
    // A read of the same bytes as the last read, without reading them: what a read of an unchanged
    // file gives (its time counts for the speed as a read's does). False, and nothing done, when
    // the last read failed or values have been set since; then the file is to be read.
    bool ReadUnchanged();
    // Why the last read failed; MetProblem::None after a successful one. The detail is the version
    // byte for an unknown version and errno for a failed read.
    MetProblem LastProblem() const { return m_Problem; }
    int LastProblemDetail() const { return m_ProblemDetail; }

    // The clock the reads are timed by; the speed is measured in its real time. The machine's
    // steady clock unless one is set; it must outlive the record.
    void setClock(const SteadyClock *clock) { m_clock = clock ? clock : &SteadyClock::system(); }
    // Milliseconds between the last two successful reads.
    qint32 TimerInterval() const;
    // Milliseconds since a read last saw the downloaded count change, as of the latest read
    // (also a failed one).
    qint32 TimerTicks() const;
    // When (on the record's clock) a read last saw the downloaded count change.
    qint64 LastGainAt() const { return m_speedMeter.lastChange(); }
    // Sizes, counts, offsets and speeds are 64-bit: downloads of 4 GB and more have them.
    qint64 BlockComplete() const { return m_BlockComplete; }
    // Bytes per second, whole.
    qint64 Speed() const;
    void setSpeed(qint64 Value)
    {
        m_Speed = double(Value);
        m_AsRead = false;
    }
    qint64 FirstGap() const { return m_FirstGap; }
    qint64 TotalMissing() const { return m_TotalMissing; }
    const QList<clsFileGap> &Gaps() const { return m_Gaps; }
    QString Status() const { return m_Status; }
    void setStatus(const QString &Value)
    {
        m_Status = Value;
        m_AsRead = false;
    }
    QString Priority() const { return m_Priority; }
    qint64 SizeCopied() const { return m_SizeCopied; }
    void setSizeCopied(qint64 Value)
    {
        m_SizeCopied = Value;
        m_AsRead = false;
    }
    qint32 PercentComplete() const { return m_PercentComplete; }
    void setPercentComplete(qint32 Value)
    {
        m_PercentComplete = Value;
        m_AsRead = false;
    }
    qint64 Size() const { return m_Size; }
    QString TempFileName() const { return m_TempFileName; }
    // True when TempFileName is not empty and names an existing file beside the metadata file.
    // A name that would leave that directory ("/", ".", "..") never counts.
    bool TempFileNameExist() const;
    QString FileFormat() const { return m_FileFormat; }
    QString FileType() const { return m_FileType; }
    QString FileName() const { return m_FileName; }
    const QStringList &PartialHashes() const { return m_PartialHashes; }
    qint32 NumberMetaTags() const { return m_NumberMetaTags; }
    qint32 NumberPartialHashes() const { return m_NumberPartialHashes; }
    QString id() const { return m_id; }
    QString PartDate() const { return m_PartDate; }
    qint16 Version() const { return m_Version; }
    // The directory of the metadata file, ending in its separator.
    QString MetFileDir() const { return m_MetFileDir; }

    // What the scan asks to decide whether the download's data file is still there. The original
    // client names it in tag 0x12; aMule and its relatives write no such tag, their data file is
    // the metadata file's name without ".met" ("003.part.met" -> "003.part"). When the last read
    // found no tag 0x12 (also when it was cut short before one), that name is tested instead, but
    // only once a read of this record has succeeded: a file that has never read stays out.
    bool DataFileExists() const;
    // The name DataFileExists tests in MetFileDir(); "" when there is none to test.
    QString DataFileName() const;
    // Whether the last read met tag 0x12.
    bool HasTempFileTag() const { return m_HasTempFileTag; }
    // Whether a read of this record has ever succeeded.
    bool HasBeenRead() const { return m_HasBeenRead; }

    // After a failed read (most often a file the client is rewriting at that moment) the scan puts
    // back what the last good read gave, so the list and the LCD keep showing the download instead
    // of blanks until the next scan. Only the time of the failed read, the version byte it read
    // and why it failed stay from it.
    void KeepLastGood(const clsPartFile &lastGood);

    // Decoders, public for the tests.
    // Text value of a tag: UTF-8 when the bytes are valid UTF-8 with at least one multi-byte
    // sequence (a byte-order mark dropped), else Windows-1252. NUL bytes are dropped either way.
    static QString BytesToText(const QByteArray &bytes);
    static QString BytesToHex(const QByteArray &bytes);
    // Little-endian 32-bit value of 8 hex digits; *ok is false (result 0) when the digits are
    // malformed or the value is 2^31 or more, which its signed result cannot hold. The reader
    // itself takes integer values straight from their bytes, up to 64 bits.
    static qint32 HexToLong(const QString &hex, bool *ok = nullptr);
    // 0..255, or -1 when the text is not exactly two hexadecimal digits.
    static qint32 HexByteValue(const QString &twoDigits);
    static QString PriorityText(const QByteArray &value);
    static QString StatusText(const QByteArray &value);

private:
    // The start of every read: the fields it fills start over, and it is timed.
    void beginRead(const QString &path);
    bool readBytes(QByteArrayView bytes, bool Hashes, bool Gaps);
    void takeValues(const MetValues &v);
    bool failed(MetProblem problem, int detail = 0);
    bool deriveValues(const MetValues &v);
    // The values derived from the downloaded count of a read.
    bool deriveFromCount(qint64 downloaded);

    qint16 m_Version = 0;
    QString m_PartDate;
    QString m_id;
    qint32 m_NumberPartialHashes = 0;
    qint32 m_NumberMetaTags = 0;
    QStringList m_PartialHashes;
    QString m_FileName;
    QString m_FileType;
    QString m_FileFormat;
    QString m_TempFileName;
    qint64 m_Size = 0;
    qint64 m_SizeCopied = 0;
    QString m_Priority;
    QString m_Status;
    QList<clsFileGap> m_Gaps;
    qint64 m_TotalMissing = 0;
    qint64 m_FirstGap = 0;
    qint64 m_BlockComplete = 0;
    qint32 m_PercentComplete = 0;
    QString m_MetFileDir;
    double m_Speed = 0;

    // Our own bookkeeping.
    QString m_MetFilePath; // path of the last read, whether or not it could be opened
    bool m_HasTempFileTag = false;
    bool m_HasBeenRead = false; // a successful read happened; the first one measures no speed
    bool m_AsRead = false;      // the values are those of the last read, which succeeded
    QString m_TagStatus;        // the status tag's text of the last read
    qint64 m_Downloaded = 0;    // the downloaded count of the last read
    MetProblem m_Problem = MetProblem::None;
    int m_ProblemDetail = 0;
    const SteadyClock *m_clock = &SteadyClock::system();
    SpeedMeter m_speedMeter;
    qint64 m_lastReadAt = 0; // when the latest read began, whether or not it succeeded
};
