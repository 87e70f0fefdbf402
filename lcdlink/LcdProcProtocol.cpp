// SPDX-License-Identifier: GPL-3.0-or-later
#include "LcdProcProtocol.h"

#include "Transliteration.h"

#include <QList>

namespace LcdProcProtocol {

namespace {

// Displays with more cells than this exist nowhere; a larger number is a garbled greeting.
constexpr int MaxCells = 1000;

// Matches a whole word only: "key Up" and a bare "key" pass for "key", "keyboard" does not. The
// size test comes first, so at() is never asked for a character past the end.
bool startsWithWord(const QByteArray &line, const char *word)
{
    const QByteArray w(word);
    return line.startsWith(w) && (line.size() == w.size() || line.at(w.size()) == ' ');
}

} // namespace

QByteArray WithoutLineEnd(const QByteArray &line)
{
    QByteArray l = line;
    while (l.endsWith('\n') || l.endsWith('\r'))
        l.chop(1);
    return l;
}

// Reads the greeting into a local copy and assigns out only at the very end, so a caller's earlier
// values survive a line that is turned down.
bool ParseGreeting(const QByteArray &line, Greeting &out)
{
    // simplified() folds runs of blanks into one, so split() yields no empty words between two
    // fields.
    const QList<QByteArray> words = WithoutLineEnd(line).simplified().split(' ');
    if (words.size() < 2 || words.first() != "connect")
        return false;
    Greeting g;
    bool haveWidth = false;
    bool haveHeight = false;
    for (qsizetype i = 1; i + 1 < words.size(); ++i) {
        const QByteArray &key = words.at(i);
        const QByteArray &value = words.at(i + 1);
        bool ok = false;
        const int n = value.toInt(&ok);
        // A number outside 1 to MaxCells makes its key fall through to the skipping branch, as if
        // the field were absent.
        const bool cells = ok && n >= 1 && n <= MaxCells;
        if (key == "LCDproc") {
            g.Version = QString::fromLatin1(value);
        } else if (key == "protocol") {
            g.Protocol = QString::fromLatin1(value);
        } else if (key == "wid" && cells) {
            g.Width = n;
            haveWidth = true;
        } else if (key == "hgt" && cells) {
            g.Height = n;
            haveHeight = true;
        } else if (key == "cellwid" && cells) {
            g.CellWidth = n;
        } else if (key == "cellhgt" && cells) {
            g.CellHeight = n;
        } else {
            // A word without a value moves the scan by one only: in "lcd wid 20" skipping "lcd"
            // lets "wid" be read as a key next.
            continue;
        }
        ++i;
    }
    // Width and height are required; the cell size is not, and stays at 5 by 8 when unnamed.
    if (!haveWidth || !haveHeight)
        return false;
    out = g;
    return true;
}

bool IsUnsolicited(const QByteArray &line)
{
    const QByteArray l = WithoutLineEnd(line);
    return startsWithWord(l, "listen") || startsWithWord(l, "ignore") || startsWithWord(l, "key") ||
           startsWithWord(l, "menuevent");
}

bool IsRefusal(const QByteArray &line)
{
    return WithoutLineEnd(line).startsWith("huh?");
}

QByteArray Quoted(const QString &text)
{
    const QString latin = Transliteration::ForCodePage(text, Transliteration::CodePage::Latin1);
    QByteArray out;
    out.reserve(latin.size() + 2);
    out += '"';
    for (const QChar c : latin) {
        const char16_t u = c.unicode();
        // ISO-8859-1 has controls at 0x80..0x9F too; a display shows nothing sensible for them.
        if (u < 0x20 || (u >= 0x7F && u < 0xA0)) {
            out += ' ';
            continue;
        }
        if (u == 0xAD)
            continue; // a soft hyphen: drivers show it as a hyphen or a stray sign, never as nothing

        if (u == u'"' || u == u'\\')
            out += '\\';
        out += char(u); // every character is below 0x100 now
    }
    out += '"';
    return out;
}

} // namespace LcdProcProtocol
