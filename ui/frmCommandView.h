// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ActivityLog.h"

#include <QDate>
#include <QDialog>
#include <QStringList>

class Platform;
class LogListView;
class RepaintLimiter;
class QCheckBox;
class QLabel;
class QPushButton;

// The window over the activity log: the status list above, the command list below, the selected
// line of each in full beneath it. Created hidden at start and kept for the whole run; closing it
// only hides it until UnloadOk is set at the end of the program.
class frmCommandView : public QDialog {
    Q_OBJECT
public:
    // Shows log, tells it whether the window is shown and whether debug mode is on; the save
    // button asks platform for the file and the date. Both must outlive the window.
    frmCommandView(ActivityLog &log, Platform &platform, QWidget *parent = nullptr);
    ~frmCommandView() override;

    bool UnloadOk = false;

    // Show (not modal), raise and activate.
    void ShowForm();

    // The saved file's bytes: Windows-1252, CRLF after every line.
    static QByteArray SaveFileContent(const QString &productName, const QDate &date,
                                      const QStringList &statusLines, const QStringList &commandLines);
    // "Vellamor Command View vom 05.03.2004"
    static QString ProposedName(const QDate &date);

    // The two lists show the log through a model each; the lines stay in the log.
    LogListView *lstStatusView = nullptr;
    QLabel *lblStatusView = nullptr;
    LogListView *lstCommandView = nullptr;
    QLabel *lblCommandView = nullptr;
    QPushButton *cmOK = nullptr;
    QPushButton *cmdSpeichern = nullptr;
    QCheckBox *chkDebug = nullptr;

public slots:
    void cmOK_Click();
    void cmdSpeichern_Click();
    void chkDebug_Click();

    // Escape and the close box hide the window instead of ending it.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void lineAppended(ActivityLog::List list, const QString &line, int dropped);
    void lstStatusView_Click();
    void lstCommandView_Click();

    ActivityLog &m_log;
    Platform &m_platform;
    // Lines may come a hundred a second, each moving a list and its label. The lists, labels and
    // selection follow every line at once; drawing a list and its label is held back to one frame
    // per RepaintIntervalMs, which a reader cannot tell from drawing every line.
    static constexpr int RepaintIntervalMs = 40;
    RepaintLimiter *m_statusRepaints = nullptr;
    RepaintLimiter *m_commandRepaints = nullptr;
};
