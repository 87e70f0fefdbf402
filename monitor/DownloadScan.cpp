#include "DownloadScan.h"

#include "ActivityLog.h"
#include "AnsiText.h"
#include "FormatByte.h"
#include "basError.h"
#include "Settings.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <sys/stat.h>

namespace {

const QString TagOk = QStringLiteral("ok");
const QString TagCompleted = QStringLiteral("Completed");
const QString DefaultImage = QStringLiteral("Vellamor");
const QString FormName = QStringLiteral("frmInfo");

const char *const ColumnKeys[] = {"FileName", "FileFormat", "FileType", "Speed",   "SizeCopied",
                                  "Size",     "PercentComplete", "Status", "Priority"};

// The part after the last "." when that stands after the first character; "" otherwise.
QString extensionOf(const QString &text)
{
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? text.mid(dot + 1) : QString();
}

// An extension becomes part of a file name when the desktop's icon is looked up: it must not
// lead anywhere else.
bool isUsableExtension(const QString &ext)
{
    if (ext.isEmpty() || ext == QLatin1String(".") || ext == QLatin1String(".."))
        return false;
    for (QChar c : ext) {
        if (c == QLatin1Char('/') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

// The names of the regular files in dir (symbolic links to one count, hidden ones too) that
// match "*.met" in any case, sorted by name. Read straight from the directory entries: QDir made a
// QFileInfo and ran a regular expression for every entry, which cost more than reading the files.
QStringList metFileNames(const QString &dir)
{
    QStringList names;
    const QByteArray native = QFile::encodeName(dir);
    if (native.isEmpty() || native.contains('\0'))
        return names;
    DIR *d = ::opendir(native.constData());
    if (!d)
        return names;
    const int fd = ::dirfd(d);
    while (const dirent *e = ::readdir(d)) {
        const char *name = e->d_name;
        const size_t len = std::strlen(name);
        if (len < 4 || name[len - 4] != '.' || (name[len - 3] | 0x20) != 'm' ||
            (name[len - 2] | 0x20) != 'e' || (name[len - 1] | 0x20) != 't')
            continue;
        bool regular = e->d_type == DT_REG;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;
            regular = ::fstatat(fd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (!regular)
            continue;
        const QByteArray raw = QByteArray::fromRawData(name, qsizetype(len));
        QString decoded = QFile::decodeName(raw);
        // A name the file-name encoding cannot carry would never open again under its text.
        if (std::any_of(raw.cbegin(), raw.cend(), [](char c) { return quint8(c) >= 0x80; }) &&
            QFile::encodeName(decoded) != raw)
            continue;
        names.append(std::move(decoded));
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// The text as it may stand in a row: a control character becomes a blank. Most texts have
// none and are passed on without a copy.
QString rowText(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return AnsiText::BlankControls(text);
    }
    return text;
}

ErrorInfo errorFrom(const std::exception &e)
{
    return basError::OwnError(0, QString::fromLocal8Bit(e.what()));
}

// Runs one step; an unexpected failure is logged under procedure and the caller goes on.
template <typename F> void guarded(const QString &procedure, F &&step)
{
    try {
        step();
    } catch (const std::exception &e) {
        ReportFormError(errorFrom(e), FormName, procedure, false, true);
    } catch (...) {
        ReportFormError(basError::OwnError(0, QString()), FormName, procedure, false, true);
    }
}

} // namespace

QString ListRow::SubItem(int index) const
{
    if (index == 0)
        return Text;
    if (index < 1 || index > SubItemCount)
        return {};
    return SubItems[index - 1];
}

void ListRow::setSubItem(int index, const QString &text)
{
    if (index == 0)
        Text = text;
    else if (index >= 1 && index <= SubItemCount)
        SubItems[index - 1] = text;
}

QString ListRow::Column(const QString &columnKey) const
{
    return SubItem(DownloadScan::GetColumnIndex(columnKey));
}

void ListRow::setColumn(const QString &columnKey, const QString &text)
{
    setSubItem(DownloadScan::GetColumnIndex(columnKey), text);
}

DownloadScan::DownloadScan(const Settings &settings, QObject *parent) : QObject(parent), m_settings(settings)
{
    tmrGetInfo.setInterval(ScanInterval);
    tmrGetInfo.stop();
    connect(&tmrGetInfo, &QTimer::timeout, this, &DownloadScan::tmrGetInfo_Timer);
}

DownloadScan::~DownloadScan() = default;

qint16 DownloadScan::GetColumnIndex(const QString &columnKey)
{
    for (qint16 i = 0; i < qint16(std::size(ColumnKeys)); ++i) {
        if (columnKey == QLatin1String(ColumnKeys[i]))
            return i;
    }
    return -1;
}

bool DownloadScan::IniteDonkey()
{
    // An existing directory is enough, empty or not: downloads added later must be seen too.
    // The settings hold both directories with their separator.
    const QString tempVerz = m_settings.TempVerz();
    const bool usable = !tempVerz.isEmpty() && QFileInfo(tempVerz).isDir();
    if (!usable)
        tmrGetInfo.stop();
    else if (!tmrGetInfo.isActive())
        tmrGetInfo.start();
    return usable;
}

void DownloadScan::tmrGetInfo_Timer()
{
    if (m_scanning)
        return; // a tick inside a box of the running scan; the reconnect waits for its end
    guarded(QStringLiteral("tmrGetInfo_Timer"), [this] { UpdateInfo(); });
    if (AfterScan)
        guarded(QStringLiteral("tmrGetInfo_Timer"), [this] { AfterScan(); });
}

void DownloadScan::UpdateInfo()
{
    if (m_scanning)
        return;
    m_scanning = true;
    scanSteps();
    m_scanning = false;

    // Requests that came in while a box of this scan was open.
    if (m_clearCompletedPending) {
        m_clearCompletedPending = false;
        ClearCompleted();
    }
    if (m_clearPending) {
        m_clearPending = false;
        clear();
    }
}

void DownloadScan::scanSteps()
{
    const QString procedure = QStringLiteral("UpdateInfo");

    // 1. Directory check.
    const QString tempVerz = m_settings.TempVerz();
    if (tempVerz.isEmpty() || !QFileInfo(tempVerz).isDir()) {
        ActivityLog::instance().AddTxt(QStringLiteral("Verzeichnis '") + tempVerz +
                                           QStringLiteral("' nicht gefunden!"),
                                       true);
        return;
    }

    // 2. Discovery. The listing is complete before anything else touches the disk.
    guarded(procedure, [&] {
        const QStringList names = metFileNames(tempVerz);
        for (const QString &name : names) {
            if (m_clearPending)
                return;
            const QString key = tempVerz + name;
            ListRow &row = GetListItem(key, name, DefaultImage);
            if (!row.Tag.isEmpty())
                continue; // "Completed" stays frozen; "ok" cannot occur twice in a listing
            row.Tag = TagOk;
            clsPartFile &record = GetPartFile(key, clsPartFile());
            record.setTimerInterval(tmrGetInfo.interval());
            record.setTag(TagOk);
        }
    });

    // 3. Refresh.
    const int n = count();
    for (int i = 1; i <= n && i <= count() && !m_clearPending; ++i) {
        guarded(procedure, [&] {
            if (m_items[i - 1].record.Tag() == TagOk)
                GetInfo(i);
        });
        guarded(procedure, [&] {
            Item &item = m_items[i - 1];
            if (!item.record.DataFileExists()) {
                item.record.setTag(QString());
                item.row.Tag.clear();
            }
        });
        guarded(procedure, [&] { refreshIcon(i); });
    }

    // 4. Decision.
    guarded(procedure, [&] {
        for (int i = 1; i <= count() && !m_clearPending; ++i) {
            Item &item = m_items[i - 1];
            if (item.row.Tag == TagOk) {
                item.row.Tag.clear();
                item.record.setTag(QString());
            } else if (item.row.Tag.isEmpty()) {
                if (completedInIncoming(item.row.Text)) {
                    complete(i);
                } else {
                    removeAt(i);
                    --i;
                }
            }
        }
    });
}

void DownloadScan::refreshIcon(int i)
{
    if (m_items[i - 1].row.SmallIcon != DefaultImage || !m_icons)
        return;
    QString ext = m_items[i - 1].record.FileFormat();
    if (ext.isEmpty())
        ext = extensionOf(m_items[i - 1].row.Text);
    if (!isUsableExtension(ext))
        return;
    const QString k = ext.toLower();
    // A missing icon is no failure: the row keeps its default image and the next scan asks again.
    // The lookup may open a box (nested event loop); the list cannot change meanwhile, since
    // clearing waits for the scan's end.
    if (!ImageExists(k))
        m_icons->AddPsydoIcon(k);
    if (i <= count() && ImageExists(k)) {
        m_items[i - 1].row.SmallIcon = k;
        emit rowChanged(i - 1);
    }
}

bool DownloadScan::completedInIncoming(const QString &name) const
{
    const QString incoming = m_settings.Incoming();
    if (incoming.isEmpty() || name.isEmpty())
        return false;
    // It must lie directly in Incoming: no separator, no "." or "..", and hidden files do not count.
    if (name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return false;
    return QFileInfo(incoming + name).isFile();
}

void DownloadScan::complete(int i)
{
    Item &item = m_items[i - 1];
    item.row.setColumn(QStringLiteral("Status"), TagCompleted);
    item.row.setColumn(QStringLiteral("Speed"), FormatByte(0) + QStringLiteral("/s"));
    item.row.setColumn(QStringLiteral("SizeCopied"), item.row.Column(QStringLiteral("Size")));
    item.row.setColumn(QStringLiteral("PercentComplete"), QStringLiteral("100%"));
    item.record.setStatus(TagCompleted);
    item.record.setSpeed(0);
    item.record.setSizeCopied(item.record.Size());
    item.record.setPercentComplete(100);
    item.row.Tag = TagCompleted;
    item.record.setTag(TagCompleted);
    emit rowChanged(i - 1);
}

void DownloadScan::GetInfo(int i)
{
    if (i < 1 || i > count())
        return;
    const QString procedure = QStringLiteral("GetInfo");
    Item &item = m_items[i - 1];
    const clsPartFile lastGood = item.record;
    if (!item.record.GetInfos(item.row.Key)) {
        if (lastGood.HasBeenRead())
            item.record.KeepLastGood(lastGood);
        return;
    }
    const clsPartFile &r = item.record;
    ListRow &row = item.row;
    static const int Columns[] = {
        GetColumnIndex(QStringLiteral("FileName")),   GetColumnIndex(QStringLiteral("FileFormat")),
        GetColumnIndex(QStringLiteral("FileType")),   GetColumnIndex(QStringLiteral("Speed")),
        GetColumnIndex(QStringLiteral("Size")),       GetColumnIndex(QStringLiteral("SizeCopied")),
        GetColumnIndex(QStringLiteral("PercentComplete")), GetColumnIndex(QStringLiteral("Status")),
        GetColumnIndex(QStringLiteral("Priority"))};
    int step = 0;
    const auto put = [&](auto text) {
        guarded(procedure, [&] { row.setSubItem(Columns[step], rowText(text())); });
        ++step;
    };
    put([&] { return r.FileName(); });
    put([&] { return r.FileFormat(); });
    put([&] { return r.FileType(); });
    put([&] { return FormatByte(r.Speed()) + QStringLiteral("/s"); });
    put([&] { return FormatByte(r.Size()); });
    put([&] { return FormatByte(r.SizeCopied()); });
    put([&] { return QString::number(r.PercentComplete()) + QLatin1Char('%'); });
    put([&] { return r.Status(); });
    put([&] { return r.Priority(); });
    emit rowChanged(i - 1);
}

void DownloadScan::ClearCompleted()
{
    if (m_scanning) {
        m_clearCompletedPending = true;
        return;
    }
    for (int i = 1; i <= count(); ++i) {
        if (m_items[i - 1].row.Tag == TagCompleted) {
            removeAt(i);
            --i;
        }
    }
}

bool DownloadScan::PartFileExists(const QString &key) const { return m_index.contains(key); }

bool DownloadScan::ListItemExists(const QString &key) const { return m_index.contains(key); }

bool DownloadScan::ImageExists(const QString &imageKey) const
{
    return m_icons && m_icons->ImageExists(imageKey);
}

int DownloadScan::append(const QString &key, const QString &text, const QString &iconKey,
                         const clsPartFile &record)
{
    Item item{record, ListRow()};
    item.row.Key = key;
    item.row.Text = text;
    item.row.Icon = iconKey;
    item.row.SmallIcon = iconKey;
    m_items.append(std::move(item));
    const int pos0 = int(m_items.size()) - 1;
    m_index.insert(key, pos0);
    emit rowInserted(pos0);
    return pos0;
}

clsPartFile &DownloadScan::GetPartFile(const QString &key, const clsPartFile &record)
{
    auto it = m_index.constFind(key);
    if (it != m_index.constEnd())
        return m_items[*it].record;
    const int pos0 = append(key, QFileInfo(key).fileName(), DefaultImage, record);
    return m_items[pos0].record;
}

ListRow &DownloadScan::GetListItem(const QString &key, const QString &text, const QString &iconKey)
{
    auto it = m_index.constFind(key);
    if (it != m_index.constEnd())
        return m_items[*it].row;
    const int pos0 = append(key, text, iconKey, clsPartFile());
    return m_items[pos0].row;
}

int DownloadScan::indexOf(const QString &key) const
{
    auto it = m_index.constFind(key);
    return it == m_index.constEnd() ? 0 : *it + 1;
}

const clsPartFile *DownloadScan::PartFileByKey(const QString &key) const
{
    const int i = indexOf(key);
    return i ? &m_items[i - 1].record : nullptr;
}

const ListRow *DownloadScan::RowByKey(const QString &key) const
{
    const int i = indexOf(key);
    return i ? &m_items[i - 1].row : nullptr;
}

void DownloadScan::reindexFrom(int pos0)
{
    for (int p = pos0; p < int(m_items.size()); ++p)
        m_index[m_items[p].row.Key] = p;
}

void DownloadScan::removeAt(int i)
{
    if (i < 1 || i > count())
        return;
    m_index.remove(m_items[i - 1].row.Key);
    m_items.removeAt(i - 1);
    reindexFrom(i - 1);
    emit rowRemoved(i - 1);
}

void DownloadScan::clear()
{
    if (m_scanning) {
        m_clearPending = true;
        return;
    }
    m_items.clear();
    m_index.clear();
    emit reset();
}
