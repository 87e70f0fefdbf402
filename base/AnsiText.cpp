// SPDX-License-Identifier: GPL-3.0-or-later
#include "AnsiText.h"

#include <QList>
#include <algorithm>

namespace {

// Windows-1252 0x80..0x9F. The code page leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D undefined; they
// keep the C1 control of the same number.
constexpr char16_t HighTable[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Returns the byte for a code point, or -1 when there is none. ASCII and 0xA0..0xFF map to
// themselves; the rest is searched in the table, so U+20AC at index 0 gives 0x80.
int byteOf(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return int(c);
    for (int i = 0; i < 32; ++i)
        if (HighTable[i] == c)
            return 0x80 + i;
    return -1;
}

} // namespace

namespace AnsiText {

bool CanEncode(const QString &text)
{
    // Going through UCS-4 makes a surrogate pair one character, so Encode() writes a single "?"
    // for an emoji, not two. Empty text counts as encodable.
    const auto ucs4 = text.toUcs4();
    return std::all_of(ucs4.cbegin(), ucs4.cend(), [](char32_t c) { return byteOf(c) >= 0; });
}

QByteArray Encode(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    const auto ucs4 = text.toUcs4();
    for (const char32_t c : ucs4) {
        const int b = byteOf(c);
        out.append(b < 0 ? '?' : char(b));
    }
    return out;
}

QString Decode(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and
        // miss the table range.
        const auto b = static_cast<unsigned char>(ch);
        out.append(b >= 0x80 && b <= 0x9F ? QChar(HighTable[b - 0x80]) : QChar(char16_t(b)));
    }
    return out;
}

// Replaces one for one, so the length stays the same; tabs and line breaks become blanks too,
// while 0x80..0x9F are left alone.
QString BlankControls(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';
    return out;
}

} // namespace AnsiText
