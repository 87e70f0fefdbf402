// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadListModel.h"

#include "AnsiText.h"
#include "DownloadList.h"
#include "FileIconList.h"
#include "FormatByte.h"
#include "MetParser.h"

namespace {

// Presents the download list to views as table rows and keeps, per download, the key of its file
// type's picture. The list's signals drive it: inserts, removals and resets become the matching
// begin and end calls of the model, and a changed entry has its whole row reported. Cell texts are
// not stored but formatted from the record at each request; only the picture keys are held, and a
// download without one shows the default image. The list counts entries from 1 and the model rows
// from 0, hence the + 1 and - 1 between them.
const QString DefaultImage = QStringLiteral("Vellamor");

// The part after the last "." when that stands after the first character; "" otherwise.
QString extensionOf(const QString &text)
{
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    // Above 0 rules out both no dot (-1) and a leading one: "a.tar.gz" gives "gz", ".profile"
    // gives "", and "name." gives "" because nothing follows the dot.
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

// The text as it may stand in a cell: a control character becomes a blank. Most texts have
// none and are passed on without a copy.
QString cellText(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return AnsiText::BlankControls(text);
    }
    return text;
}

} // namespace

DownloadListModel::DownloadListModel(const DownloadList &list, FileIconList *icons, QObject *parent)
    : QAbstractTableModel(parent), m_list(&list), m_icons(icons)
{
    // The list tells before and after every change, so the row count is always the list's own.
    connect(m_list, &DownloadList::rowsAboutToBeInserted, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    // The new entries are read once the list holds them: rows 2 to 3 are its entries 3 and 4.
    connect(m_list, &DownloadList::rowsInserted, this, [this](int first, int last) {
        endInsertRows();
        for (int r = first; r <= last; ++r)
            pickIcon(m_list->at(r + 1));
    });
    // The keys must be read while the entries are still in the list. A key left behind would give
    // its old picture to a later download with the same key, since pickIcon() passes over keys it
    // already holds.
    connect(m_list, &DownloadList::rowsAboutToBeRemoved, this, [this](int first, int last) {
        for (int r = first; r <= last; ++r)
            m_smallIcons.remove(m_list->at(r + 1).Key);
        beginRemoveRows({}, first, last);
    });
    connect(m_list, &DownloadList::rowsRemoved, this, [this](int, int) { endRemoveRows(); });
    connect(m_list, &DownloadList::changed, this, [this](const QString &key) {
        const int i = m_list->indexOf(key);
        // indexOf() counts from 1, so 0 means the key is not in the list and there is no row to
        // report.
        if (!i)
            return;
        // The picture is chosen before the signal, so a view that repaints on it already gets the
        // new one.
        pickIcon(m_list->at(i));
        emit dataChanged(index(i - 1, 0), index(i - 1, columnCount() - 1));
    });
    connect(m_list, &DownloadList::aboutToBeReset, this, [this] { beginResetModel(); });
    connect(m_list, &DownloadList::reset, this, [this] {
        m_smallIcons.clear();
        endResetModel();
    });
    // Entries that were in the list before the connections above were made sent this model no
    // signal.
    for (int i = 1; i <= m_list->count(); ++i)
        pickIcon(m_list->at(i));
}

QString DownloadListModel::ShownName(const clsPartFile &record)
{
    return cellText(record.FileName());
}

QString DownloadListModel::CellText(const clsPartFile &r, DownloadFields::Field field)
{
    using F = DownloadFields::Field;
    switch (field) {
    case F::FileName:
        return cellText(r.FileName());
    case F::FileFormat:
        return cellText(r.FileFormat());
    case F::FileType:
        return cellText(r.FileType());
    case F::Speed:
        return FormatByte(r.Speed()) + QStringLiteral("/s");
    case F::SizeCopied:
        return FormatByte(r.SizeCopied());
    case F::Size:
        return FormatByte(r.Size());
    case F::PercentComplete:
        return QString::number(r.PercentComplete()) + QLatin1Char('%');
    case F::Status:
        return cellText(r.Status());
    case F::Priority:
        return cellText(r.Priority());
    }
    // A field without a case above shows an empty cell.
    return {};
}

void DownloadListModel::pickIcon(const Download &download)
{
    // Once a download has its type's picture it keeps it, even if its format changes, until its
    // row is removed or the list is reset.
    if (!m_icons || m_smallIcons.contains(download.Key))
        return;
    const clsPartFile &r = download.PartFile;
    QString ext = r.FileFormat();
    if (ext.isEmpty())
        ext = extensionOf(ShownName(r));
    if (!isUsableExtension(ext))
        return;
    // Lower case lets "AVI" and "avi" share one picture.
    const QString k = ext.toLower();
    // A missing picture is no failure: the row keeps its default image and is asked for again.
    if (!m_icons->ImageExists(k))
        m_icons->AddPsydoIcon(k);
    // Only a picture really held is recorded; without an entry the next change of the download
    // gets past the check at the top and tries again.
    if (m_icons->ImageExists(k))
        m_smallIcons.insert(download.Key, k);
}

int DownloadListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no rows beneath them. m_list turns null
    // by itself when the list is destroyed.
    return parent.isValid() || !m_list ? 0 : m_list->count();
}

int DownloadListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : DownloadFields::Count;
}

QVariant DownloadListModel::data(const QModelIndex &index, int role) const
{
    if (!m_list || !index.isValid() || index.row() >= m_list->count() || index.column() >= columnCount())
        return {};
    const Download &d = m_list->at(index.row() + 1);
    const DownloadFields::Info &column = DownloadFields::Columns()[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return CellText(d.PartFile, column.field);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column.Alignment | Qt::AlignVCenter);
    case Qt::DecorationRole:
        // Report style shows the small icon in the first column.
        if (index.column() == 0 && m_icons)
            return m_icons->Image(m_smallIcons.value(d.Key, DefaultImage));
        return {};
    case KeyRole:
        return d.Key;
    case CompletedRole:
        return d.State == DownloadState::Completed;
    case SmallIconKeyRole:
        return m_smallIcons.value(d.Key, DefaultImage);
    default:
        return {};
    }
}

QVariant DownloadListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    const DownloadFields::Info &column = DownloadFields::Columns()[size_t(section)];
    if (role == Qt::DisplayRole)
        return column.Caption;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(column.Alignment | Qt::AlignVCenter);
    return {};
}

QString DownloadListModel::KeyAt(int row) const
{
    // An invalid index has row -1, so a view's missing current row may be passed in and gives "".
    if (!m_list || row < 0 || row >= m_list->count())
        return {};
    return m_list->at(row + 1).Key;
}

QStringList DownloadListModel::FixedTexts(DownloadFields::Field field)
{
    QStringList texts;
    switch (field) {
    case DownloadFields::Field::Status:
        // What the scan and the record set besides the metadata file's own states.
        texts << QStringLiteral("Transferring...") << QStringLiteral("Completed");
        // The parser is handed the single bytes 0 and 1 and names the states itself, so a wording
        // changed there is measured here too.
        for (char b = 0; b < 2; ++b)
            texts << MetParser::StatusOf(QByteArrayView(&b, 1));
        break;
    case DownloadFields::Field::Priority:
        // The same for priorities, with the bytes 0 to 5.
        for (char b = 0; b < 6; ++b)
            texts << MetParser::PriorityOf(QByteArrayView(&b, 1));
        break;
    default:
        break;
    }
    return texts;
}
