// SPDX-License-Identifier: GPL-3.0-or-later
#include "basError.h"

#include "ActivityLog.h"
#include "Version.h"

#include <cstdio>

namespace {

// Turns an ErrorInfo into one German text and sends it to a message box, the log, both or neither,
// as the two flags say. ReportFormError and ReportModuleError both end in report, which builds the
// text once through BuildMessage, so box and log line agree. The box comes first, and the empty
// title passed with it makes ShowErrorBox use its default.
void report(ActivityLog &log, const ErrorInfo &error, const QString &location, const QString &procedureName,
            bool showBox, bool writeLog)
{
    const QString message = basError::BuildMessage(error, location, procedureName);
    if (showBox)
        ShowErrorBox(log, message, QString());
    if (writeLog)
        log.AddTxt(message, true);
}

} // namespace

namespace basError {

QString BuildMessage(const ErrorInfo &error, const QString &location, const QString &procedureName)
{
    // The number picks the form: with 0, Description and Source are left out and the text names
    // just the place.
    if (error.Number != 0) {
        const QString &d = error.Description;
        QString tail;
        // A closing mark is replaced by the exclamation mark, not followed by it: 75 with "Datei
        // fehlt." gives "Fehler 75: Datei fehlt!", and an empty description gives "Fehler 75!".
        if (d.isEmpty())
            tail = QStringLiteral("!");
        else if (d.endsWith(u'.') || d.endsWith(u'!') || d.endsWith(u'?'))
            tail = QStringLiteral(": ") + d.left(d.size() - 1) + u'!';
        else
            tail = QStringLiteral(": ") + d + u'!';
        QString msg = QStringLiteral("Fehler ") + QString::number(error.Number) + tail +
                      QStringLiteral("\r\n") + location + QStringLiteral(" (");
        if (!procedureName.isEmpty())
            msg += procedureName + QStringLiteral(": ");
        return msg + error.Source + u')';
    }
    if (!procedureName.isEmpty())
        return QStringLiteral("Im Formular '") + location + QStringLiteral("' ist in Prozedur '") +
               procedureName + QStringLiteral("' ein Fehler aufgetreten");
    return QStringLiteral("Im Formular '") + location + QStringLiteral("' ist ein Fehler aufgetreten");
}

// Fills Source with the product name, which BuildMessage prints last, inside the parentheses.
ErrorInfo OwnError(qint32 number, const QString &description)
{
    return ErrorInfo{number, description, QStringLiteral(VELLAMOR_PRODUCT_NAME)};
}

} // namespace basError

basError::BoxButton ShowErrorBox(ActivityLog &log, const QString &prompt, const QString &title)
{
    return log.showBox(prompt, title.isEmpty() ? QStringLiteral("Fehler...") : title);
}

void ReportFormError(ActivityLog &log, const ErrorInfo &error, const QString &formName,
                     const QString &procedureName, bool showBox, bool writeLog)
{
    report(log, error, formName, procedureName, showBox, writeLog);
}

void ReportModuleError(ActivityLog &log, const ErrorInfo &error, const QString &moduleName,
                       const QString &procedureName, bool showBox, bool writeLog)
{
    report(log, error, moduleName, procedureName, showBox, writeLog);
}
