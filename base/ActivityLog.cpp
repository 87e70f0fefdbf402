#include "ActivityLog.h"

#include <QTime>

ActivityLog &ActivityLog::instance()
{
    static ActivityLog log;
    return log;
}

void ActivityLog::clear()
{
    m_status.clear();
    m_command.clear();
    m_viewShown = false;
    m_debug = false;
    m_clock = nullptr;
}

QString ActivityLog::timeStamp() const
{
    if (m_clock)
        return m_clock();
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

void ActivityLog::AddTxt(const QString &Text, bool Force)
{
    if (!m_viewShown && !Force && !m_debug)
        return;

    QString text = Text;
    static const QString crlf = QStringLiteral("\r\n");
    if (text.endsWith(crlf))
        text.chop(2);

    const List which = Force ? List::Status : List::Command;
    QStringList &target = Force ? m_status : m_command;
    auto append = [&](const QString &part) {
        const QString line = timeStamp() + QStringLiteral(" \u00BB ") + part;
        int dropped = 0;
        if (target.size() >= MaxLines) {
            dropped = target.size() - MaxLines + 1;
            target.erase(target.begin(), target.begin() + dropped);
        }
        target.append(line);
        emit lineAppended(which, line, dropped);
    };

    qsizetype pos;
    while ((pos = text.indexOf(crlf)) >= 0) {
        append(text.left(pos));
        text = text.mid(pos + 2);
    }
    append(text);
}
