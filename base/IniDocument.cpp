// SPDX-License-Identifier: GPL-3.0-or-later
#include "IniDocument.h"

#include <utility>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

// The range [start, end) of text without the blanks and tabs at both ends.
std::pair<qsizetype, qsizetype> trimmedRange(QByteArrayView text, qsizetype start, qsizetype end)
{
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return {start, end};
}

} // namespace

IniDocument::IniDocument(QByteArray text) : m_text(std::move(text))
{
    parse();
}

// Entries are byte offsets into m_text, so each edit of the text has to end with a new parse
// before an entry is used again.
void IniDocument::parse()
{
    m_entries.clear();
    m_insertAt = -1;
    const QByteArrayView text(m_text);
    const qsizetype firstBreak = text.indexOf('\n');
    m_lineBreak = firstBreak > 0 && text.at(firstBreak - 1) == '\r' ? QByteArrayLiteral("\r\n")
                                                                    : QByteArrayLiteral("\n");

    // Lines before the first section header count as part of [General].
    bool top = true;
    // Skips a UTF-8 byte order mark, which would otherwise stick to the first name or hide the
    // first "[".
    qsizetype pos = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && !isLineBreak(text.at(end)))
            ++end;
        // A CR LF pair is one break; a lone CR or LF is one too.
        qsizetype next = end;
        if (next < text.size())
            next += text.at(next) == '\r' && next + 1 < text.size() && text.at(next + 1) == '\n' ? 2 : 1;
        const auto [start, stop] = trimmedRange(text, pos, end);
        const qsizetype lineStart = pos;
        pos = next;
        if (start == stop || text.at(start) == ';')
            continue;
        if (text.at(start) == '[') {
            qsizetype close = text.sliced(start, stop - start).indexOf(']');
            // Without a closing bracket the rest of the line is the section name, so "[General"
            // still opens the section.
            close = close < 0 ? stop : start + close;
            const QByteArrayView section = text.sliced(start + 1, close - start - 1).trimmed();
            top = section.compare("general", Qt::CaseInsensitive) == 0;
            if (top)
                m_insertAt = next;
            continue;
        }
        if (!top)
            continue;
        // Skips a line without "=" and one with nothing before it, such as "=5".
        const qsizetype eq = text.sliced(start, stop - start).indexOf('=');
        if (eq <= 0)
            continue;
        const auto [nameStart, nameEnd] = trimmedRange(text, start, start + eq);
        auto [valueStart, valueEnd] = trimmedRange(text, start + eq + 1, stop);
        if (valueStart == valueEnd)
            valueStart = valueEnd = start + eq + 1;
        m_entries.push_back(Entry{QString::fromUtf8(text.sliced(nameStart, nameEnd - nameStart)), lineStart,
                                  next, valueStart, valueEnd});
        // New entries go right behind the last one found, ahead of blank lines and comments that
        // follow it. In "[General]\na=1\n\n[X]\n" that is offset 14: 10 bytes of header and 4 of
        // entry.
        m_insertAt = next;
    }
}

// Searches from the end, so the last of several equal names holds, and setValue() changes the same
// entry that value() reads.
const IniDocument::Entry *IniDocument::find(const QString &name) const
{
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
        if (it->name.compare(name, Qt::CaseInsensitive) == 0)
            return &*it;
    return nullptr;
}

// nullopt means the name is missing; an entry with nothing after "=" gives an empty array.
std::optional<QByteArray> IniDocument::value(const QString &name) const
{
    const Entry *e = find(name);
    if (!e)
        return std::nullopt;
    return m_text.sliced(e->valueStart, e->valueEnd - e->valueStart);
}

void IniDocument::setValue(const QString &name, const QByteArray &raw)
{
    // A line break in raw would split the entry in two at the next parse.
    Q_ASSERT(!raw.contains('\n') && !raw.contains('\r'));
    if (const Entry *e = find(name)) {
        // Only the value's own bytes change; the name, the blanks around "=" and all other lines
        // stay as they were.
        m_text.replace(e->valueStart, e->valueEnd - e->valueStart, raw);
    } else {
        QByteArray line = name.toUtf8() + '=' + raw + m_lineBreak;
        qsizetype at = m_insertAt;
        // Neither a [General] header nor an entry was found, so the section is added at the end:
        // "[X]\nk=1" with b set to 2 becomes "[X]\nk=1\n[General]\nb=2\n".
        if (at < 0) {
            at = m_text.size();
            line.prepend("[General]" + m_lineBreak);
        }
        // The text's last line may lack its break.
        if (at == m_text.size() && !m_text.isEmpty() && !isLineBreak(m_text.back()))
            line.prepend(m_lineBreak);
        m_text.insert(at, line);
    }
    parse();
}

bool IniDocument::removeValue(const QString &name)
{
    bool removed = false;
    // Removes all entries of that name, as an earlier duplicate would otherwise become the value.
    // Going backwards keeps the offsets of the entries still to be visited valid.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        m_text.remove(it->lineStart, it->lineEnd - it->lineStart);
        removed = true;
    }
    if (removed)
        parse();
    return removed;
}
