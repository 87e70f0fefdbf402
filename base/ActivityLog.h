// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Clock.h"
#include "basError.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>

// The program's log: the status list (everything logged with Force) and the command list (the
// publisher's exchanges). The program makes one and hands it to whoever logs; the command view
// shows both lists. Nothing is written to disk.
class ActivityLog : public QObject {
    Q_OBJECT
public:
    // Each list keeps at most this many lines; the oldest go first. Months in debug mode with
    // 46 exchanges a second would otherwise grow without end (10000 lines of usual exchanges are
    // roughly 1 MB, of lines at MaxTextLength about 20 MB).
    static constexpr int MaxLines = 10000;
    // A logged line keeps at most this many characters of its text, then "…" and the text's full
    // length: a server that answers with one endless line would otherwise fill the log (and the
    // command view that draws it) with megabytes per second.
    static constexpr int MaxTextLength = 1000;

    enum class List { Status, Command };

    // Each line is stamped with the time of day clock tells; clock must outlive the log.
    explicit ActivityLog(const Clock &clock = Clock::system(), QObject *parent = nullptr);

    // Appends Text (split at CRLF) with the current time; see the rules in the .cpp.
    void AddTxt(const QString &Text, bool Force);
    // The text of one line as the log keeps it: as given up to MaxTextLength characters, else cut
    // there and followed by "… (<length> Zeichen)".
    static QString CappedText(QStringView text);

    // The command view tells the log whether it is shown and whether debug mode is on.
    void setViewShown(bool shown) { m_viewShown = shown; }
    void setDebugMode(bool on) { m_debug = on; }
    bool viewShown() const { return m_viewShown; }
    bool debugMode() const { return m_debug; }

    const QStringList &lines(List list) const { return list == List::Status ? m_status : m_command; }
    // Index of the selected line (the last appended), -1 when the list is empty.
    int selected(List list) const { return lines(list).size() - 1; }

    // True the first time text is asked about in this log's run, false after. A message that may
    // recur (a settings store that refuses every write) is shown in a box only the first time;
    // its status line is written every time.
    bool firstTime(const QString &text);

    // The program's modal message boxes go out through the log as well, to whoever shows them: the
    // program's windows, or a test that answers them. Without a handler a box is written to
    // standard error and answered at once (tools, GUI-free tests); it never blocks.
    using BoxHandler = std::function<basError::BoxButton(const QString &prompt, const QString &title)>;
    void setBoxHandler(BoxHandler handler) { m_boxHandler = std::move(handler); }
    basError::BoxButton showBox(const QString &prompt, const QString &title);

    // Tests: start from empty lists and default flags (signalled by cleared()).
    void clear();
    // The clock the lines are stamped by from now on; it must outlive the log.
    void setClock(const Clock &clock) { m_clock = &clock; }

signals:
    // One line was appended to a list; `dropped` older lines were removed from its front first.
    void lineAppended(ActivityLog::List list, const QString &line, int dropped);
    // Both lists were emptied.
    void cleared();

private:
    QString timeStamp() const;

    QStringList m_status;
    QStringList m_command;
    QSet<QString> m_seen;
    bool m_viewShown = false;
    bool m_debug = false;
    const Clock *m_clock;
    BoxHandler m_boxHandler;
};
