// SPDX-License-Identifier: GPL-3.0-or-later
#include "Transliteration.h"

#include "AnsiText.h"

#include <QList>
#include <memory>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace Transliteration {

namespace {

bool carries(char32_t c, CodePage page)
{
    if (page == CodePage::Latin1)
        return c <= 0xFF;
    return AnsiText::CanEncode(QString::fromUcs4(&c, 1));
}

QString hex(char32_t c)
{
    return QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
}

// The characters the code page cannot carry, as an ICU set.
QString notCarried(CodePage page)
{
    if (page == CodePage::Latin1)
        return QStringLiteral("[^\\u0000-\\u00FF]");
    QString set = QStringLiteral("[^\\u0000-\\u007F\\u00A0-\\u00FF");
    // The bytes 0x80..0x9F carry characters from all over the table.
    for (const QChar c : AnsiText::Decode(QByteArray::fromHex("808182838485868788898a8b8c8d8e8f"
                                                              "909192939495969798999a9b9c9d9e9f")))
        set += hex(c.unicode());
    return set + u']';
}

// Each pass touches only what the code page cannot carry, so everything else stays as it is:
// composed forms first (an e with a separate accent is the é the code page has), then Latin
// letters for other scripts, then plain letters for Latin ones the code page lacks.
QString rules(CodePage page)
{
    const QString set = notCarried(page);
    QString r = QStringLiteral(":: Any-NFC;\n:: ") + set + QStringLiteral(" Any-Latin;\n:: ") + set +
                QStringLiteral(" Latin-ASCII;\n");
    if (page == CodePage::Latin1)
        r += QStringLiteral("\\u20AC > EUR;\n");
    return r;
}

std::unique_ptr<icu::Transliterator> build(CodePage page)
{
    const QString text = rules(page);
    const icu::UnicodeString source(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    std::unique_ptr<icu::Transliterator> t(
        icu::Transliterator::createFromRules(u"vellamor-display", source, UTRANS_FORWARD, where, status));
    if (U_FAILURE(status))
        return nullptr; // left without: every character that does not fit becomes "?"
    return t;
}

// ICU's transliterators are built once per thread and code page (building one takes a while)
// and are only read afterwards.
const icu::Transliterator *transliterator(CodePage page)
{
    thread_local const std::unique_ptr<icu::Transliterator> latin1 = build(CodePage::Latin1);
    thread_local const std::unique_ptr<icu::Transliterator> windows1252 = build(CodePage::Windows1252);
    return page == CodePage::Latin1 ? latin1.get() : windows1252.get();
}

// Marks, modifier letters and signs, and invisible format characters have no letter of their own.
bool goesWithout(char32_t c)
{
    switch (u_charType(UChar32(c))) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_MODIFIER_LETTER:
    case U_MODIFIER_SYMBOL:
    case U_FORMAT_CHAR:
        return true;
    default:
        return false;
    }
}

// Pictures (emoji, flags) have no letters either; between two words they leave a blank.
bool isPicture(char32_t c)
{
    return u_hasBinaryProperty(UChar32(c), UCHAR_EXTENDED_PICTOGRAPHIC) ||
           u_hasBinaryProperty(UChar32(c), UCHAR_REGIONAL_INDICATOR);
}

// Line and paragraph separators, the next-line control and other spaces: a blank on a display.
bool isBreakOrSpace(char32_t c)
{
    switch (u_charType(UChar32(c))) {
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
    case U_CONTROL_CHAR:
        return true;
    default:
        return false;
    }
}

} // namespace

bool CanCarry(const QString &text, CodePage page)
{
    const QList<uint> ucs4 = text.toUcs4();
    for (const uint c : ucs4)
        if (!carries(char32_t(c), page))
            return false;
    return true;
}

QString ForCodePage(const QString &text, CodePage page)
{
    if (CanCarry(text, page))
        return text;
    QString latin = text;
    if (const icu::Transliterator *t = transliterator(page)) {
        icu::UnicodeString s(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
        t->transliterate(s);
        latin = QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
    }
    QString out;
    out.reserve(latin.size());
    bool afterPicture = false; // pictures since the last character that went out
    auto put = [&](const QString &t) {
        if (afterPicture && !out.isEmpty() && !out.endsWith(u' ') && !t.startsWith(u' '))
            out += u' ';
        afterPicture = false;
        out += t;
    };
    const QList<uint> ucs4 = latin.toUcs4();
    for (const uint u : ucs4) {
        const auto c = char32_t(u);
        if (carries(c, page))
            put(QString::fromUcs4(&c, 1));
        else if (isPicture(c))
            afterPicture = true;
        else if (isBreakOrSpace(c))
            put(QStringLiteral(" "));
        else if (!goesWithout(c))
            put(QStringLiteral("?"));
    }
    return out;
}

} // namespace Transliteration
