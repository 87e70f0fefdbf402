// SPDX-License-Identifier: GPL-3.0-or-later
#include "LcdProcOptions.h"

#include "Settings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QWidget>

namespace {

// What the server box offers while the output is off and no server is stored.
const QString SuggestedServer = QStringLiteral("localhost");

// Decodes the name as UTF-8, which the Ü in the apply button's object name needs, and hands the
// widget back so that creation and placing fit in one expression.
template <typename W> W *placed(W *w, const char *name, int x, int y, int width, int height)
{
    w->setObjectName(QString::fromUtf8(name));
    w->setGeometry(x, y, width, height);
    return w;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h)
{
    auto *l = placed(new QLabel(text, parent), name, x, y, w, h);
    // Status text comes in from outside through showStatus(), so characters such as < are shown as
    // they are instead of being read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

} // namespace

LcdProcOptions::LcdProcOptions(QWidget *window, int top, Settings &settings, const QIcon &applyPicture)
    : QObject(window), m_settings(settings)
{
    // With top = 400 the row starts at y = 406 and the status line spans 432 to 449, inside the
    // 458 that AddedHeight gives the window.
    const int y = top + 6;
    chkLCDproc = placed(new QCheckBox(QStringLiteral("&Auch an LCDproc (LCDd) ausgeben"), window),
                        "chkLCDproc", 8, y, 233, 17);
    lblLCDprocServer =
        label(window, "lblLCDprocServer", QStringLiteral("LCDproc Server:"), 246, y + 2, 87, 17);
    txtLCDprocServer = placed(new QLineEdit(window), "txtLCDprocServer", 336, y - 2, 185, 19);
    txtLCDprocServer->setTextMargins(0, 0, 0, 0);
    lblLCDprocPort = label(window, "lblLCDprocPort", QStringLiteral("Port:"), 536, y + 2, 33, 17);
    txtLCDprocPort = placed(new QSpinBox(window), "txtLCDprocPort", 568, y - 2, 65, 19);
    txtLCDprocPort->setRange(1, 65535);
    txtLCDprocPort->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The value is reported while typing: entering 80 into the emptied box stores 8, then 80.
    txtLCDprocPort->setKeyboardTracking(true);
    cmdLCDprocUebernehmen = placed(new QToolButton(window), "cmdLCDprocÜbernehmen", 640, y - 3, 25, 22);
    cmdLCDprocUebernehmen->setIcon(applyPicture);
    cmdLCDprocUebernehmen->setIconSize(QSize(16, 16));
    cmdLCDprocUebernehmen->setToolButtonStyle(Qt::ToolButtonIconOnly);
    cmdLCDprocUebernehmen->setToolTip(QStringLiteral("Übernehmen"));
    cmdLCDprocUebernehmen->setFocusPolicy(Qt::StrongFocus);
    lblLCDprocStatus = label(window, "lblLCDprocStatus", QString(), 8, y + 26, 705, 17);

    // Filled without writing anything: the stored values stay as they are until the user acts.
    const QString server = settings.LCDprocServer();
    // A stored server of blanks only counts as off, like an empty one.
    chkLCDproc->setChecked(!server.trimmed().isEmpty());
    txtLCDprocServer->setText(server.trimmed().isEmpty() ? SuggestedServer : server);
    txtLCDprocPort->setValue(settings.LCDprocPort());
    showStatus(QStringLiteral("Aus"));
    // Called directly because the check box is not connected yet, so setting it above has run no
    // slot.
    enableServerAndPort();

    // Connected only after the filling. Otherwise ticking the box above would run
    // chkLCDproc_Click() while the server box is still empty, and that would store the suggested
    // server over the user's own.
    connect(chkLCDproc, &QCheckBox::toggled, this, &LcdProcOptions::chkLCDproc_Click);
    connect(txtLCDprocServer, &QLineEdit::textChanged, this, &LcdProcOptions::txtLCDprocServer_Change);
    connect(txtLCDprocPort, &QSpinBox::valueChanged, this, &LcdProcOptions::txtLCDprocPort_Change);
    connect(cmdLCDprocUebernehmen, &QToolButton::clicked, this, &LcdProcOptions::cmdLCDprocUebernehmen_Click);
}

void LcdProcOptions::showSettings()
{
    const QString server = m_settings.LCDprocServer().trimmed();
    const bool on = !server.isEmpty();
    if (chkLCDproc->isChecked() != on) {
        // Unblocked, the toggle would run chkLCDproc_Click() and store the box's old text over the
        // server just read.
        const QSignalBlocker quiet(chkLCDproc);
        chkLCDproc->setChecked(on);
    }
    // While the output is off the box keeps its text, so the last name is there when it is
    // switched on again. Comparing trimmed text leaves a box with a trailing blank, and its
    // cursor, alone.
    if (on && txtLCDprocServer->text().trimmed() != server) {
        const QSignalBlocker quiet(txtLCDprocServer);
        txtLCDprocServer->setText(server);
    }
    if (txtLCDprocPort->value() != m_settings.LCDprocPort()) {
        const QSignalBlocker quiet(txtLCDprocPort);
        txtLCDprocPort->setValue(m_settings.LCDprocPort());
    }
}

QList<QWidget *> LcdProcOptions::tabOrder() const
{
    return {chkLCDproc, txtLCDprocServer, txtLCDprocPort, cmdLCDprocUebernehmen};
}

void LcdProcOptions::showStatus(const QString &status)
{
    lblLCDprocStatus->setText(QStringLiteral("Status: ") + status);
}

// Server and port can be edited only while the output is on.
void LcdProcOptions::enableServerAndPort()
{
    const bool on = chkLCDproc->isChecked();
    // The list's type is spelled out because labels, line edit and spin box share only the base
    // QWidget. The apply button is not in it and stays usable while the output is off.
    for (QWidget *w :
         std::initializer_list<QWidget *>{lblLCDprocServer, txtLCDprocServer, lblLCDprocPort, txtLCDprocPort})
        w->setEnabled(on);
}

// The stored server is the switch: empty means off. So the box's text is stored only while the
// check box is on; an emptied box stores the empty server (off) and stays open for the next name.
void LcdProcOptions::chkLCDproc_Click()
{
    enableServerAndPort();
    if (!chkLCDproc->isChecked()) {
        // Only the setting is emptied; the name stays in the box, and ticking again stores it
        // anew.
        m_settings.LCDprocServer.set(QString());
        return;
    }
    if (txtLCDprocServer->text().trimmed().isEmpty()) {
        // Keeps txtLCDprocServer_Change() from storing the suggestion as well; the single write
        // follows below.
        const QSignalBlocker quiet(txtLCDprocServer);
        txtLCDprocServer->setText(SuggestedServer);
    }
    m_settings.LCDprocServer.set(txtLCDprocServer->text().trimmed());
}

void LcdProcOptions::txtLCDprocServer_Change()
{
    // Storing a name while the box is unticked would switch the output on, since a server that is
    // not empty means on.
    if (!chkLCDproc->isChecked())
        return;
    m_settings.LCDprocServer.set(txtLCDprocServer->text().trimmed());
}

void LcdProcOptions::txtLCDprocPort_Change()
{
    m_settings.LCDprocPort.set(txtLCDprocPort->value());
}

void LcdProcOptions::cmdLCDprocUebernehmen_Click()
{
    // Nothing is stored here: each edit has already written its value, so whoever answers the
    // signal finds the current ones in the settings.
    emit reconnectRequested();
}
