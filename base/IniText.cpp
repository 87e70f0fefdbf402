// SPDX-License-Identifier: GPL-3.0-or-later
#include "IniText.h"

namespace {

// Handles INI text in both directions without going through QSettings. RawValue() walks the file
// line by line, tracks which section it is in and returns the raw bytes behind a name.
// WrittenForm() builds the escaped and, where needed, quoted text for a string, so that the two
// results can be compared byte for byte. Neither keeps any state between calls.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmedBlanks(QByteArrayView v)
{
    while (!v.isEmpty() && isBlank(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && isBlank(v.back()))
        v.chop(1);
    return v;
}

bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

namespace IniText {

std::optional<QByteArray> RawValue(const QByteArray &fileText, const QString &name)
{
    QByteArrayView text(fileText);
    // A UTF-8 byte order mark would otherwise become part of the first line and hide its name or
    // its section bracket.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);

    // Stays empty when no line matches; a line "Name=" gives an empty array instead, so the two
    // cases can be told apart.
    std::optional<QByteArray> found;
    bool topSection = true;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text.at(end) != '\n' && text.at(end) != '\r')
            ++end;
        const QByteArrayView line = trimmedBlanks(text.sliced(pos, end - pos));
        // After CRLF this lands on the LF, which yields an empty line that is skipped.
        pos = end + 1;
        if (line.isEmpty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            qsizetype close = line.indexOf(']');
            // Without a closing bracket, the rest of the line is taken as the section name.
            if (close < 0)
                close = line.size();
            const QByteArrayView section = line.sliced(1, close - 1).trimmed();
            topSection = section.compare("general", Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!topSection)
            continue;
        const qsizetype eq = line.indexOf('=');
        // Skips lines without "=" as well as those with nothing before it.
        if (eq <= 0)
            continue;
        const QString key = QString::fromUtf8(trimmedBlanks(line.first(eq)));
        // The scan goes on after a match, so a later line of the same name replaces the earlier
        // value.
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            found = trimmedBlanks(line.sliced(eq + 1)).toByteArray();
    }
    return found;
}

QByteArray WrittenForm(const QString &value)
{
    QString text = value;
    // A text holding NUL is wrapped as "@String(...)"; otherwise a leading "@" is doubled, so "@a"
    // becomes "@@a".
    if (text.contains(QChar(u'\0')))
        text = QStringLiteral("@String(") + text + u')';
    else if (text.startsWith(u'@'))
        text.prepend(u'@');

    QByteArray out;
    out.reserve(text.size() + 8);
    bool needsQuotes = false;
    bool escapeHexDigit = false; // a hex digit after "\0" or "\x.." would join that escape
    QString plain;               // characters written as UTF-8, flushed before each escape
    auto flush = [&] {
        out += plain.toUtf8();
        plain.clear();
    };
    auto escape = [&](const char *code) {
        // Pending plain characters must go out first, or the escape would land ahead of them.
        flush();
        out += code;
    };
    for (const QChar qc : std::as_const(text)) {
        const char16_t c = qc.unicode();
        if (c == u';' || c == u',' || c == u'=')
            needsQuotes = true;
        // The flag stays set after a digit is escaped, because that escape would absorb the next
        // digit too: U+0001 followed by "ab" becomes \x1\x61\x62.
        if (escapeHexDigit && isHexDigit(c)) {
            flush();
            out += "\\x" + QByteArray::number(uint(c), 16);
            continue;
        }
        escapeHexDigit = false;
        switch (c) {
        case u'\0':
            escape("\\0");
            escapeHexDigit = true;
            break;
        case u'\a':
            escape("\\a");
            break;
        case u'\b':
            escape("\\b");
            break;
        case u'\f':
            escape("\\f");
            break;
        case u'\n':
            escape("\\n");
            break;
        case u'\r':
            escape("\\r");
            break;
        case u'\t':
            escape("\\t");
            break;
        case u'\v':
            escape("\\v");
            break;
        case u'"':
            escape("\\\"");
            break;
        case u'\\':
            escape("\\\\");
            break;
        default:
            if (c <= 0x1F) {
                flush();
                out += "\\x" + QByteArray::number(uint(c), 16);
                escapeHexDigit = true;
            } else {
                plain += qc;
            }
        }
    }
    flush();
    // Checked after escaping: a tab at either end is already "\t" by now, so only real blanks call
    // for quotes here.
    if (needsQuotes || (!out.isEmpty() && (out.front() == ' ' || out.back() == ' ')))
        out = '"' + out + '"';
    return out;
}

} // namespace IniText
