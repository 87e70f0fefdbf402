/*
 * Formats nothing: sizes give a null string, text comes back unchanged.
 */
#include "FormatByte.h"

QString FormatByte(qint32) { return {}; }
QString BlankControlChars(const QString &text) { return text; }
