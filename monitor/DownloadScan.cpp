#include "DownloadScan.h"

DownloadScan::DownloadScan(QObject *parent) : QObject(parent) {}
DownloadScan::~DownloadScan() = default;
QString ListRow::SubItem(int) const { return {}; }
void ListRow::setSubItem(int, const QString &) {}
QString ListRow::Column(const QString &) const { return {}; }
void ListRow::setColumn(const QString &, const QString &) {}
bool DownloadScan::IniteDonkey() { return false; }
void DownloadScan::UpdateInfo() {}
void DownloadScan::GetInfo(int) {}
void DownloadScan::ClearCompleted() {}
void DownloadScan::tmrGetInfo_Timer() {}
bool DownloadScan::PartFileExists(const QString &) const { return false; }
clsPartFile &DownloadScan::GetPartFile(const QString &, const clsPartFile &) { static clsPartFile r; return r; }
bool DownloadScan::ListItemExists(const QString &) const { return false; }
ListRow &DownloadScan::GetListItem(const QString &, const QString &, const QString &) { static ListRow r; return r; }
bool DownloadScan::ImageExists(const QString &) const { return false; }
qint16 DownloadScan::GetColumnIndex(const QString &) { return -1; }
int DownloadScan::indexOf(const QString &) const { return 0; }
const clsPartFile *DownloadScan::PartFileByKey(const QString &) const { return nullptr; }
const ListRow *DownloadScan::RowByKey(const QString &) const { return nullptr; }
void DownloadScan::removeAt(int) {}
void DownloadScan::clear() {}
