// SPDX-License-Identifier: GPL-3.0-or-later
#include "AmuleOptions.h"

#include "AmuleConfig.h"
#include "EcClient.h"
#include "Settings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QWidget>

namespace {

// What the server box offers while reading aMule is off and no server is stored.
const QString SuggestedServer = QStringLiteral("localhost");

template <typename W> W *placed(W *w, const char *name, int x, int y, int width, int height)
{
    w->setObjectName(QString::fromUtf8(name));
    w->setGeometry(x, y, width, height);
    return w;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h)
{
    auto *l = placed(new QLabel(text, parent), name, x, y, w, h);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

} // namespace

AmuleOptions::AmuleOptions(QWidget *window, int top, Settings &settings, const QIcon &applyPicture,
                           const QString &localConfig)
    : QObject(window), m_settings(settings)
{
    const int y = top + 6;
    chkAmule = placed(new QCheckBox(QStringLiteral("Direkt von aMule lesen (&EC)"), window), "chkAmule", 8, y,
                      233, 17);
    lblAmuleServer = label(window, "lblAmuleServer", QStringLiteral("aMule Server:"), 246, y + 2, 87, 17);
    txtAmuleServer = placed(new QLineEdit(window), "txtAmuleServer", 336, y - 2, 185, 19);
    txtAmuleServer->setTextMargins(0, 0, 0, 0);
    lblAmulePort = label(window, "lblAmulePort", QStringLiteral("Port:"), 536, y + 2, 33, 17);
    txtAmulePort = placed(new QSpinBox(window), "txtAmulePort", 568, y - 2, 65, 19);
    txtAmulePort->setRange(1, 65535);
    txtAmulePort->setButtonSymbols(QAbstractSpinBox::NoButtons);
    txtAmulePort->setKeyboardTracking(true);
    cmdAmuleUebernehmen = placed(new QToolButton(window), "cmdAmuleÜbernehmen", 640, y - 3, 25, 22);
    cmdAmuleUebernehmen->setIcon(applyPicture);
    cmdAmuleUebernehmen->setIconSize(QSize(16, 16));
    cmdAmuleUebernehmen->setToolButtonStyle(Qt::ToolButtonIconOnly);
    cmdAmuleUebernehmen->setToolTip(QStringLiteral("Übernehmen"));
    cmdAmuleUebernehmen->setFocusPolicy(Qt::StrongFocus);
    lblAmulePassword = label(window, "lblAmulePassword", QStringLiteral("EC-Passwort:"), 246, y + 26, 87, 17);
    txtAmulePassword = placed(new QLineEdit(window), "txtAmulePassword", 336, y + 22, 185, 19);
    txtAmulePassword->setTextMargins(0, 0, 0, 0);
    txtAmulePassword->setEchoMode(QLineEdit::Password);
    lblAmuleStatus = label(window, "lblAmuleStatus", QString(), 8, y + 50, 705, 17);

    // Filled without writing anything: the stored values stay as they are until the user acts.
    const QString server = settings.aMuleServer();
    chkAmule->setChecked(!server.trimmed().isEmpty());
    txtAmuleServer->setText(server.trimmed().isEmpty() ? SuggestedServer : server);
    txtAmulePort->setValue(settings.aMulePort());
    // Nothing set yet, and the local aMule accepts external connections: offer it.
    if (server.trimmed().isEmpty() && settings.aMulePasswordHash().isEmpty()) {
        const std::optional<AmuleEcConfig> local = AmuleConfig::ReadEc(localConfig);
        if (local && local->accepts && !local->passwordHash.isEmpty()) {
            m_offeredHash = local->passwordHash;
            txtAmulePort->setValue(local->port);
            m_offer =
                QStringLiteral("aMule auf diesem Rechner nimmt EC-Verbindungen an (Port %1, Passwort aus "
                               "amule.conf) – zum Einschalten das Häkchen setzen")
                    .arg(local->port);
        }
    }
    showPasswordHint();
    showStatus(QStringLiteral("Aus"));
    enableFields();

    connect(chkAmule, &QCheckBox::toggled, this, &AmuleOptions::chkAmule_Click);
    connect(txtAmuleServer, &QLineEdit::textChanged, this, &AmuleOptions::txtAmuleServer_Change);
    connect(txtAmulePort, &QSpinBox::valueChanged, this, &AmuleOptions::txtAmulePort_Change);
    connect(txtAmulePassword, &QLineEdit::textChanged, this, &AmuleOptions::txtAmulePassword_Change);
    connect(cmdAmuleUebernehmen, &QToolButton::clicked, this, &AmuleOptions::cmdAmuleUebernehmen_Click);
}

QList<QWidget *> AmuleOptions::tabOrder() const
{
    return {chkAmule, txtAmuleServer, txtAmulePort, cmdAmuleUebernehmen, txtAmulePassword};
}

void AmuleOptions::showStatus(const QString &status)
{
    const bool offering = !m_offer.isEmpty() && !chkAmule->isChecked();
    lblAmuleStatus->setText(offering ? m_offer : QStringLiteral("aMule: ") + status);
}

void AmuleOptions::showPasswordHint()
{
    txtAmulePassword->setPlaceholderText(!m_settings.aMulePasswordHash().isEmpty()
                                             ? QStringLiteral("gespeichert")
                                         : !m_offeredHash.isEmpty() ? QStringLiteral("aus amule.conf")
                                                                    : QStringLiteral("nicht gesetzt"));
}

// Server, port and password can be edited only while reading aMule is on.
void AmuleOptions::enableFields()
{
    const bool on = chkAmule->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{lblAmuleServer, txtAmuleServer, lblAmulePort,
                                                       txtAmulePort, lblAmulePassword, txtAmulePassword})
        w->setEnabled(on);
}

// The stored server is the switch: empty means the folders are read. So the box's text is stored
// only while the check box is on; an emptied box stores the empty server (off) and stays open for
// the next name.
void AmuleOptions::chkAmule_Click()
{
    enableFields();
    if (!chkAmule->isChecked()) {
        m_settings.aMuleServer.set(QString());
        return;
    }
    // The offered local aMule: its port and password hash, as its amule.conf has them.
    if (!m_offeredHash.isEmpty()) {
        if (m_settings.aMulePasswordHash().isEmpty())
            m_settings.aMulePasswordHash.set(m_offeredHash);
        m_settings.aMulePort.set(txtAmulePort->value());
        m_offeredHash.clear();
        m_offer.clear();
        showPasswordHint();
    }
    if (txtAmuleServer->text().trimmed().isEmpty()) {
        const QSignalBlocker quiet(txtAmuleServer);
        txtAmuleServer->setText(SuggestedServer);
    }
    m_settings.aMuleServer.set(txtAmuleServer->text().trimmed());
}

void AmuleOptions::txtAmuleServer_Change()
{
    if (!chkAmule->isChecked())
        return;
    m_settings.aMuleServer.set(txtAmuleServer->text().trimmed());
}

void AmuleOptions::txtAmulePort_Change()
{
    m_settings.aMulePort.set(txtAmulePort->value());
}

// Only the MD5 of what is typed is stored, as aMule keeps it; an emptied box keeps the stored one.
void AmuleOptions::txtAmulePassword_Change()
{
    const QString password = txtAmulePassword->text();
    if (password.isEmpty())
        return;
    m_settings.aMulePasswordHash.set(EcClient::PasswordHash(password));
    showPasswordHint();
}

void AmuleOptions::cmdAmuleUebernehmen_Click()
{
    emit reconnectRequested();
}
