#include "DownloadScan.h"

#include "ActivityLog.h"
#include "AnsiText.h"
#include "FormatByte.h"
#include "IncomingFiles.h"
#include "TempFolder.h"
#include "basError.h"
#include "Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <exception>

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
template <typename F> void guarded(ActivityLog &log, const QString &procedure, F &&step)
{
    try {
        step();
    } catch (const std::exception &e) {
        ReportFormError(log, errorFrom(e), FormName, procedure, false, true);
    } catch (...) {
        ReportFormError(log, basError::OwnError(0, QString()), FormName, procedure, false, true);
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

DownloadScan::DownloadScan(const Settings &settings, ActivityLog &log, QObject *parent)
    : QObject(parent), m_settings(settings), m_log(log)
{
    tmrGetInfo.setInterval(ScanInterval);
    tmrGetInfo.stop();
    connect(&tmrGetInfo, &QTimer::timeout, this, &DownloadScan::tmrGetInfo_Timer);
    m_secondLook.setSingleShot(true);
    m_secondLook.setInterval(SecondLookDelay);
    connect(&m_secondLook, &QTimer::timeout, this, &DownloadScan::SecondLook);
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
    guarded(m_log, QStringLiteral("tmrGetInfo_Timer"), [this] { UpdateInfo(); });
    if (AfterScan)
        guarded(m_log, QStringLiteral("tmrGetInfo_Timer"), [this] { AfterScan(); });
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

    // 1. Directory check: the listing itself. It is complete before anything else touches the
    // disk.
    const QString tempVerz = m_settings.TempVerz();
    const TempFolder::MetListing listing = TempFolder::MetFiles(tempVerz);
    if (listing.error) {
        guarded(m_log, procedure, [&] { folderUnusable(TempFolder::Problem(tempVerz, listing.error)); });
        return;
    }
    m_folderMessage.clear();

    // 2. Discovery.
    guarded(m_log, procedure, [&] {
        for (Item &item : m_items) {
            item.listedBefore = item.listed;
            item.listed = false;
        }
        for (const QString &name : listing.names) {
            if (m_clearPending)
                return;
            const QString key = tempVerz + name;
            ListRow &row = GetListItem(key, name, DefaultImage);
            m_items[m_index.value(key)].listed = true;
            if (!row.Tag.isEmpty())
                continue; // "Completed" stays frozen; "ok" cannot occur twice in a listing
            row.Tag = TagOk;
            clsPartFile &record = GetPartFile(key, clsPartFile());
            record.setClock(m_clock);
            record.setTag(TagOk);
        }
    });

    // 3. Refresh.
    const int n = count();
    for (int i = 1; i <= n && i <= count() && !m_clearPending; ++i) {
        guarded(m_log, procedure, [&] {
            if (m_items[i - 1].record.Tag() == TagOk)
                GetInfo(i);
        });
        guarded(m_log, procedure, [&] {
            Item &item = m_items[i - 1];
            if (!item.record.DataFileExists()) {
                item.record.setTag(QString());
                item.row.Tag.clear();
            }
        });
        guarded(m_log, procedure, [&] { refreshIcon(i); });
    }

    // 4. Decision. The downloads that have gone leave together at the end.
    guarded(m_log, procedure, [&] {
        std::vector<char> leave(size_t(count()), 0);
        IncomingFiles incoming(m_settings.Incoming());
        for (int i = 1; i <= count() && !m_clearPending; ++i) {
            Item &item = m_items[i - 1];
            if (item.listed)
                item.secondLook = false;
            if (item.row.Tag == TagOk) {
                item.row.Tag.clear();
                item.record.setTag(QString());
            } else if (item.row.Tag.isEmpty()) {
                if (incoming.holds(item.row.Text)) {
                    item.secondLook = false;
                    complete(i);
                } else if (!item.listed && (item.listedBefore || item.secondLook) &&
                           item.record.HasBeenRead()) {
                    // Its metadata file was there at the scan before. Most often the client is
                    // saving it: deleted, not yet written again. The row keeps its place and
                    // values until the second look (also when a refresh misses it meanwhile).
                    item.secondLook = true;
                    if (!m_secondLook.isActive())
                        m_secondLook.start();
                } else {
                    leave[size_t(i - 1)] = 1;
                }
            }
        }
        if (!m_clearPending)
            removeRows(leave);
    });
}

void DownloadScan::folderUnusable(const QString &message)
{
    if (message != m_folderMessage) {
        m_folderMessage = message;
        m_log.AddTxt(message, true);
    }
    // Nothing can be known about the downloads: they leave as if their files had gone, and the
    // LCD is blanked once the last has left. Completed rows depend on Incoming only and stay.
    m_secondLook.stop();
    std::vector<char> leave(size_t(count()), 0);
    for (int i = 0; i < count(); ++i) {
        m_items[i].secondLook = false;
        leave[size_t(i)] = m_items[i].row.Tag != TagCompleted;
    }
    removeRows(leave);
}

void DownloadScan::SecondLook()
{
    if (m_scanning || m_clearPending) {
        m_secondLook.start(); // once the running scan is over
        return;
    }
    guarded(m_log, QStringLiteral("SecondLook"), [this] {
        // One listing for all of them: many downloads can be waiting for it at once.
        const QString tempVerz = m_settings.TempVerz();
        const TempFolder::MetListing listing = TempFolder::MetFiles(tempVerz);
        if (listing.error) {
            folderUnusable(TempFolder::Problem(tempVerz, listing.error));
            return;
        }
        const QSet<QString> there(listing.names.cbegin(), listing.names.cend());
        IncomingFiles incoming(m_settings.Incoming());
        std::vector<char> leave(size_t(count()), 0);
        for (int i = 1; i <= count(); ++i) {
            if (!m_items[i - 1].secondLook)
                continue;
            m_items[i - 1].secondLook = false;
            if (m_items[i - 1].row.Tag == TagCompleted)
                continue;
            const QString &key = m_items[i - 1].row.Key;
            if (key.startsWith(tempVerz) && there.contains(key.mid(tempVerz.size()))) {
                // Back (perhaps still being written): read it now. The read counts the interval
                // of the scan that missed it, so the speed stays right.
                m_items[i - 1].listed = true;
                GetInfo(i);
                if (m_items[i - 1].record.DataFileExists())
                    continue;
            }
            if (incoming.holds(m_items[i - 1].row.Text))
                complete(i);
            else
                leave[size_t(i - 1)] = 1;
        }
        removeRows(leave);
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
        guarded(m_log, procedure, [&] { row.setSubItem(Columns[step], rowText(text())); });
        ++step;
    };
    put([&] { return r.FileName(); });
    put([&] { return r.FileFormat(); });
    put([&] { return r.FileType(); });
    put([&]() -> QString { return FormatByte(r.Speed()) + QStringLiteral("/s"); });
    put([&] { return FormatByte(r.Size()); });
    put([&] { return FormatByte(r.SizeCopied()); });
    put([&]() -> QString { return QString::number(r.PercentComplete()) + QLatin1Char('%'); });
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
    std::vector<char> leave(size_t(count()), 0);
    for (int i = 0; i < count(); ++i)
        leave[size_t(i)] = m_items[i].row.Tag == TagCompleted;
    removeRows(leave);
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
    if (it == m_index.constEnd())
        return 0;
    // While rows leave, the rows behind the gap are still indexed where they stood.
    return (*it < m_leftBefore ? *it : *it - m_leftSoFar) + 1;
}

const clsPartFile *DownloadScan::PartFileByKey(const QString &key) const
{
    const int i = indexOf(key);
    return i ? &PartFile(i) : nullptr;
}

const ListRow *DownloadScan::RowByKey(const QString &key) const
{
    const int i = indexOf(key);
    return i ? &Row(i) : nullptr;
}

void DownloadScan::removeRows(const std::vector<char> &leave)
{
    if (m_removing)
        return; // a listener of a removal; the list is not to change under it
    m_removing = true;
    // One pass from the start: every row that stays moves up once and is re-indexed once, so any
    // number of rows leaving costs no more than walking the list. Until the pass is done, the
    // rows already gone are a gap that stored() steps over.
    const int n = int(m_items.size());
    Item *items = m_items.data();
    m_leftBefore = 0;
    int p = 0;
    while (p < n) {
        if (p >= int(leave.size()) || !leave[size_t(p)]) {
            if (m_leftSoFar) {
                items[m_leftBefore] = std::move(items[p]);
                m_index[items[m_leftBefore].row.Key] = m_leftBefore;
            }
            ++m_leftBefore;
            ++p;
            continue;
        }
        int q = p;
        while (q + 1 < n && q + 1 < int(leave.size()) && leave[size_t(q + 1)])
            ++q;
        const int first = m_leftBefore;
        const int last = first + (q - p);
        emit rowsAboutToBeRemoved(first, last);
        for (int k = p; k <= q; ++k)
            m_index.remove(items[k].row.Key);
        m_leftSoFar += q - p + 1;
        emit rowsRemoved(first, last);
        p = q + 1;
    }
    if (m_leftSoFar)
        m_items.resize(m_leftBefore);
    m_leftBefore = 0;
    m_leftSoFar = 0;
    m_removing = false;
}

void DownloadScan::removeAt(int i)
{
    if (i < 1 || i > count())
        return;
    std::vector<char> leave(size_t(i), 0);
    leave[size_t(i - 1)] = 1;
    removeRows(leave);
}

void DownloadScan::clear()
{
    if (m_scanning) {
        m_clearPending = true;
        return;
    }
    m_secondLook.stop();
    m_items.clear();
    m_index.clear();
    emit reset();
}
