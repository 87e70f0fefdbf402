// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DownloadFields.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QString>

class DownloadList;
class FileIconList;
class clsPartFile;
struct Download;

// lvFiles in report style: the download list as a table model. The cells are formatted here from
// the typed records; the columns are those of DownloadFields, addressed by key. Rows keep the
// list's order and are never sorted (row i is entry i + 1 of the list).
class DownloadListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // View column of a key, -1 when there is none.
    static int ColumnOfKey(const QString &key) { return DownloadFields::ColumnOfKey(key); }

    enum Roles { KeyRole = Qt::UserRole + 1, CompletedRole, SmallIconKeyRole };

    // icons may be null (no file-type icons then) and must outlive the model.
    DownloadListModel(const DownloadList &list, FileIconList *icons, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Key of the row at a view row, "" when out of range.
    QString KeyAt(int row) const;

    // What a cell of a download shows. A control character is shown as a blank.
    static QString CellText(const clsPartFile &record, DownloadFields::Field field);
    // The texts a column shows that do not come from the download's name or numbers: the statuses
    // and priorities; the list's columns are made wide enough for them.
    static QStringList FixedTexts(DownloadFields::Field field);
    // The download's name as the list shows it: the name "Run" opens in the incoming directory.
    static QString ShownName(const clsPartFile &record);

private:
    // The file type's picture for a row still showing the default one: from the record's format,
    // else the extension of its name. A type the desktop has no picture for is asked for again
    // when the download next changes.
    void pickIcon(const Download &download);

    // The list may go before the model (the main window releases it before its views): the
    // model is empty then.
    QPointer<const DownloadList> m_list;
    FileIconList *m_icons;
    QHash<QString, QString> m_smallIcons; // key -> image key, for rows that have their type's picture
};
