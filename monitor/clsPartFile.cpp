#include "clsPartFile.h"

bool clsPartFile::GetInfos(const QString &, bool, bool) { return false; }
qint32 clsPartFile::Speed() const { return qint32(m_Speed); }
bool clsPartFile::TempFileNameExist() const { return false; }
bool clsPartFile::DataFileExists() const { return false; }
QString clsPartFile::BytesToText(const QByteArray &) { return {}; }
QString clsPartFile::BytesToHex(const QByteArray &) { return {}; }
qint32 clsPartFile::HexToLong(const QString &, bool *) { return 0; }
qint32 clsPartFile::HexByteValue(const QString &) { return -1; }
QString clsPartFile::PriorityText(const QByteArray &) { return {}; }
QString clsPartFile::StatusText(const QByteArray &) { return {}; }
