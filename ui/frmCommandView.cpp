// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmCommandView.h"

#include "AnsiText.h"
#include "Clock.h"
#include "FormFonts.h"
#include "FormLayout.h"
#include "LogListModel.h"
#include "LogListView.h"
#include "Platform.h"
#include "RepaintLimiter.h"
#include "Version.h"
#include "basError.h"
#include "basOpenDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>

namespace {

// Makes the label under each list; the caller sets its name and geometry. A long line wraps and
// fills the area from the top.
QLabel *selectionLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Plain text and no buddy: an "&" in a logged line is shown as itself, never as a mnemonic.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

const QString SelectedPrefix = QStringLiteral("selektierter Eintrag: ");

} // namespace

// Builds the window in an order that matters. The controls take their layout positions before the
// two FormLayout calls adjust them, and the selection signals are connected before the last lines
// are selected, so that selecting them also fills the labels. The log's own signal is connected
// last, when the lists and repaint limiters that lineAppended uses exist.
frmCommandView::frmCommandView(ActivityLog &log, Platform &platform, QWidget *parent)
    : QDialog(parent), m_log(log), m_platform(platform)
{
    setObjectName(QStringLiteral("frmCommandView"));
    setWindowTitle(QStringLiteral("Command View"));
    // CustomizeWindowHint turns off the default decorations, so only the title bar and close box
    // named here are requested.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(FormFonts::General());
    setFixedSize(737, 657);
    setModal(false);
    setSizeGripEnabled(false);

    lstStatusView = new LogListView(log, ActivityLog::List::Status, this);
    lstStatusView->setObjectName(QStringLiteral("lstStatusView"));
    lstStatusView->setGeometry(8, 8, 721, 158);

    lblStatusView = selectionLabel(this);
    lblStatusView->setObjectName(QStringLiteral("lblStatusView"));
    lblStatusView->setGeometry(8, 174, 721, 41);

    lstCommandView = new LogListView(log, ActivityLog::List::Command, this);
    lstCommandView->setObjectName(QStringLiteral("lstCommandView"));
    lstCommandView->setGeometry(8, 224, 721, 340);

    lblCommandView = selectionLabel(this);
    lblCommandView->setObjectName(QStringLiteral("lblCommandView"));
    lblCommandView->setGeometry(8, 572, 721, 41);

    cmOK = new QPushButton(QStringLiteral("&Ok"), this);
    cmOK->setObjectName(QStringLiteral("cmOK"));
    cmOK->setGeometry(8, 624, 105, 25);
    // Enter presses this button unless another push button has the focus, since push buttons in a
    // dialog are auto-default.
    cmOK->setDefault(true);

    cmdSpeichern = new QPushButton(QStringLiteral("&Speichern..."), this);
    cmdSpeichern->setObjectName(QStringLiteral("cmdSpeichern"));
    cmdSpeichern->setGeometry(128, 624, 105, 25);

    chkDebug = new QCheckBox(QStringLiteral("&Debugmodus aktivieren?"), this);
    chkDebug->setObjectName(QStringLiteral("chkDebug"));
    chkDebug->setGeometry(248, 624, 145, 25);

    connect(cmOK, &QPushButton::clicked, this, &frmCommandView::cmOK_Click);
    connect(cmdSpeichern, &QPushButton::clicked, this, &frmCommandView::cmdSpeichern_Click);
    connect(chkDebug, &QCheckBox::toggled, this, &frmCommandView::chkDebug_Click);
    // Fires for mouse, keyboard and selectLast alike; the slot takes no arguments, so Qt drops the
    // two indexes. The connection belongs to this selection model: setting another model on the
    // view later would replace it and leave the label behind.
    connect(lstStatusView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &frmCommandView::lstStatusView_Click);
    connect(lstCommandView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &frmCommandView::lstCommandView_Click);

    FormLayout::Fit(this);
    // On a small screen (or at a large scale) the two lists give up height, so the buttons stay on it.
    FormLayout::FitIntoScreen(this, {lstStatusView, lstCommandView});
    // Lines logged before the window existed are there already; the last of each is selected.
    lstStatusView->selectLast();
    lstCommandView->selectLast();
    // The box is already connected. If debug mode is on, checking it emits toggled and writes the
    // same value back to the log; if it is off, the box does not change and nothing is emitted.
    chkDebug->setChecked(log.debugMode());
    // A list and its label form one group, so both are drawn in the same frame. Each group has its
    // own limiter, so a busy command list does not hold back the status list.
    m_statusRepaints = new RepaintLimiter({lstStatusView, lblStatusView}, RepaintIntervalMs, this);
    m_commandRepaints = new RepaintLimiter({lstCommandView, lblCommandView}, RepaintIntervalMs, this);
    // After the models, which are connected first and so have their new row when this runs.
    connect(&log, &ActivityLog::lineAppended, this, &frmCommandView::lineAppended);

    // Needs the final size, so it follows the fitting. At 737 by 657 on a free area of 1920 by
    // 1080 from (0, 0), the centres are (959, 539) and (368, 328), which puts the window at (591,
    // 211).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// A window still visible is hidden by the base destructors, when this class's hideEvent can no
// longer run, so the log is told here.
frmCommandView::~frmCommandView()
{
    m_log.setViewShown(false);
}

void frmCommandView::lineAppended(ActivityLog::List list, const QString &, int)
{
    // The new line becomes the selected one, which scrolls to it and updates the label.
    const bool status = list == ActivityLog::List::Status;
    (status ? lstStatusView : lstCommandView)->selectLast();
    (status ? m_statusRepaints : m_commandRepaints)->changed();
}

void frmCommandView::ShowForm()
{
    show();
    raise();
    activateWindow();
}

void frmCommandView::cmOK_Click()
{
    hide();
}

// QDialog routes Escape here. The base version is not called, so no result is set and neither
// rejected nor finished is emitted.
void frmCommandView::reject()
{
    cmOK_Click();
}

void frmCommandView::chkDebug_Click()
{
    m_log.setDebugMode(chkDebug->isChecked());
}

// Runs on each change of the current line. With an empty list or no current line the label keeps
// its last text.
void frmCommandView::lstStatusView_Click()
{
    if (lstStatusView->logModel()->rowCount() > 0 && lstStatusView->currentIndex().isValid())
        lblStatusView->setText(SelectedPrefix + lstStatusView->currentLine());
}

void frmCommandView::lstCommandView_Click()
{
    if (lstCommandView->logModel()->rowCount() > 0 && lstCommandView->currentIndex().isValid())
        lblCommandView->setText(SelectedPrefix + lstCommandView->currentLine());
}

// Also runs when the window manager maps the window again. The log then hears true a second time,
// which fits hideEvent having stayed silent.
void frmCommandView::showEvent(QShowEvent *event)
{
    m_log.setViewShown(true);
    QDialog::showEvent(event);
}

void frmCommandView::hideEvent(QHideEvent *event)
{
    // A spontaneous hide (the window manager unmapping the window) leaves the window shown.
    if (!event->spontaneous())
        m_log.setViewShown(false);
    QDialog::hideEvent(event);
}

// Until UnloadOk is set, the close is refused and the window hidden instead, and hideEvent tells
// the log. The main window sets UnloadOk before its closing call; accepting then still does not
// delete this object, which the main window's destructor does.
void frmCommandView::closeEvent(QCloseEvent *event)
{
    if (!UnloadOk) {
        event->ignore();
        hide();
        return;
    }
    event->accept();
}

// The date puts dots into the name, so cutting it at the last dot would take the year for an
// extension.
QString frmCommandView::ProposedName(const QDate &date)
{
    return QStringLiteral(VELLAMOR_PRODUCT_NAME) + QStringLiteral(" Command View vom ") +
           date.toString(QStringLiteral("dd.MM.yyyy"));
}

// Works on its arguments alone. One status line and no command lines give seven lines: title,
// empty, "Statusanzeige:", the status line, two empty ones and "Commandview:".
QByteArray frmCommandView::SaveFileContent(const QString &productName, const QDate &date,
                                           const QStringList &statusLines, const QStringList &commandLines)
{
    QStringList lines;
    lines << productName + QStringLiteral(" Command View vom ") + date.toString(QStringLiteral("dd.MM.yyyy"))
          << QString() << QStringLiteral("Statusanzeige:");
    lines << statusLines;
    lines << QString() << QString() << QStringLiteral("Commandview:");
    lines << commandLines;

    QByteArray out;
    for (const QString &line : std::as_const(lines)) {
        out += AnsiText::Encode(line);
        out += "\r\n";
    }
    return out;
}

void frmCommandView::cmdSpeichern_Click()
{
    // Read once, so the proposed name and the title line in the file carry the same date even if
    // midnight passes while the dialog is open.
    const QDate date = m_platform.clock().today();
    QString fileName = ProposedName(date);
    if (!SaveFileCommandView(m_platform.dialogs(), fileName, this))
        return;

    const ActivityLog &log = m_log;
    // Taken after the dialog has returned, so the file holds the log as it stands once the user
    // has chosen.
    const QByteArray content =
        SaveFileContent(QStringLiteral(VELLAMOR_PRODUCT_NAME), date, log.lines(ActivityLog::List::Status),
                        log.lines(ActivityLog::List::Command));

    // Written beside the target and renamed over it only when complete, so a failure never leaves
    // a half-written file in place of an older one. The first failure ends the save.
    QSaveFile file(fileName);
    bool ok = file.open(QIODevice::WriteOnly);
    // An error (-1) and a short write both differ from the full size, so either counts as a
    // failure.
    if (ok)
        ok = file.write(content) == content.size();
    // Written data may still be buffered, so a successful write is not enough: commit flushes it,
    // does the rename and can fail itself.
    if (ok)
        ok = file.commit();
    else
        file.cancelWriting();
    if (!ok) {
        const QString detail = file.errorString();
        ReportFormError(m_log,
                        basError::OwnError(ErrorNumbers::FileAccess,
                                           QStringLiteral("Fehler beim Zugriff auf Pfad/Datei '") + fileName +
                                               QStringLiteral("' (") + detail + QStringLiteral(")")),
                        QStringLiteral("frmCommandView"), QStringLiteral("cmdSpeichern_Click"), true, true);
    }
}
