// SPDX-License-Identifier: GPL-3.0-or-later
#include "IniText.h"

#include <QStringDecoder>
#include <QStringList>

namespace {

// Callers cast a plain char to char16_t; a byte above 0x7F then lies outside all three ranges, so
// parts of a UTF-8 sequence are never taken for digits.
bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Only valid for a character isHexDigit accepts. Setting bit 0x20 folds upper case into lower: 'A'
// (0x41) becomes 'a' (0x61) and gives 10.
uint hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return uint(c - '0');
    return uint((c | 0x20) - 'a' + 10);
}

} // namespace

namespace IniText {

QByteArray WrittenForm(const QString &value)
{
    QString text = value;
    // A text with a NUL is wrapped whole, and a leading "@" inside the wrapper is not doubled.
    // FromWrittenForm undoes exactly one of these two forms, so both functions must change
    // together.
    if (text.contains(QChar(u'\0')))
        text = QStringLiteral("@String(") + text + u')';
    else if (text.startsWith(u'@'))
        text.prepend(u'@');

    QByteArray out;
    out.reserve(text.size() + 8);
    bool needsQuotes = false;
    bool escapeHexDigit = false; // a hex digit after "\0" or "\x.." would join that escape
    // Kept as UTF-16 until a flush, so that both halves of a surrogate pair are encoded together;
    // converting unit by unit would lose such characters.
    QString plain;               // characters written as UTF-8, flushed before each escape
    auto flush = [&] {
        out += plain.toUtf8();
        plain.clear();
    };
    auto escape = [&](const char *code) {
        flush();
        out += code;
    };
    for (const QChar qc : std::as_const(text)) {
        const char16_t c = qc.unicode();
        if (c == u';' || c == u',' || c == u'=')
            needsQuotes = true;
        // The flag stays set on this path, since the escape just written could swallow the next
        // digit too: U+0001 followed by "ab" becomes \x1\x61\x62. The first character that is no
        // hex digit ends the run.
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
            // Control characters without a short escape of their own; 0x1F becomes \x1f.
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
    // Looks at the escaped bytes, where a tab at either end is already "\t", so only real spaces
    // count. An empty text stays without quotes.
    if (needsQuotes || (!out.isEmpty() && (out.front() == ' ' || out.back() == ' ')))
        out = '"' + out + '"';
    return out;
}

std::optional<QString> FromWrittenForm(QByteArrayView raw)
{
    QByteArrayView body = raw;
    // The size check keeps a lone quote from serving as both ends. Quotes that were not needed are
    // dropped here as well, but the comparison at the end then rejects the value.
    if (body.size() >= 2 && body.front() == '"' && body.back() == '"')
        body = body.sliced(1, body.size() - 2);
    QString text;
    QByteArray plain; // UTF-8 bytes, taken as a run before each escape
    auto flush = [&] {
        text += QString::fromUtf8(plain);
        plain.clear();
    };
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char c = body.at(i);
        if (c != '\\') {
            plain += c;
            continue;
        }
        // A backslash as the last byte escapes nothing, so the value is not a written form.
        if (++i == body.size())
            return std::nullopt;
        // What was collected so far must go out before the decoded character, or the order would
        // change.
        flush();
        switch (body.at(i)) {
        case '0':
            text += QChar(u'\0');
            break;
        case 'a':
            text += u'\a';
            break;
        case 'b':
            text += u'\b';
            break;
        case 'f':
            text += u'\f';
            break;
        case 'n':
            text += u'\n';
            break;
        case 'r':
            text += u'\r';
            break;
        case 't':
            text += u'\t';
            break;
        case 'v':
            text += u'\v';
            break;
        case '"':
            text += u'"';
            break;
        case '\\':
            text += u'\\';
            break;
        case 'x': {
            uint code = 0;
            qsizetype digits = 0;
            // The program writes at most four digits: one UTF-16 unit.
            while (i + 1 < body.size() && isHexDigit(char16_t(body.at(i + 1))) && digits < 4) {
                // For \x1f the code goes from 1 to 1 * 16 + 15 = 31.
                code = code * 16 + hexValue(body.at(++i));
                ++digits;
            }
            if (digits == 0)
                return std::nullopt;
            text += QChar(char16_t(code));
            break;
        }
        default:
            return std::nullopt;
        }
    }
    flush();
    // "@String(" has 8 characters and the closing parenthesis is one more, hence size - 9. A text
    // that itself reads "@String(x)" is written with "@@" in front and so takes the second branch.
    if (text.startsWith(QStringLiteral("@String(")) && text.endsWith(u')'))
        text = text.sliced(8, text.size() - 9);
    else if (text.startsWith(QStringLiteral("@@")))
        text.remove(0, 1);
    else if (text.startsWith(u'@'))
        return std::nullopt;
    // What decodes but is not exactly what the program writes was written by someone else.
    if (WrittenForm(text) != raw)
        return std::nullopt;
    return text;
}

QString TextValue(const std::optional<QByteArray> &raw)
{
    if (!raw)
        return QString();
    // A hand-written D:\Musik holds the unknown escape \M, so it is no written form and is kept
    // with its backslash.
    QString text = FromWrittenForm(*raw).value_or(QString::fromUtf8(*raw));
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

qint32 NumberValue(const std::optional<QByteArray> &raw)
{
    if (!raw)
        return 0;
    QByteArray digits;
    bool quoted = false;
    // Quote marks are dropped wherever they stand and only switch the meaning of ";" and ",". So
    // "5000" ; ms gives 5000, while "5,000" in quotes keeps its comma and fails the conversion
    // below.
    for (const char c : *raw) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == ';') {
            break; // a comment follows
        } else if (!quoted && c == ',') {
            return 0; // a list, not a number
        } else {
            digits += c;
        }
    }
    bool ok = false;
    // toInt also fails on overflow: 2147483648 gives 0, the same as a missing line.
    const qint32 n = QString::fromLatin1(digits).trimmed().toInt(&ok, 10);
    return ok ? n : 0;
}

bool LooksLikeIni(const QByteArray &bytes)
{
    // NUL is valid UTF-8, so the decoder below would let it pass.
    if (bytes.contains('\0'))
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return false;
    const QStringList lines = text.split(u'\n');
    for (const QString &raw : lines) {
        // Trimming also removes the CR that splitting at LF leaves on lines ending in CR LF.
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']'))
            continue;
        // A line starting with "=" has no name and fails.
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && !line.left(eq).trimmed().isEmpty())
            continue;
        // One line that fits no form condemns the whole file; an empty file passes.
        return false;
    }
    return true;
}

} // namespace IniText
