#include "basTrayIcon.h"

#include "FormFonts.h"
#include "Version.h"
#include "frmInfo.h"

#include <QSystemTrayIcon>

namespace {

QPointer<QSystemTrayIcon> &currentIcon()
{
    static QPointer<QSystemTrayIcon> icon;
    return icon;
}

std::optional<bool> &availableOverride()
{
    static std::optional<bool> value;
    return value;
}

std::optional<TrayHost::Kind> &hostOverride()
{
    static std::optional<TrayHost::Kind> value;
    return value;
}

bool &noTrayLogged()
{
    static bool logged = false;
    return logged;
}

} // namespace

namespace basTrayIcon {

void GenerateTrayIconData(TrayIconData &data, QWidget *window, const QIcon &icon, const QString &tip)
{
    data.cbSize = 88;
    data.hWnd = window;
    data.uID = 1;
    data.uFlags = 7;
    data.uCallbackMessage = 512;
    data.hIcon = icon;
    data.szTip = tip.left(MaxTipLength);
}

bool TrayAvailable()
{
    if (hostOverride())
        return *hostOverride() != TrayHost::Kind::None;
    if (availableOverride())
        return *availableOverride();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SetTrayHostOverride(std::optional<TrayHost::Kind> host)
{
    hostOverride() = host;
    noTrayLogged() = false;
}

TrayHost::Kind CurrentHost()
{
    if (hostOverride())
        return *hostOverride();
    if (availableOverride())
        return *availableOverride() ? TrayHost::Kind::XEmbed : TrayHost::Kind::None;
    return TrayHost::Detect();
}

bool WaitingForHost()
{
    return currentIcon() && !TrayAvailable();
}

void SetTrayAvailableOverride(std::optional<bool> available)
{
    availableOverride() = available;
    noTrayLogged() = false;
}

QSystemTrayIcon *CurrentIcon()
{
    return currentIcon();
}

bool AddTrayIcon(TrayIconData &data)
{
    if (currentIcon())
        return false;
    // Asked before the icon is made, when Qt decides how to show it.
    const bool singleActivations = TrayHost::ReportsSingleActivations(CurrentHost());
    auto *icon = new QSystemTrayIcon(data.hIcon);
    icon->setToolTip(data.szTip);
    if (auto *window = qobject_cast<frmInfo *>(data.hWnd.data())) {
        icon->setContextMenu(window->mnuTray());
        // A docking panel reports a double click as Trigger then DoubleClick: only the double click
        // acts. A status-notifier host reports each click once, as Trigger: that click acts.
        QObject::connect(icon, &QSystemTrayIcon::activated, window,
                         [window, singleActivations](QSystemTrayIcon::ActivationReason r) {
                             if (r == QSystemTrayIcon::DoubleClick || (singleActivations && r == QSystemTrayIcon::Trigger))
                                 window->mnuInfo_Click();
                         });
        QObject::connect(window, &QObject::destroyed, icon, &QObject::deleteLater);
    }
    currentIcon() = icon;
    icon->show();
    return true;
}

bool ModifyTrayIcon(TrayIconData &data)
{
    QSystemTrayIcon *icon = currentIcon();
    if (!icon)
        return false;
    icon->setIcon(data.hIcon);
    icon->setToolTip(data.szTip);
    return true;
}

bool DeleteTrayIcon(TrayIconData &)
{
    QSystemTrayIcon *icon = currentIcon();
    if (!icon)
        return false;
    currentIcon() = nullptr;
    icon->hide();
    // Its menu may be the one whose entry is running right now ("Beenden").
    icon->deleteLater();
    return true;
}

void ShowTrayIcon(frmInfo *window)
{
    // Without a notification area the icon is made all the same: Qt docks it as soon as a tray
    // host appears (a panel that starts after the program). Until then a second start is the way in.
    if (!TrayAvailable() && !noTrayLogged() && window) {
        noTrayLogged() = true;
        window->AddTxt(QStringLiteral("Kein Infobereich für das TrayIcon gefunden: erneutes Ausführen "
                                      "zeigt das Fenster."),
                       true);
    }
    GenerateTrayIconData(TrayIconDataRecord, window, window ? window->windowIcon() : QIcon(),
                         QStringLiteral(VELLAMOR_PRODUCT_NAME));
    if (!ModifyTrayIcon(TrayIconDataRecord))
        AddTrayIcon(TrayIconDataRecord);
}

} // namespace basTrayIcon

TrayMenu::TrayMenu(frmInfo *window) : QMenu(QStringLiteral("Tray"), window), m_window(window)
{
    setObjectName(QStringLiteral("mnuTray"));
    mnuCommandView = addAction(QStringLiteral("Command View"));
    mnuOptionen = addAction(QStringLiteral("Optionen..."));
    mnuInfo = addAction(QStringLiteral("Info..."));
    mnuLinie1 = addSeparator();
    mnuConnect = addAction(ConnectCaption(0));
    mnuLinie2 = addSeparator();
    mnuBeenden = addAction(QStringLiteral("Beenden"));

    setFont(FormFonts::Tahoma());
    mnuInfo->setFont(FormFonts::Tahoma(11, true));
    setDefaultAction(mnuInfo);

    connect(mnuCommandView, &QAction::triggered, window, &frmInfo::cmdCommandView_Click);
    connect(mnuOptionen, &QAction::triggered, window, &frmInfo::cmdOptionen_Click);
    connect(mnuInfo, &QAction::triggered, window, &frmInfo::mnuInfo_Click);
    connect(mnuBeenden, &QAction::triggered, window, &frmInfo::mnuBeenden_Click);
    // mnuConnect only tells the state; choosing it closes the menu.
    connect(this, &QMenu::aboutToShow, this, &TrayMenu::RefreshConnectCaption);
}

QString TrayMenu::ConnectCaption(int socketState)
{
    return socketState != 0 ? QStringLiteral("Trennen von jaLCDs") : QStringLiteral("Verbinden mit jaLCDs");
}

void TrayMenu::RefreshConnectCaption()
{
    if (m_window)
        mnuConnect->setText(ConnectCaption(m_window->socketState()));
}
