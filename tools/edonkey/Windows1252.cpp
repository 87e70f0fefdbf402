/*
 * Maps text to Windows-1252 one UTF-16 unit at a time; CanEncode and Encode share one lookup, so
 * Encode has to put in a '?' of its own exactly when CanEncode is false.
 */
#include "Windows1252.h"

namespace {

// 0x80..0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

int byteOf(QChar c) {
    const char16_t u = c.unicode();
    // These ranges have the same numbers in Unicode and the code page. The rest is searched in the
    // table: U+20AC at index 0 gives 0x80.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] != 0 && kHigh[i] == u)
            return 0x80 + i;
    }
    return -1;
}

} // namespace

bool Windows1252::CanEncode(const QString &text) {
    for (QChar c : text) {
        if (byteOf(c) < 0)
            return false;
    }
    return true;
}

QByteArray Windows1252::Encode(const QString &text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const int b = byteOf(c);
        out.append(char(b < 0 ? '?' : b));
    }
    return out;
}
