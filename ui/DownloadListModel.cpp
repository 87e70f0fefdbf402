#include "DownloadListModel.h"

#include "DownloadScan.h"
#include "FileIconList.h"

const QList<DownloadListModel::Column> &DownloadListModel::Columns()
{
    static const QList<Column> columns{
        {QStringLiteral("FileName"), QStringLiteral("Datei"), 267, Qt::AlignLeft},
        {QStringLiteral("FileFormat"), QStringLiteral("Format"), 47, Qt::AlignHCenter},
        {QStringLiteral("FileType"), QStringLiteral("Typ"), 47, Qt::AlignHCenter},
        {QStringLiteral("Speed"), QStringLiteral("Speed"), 67, Qt::AlignRight},
        {QStringLiteral("SizeCopied"), QStringLiteral("Kopiert"), 67, Qt::AlignRight},
        {QStringLiteral("Size"), QStringLiteral("Größe"), 67, Qt::AlignRight},
        {QStringLiteral("PercentComplete"), QStringLiteral("Prozent"), 50, Qt::AlignRight},
        {QStringLiteral("Status"), QStringLiteral("Status"), 67, Qt::AlignLeft},
        {QStringLiteral("Priority"), QStringLiteral("Priorität"), 67, Qt::AlignLeft},
    };
    return columns;
}

int DownloadListModel::ColumnOfKey(const QString &key)
{
    const auto &columns = Columns();
    for (int c = 0; c < columns.size(); ++c)
        if (columns[c].Key == key)
            return c;
    return -1;
}

DownloadListModel::DownloadListModel(DownloadScan &scan, const FileIconList *icons, QObject *parent)
    : QAbstractTableModel(parent), m_scan(scan), m_icons(icons), m_rows(scan.count())
{
    connect(&m_scan, &DownloadScan::rowInserted, this, [this](int pos) {
        beginInsertRows({}, pos, pos);
        ++m_rows;
        endInsertRows();
    });
    connect(&m_scan, &DownloadScan::rowsAboutToBeRemoved, this, [this](int first, int last) {
        if (first < 0 || last < first || last >= m_rows)
            return;
        beginRemoveRows({}, first, last);
        m_removing = last - first + 1;
    });
    connect(&m_scan, &DownloadScan::rowsRemoved, this, [this](int, int) {
        if (!m_removing)
            return;
        m_rows -= m_removing;
        m_removing = 0;
        endRemoveRows();
    });
    connect(&m_scan, &DownloadScan::rowChanged, this, [this](int pos) {
        if (pos >= 0 && pos < m_rows)
            emit dataChanged(index(pos, 0), index(pos, columnCount() - 1));
    });
    connect(&m_scan, &DownloadScan::reset, this, [this] {
        beginResetModel();
        m_rows = m_scan.count();
        endResetModel();
    });
}

int DownloadListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DownloadListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(Columns().size());
}

QVariant DownloadListModel::data(const QModelIndex &index, int role) const
{
    // The scan may already have moved on while the views are being told; never read past it.
    if (!index.isValid() || index.row() >= m_scan.count() || index.column() >= columnCount())
        return {};
    const ListRow &row = m_scan.Row(index.row() + 1);
    const Column &column = Columns().at(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return row.SubItem(DownloadScan::GetColumnIndex(column.Key));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column.Alignment | Qt::AlignVCenter);
    case Qt::DecorationRole:
        // Report style shows the small icon in the first column.
        if (index.column() == 0 && m_icons)
            return m_icons->Image(row.SmallIcon);
        return {};
    case KeyRole:
        return row.Key;
    case TagRole:
        return row.Tag;
    case SmallIconKeyRole:
        return row.SmallIcon;
    default:
        return {};
    }
}

QVariant DownloadListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    const Column &column = Columns().at(section);
    if (role == Qt::DisplayRole)
        return column.Caption;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(column.Alignment | Qt::AlignVCenter);
    return {};
}

QString DownloadListModel::KeyAt(int row) const
{
    if (row < 0 || row >= m_rows || row >= m_scan.count())
        return {};
    return m_scan.Row(row + 1).Key;
}
