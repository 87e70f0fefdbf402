// SPDX-License-Identifier: GPL-3.0-or-later
#include "basMain.h"

#include "Version.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <QLocale>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace basMain {

QString GetEnvDir(const QString &dir)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Temp and Tmp match in any letter case and bypass the environment; other names are looked up
    // as spelt.
    auto lookup = [&](const QString &name) -> QString {
        if (name.compare(QStringLiteral("Temp"), Qt::CaseInsensitive) == 0 ||
            name.compare(QStringLiteral("Tmp"), Qt::CaseInsensitive) == 0)
            return QDir::tempPath();
        return env.value(name);
    };
    QString out;
    static const QRegularExpression ref(
        QStringLiteral("%([A-Za-z_][A-Za-z0-9_]*)%|\\$\\{?([A-Za-z_][A-Za-z0-9_]*)\\}?"));
    qsizetype last = 0;
    auto it = ref.globalMatch(dir);
    while (it.hasNext()) {
        const auto m = it.next();
        out += dir.mid(last, m.capturedStart() - last);
        // Group 1 is filled by %NAME%, group 2 by $NAME or ${NAME}. An unknown name of the second
        // kind expands to nothing.
        const QString name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        const QString value = lookup(name);
        // An unknown %NAME% stays as written, as the shell's expansion leaves it.
        out += (value.isEmpty() && !m.captured(1).isEmpty()) ? m.captured(0) : value;
        last = m.capturedEnd();
    }
    out += dir.mid(last);
    if (!out.endsWith(QDir::separator()))
        out += QDir::separator();
    return out;
}

qint32 WaitMilliseconds(const QString &commandLine)
{
    const qsizetype at = commandLine.indexOf(QStringLiteral("wait:"), 0, Qt::CaseInsensitive);
    // Without the argument the wait is 250 ms, but "wait:" with no number after it gives 0.
    if (at < 0)
        return 250;
    QString rest = commandLine.mid(at + 5).trimmed();
    const qsizetype blank = rest.indexOf(u' ');
    if (blank >= 0)
        rest.truncate(blank);
    bool ok = false;
    qlonglong ms = rest.toLongLong(&ok);
    if (!ok) {
        // A number with a fraction counts as numeric too; it is rounded like a conversion to an integer.
        const double d = QLocale::c().toDouble(rest, &ok);
        if (!ok || !std::isfinite(d))
            return 0;
        // Clamped before the cast, since converting a double outside the integer's range is
        // undefined. The bounds lie one past the valid range and the last clamp pulls them in: 1e9
        // becomes 600001, then 600000.
        ms = static_cast<qlonglong>(std::clamp(std::nearbyint(d), -1.0, double(MaxWait) + 1.0));
    }
    return static_cast<qint32>(std::clamp<qlonglong>(ms, 0, MaxWait));
}

QString VersionText()
{
    return QStringLiteral("Version: %1.%2.%3")
        .arg(VELLAMOR_VERSION_MAJOR)
        .arg(VELLAMOR_VERSION_MINOR, 2, 10, QLatin1Char('0'))
        .arg(VELLAMOR_VERSION_PATCH, 3, 10, QLatin1Char('0'));
}

} // namespace basMain
