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

// The options window's controls for reading aMule's daemon over its External Connections instead
// of the folders, placed below the window's other controls: the check box that switches it on
// and off, server, port and the EC password (each written the moment it changes and open for
// editing only while it is on; of the password only its MD5 is stored, and the box never shows it
// again), the apply button that connects anew,
// and the connection's status. The source's owner answers reconnectRequested() and hands in the
// status.
class AmuleOptions : public QObject {
    Q_OBJECT
public:
    // The height the controls add to the window below its former bottom edge.
    static constexpr int AddedHeight = 78;

    // Creates the controls on window below top and fills them from settings, writing nothing.
    // settings must outlive the controls. While nothing is set for aMule and the user's own aMule
    // (localConfig, its amule.conf) accepts external connections, the row offers it: its port and
    // password are taken when the user ticks the box, not before.
    AmuleOptions(QWidget *window, int top, Settings &settings, const QIcon &applyPicture,
                 const QString &localConfig);

    QCheckBox *chkAmule = nullptr;
    QLabel *lblAmuleServer = nullptr;
    QLineEdit *txtAmuleServer = nullptr;
    QLabel *lblAmulePort = nullptr;
    QSpinBox *txtAmulePort = nullptr;
    QToolButton *cmdAmuleUebernehmen = nullptr;
    QLabel *lblAmulePassword = nullptr;
    QLineEdit *txtAmulePassword = nullptr;
    QLabel *lblAmuleStatus = nullptr;

    // The controls in the order of the tab key.
    QList<QWidget *> tabOrder() const;

signals:
    // "Übernehmen": connect to aMule anew with server, port and password as they are now.
    void reconnectRequested();

public slots:
    void showStatus(const QString &status);

    void chkAmule_Click();
    void txtAmuleServer_Change();
    void txtAmulePort_Change();
    void txtAmulePassword_Change();
    void cmdAmuleUebernehmen_Click();

private:
    void showPasswordHint();
    void enableFields();

    Settings &m_settings;
    QString m_offeredHash; // the local aMule's password hash, taken when the box is ticked
    QString m_offer;       // a line telling of the offer; "" when there is none
};
