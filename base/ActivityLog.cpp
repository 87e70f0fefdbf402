// SPDX-License-Identifier: GPL-3.0-or-later
#include "ActivityLog.h"

#include <QLocale>
#include <QTime>

#include <cstdio>

// Keeps two capped in-memory lists of time-stamped lines and tells listeners of every line added.
// AddTxt() picks the list, splits the text at CRLF, caps and stamps each part, and signals it once
// it is stored. showBox() and firstTime() touch neither list. The clock is held by pointer, so it
// must live as long as the log uses it.
ActivityLog::ActivityLog(const Clock &clock, QObject *parent) : QObject(parent), m_clock(&clock) {}

basError::BoxButton ActivityLog::showBox(const QString &prompt, const QString &title)
{
    if (m_boxHandler)
        return m_boxHandler(prompt, title);
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(prompt));
    return basError::BoxButton::Ok;
}

bool ActivityLog::firstTime(const QString &text)
{
    if (m_seen.contains(text))
        return false;
    m_seen.insert(text);
    return true;
}

// Puts the lists, the remembered texts and both view flags back to their initial state; the clock
// and the box handler stay as set.
void ActivityLog::clear()
{
    m_status.clear();
    m_command.clear();
    m_seen.clear();
    m_viewShown = false;
    m_debug = false;
    emit cleared();
}

QString ActivityLog::timeStamp() const
{
    return m_clock->now().time().toString(QStringLiteral("HH:mm:ss"));
}

// Lengths count UTF-16 units: 1500 units become the first 1000 followed by "… (1.500 Zeichen)", or
// the first 999 when unit 1000 opens a surrogate pair.
QString ActivityLog::CappedText(QStringView text)
{
    if (text.size() <= MaxTextLength)
        return text.toString();
    qsizetype cut = MaxTextLength;
    if (text.at(cut - 1).isHighSurrogate())
        --cut; // never half of a character
    return text.first(cut).toString() + QStringLiteral("\u2026 (") +
           QLocale(QLocale::German).toString(text.size()) + QStringLiteral(" Zeichen)");
}

void ActivityLog::AddTxt(const QString &Text, bool Force)
{
    if (!m_viewShown && !Force && !m_debug)
        return;

    // Only one trailing CRLF is dropped, so "a\r\nb\r\n" gives two lines, while an empty text
    // still gives one empty line.
    QStringView text = Text;
    static const QString crlf = QStringLiteral("\r\n");
    if (text.endsWith(crlf))
        text.chop(2);

    const List which = Force ? List::Status : List::Command;
    QStringList &target = Force ? m_status : m_command;
    auto append = [&](QStringView part) {
        const QString line = timeStamp() + QStringLiteral(" \u00BB ") + CappedText(part);
        int dropped = 0;
        if (target.size() >= MaxLines) {
            dropped = target.size() - MaxLines + 1;
            target.erase(target.begin(), target.begin() + dropped);
        }
        target.append(line);
        emit lineAppended(which, line, dropped);
    };

    // Looking for the CR alone is the fast search; a long answer is scanned once.
    qsizetype from = 0;
    qsizetype pos;
    while ((pos = text.indexOf(u'\r', from)) >= 0) {
        if (pos + 1 < text.size() && text.at(pos + 1) == u'\n') {
            append(text.first(pos));
            text = text.sliced(pos + 2);
            from = 0;
        } else {
            // A CR without LF stays in its line; searching on from behind it keeps the loop from
            // finding it again.
            from = pos + 1;
        }
    }
    append(text);
}
