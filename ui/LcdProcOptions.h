// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QObject>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;
class QWidget;
class Settings;

// The options window's controls for the output to LCDproc's server LCDd, placed on the window
// below its other controls: the check box that switches the output on and off, server and port
// (each written the moment it changes, as every option is, and open for editing only while the
// output is on), the apply button that connects anew, and the link's status. The output's owner answers
// reconnectRequested() and hands in the status.
class LcdProcOptions : public QObject {
    Q_OBJECT
public:
    // The height the controls add to the window below its former bottom edge.
    static constexpr int AddedHeight = 58;

    // Creates the controls on window at their places below top (the window's former height) and
    // fills them from settings, writing nothing. settings must outlive the controls.
    LcdProcOptions(QWidget *window, int top, Settings &settings, const QIcon &applyPicture);

    QCheckBox *chkLCDproc = nullptr;
    QLabel *lblLCDprocServer = nullptr;
    QLineEdit *txtLCDprocServer = nullptr;
    QLabel *lblLCDprocPort = nullptr;
    QSpinBox *txtLCDprocPort = nullptr;
    QToolButton *cmdLCDprocUebernehmen = nullptr;
    QLabel *lblLCDprocStatus = nullptr;

    // The controls in the order of the tab key.
    QList<QWidget *> tabOrder() const;
    // Shows the settings as they are now (read again from the store), writing nothing; a box that
    // agrees with its setting stays as it is.
    void showSettings();

signals:
    // "Übernehmen": connect to LCDd anew with server and port as they are now.
    void reconnectRequested();

public slots:
    void showStatus(const QString &status);

    void chkLCDproc_Click();
    void txtLCDprocServer_Change();
    void txtLCDprocPort_Change();
    void cmdLCDprocUebernehmen_Click();

private:
    void enableServerAndPort();

    Settings &m_settings;
};
