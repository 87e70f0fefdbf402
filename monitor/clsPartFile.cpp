#include "clsPartFile.h"

#include "AnsiText.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

// Checked access to the bytes of one metadata file. Every take fails, instead of inventing
// bytes, when the file ends before the declared contents: eDonkey rewrites these files while we
// read them, so cut-short files are routine.
class MetReader {
public:
    explicit MetReader(QByteArrayView data) : m_data(data) {}

    bool skip(qint64 n)
    {
        if (n < 0 || n > remaining())
            return false;
        m_pos += n;
        return true;
    }
    bool take(qint64 n, QByteArrayView &out)
    {
        if (n < 0 || n > remaining())
            return false;
        out = m_data.sliced(m_pos, n);
        m_pos += n;
        return true;
    }
    bool u8(quint32 &v) { return fixed(1, v); }
    bool u16(quint32 &v) { return fixed(2, v); }
    bool u32(quint32 &v) { return fixed(4, v); }
    qint64 remaining() const { return m_data.size() - m_pos; }

private:
    bool fixed(int n, quint32 &v)
    {
        if (n > remaining())
            return false;
        v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | quint8(m_data[m_pos + i]);
        m_pos += n;
        return true;
    }

    QByteArrayView m_data;
    qint64 m_pos = 0;
};

namespace {

constexpr quint8 AcceptedVersion = 0xE0;
constexpr qint32 NoGap = std::numeric_limits<qint32>::max();
// Far beyond any metadata file; keeps a stray huge "*.met" from being loaded into memory.
constexpr qint64 MaxMetFileSize = 64 * 1024 * 1024;
constexpr qint64 FirstReadSize = 16 * 1024;

// The 4 little-endian bytes of an integer value; false when it is 2^31 or more, which does not
// fit the record. Same result as HexToLong(BytesToHex(bytes)), without the detour through text.
bool int32Value(QByteArrayView bytes, qint32 &value)
{
    const quint32 v = quint32(quint8(bytes[0])) | quint32(quint8(bytes[1])) << 8 |
                      quint32(quint8(bytes[2])) << 16 | quint32(quint8(bytes[3])) << 24;
    if (v > quint32(std::numeric_limits<qint32>::max()))
        return false;
    value = qint32(v);
    return true;
}

// Native form of a path for the system calls; false for a name no file can have (an embedded
// NUL would silently cut the path short).
bool nativePath(const QString &path, QByteArray &native)
{
    native = QFile::encodeName(path);
    return !native.isEmpty() && !native.contains('\0');
}

// Whether path names a regular file, following symbolic links (what QFileInfo::isFile says).
bool isRegularFile(const QString &path)
{
    QByteArray native;
    struct stat st;
    return nativePath(path, native) && ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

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
// allocate per file); size is the byte count read. False when it cannot be read (a directory,
// an I/O error) or is absurdly large. Plain reads: a mapping would fault when the client
// truncates the file meanwhile.
bool readWhole(int fd, QByteArray &buffer, qint64 &size)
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
            return false;
        }
        size += n;
        if (n < want)
            return true; // a regular file reads short only at its end
        if (buffer.size() >= MaxMetFileSize)
            return false;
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

QString hexText(QByteArrayView bytes)
{
    static constexpr char16_t Digits[] = u"0123456789ABCDEF";
    QString text(bytes.size() * 2, Qt::Uninitialized);
    QChar *out = text.data();
    for (char c : bytes) {
        const auto b = quint8(c);
        *out++ = QChar(Digits[b >> 4]);
        *out++ = QChar(Digits[b & 0x0F]);
    }
    return text;
}

bool isGapNumber(QByteArrayView digits, qint32 &number)
{
    if (digits.isEmpty() || digits.size() > 9)
        return false;
    number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + (c - '0');
    }
    return true;
}

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/'));
}

} // namespace

QString clsPartFile::BytesToText(const QByteArray &bytes) { return textOf(bytes); }

QString clsPartFile::textOf(QByteArrayView bytes)
{
    bool high = false;
    bool nul = false;
    for (char c : bytes) {
        high |= quint8(c) >= 0x80;
        nul |= c == '\0';
    }
    // Plain ASCII reads the same in both encodings; names usually are.
    if (!high && !nul)
        return QString::fromLatin1(bytes);

    QByteArray b = bytes.toByteArray();
    if (nul)
        b.removeIf([](char c) { return c == '\0'; });
    if (!high)
        return QString::fromLatin1(b);

    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(b);
    if (!utf8.hasError()) {
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    return AnsiText::Decode(b);
}

QString clsPartFile::BytesToHex(const QByteArray &bytes) { return hexText(bytes); }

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

QString clsPartFile::PriorityText(const QByteArray &value) { return priorityOf(value); }

QString clsPartFile::priorityOf(QByteArrayView value)
{
    const int b = value.isEmpty() ? 0 : quint8(value[0]);
    switch (b) {
    case 0:
        return QStringLiteral("Niedrig");
    case 1:
        return QStringLiteral("Normal");
    case 2:
        return QStringLiteral("Hoch");
    default:
        return QStringLiteral("Unknown Priority ") + QString::number(b);
    }
}

QString clsPartFile::StatusText(const QByteArray &value) { return statusOf(value); }

QString clsPartFile::statusOf(QByteArrayView value)
{
    const int b = value.isEmpty() ? 0 : quint8(value[0]);
    switch (b) {
    case 0:
        return QStringLiteral("Looking...");
    case 1:
        return QStringLiteral("Paused");
    default:
        return QStringLiteral("Unknown Status ") + QString::number(b);
    }
}

qint32 clsPartFile::Speed() const
{
    const double r = std::nearbyint(m_Speed);
    if (r >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (r <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return qint32(r);
}

bool clsPartFile::TempFileNameExist() const
{
    if (!isPlainFileName(m_TempFileName))
        return false;
    return isRegularFile(m_MetFileDir + m_TempFileName);
}

bool clsPartFile::DataFileExists() const
{
    // Until a read has succeeded we cannot tell a client without tag 0x12 from a file that is no
    // download of ours (another format version, a size past the data model): only the tag counts.
    if (m_HasTempFileTag || !m_HasBeenRead)
        return TempFileNameExist();
    // The metadata file's own name without ".met", in the same directory.
    const qsizetype nameStart = m_MetFilePath.lastIndexOf(QLatin1Char('/')) + 1;
    if (m_MetFilePath.size() - nameStart <= 4 ||
        !m_MetFilePath.endsWith(QLatin1String(".met"), Qt::CaseInsensitive))
        return false;
    return isRegularFile(m_MetFilePath.chopped(4));
}

bool clsPartFile::GetInfos(const QString &FileName, bool Hashes, bool Gaps)
{
    // Fields this read fills start over; the speed bookkeeping and Tag carry over.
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
    m_MetFilePath = FileName;

    m_lastReadAt = m_clock->msecs();

    // Read-only; on Linux another program can go on writing or replacing the file meanwhile.
    // Non-blocking, so that a pipe put in the file's place cannot stall the scan (no effect on
    // regular files).
    QByteArray native;
    FileDescriptor file;
    const bool nameOk = nativePath(FileName, native);
    if (nameOk)
        file.fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file.fd < 0) {
        // A missing file is just false; one that is there but cannot be opened keeps its directory.
        struct stat st;
        if (!nameOk || ::stat(native.constData(), &st) != 0)
            return false;
    }
    const qsizetype slash = FileName.lastIndexOf(QLatin1Char('/'));
    if (m_MetFileDir.size() != slash + 1 || !FileName.startsWith(m_MetFileDir))
        m_MetFileDir = FileName.left(slash + 1);
    if (file.fd < 0)
        return false;

    // The whole file at once (it is small), closed before it is parsed.
    QByteArray &buffer = readBuffer();
    qint64 size = 0;
    if (!readWhole(file.fd, buffer, size))
        return false;
    ::close(file.fd);
    file.fd = -1;
    const QByteArrayView data(buffer.constData(), size);

    MetReader in(data);
    quint32 v = 0;
    QByteArrayView bytes;

    if (!in.u8(v))
        return false;
    m_Version = qint16(v);
    if (v != AcceptedVersion)
        return false;
    if (!in.take(4, bytes))
        return false;
    m_PartDate = hexText(bytes);
    if (!in.take(16, bytes))
        return false;
    m_id = hexText(bytes);
    if (!in.u16(v))
        return false;
    m_NumberPartialHashes = qint32(v);
    if (Hashes) {
        for (quint32 i = 0; i < v; ++i) {
            if (!in.take(16, bytes))
                return false;
            m_PartialHashes.append(hexText(bytes));
        }
    } else if (!in.skip(qint64(16) * v)) {
        return false;
    }
    if (!in.u32(v) || v > quint32(std::numeric_limits<qint32>::max()))
        return false;
    m_NumberMetaTags = qint32(v);

    qint32 downloaded = 0;
    qint32 smallestStart = NoGap;
    qint32 missingTotal = 0;
    if (!readTags(in, Gaps, downloaded, smallestStart, missingTotal))
        return false;
    return deriveValues(downloaded, smallestStart, missingTotal);
}

bool clsPartFile::readTags(MetReader &in, bool Gaps, qint32 &downloaded, qint32 &smallestStart,
                           qint32 &missingTotal)
{
    qint32 latestStart = 0;
    bool gapOpen = false;
    clsFileGap current;
    QByteArrayView name;
    QByteArrayView value;

    for (qint32 t = 0; t < m_NumberMetaTags; ++t) {
        quint32 type = 0;
        if (!in.u8(type))
            return false;
        if (type & 0x80) {
            // Compact form: one name byte, no length field.
            type &= 0x7F;
            if (!in.take(1, name))
                return false;
        } else {
            quint32 k = 0;
            if (!in.u16(k) || k == 0 || !in.take(k, name))
                return false;
        }

        quint32 n = 0;
        switch (type) {
        case 2: // text
            if (!in.u16(n) || !in.take(n, value))
                return false;
            if (name.size() == 1) {
                switch (quint8(name[0])) {
                case 0x01:
                    m_FileName = textOf(value);
                    break;
                case 0x03:
                    m_FileType = textOf(value);
                    break;
                case 0x04:
                    m_FileFormat = textOf(value);
                    break;
                case 0x12:
                    m_TempFileName = textOf(value);
                    m_HasTempFileTag = true;
                    break;
                default:
                    break;
                }
            }
            continue;
        case 3: { // 32-bit integer
            if (!in.take(4, value))
                return false;
            bool ok = true;
            if (name.size() == 1) {
                switch (quint8(name[0])) {
                case 0x02:
                    ok = int32Value(value, m_Size);
                    break;
                case 0x08:
                    ok = int32Value(value, downloaded);
                    break;
                case 0x13:
                    m_Priority = priorityOf(value);
                    break;
                case 0x14:
                    m_Status = statusOf(value);
                    break;
                default:
                    break;
                }
            } else if (Gaps && quint8(name[0]) == 0x09) {
                qint32 start = 0;
                qint32 number = 0;
                if (!int32Value(value, start) || !isGapNumber(name.sliced(1), number))
                    return false;
                current = clsFileGap();
                current.setGapStart(start);
                current.setGapNumber(number);
                gapOpen = true;
                latestStart = start;
                smallestStart = qMin(smallestStart, start);
            } else if (Gaps && quint8(name[0]) == 0x0A) {
                qint32 end = 0;
                if (!int32Value(value, end))
                    return false;
                // An end with no start before it closes nothing.
                if (gapOpen) {
                    const qint64 missing = qint64(end) - latestStart;
                    const qint64 total = missingTotal + missing;
                    if (total > std::numeric_limits<qint32>::max() ||
                        total < std::numeric_limits<qint32>::min())
                        return false;
                    current.setGapEnd(end);
                    current.setGapBytesMissing(qint32(missing));
                    missingTotal = qint32(total);
                    m_Gaps.append(current);
                    gapOpen = false;
                }
            }
            if (!ok)
                return false;
            continue;
        }
        // Types the original client does not write here; sized so the next tag is found.
        case 1: // hash
            n = 16;
            break;
        case 4: // float
            n = 4;
            break;
        case 5: // bool
        case 9: // 8-bit integer
            n = 1;
            break;
        case 8: // 16-bit integer
            n = 2;
            break;
        case 0x0B: // 64-bit integer
            n = 8;
            break;
        case 6: // bool array: bit count, then the bits
            if (!in.u16(n))
                return false;
            n = (n + 7) / 8;
            break;
        case 7: // blob
            if (!in.u32(n))
                return false;
            break;
        case 0x0A: // short blob
            if (!in.u8(n))
                return false;
            break;
        default:
            if (type >= 0x11 && type <= 0x20) { // short string of fixed length
                n = type - 0x10;
                break;
            }
            return false; // cannot be sized: reading on would be guesswork
        }
        // aMule writes priority and status as 8-bit tags, and sizes of large files as 64-bit
        // tags; short strings may carry the names. Known one-byte names are read from these too.
        if (name.size() == 1 && (type == 8 || type == 9 || type == 0x0B || type >= 0x11)) {
            if (!in.take(n, value))
                return false;
            const quint8 id = quint8(name[0]);
            if (type >= 0x11) {
                if (id == 0x01)
                    m_FileName = textOf(value);
                else if (id == 0x03)
                    m_FileType = textOf(value);
                else if (id == 0x04)
                    m_FileFormat = textOf(value);
                else if (id == 0x12) {
                    m_TempFileName = textOf(value);
                    m_HasTempFileTag = true;
                }
                continue;
            }
            quint64 wide = 0;
            for (qsizetype b = value.size() - 1; b >= 0; --b)
                wide = (wide << 8) | quint8(value[b]);
            if ((id == 0x02 || id == 0x08) && wide > quint64(std::numeric_limits<qint32>::max()))
                return false; // outside the 32-bit data model, like a 32-bit value of 2^31 or more
            if (id == 0x02)
                m_Size = qint32(wide);
            else if (id == 0x08)
                downloaded = qint32(wide);
            else if (id == 0x13)
                m_Priority = priorityOf(value.first(1));
            else if (id == 0x14)
                m_Status = statusOf(value.first(1));
            continue;
        }
        if (!in.skip(n))
            return false;
    }
    return true;
}

bool clsPartFile::deriveValues(qint32 downloaded, qint32 smallestStart, qint32 missingTotal)
{
    m_TotalMissing = missingTotal;
    m_FirstGap = smallestStart;
    m_BlockComplete = m_NumberMetaTags > 0 ? m_FirstGap / m_NumberMetaTags : 0;
    if (m_Size == 0)
        return false;
    const qint64 percent = qint64(downloaded) * 100 / m_Size;
    if (percent > std::numeric_limits<qint32>::max())
        return false;
    m_PercentComplete = qint32(percent);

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
    *this = lastGood;
    m_lastReadAt = readAt;
    m_Version = version;
}

qint32 clsPartFile::TimerInterval() const
{
    return qint32(std::clamp<qint64>(m_speedMeter.lastInterval(), 0, std::numeric_limits<qint32>::max()));
}

qint32 clsPartFile::TimerTicks() const
{
    if (!m_speedMeter.hasReads())
        return 0;
    return qint32(std::clamp<qint64>(m_lastReadAt - m_speedMeter.lastChange(), 0, std::numeric_limits<qint32>::max()));
}
