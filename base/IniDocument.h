// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// A settings file as the text a person edits, parsed once. Values are looked up in its top section
// ("[General]", in any case, or the lines before the first section); a change touches the line of
// its value only. Comments, blank lines, other sections, names nobody asks for and the line ends
// stay byte for byte.
//
// A line is what lies between two line breaks (CR or LF), with the blanks and tabs around it
// ignored; an empty line or one starting with ";" is a comment, "[...]" starts a section, and
// "name=value" gives a value. Names match without regard to case; of two lines of one name the last
// counts.
class IniDocument {
public:
    explicit IniDocument(QByteArray text = {});

    const QByteArray &text() const { return m_text; }

    // The text after the "=" of the line that counts for name, without the blanks and tabs around
    // it. Nothing when no line has that name.
    std::optional<QByteArray> value(const QString &name) const;

    // Puts raw (one line's worth, no line break) after the "=" of the line that counts for name;
    // the name as spelt there and the blanks before and after the value stay. Without such a line a
    // new one, "name=raw", goes after the last value line of the top section, or, when there is no
    // top section, at the end of the file under a "[General]" of its own.
    void setValue(const QString &name, const QByteArray &raw);
    // Removes every line of name in the top section (so that no earlier one takes its place).
    // False when there was none.
    bool removeValue(const QString &name);

private:
    struct Entry {
        QString name;         // as spelt in the file
        qsizetype lineStart;  // first byte of the line
        qsizetype lineEnd;    // after the line's break (or the end of the text)
        qsizetype valueStart; // the value without the blanks around it
        qsizetype valueEnd;
    };
    void parse();
    const Entry *find(const QString &name) const;

    QByteArray m_text;
    std::vector<Entry> m_entries; // the value lines of the top section, in the file's order
    // Where a new value line goes; -1: at the end, under a "[General]" of its own.
    qsizetype m_insertAt = -1;
    QByteArray m_lineBreak = QByteArrayLiteral("\n");
};
