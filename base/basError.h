// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

class ActivityLog;

// The one place that turns an unexpected failure into the German message the user sees.
struct ErrorInfo {
    qint32 Number = 0;   // 0: no number
    QString Description; // may be empty
    QString Source;      // component that raised it; the program's name for our own code
};

// Error numbers used by our own code (Source "Vellamor"). Platform failures keep their own.
namespace ErrorNumbers {
constexpr qint32 FileAccess = 75;       // file could not be opened, written or deleted
constexpr qint32 SettingsAccess = 1001; // settings store unreadable or not writable
constexpr qint32 Overflow = 6;          // 32-bit arithmetic overflow
constexpr qint32 InvalidValue = 13;     // value does not convert
} // namespace ErrorNumbers

namespace basError {

// Button that closed a message box.
enum class BoxButton { Ok = 1 };

// Message text exactly as the reporter builds it (without showing anything).
QString BuildMessage(const ErrorInfo &error, const QString &location, const QString &procedureName);

ErrorInfo OwnError(qint32 number, const QString &description);

} // namespace basError

// Modal critical box with one OK button, shown by log's box handler; an empty title becomes
// "Fehler...".
basError::BoxButton ShowErrorBox(ActivityLog &log, const QString &prompt, const QString &title);

// A failure in code of a window: the location is the window's name ("frmInfo"). The status line,
// when asked for, goes to log.
void ReportFormError(ActivityLog &log, const ErrorInfo &error, const QString &formName,
                     const QString &procedureName, bool showBox, bool writeLog);
// A failure in code of a module: the location is the module's name ("basMain").
void ReportModuleError(ActivityLog &log, const ErrorInfo &error, const QString &moduleName,
                       const QString &procedureName, bool showBox, bool writeLog);
