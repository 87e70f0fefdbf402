#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

class DownloadScan;
class FileIconList;

// lvFiles in report style: the scan's rows as a table model. Columns are addressed by key; rows
// keep the scan's order and are never sorted (row i belongs to entry i of the collection).
class DownloadListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString Key;
        QString Caption;
        int Width;
        Qt::Alignment Alignment;
    };
    // The nine columns in their order.
    static const QList<Column> &Columns();
    // View column of a key, -1 when there is none.
    static int ColumnOfKey(const QString &key);

    enum Roles { KeyRole = Qt::UserRole + 1, TagRole, SmallIconKeyRole };

    DownloadListModel(DownloadScan &scan, const FileIconList *icons, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Key of the row at a view row, "" when out of range.
    QString KeyAt(int row) const;

private:
    DownloadScan &m_scan;
    const FileIconList *m_icons;
    // The count the views were told of; the scan tells of a new row after appending it, of
    // leaving rows before and after they go.
    int m_rows = 0;
    int m_removing = 0; // rows announced as leaving, until the scan says they have gone
};
