// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class DownloadList;
class DownloadScan;
class LcdLink;
class LcdProcOutput;
class Settings;

// The program's state in one line for the tray icon's tooltip and the main window:
// "3 Downloads · 1,2 MB/s · jaLCDs verbunden · LCDd nicht erreichbar", one part for each output
// that is set up. Beside it, the first error of each kind (the jaLCDs link, the LCDd output, the
// temporary and the incoming folder) since that kind last went well. Changes are gathered for a
// moment and told once with changed(), so a busy list costs one new line, not one per row.
class StatusSummary : public QObject {
    Q_OBJECT
public:
    static constexpr int GatherMs = 200;

    // All must outlive the summary.
    StatusSummary(const Settings &settings, const DownloadList &list, const DownloadScan &scan, LcdLink &link,
                  LcdProcOutput &lcdproc, QObject *parent = nullptr);

    QString line() const { return m_line; }
    QStringList errors() const { return m_errors; }
    // The line and the errors after it, for one line of text.
    QString oneLine() const;
    // The tooltip: the product name, the line, each error on a line of its own.
    QString toolTip() const;

    // Builds the line anew now (otherwise it follows GatherMs after a change).
    void update();

signals:
    void changed();

private:
    QString downloadsPart() const;
    QString jaLCDsPart() const;
    QString lcdprocPart() const;
    void later();

    const Settings &m_settings;
    const DownloadList &m_list;
    const DownloadScan &m_scan;
    LcdLink &m_link;
    LcdProcOutput &m_lcdproc;
    QTimer m_gather;
    QString m_jaLCDsError; // the first since the link was last up
    QString m_lcdprocError;
    QString m_line;
    QStringList m_errors;
};
