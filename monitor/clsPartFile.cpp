// SPDX-License-Identifier: GPL-3.0-or-later
#include "clsPartFile.h"

#include "DirectoryHandle.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <unistd.h>

namespace {

// Far beyond any metadata file; keeps a stray huge "*.met" from being loaded into memory.
constexpr qint64 MaxMetFileSize = 64 * 1024 * 1024;
constexpr qint64 FirstReadSize = 16 * 1024;

// Closes the descriptor on every way out.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Whole file in as few reads as it takes, into buffer (kept between reads, so a scan does not
// allocate per file); size is the byte count read. 0, or the errno of the failure (EFBIG for an
// absurdly large file). Plain reads: a mapping would fault when the client truncates the file
// meanwhile.
int readWhole(int fd, QByteArray &buffer, qint64 &size)
{
    if (buffer.size() < FirstReadSize)
        buffer.resize(FirstReadSize);
    size = 0;
    for (;;) {
        const qint64 want = buffer.size() - size;
        const ssize_t n = ::read(fd, buffer.data() + size, size_t(want));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno ? errno : EIO;
        }
        size += n;
        if (n < want)
            return 0; // a regular file reads short only at its end
        if (buffer.size() >= MaxMetFileSize)
            return EFBIG;
        buffer.resize(buffer.size() * 2);
    }
}

// One buffer per thread for the whole file; a stray large file does not keep its memory.
QByteArray &readBuffer()
{
    thread_local QByteArray buffer;
    if (buffer.size() > 4 * FirstReadSize)
        buffer = QByteArray();
    return buffer;
}

MetProblem problemOfErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return MetProblem::Missing;
    case EACCES:
    case EPERM:
        return MetProblem::NoPermission;
    case EFBIG:
        return MetProblem::TooLarge;
    default:
        return MetProblem::ReadError;
    }
}

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/'));
}

} // namespace

QString clsPartFile::BytesToText(const QByteArray &bytes)
{
    return MetParser::TextOf(bytes);
}

QString clsPartFile::BytesToHex(const QByteArray &bytes)
{
    return MetParser::HexOf(bytes);
}

qint32 clsPartFile::HexByteValue(const QString &twoDigits)
{
    if (twoDigits.size() != 2)
        return -1;
    bool ok = false;
    const int v = twoDigits.toInt(&ok, 16);
    return ok ? v : -1;
}

qint32 clsPartFile::HexToLong(const QString &hex, bool *ok)
{
    if (ok)
        *ok = false;
    if (hex.size() != 8)
        return 0;
    qint64 value = 0;
    qint64 factor = 1;
    for (int i = 0; i < 4; ++i) {
        const qint32 b = HexByteValue(hex.mid(i * 2, 2));
        if (b < 0)
            return 0;
        value += b * factor;
        factor *= 256;
    }
    if (value > std::numeric_limits<qint32>::max())
        return 0;
    if (ok)
        *ok = true;
    return qint32(value);
}

QString clsPartFile::PriorityText(const QByteArray &value)
{
    return MetParser::PriorityOf(value);
}

QString clsPartFile::StatusText(const QByteArray &value)
{
    return MetParser::StatusOf(value);
}

qint64 clsPartFile::Speed() const
{
    const double r = std::nearbyint(m_Speed);
    // 2^63 as a double; the largest qint64 is not a double.
    constexpr double Limit = 9223372036854775808.0;
    if (r >= Limit)
        return std::numeric_limits<qint64>::max();
    if (r <= -Limit)
        return std::numeric_limits<qint64>::min();
    return qint64(r);
}

bool clsPartFile::TempFileNameExist() const
{
    if (!isPlainFileName(m_TempFileName))
        return false;
    return DirectoryHandle(m_MetFileDir).isRegularFile(m_TempFileName);
}

QString clsPartFile::DataFileName() const
{
    // Until a read has succeeded we cannot tell a client without tag 0x12 from a file that is no
    // download of ours (another format version, a size past the data model): only the tag counts.
    if (m_HasTempFileTag || !m_HasBeenRead)
        return isPlainFileName(m_TempFileName) ? m_TempFileName : QString();
    // The metadata file's own name without ".met", in the same directory.
    const qsizetype nameStart = m_MetFilePath.lastIndexOf(QLatin1Char('/')) + 1;
    if (m_MetFilePath.size() - nameStart <= 4 ||
        !m_MetFilePath.endsWith(QLatin1String(".met"), Qt::CaseInsensitive))
        return {};
    return m_MetFilePath.mid(nameStart, m_MetFilePath.size() - nameStart - 4);
}

bool clsPartFile::DataFileExists() const
{
    const QString name = DataFileName();
    return !name.isEmpty() && DirectoryHandle(m_MetFileDir).isRegularFile(name);
}

void clsPartFile::beginRead(const QString &path)
{
    // Fields this read fills start over; the speed bookkeeping carries over.
    m_Version = 0;
    m_PartDate.clear();
    m_id.clear();
    m_FileName.clear();
    m_FileType.clear();
    m_FileFormat.clear();
    m_TempFileName.clear();
    m_Priority.clear();
    m_Status.clear();
    m_NumberPartialHashes = 0;
    m_NumberMetaTags = 0;
    m_Size = 0;
    m_TotalMissing = 0;
    m_FirstGap = 0;
    m_BlockComplete = 0;
    m_PercentComplete = 0;
    m_PartialHashes.clear();
    m_Gaps.clear();
    m_HasTempFileTag = false;
    m_AsRead = false;
    m_Problem = MetProblem::None;
    m_ProblemDetail = 0;
    if (!path.isNull())
        m_MetFilePath = path;
    m_lastReadAt = m_clock->msecs();
}

bool clsPartFile::failed(MetProblem problem, int detail)
{
    m_Problem = problem;
    m_ProblemDetail = detail;
    return false;
}

bool clsPartFile::GetInfos(const QString &FileName, bool Hashes, bool Gaps)
{
    // Opened relative to its directory, so a full path longer than PATH_MAX still reads.
    const qsizetype slash = FileName.lastIndexOf(QLatin1Char('/'));
    const DirectoryHandle folder(FileName.left(slash + 1));
    return GetInfos(folder, FileName.mid(slash + 1), Hashes, Gaps);
}

bool clsPartFile::GetInfos(const DirectoryHandle &folder, const QString &name, bool Hashes, bool Gaps)
{
    const QString path = folder.path() + name;
    beginRead(path);

    // Read-only; on Linux another program can go on writing or replacing the file meanwhile.
    FileDescriptor file;
    file.fd = folder.openForReading(name);
    const int openError = file.fd < 0 ? (errno ? errno : EIO) : 0;
    // A missing file is just false; one that is there but cannot be opened keeps its directory.
    if (openError == ENOENT || openError == ENOTDIR || (!folder.isOpen() && openError))
        return failed(problemOfErrno(openError), openError);
    if (m_MetFileDir != folder.path())
        m_MetFileDir = folder.path();
    if (openError)
        return failed(problemOfErrno(openError), openError);

    // The whole file at once (it is small), closed before it is parsed.
    QByteArray &buffer = readBuffer();
    qint64 size = 0;
    if (const int error = readWhole(file.fd, buffer, size))
        return failed(problemOfErrno(error), error);
    ::close(file.fd);
    file.fd = -1;
    return readBytes(QByteArrayView(buffer.constData(), size), Hashes, Gaps);
}

bool clsPartFile::ReadFrom(QByteArrayView bytes, bool Hashes, bool Gaps)
{
    beginRead(QString());
    return readBytes(bytes, Hashes, Gaps);
}

bool clsPartFile::readBytes(QByteArrayView bytes, bool Hashes, bool Gaps)
{
    MetValues v;
    const MetParser::Result result = MetParser::Parse(bytes, Hashes, Gaps, v);
    // What was read before a failure stays, as the fields were filled one by one.
    takeValues(v);
    if (!result.ok())
        return failed(result.problem, result.detail);
    if (!deriveValues(v))
        return false;
    m_AsRead = !Hashes && !Gaps; // the same bytes would read the same again
    return true;
}

bool clsPartFile::ReadValues(const MetValues &values)
{
    beginRead(QString());
    takeValues(values);
    return deriveValues(values);
}

void clsPartFile::takeValues(const MetValues &v)
{
    m_Version = qint16(v.Version);
    m_PartDate = v.PartDate;
    m_id = v.id;
    m_NumberPartialHashes = v.NumberPartialHashes;
    m_NumberMetaTags = v.NumberMetaTags;
    m_PartialHashes = v.PartialHashes;
    m_FileName = v.FileName;
    m_FileType = v.FileType;
    m_FileFormat = v.FileFormat;
    m_TempFileName = v.TempFileName;
    m_HasTempFileTag = v.HasTempFileTag;
    m_Size = v.Size;
    m_Priority = v.Priority;
    m_Status = v.Status;
    m_Gaps = v.Gaps;
}

bool clsPartFile::deriveValues(const MetValues &v)
{
    m_TotalMissing = v.MissingTotal;
    m_FirstGap = v.SmallestGapStart;
    m_BlockComplete = m_NumberMetaTags > 0 ? m_FirstGap / m_NumberMetaTags : 0;
    if (!deriveFromCount(v.Downloaded))
        return false;
    m_TagStatus = v.Status;
    m_Downloaded = v.Downloaded;
    return true;
}

bool clsPartFile::ReadUnchanged()
{
    if (!m_AsRead || m_Problem != MetProblem::None)
        return false;
    m_lastReadAt = m_clock->msecs();
    m_Status = m_TagStatus;
    return deriveFromCount(m_Downloaded);
}

bool clsPartFile::deriveFromCount(qint64 downloaded)
{
    if (m_Size == 0)
        return failed(MetProblem::NoSize);
    // downloaded * 100 can pass 2^63; its 128-bit product cannot.
    __extension__ typedef __int128 Wide;
    const Wide percent = Wide(downloaded) * 100 / m_Size;
    if (percent > std::numeric_limits<qint32>::max())
        return failed(MetProblem::ValueTooLarge);
    // A count past the size (a damaged or hand-made file) is a whole download, not 200 %.
    m_PercentComplete = qint32(std::min<Wide>(percent, 100));

    // Speed over the real time between the reads that saw the bytes arrive. The first read has
    // nothing to compare.
    m_speedMeter.add(m_lastReadAt, downloaded);
    m_Speed = m_speedMeter.speed();
    if (Speed() > 0)
        m_Status = QStringLiteral("Transferring...");
    m_SizeCopied = downloaded;
    m_HasBeenRead = true;
    return true;
}

void clsPartFile::KeepLastGood(const clsPartFile &lastGood)
{
    const qint64 readAt = m_lastReadAt;
    const qint16 version = m_Version;
    const MetProblem problem = m_Problem;
    const int detail = m_ProblemDetail;
    *this = lastGood;
    m_lastReadAt = readAt;
    m_Version = version;
    m_Problem = problem;
    m_ProblemDetail = detail;
}

qint32 clsPartFile::TimerInterval() const
{
    return qint32(std::clamp<qint64>(m_speedMeter.lastInterval(), 0, std::numeric_limits<qint32>::max()));
}

qint32 clsPartFile::TimerTicks() const
{
    if (!m_speedMeter.hasReads())
        return 0;
    return qint32(
        std::clamp<qint64>(m_lastReadAt - m_speedMeter.lastChange(), 0, std::numeric_limits<qint32>::max()));
}
