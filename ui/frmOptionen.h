// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>

class ActivityLog;
class AmuleOptions;
class LcdProcOptions;
class Platform;
class Settings;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The options window. Each control is bound to one setting and writes it the moment it changes;
// there is no save step. Whoever reacts to a setting listens to Settings::changed; the three
// requests that are no setting are signals of the window. When the store file is changed on disk
// while the window is open, the controls show the settings read from it, writing nothing.
// Loaded (Form_Load) when made, deleted when closed; OptionsForm keeps one at a time.
class frmOptionen : public QDialog {
    Q_OBJECT
public:
    // settings, log (for what goes wrong) and platform must outlive the window.
    frmOptionen(Settings &settings, ActivityLog &log, Platform &platform, QWidget *parent = nullptr);
    // Where the "pdf" and "txt" links look for the guide: beside the program when it is there, else
    // in ../share/doc/vellamor/ as installed; when neither holds the file, the path beside the program.
    static QString InstalledHelpFilePath(const QString &programDir, const QString &fileName);

    ~frmOptionen() override;

    // The folder status line below everything else: one line, its whole text in its tooltip.
    static constexpr int FolderStatusHeight = 18;

    // The mask as it was at load or at the last "&Übernehmen"; the old mask for ResetArray.
    qint32 LastShowVars = 0;

    // The 19 rows of the variable list, in order; row i (from 1) stands for bit i of the mask.
    static const QStringList &ShowVarRows();

    QLabel *lblShowVars = nullptr;
    QTreeWidget *lvShowVars = nullptr;
    QPushButton *cmdResetArray = nullptr;
    QCheckBox *chkjaLCDsCutNames = nullptr;
    QLabel *imgICQ = nullptr;
    QLabel *lblVellamor = nullptr;
    QLabel *imgHalkeno = nullptr;
    QLabel *lblHalkeno = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *lblTempVerz = nullptr;
    QLineEdit *txtTempVerz = nullptr;
    QPushButton *cmdTempVerz = nullptr;
    QLabel *lblIncoming = nullptr;
    QLineEdit *txtIncoming = nullptr;
    QPushButton *cmdIncoming = nullptr;
    // Under the two folders: where they came from and what is wrong with them.
    QLabel *lblFolderStatus = nullptr;
    QCheckBox *chkNoTrayIcon = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *txtjaLCDsServer = nullptr;
    QLabel *lbljaLCDsPort = nullptr;
    QComboBox *cbojaLCDsPort = nullptr;
    QToolButton *cmdUebernehmen = nullptr;
    QLabel *lblInfo = nullptr;
    QCheckBox *chkjaLCDsAutostart = nullptr;
    QCheckBox *chkjaLCDsAutostop = nullptr;
    QSlider *slTimerjaLCDs = nullptr;
    // The slider's value as it stands, "1000 ms", at its right end; also while it is dragged.
    QLabel *lblTimerjaLCDs = nullptr;
    QLabel *lbl500 = nullptr;
    QLabel *lblUpdateIntervall = nullptr;
    QLabel *lbl10000 = nullptr;
    QLabel *lblVarInfo = nullptr;
    QLabel *lblHelpInfo = nullptr;
    QLabel *lblpdf = nullptr;
    QLabel *lblHelpInfo2 = nullptr;
    QLabel *lbltxt = nullptr;
    QLabel *lblHelpInfo3 = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdCommandView = nullptr;
    // Below them, the output to LCDd, and below that reading aMule over EC.
    LcdProcOptions *lcdProc = nullptr;
    AmuleOptions *amule = nullptr;

signals:
    // The tick button next to the port: connect to jaLCDs anew.
    void reconnectRequested();
    // "&Übernehmen" under the variable list: blank the variables switched off since LastShowVars.
    void resetArrayRequested(bool DeljaLCDsValues, qint32 SV_jaLCDs);
    // "&Command View".
    void commandViewRequested();
    // Closed: the window is unloaded and deleted soon after.
    void unloaded();

public slots:
    void txtTempVerz_Change();
    void txtIncoming_Change();
    void cmdTempVerz_Click();
    void cmdIncoming_Click();
    void chkNoTrayIcon_Click();
    void txtjaLCDsServer_Change();
    void cbojaLCDsPort_Click();
    void cmdUebernehmen_Click();
    void chkjaLCDsAutostart_Click();
    void chkjaLCDsAutostop_Click();
    void chkjaLCDsCutNames_Click();
    void slTimerjaLCDs_Click();
    void lvShowVars_ItemCheck();
    void cmdResetArray_Click();
    void cmdOk_Click();
    void cmdCommandView_Click();
    void lblpdf_Click();
    void lbltxt_Click();

    // Escape presses "&Ok".
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildWidgets();
    void connectActions();
    void Form_Load();
    void showReloadedSettings();
    void openHelpFile(const QString &fileName);
    void showTimerValue(int value);
    void showFolderStatus();
    void setBoxAndRunChange(QLineEdit *box, const QString &text, void (frmOptionen::*change)());

    Settings &m_settings;
    ActivityLog &m_log;
    Platform &m_platform;
    QStringList m_filledFromAmule; // the folders the load filled in from aMule
};
