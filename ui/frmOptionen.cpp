// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmOptionen.h"

#include "AmuleFolders.h"
#include "Autostart.h"
#include "DesktopOpener.h"
#include "DownloadFields.h"
#include "DownloadFolders.h"
#include "FolderPath.h"
#include "FormFonts.h"
#include "FormLayout.h"
#include "AmuleConfig.h"
#include "AmuleOptions.h"
#include "LcdProcOptions.h"
#include "LinkLabel.h"
#include "basBrowseForFolder.h"
#include "basError.h"
#include "basFileInfo.h"
#include "basFunctions.h"
#include "Settings.h"
#include "Platform.h"
#include "basMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The apply button's picture: a green tick.
QIcon applyPicture()
{
    QPixmap pix(16, 16);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tick;
    tick.moveTo(2.5, 8.5);
    tick.lineTo(6.5, 12.5);
    tick.lineTo(13.5, 3.5);
    // The broad dark stroke goes down first and the narrower light one covers its middle, which
    // leaves a dark rim of (3.6 - 2.0) / 2 = 0.8 pixels on both sides. In the other order the dark
    // stroke would hide the light one.
    p.setPen(QPen(QColor(0x10, 0x60, 0x10), 3.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
    p.setPen(QPen(QColor(0x30, 0xB0, 0x30), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
    // The painter lets go of the pixmap before the icon takes a copy of it; a pixmap should not be
    // copied while a painter is still active on it.
    p.end();
    return QIcon(pix);
}

// Plain text is forced because QLabel otherwise guesses the format: a folder name containing
// something like "<b>" would be read as markup in the status line. The parent owns the label, as
// it does with the controls from the helpers below.
QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromUtf8(name));
    l->setTextFormat(Qt::PlainText);
    l->setGeometry(x, y, w, h);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

// Handed back as a plain QLabel, which is enough for connectActions: linkActivated is QLabel's own
// signal.
QLabel *linkLabel(QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h)
{
    auto *l = new LinkLabel(text, parent);
    l->setObjectName(QString::fromUtf8(name));
    l->setGeometry(x, y, w, h);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

// An "&" in the text is not shown; it makes the next letter the Alt shortcut. The same holds for
// button().
QCheckBox *checkBox(QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(QString::fromUtf8(name));
    c->setGeometry(x, y, w, h);
    return c;
}

QLineEdit *textBox(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    auto *t = new QLineEdit(parent);
    t->setObjectName(QString::fromUtf8(name));
    t->setGeometry(x, y, w, h);
    t->setTextMargins(0, 0, 0, 0);
    return t;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setGeometry(x, y, w, h);
    return b;
}

// The settings keep switches as numbers; Form_Load and showReloadedSettings read them back with
// "!= 0".
qint32 checkValue(const QCheckBox *box)
{
    return box->isChecked() ? 1 : 0;
}

// Where the folder dialog opens for a box: in the box's folder, else in aMule's configuration
// folder, else in the home folder; never in the folder the program was started in.
QString browseStart(const QString &boxText)
{
    // The text must be absolute after expansion. QFileInfo would look up a relative name such as
    // "Temp" in the current working directory and could find a folder there by chance.
    const QString own = FolderPath::Expand(boxText);
    if (own.startsWith(u'/') && QFileInfo(own).isDir())
        return own;
    const QString amule = AmuleFolders::DefaultDir();
    if (QFileInfo(amule).isDir())
        return amule;
    return QDir::homePath();
}

} // namespace

// The place of a row is its meaning: row i, counted from 1, belongs to bit i of the stored
// jaLCDsShowVars mask. Reordering or inserting rows would give existing settings another meaning.
// The list is built on the first call and then shared, so the reference stays valid.
const QStringList &frmOptionen::ShowVarRows()
{
    // Bits 1..9 the single variables, 10..18 the four slots of each, 19 the total speed.
    static const QStringList rows = [] {
        QStringList r;
        for (int k = 0; k < DownloadFields::Count; ++k) {
            const DownloadFields::Info &v = DownloadFields::Variable(k);
            r << u'$' + v.Variable + QStringLiteral("§: ") + v.Description;
        }
        // A second pass and not a second line in the first loop: the slot rows have to follow all
        // the single ones. With nine variables, the first variable is row 1 and its slots are row
        // 10.
        for (int k = 0; k < DownloadFields::Count; ++k) {
            const DownloadFields::Info &v = DownloadFields::Variable(k);
            r << u'$' + v.Variable + QStringLiteral("X§: ") + v.Description + QStringLiteral(" (X = 1-4)");
        }
        r << u'$' + DownloadFields::SpeedTotalVariable() + QStringLiteral("§: ") +
                 DownloadFields::SpeedTotalDescription();
        return r;
    }();
    return rows;
}

frmOptionen::frmOptionen(Settings &settings, ActivityLog &log, Platform &platform, QWidget *parent)
    : QDialog(parent), m_settings(settings), m_log(log), m_platform(platform)
{
    // Closing destroys the object, so code that lets events run, such as the folder dialogs, must
    // check that the window still exists before it touches a member.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmOptionen"));
    setWindowTitle(QStringLiteral("Optionen..."));
    // CustomizeWindowHint switches off the default decorations, so just the title bar and the
    // close button named here are asked for.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(false);
    setWindowIcon(basFileInfo::AppImage());
    setFont(FormFonts::General());
    // The height is the sum of the stacked parts: the 409 pixel form, the two added sections and
    // the status line. buildWidgets starts each part at the same running sum, so a change of a
    // height has to reach both places.
    setFixedSize(721, 409 + LcdProcOptions::AddedHeight + AmuleOptions::AddedHeight + FolderStatusHeight);
    buildWidgets();
    // The layout is fitted before the load, because Form_Load measures finished widgets: the
    // list's width for its column and the status label's width for shortening its text.
    FormLayout::Fit(this);
    FormLayout::FitIntoScreen(this, {});
    Form_Load();
    // Connected after loading: Form_Load runs the actions it needs itself.
    connectActions();
    connect(&m_settings, &Settings::reloaded, this, &frmOptionen::showReloadedSettings);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // Centres the window, then keeps its top edge on the screen so that the title bar can be
        // reached. On an area 600 pixels high starting at 0, a window of 700 would get y = 299 -
        // 349 = -50 and is moved down to 0; it then runs over the bottom instead.
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
        if (y() < area.y())
            move(x(), area.y());
    }
}

frmOptionen::~frmOptionen() = default;

// Creates and places the controls in unscaled pixels and fills in no stored values; that is
// Form_Load's part. The order of creation matters in places, since later siblings are drawn over
// earlier ones and the added sections borrow the icon of cmdUebernehmen.
void frmOptionen::buildWidgets()
{
    // Left half: the variable list.
    lblShowVars = label(this, "lblShowVars", QStringLiteral("Foldende Variablen werden an jaLCDs übergeben:"),
                        8, 16, 345, 17);
    lvShowVars = new QTreeWidget(this);
    lvShowVars->setObjectName(QStringLiteral("lvShowVars"));
    lvShowVars->setGeometry(8, 32, 345, 329);
    lvShowVars->setColumnCount(1);
    lvShowVars->setHeaderHidden(true);
    lvShowVars->setRootIsDecorated(false);
    lvShowVars->setUniformRowHeights(true);
    lvShowVars->setSelectionMode(QAbstractItemView::SingleSelection);
    // A stretched last section would override the column width that Form_Load sets.
    lvShowVars->header()->setStretchLastSection(false);
    lvShowVars->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cmdResetArray = button(this, "cmdResetArray", QStringLiteral("&Übernehmen"), 8, 376, 105, 25);
    chkjaLCDsCutNames = checkBox(this, "chkjaLCDsCutNames",
                                 QStringLiteral("&Dateinamen auf Displaybreite kürzen?"), 120, 380, 233, 17);

    // Right half.
    imgICQ = new QLabel(this);
    imgICQ->setObjectName(QStringLiteral("imgICQ"));
    imgICQ->setGeometry(368, 8, 32, 32);
    imgICQ->setPixmap(basFileInfo::AppImage().pixmap(32, 32));
    lblVellamor = label(this, "lblVellamor", QStringLiteral("Vellamor"), 408, 8, 153, 33);
    lblVellamor->setFont(FormFonts::Tahoma(27, true));
    imgHalkeno = new QLabel(this);
    imgHalkeno->setObjectName(QStringLiteral("imgHalkeno"));
    imgHalkeno->setGeometry(606, 8, 32, 32);
    imgHalkeno->setPixmap(basFileInfo::MakerLogo().pixmap(32, 32));
    lblHalkeno = label(this, "lblHalkeno", QStringLiteral("alkeno"), 631, 16, 81, 25);
    lblHalkeno->setFont(FormFonts::Tahoma(21, true));
    // Behind the logo, so the picture's "H" stays in front of the label's first pixels.
    lblHalkeno->stackUnder(imgHalkeno);
    lblVersion = label(this, "lblVersion", QStringLiteral("Version: 0.00.001"), 608, 42, 105, 17);
    lblVersion->setAlignment(Qt::AlignRight | Qt::AlignTop);

    lblTempVerz =
        label(this, "lblTempVerz", QStringLiteral("Temporäres Verzeichnis von eDonkey:"), 368, 72, 345, 17);
    txtTempVerz = textBox(this, "txtTempVerz", 368, 88, 313, 19);
    cmdTempVerz = button(this, "cmdTempVerz", QStringLiteral("..."), 688, 88, 25, 19);
    lblIncoming =
        label(this, "lblIncoming", QStringLiteral("Incoming Verzeichnis von eDonkey:"), 368, 112, 345, 17);
    txtIncoming = textBox(this, "txtIncoming", 368, 128, 313, 19);
    cmdIncoming = button(this, "cmdIncoming", QStringLiteral("..."), 688, 128, 25, 19);
    chkNoTrayIcon = checkBox(this, "chkNoTrayIcon",
                             QStringLiteral("&Kein TrayIcon anzeigen (Optionen durch erneutes Ausführen)!"),
                             368, 160, 345, 17);

    Label1 = label(this, "Label1", QStringLiteral("jaLCDs Server:"), 368, 190, 81, 17);
    txtjaLCDsServer = textBox(this, "txtjaLCDsServer", 456, 186, 121, 19);
    lbljaLCDsPort = label(this, "lbljaLCDsPort", QStringLiteral("jaLCDs Port:"), 368, 214, 81, 17);
    cbojaLCDsPort = new QComboBox(this);
    cbojaLCDsPort->setObjectName(QStringLiteral("cbojaLCDsPort"));
    cbojaLCDsPort->setGeometry(456, 210, 57, 21);
    // With no free typing the current text is one of the numbers added below, so
    // cbojaLCDsPort_Click can turn it into a port without checking it.
    cbojaLCDsPort->setEditable(false);
    {
        // The entries run without gaps from MinPort, so an entry's index is port - MinPort.
        // Form_Load and showReloadedSettings count on that when they select a port.
        const QSignalBlocker block(cbojaLCDsPort);
        for (qint32 port = Settings::MinPort; port <= Settings::MaxPort; ++port)
            cbojaLCDsPort->addItem(QString::number(port));
    }
    cmdUebernehmen = new QToolButton(this);
    cmdUebernehmen->setObjectName(QStringLiteral("cmdÜbernehmen"));
    cmdUebernehmen->setGeometry(552, 210, 25, 22);
    cmdUebernehmen->setIcon(applyPicture());
    cmdUebernehmen->setIconSize(QSize(16, 16));
    cmdUebernehmen->setToolButtonStyle(Qt::ToolButtonIconOnly);
    cmdUebernehmen->setToolTip(QStringLiteral("Übernehmen"));
    cmdUebernehmen->setAutoRaise(false);
    // A tool button takes focus by Tab alone unless told otherwise; with this a click focuses it
    // too, as with the push buttons.
    cmdUebernehmen->setFocusPolicy(Qt::StrongFocus);
    lblInfo = label(this, "lblInfo",
                    QStringLiteral("Nach Ändernung dieser Werte bitte Übernehmen anklicken oder das Programm "
                                   "neustarten!"),
                    592, 184, 121, 57);
    lblInfo->setWordWrap(true);

    // Laid out 13 pixels high; Qt's check mark needs more, so these two grow by 2 pixels above and
    // below and keep their centre line.
    chkjaLCDsAutostart =
        checkBox(this, "chkjaLCDsAutostart", QStringLiteral("Vellamor automatisch mit jaLCDs &starten?"), 368,
                 238, 345, 17);
    chkjaLCDsAutostop = checkBox(
        this, "chkjaLCDsAutostop",
        QStringLiteral("Vellamor automatisch mit jaLCDs &beenden? (nicht bei Absturz)"), 368, 262, 345, 17);

    // The slider leaves the right end of its row to its value; the range labels below keep to its ends.
    slTimerjaLCDs = new QSlider(Qt::Horizontal, this);
    slTimerjaLCDs->setObjectName(QStringLiteral("slTimerjaLCDs"));
    slTimerjaLCDs->setGeometry(368, 282, 273, 33);
    // The slider bounds whatever it is given to this range, so a value beyond it shows as the
    // nearest end.
    slTimerjaLCDs->setRange(Settings::MinTimer, Settings::MaxTimer);
    slTimerjaLCDs->setSingleStep(100);
    slTimerjaLCDs->setPageStep(500);
    slTimerjaLCDs->setTickInterval(500);
    slTimerjaLCDs->setTickPosition(QSlider::TicksBelow);
    // A drag writes once, on release; arrow keys, page steps and clicks write at once.
    slTimerjaLCDs->setTracking(false);
    const QString timerTip = QStringLiteral("Wie oft die Variablen an jaLCDs gesendet werden: alle 500 bis "
                                            "10000 ms (Pfeiltasten 100 ms, Bild auf/ab 500 ms)");
    slTimerjaLCDs->setToolTip(timerTip);
    // The slider ends at 368 + 273 = 641, so the value starts 7 pixels to the right of it.
    lblTimerjaLCDs = label(this, "lblTimerjaLCDs", QString(), 648, 290, 65, 17);
    lblTimerjaLCDs->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblTimerjaLCDs->setToolTip(timerTip);
    // This caption spans the slider's full width and shares its row with the two range labels,
    // which are created afterwards and so lie over its ends. lbl10000 ends at 592 + 49 = 641, the
    // same right edge as the slider.
    lblUpdateIntervall =
        label(this, "lblUpdateIntervall", QStringLiteral("Update Intervall für jaLCDs"), 368, 314, 273, 17);
    lblUpdateIntervall->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lbl500 = label(this, "lbl500", QStringLiteral("500 ms"), 368, 314, 41, 17);
    lbl10000 = label(this, "lbl10000", QStringLiteral("10000 ms"), 592, 314, 49, 17);
    lbl10000->setAlignment(Qt::AlignRight | Qt::AlignTop);

    lblVarInfo = label(this, "lblVarInfo",
                       QStringLiteral("Die Verwendung in jaLCDs wird unter 'Informationen' beschrieben..."),
                       368, 338, 345, 17);
    // Three labels and two links form one sentence, each piece placed 2 or 3 pixels after the end
    // of the one before: 368 + 169 = 537, so "pdf" starts at 539. A longer text in one piece means
    // moving those after it.
    lblHelpInfo =
        label(this, "lblHelpInfo", QStringLiteral("Erweiterte Informationen liegen als "), 368, 354, 169, 17);
    lblpdf = linkLabel(this, "lblpdf", QStringLiteral("pdf"), 539, 354, 17, 17);
    lblHelpInfo2 = label(this, "lblHelpInfo2", QStringLiteral("oder als"), 559, 354, 41, 17);
    lbltxt = linkLabel(this, "lbltxt", QStringLiteral("txt"), 602, 354, 17, 17);
    lblHelpInfo3 = label(this, "lblHelpInfo3", QStringLiteral("vor!"), 621, 354, 25, 17);

    cmdOk = button(this, "cmdOk", QStringLiteral("&Ok"), 368, 376, 105, 25);
    // Enter presses Ok, unless another push button of the dialog has the focus and takes the key
    // itself.
    cmdOk->setDefault(true);
    cmdCommandView = button(this, "cmdCommandView", QStringLiteral("&Command View"), 608, 376, 105, 25);

    // Tab order follows the layout: the list side first, then the right half top to bottom.
    QWidget *order[] = {lvShowVars,     cmdResetArray,      chkjaLCDsCutNames, txtTempVerz,     cmdTempVerz,
                        txtIncoming,    cmdIncoming,        chkNoTrayIcon,     txtjaLCDsServer, cbojaLCDsPort,
                        cmdUebernehmen, chkjaLCDsAutostart, chkjaLCDsAutostop, slTimerjaLCDs,   cmdOk,
                        cmdCommandView};
    // setTabOrder links just two widgets, so the chain is built pair by pair from front to back;
    // linking out of order could break up pairs already made.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Below the window's first 409 pixels, so nothing above moves.
    lcdProc = new LcdProcOptions(this, 409, m_settings, cmdUebernehmen->icon());
    // Carries the chain on from the last control of the form through both added sections. It still
    // holds the last widget of the first section when the second one begins.
    QWidget *previous = cmdCommandView;
    for (QWidget *w : lcdProc->tabOrder()) {
        setTabOrder(previous, w);
        previous = w;
    }
    // Starts where the LcdProc section ends, and shares the tick drawn for cmdUebernehmen, which
    // therefore has to exist by now.
    amule = new AmuleOptions(this, 409 + LcdProcOptions::AddedHeight, m_settings, cmdUebernehmen->icon(),
                             AmuleConfig::DefaultPath());
    for (QWidget *w : amule->tabOrder()) {
        setTabOrder(previous, w);
        previous = w;
    }

    // The window's last line: where the folders came from and what is wrong with them.
    lblFolderStatus =
        label(this, "lblFolderStatus", QString(), 8,
              409 + LcdProcOptions::AddedHeight + AmuleOptions::AddedHeight, 705, FolderStatusHeight - 2);
}

// Runs once per window. A second call would connect everything again, and each change would then
// run its action twice.
void frmOptionen::connectActions()
{
    connect(txtTempVerz, &QLineEdit::textChanged, this, &frmOptionen::txtTempVerz_Change);
    connect(txtIncoming, &QLineEdit::textChanged, this, &frmOptionen::txtIncoming_Change);
    connect(cmdTempVerz, &QPushButton::clicked, this, &frmOptionen::cmdTempVerz_Click);
    connect(cmdIncoming, &QPushButton::clicked, this, &frmOptionen::cmdIncoming_Click);
    // toggled also fires when code changes the box, not just on a click, so showReloadedSettings
    // has to block the signals while it sets a box.
    connect(chkNoTrayIcon, &QCheckBox::toggled, this, &frmOptionen::chkNoTrayIcon_Click);
    connect(txtjaLCDsServer, &QLineEdit::textChanged, this, &frmOptionen::txtjaLCDsServer_Change);
    // activated reports the user's choice and stays silent on setCurrentIndex, which is why
    // Form_Load calls the action itself.
    connect(cbojaLCDsPort, &QComboBox::activated, this, &frmOptionen::cbojaLCDsPort_Click);
    connect(cmdUebernehmen, &QToolButton::clicked, this, &frmOptionen::cmdUebernehmen_Click);
    connect(chkjaLCDsAutostart, &QCheckBox::toggled, this, &frmOptionen::chkjaLCDsAutostart_Click);
    connect(chkjaLCDsAutostop, &QCheckBox::toggled, this, &frmOptionen::chkjaLCDsAutostop_Click);
    connect(chkjaLCDsCutNames, &QCheckBox::toggled, this, &frmOptionen::chkjaLCDsCutNames_Click);
    connect(slTimerjaLCDs, &QSlider::valueChanged, this, &frmOptionen::slTimerjaLCDs_Click);
    connect(slTimerjaLCDs, &QSlider::valueChanged, this, &frmOptionen::showTimerValue);
    // During a drag valueChanged is silent because tracking is off. sliderMoved keeps the label in
    // step with the handle meanwhile, while the setting is written on release.
    connect(slTimerjaLCDs, &QSlider::sliderMoved, this, &frmOptionen::showTimerValue);
    // itemChanged also reports changes made by code; the list is filled before this connection.
    connect(lvShowVars, &QTreeWidget::itemChanged, this, &frmOptionen::lvShowVars_ItemCheck);
    connect(cmdResetArray, &QPushButton::clicked, this, &frmOptionen::cmdResetArray_Click);
    connect(cmdOk, &QPushButton::clicked, this, &frmOptionen::cmdOk_Click);
    connect(cmdCommandView, &QPushButton::clicked, this, &frmOptionen::cmdCommandView_Click);
    connect(lblpdf, &QLabel::linkActivated, this, &frmOptionen::lblpdf_Click);
    connect(lbltxt, &QLabel::linkActivated, this, &frmOptionen::lbltxt_Click);
}

void frmOptionen::Form_Load()
{
    // Filling a text box, a check box or the port list counts as a change of that control, so its
    // action runs here even where the control already showed the value (Qt would stay silent then).
    // A check box starts unchecked, so only a stored 1 is a change. The slider and the variable
    // list are filled without their actions.
    lblVersion->setText(basMain::VersionText());
    // A reference to the live settings, not a snapshot: what the change actions below store is
    // seen by later reads through it.
    const Settings &s = m_settings;

    // An empty folder setting is filled with aMule's folder, which the change action then stores.
    const DownloadFolders folders(s);
    // Both answers are worked out before a box is filled, because the change actions write to the
    // settings these tests read.
    const bool tempFromAmule =
        s.TempVerz().isEmpty() && folders.temp().From == DownloadFolders::Source::Amule;
    const bool incomingFromAmule =
        s.Incoming().isEmpty() && folders.incoming().From == DownloadFolders::Source::Amule;
    // Has to be complete before the first change action, since showFolderStatus looks up the box
    // texts in it to tell a folder taken from aMule from one the user entered.
    m_filledFromAmule.clear();
    if (tempFromAmule)
        m_filledFromAmule << folders.temp().Path;
    if (incomingFromAmule)
        m_filledFromAmule << folders.incoming().Path;
    // The status line shown after this first action is provisional, as the Incoming box is still
    // empty; the action for that box works it out again with both texts in place.
    txtTempVerz->setText(tempFromAmule ? folders.temp().Path : s.TempVerz());
    txtTempVerz_Change();
    txtIncoming->setText(incomingFromAmule ? folders.incoming().Path : s.Incoming());
    txtIncoming_Change();

    chkNoTrayIcon->setChecked(s.NoTrayIcon() != 0);
    if (chkNoTrayIcon->isChecked())
        chkNoTrayIcon_Click();

    const qint32 port = s.jaLCDsPort();
    // A stored port outside the range selects the first entry, and the action below then stores
    // MinPort in its place. Without the check, port - MinPort would be an index the list does not
    // have.
    const bool portKnown = port >= Settings::MinPort && port <= Settings::MaxPort;
    cbojaLCDsPort->setCurrentIndex(portKnown ? port - Settings::MinPort : 0);
    cbojaLCDsPort_Click();

    chkjaLCDsCutNames->setChecked(s.jaLCDsCutNames() != 0);
    if (chkjaLCDsCutNames->isChecked())
        chkjaLCDsCutNames_Click();
    txtjaLCDsServer->setText(s.jaLCDsServer());
    txtjaLCDsServer_Change();
    slTimerjaLCDs->setValue(s.Timerjalcds());
    // Called by hand because the slider's signals are not connected yet. It takes the slider's
    // value and not the setting's, so the label agrees with the handle if the range has bounded
    // it.
    showTimerValue(slTimerjaLCDs->value());
    chkjaLCDsAutostart->setChecked(s.jaLCDsAutostart() != 0);
    if (chkjaLCDsAutostart->isChecked())
        chkjaLCDsAutostart_Click();
    chkjaLCDsAutostop->setChecked(s.jaLCDsAutostop() != 0);
    if (chkjaLCDsAutostop->isChecked())
        chkjaLCDsAutostop_Click();

    lvShowVars->setColumnWidth(0, lvShowVars->width() - 7);

    const QStringList &rows = ShowVarRows();
    // Counts from 1 because i is the number of the bit; the row in the list is i - 1.
    // lvShowVars_ItemCheck uses the same shift when it writes the mask.
    for (int i = 1; i <= rows.size(); ++i) {
        auto *item = new QTreeWidgetItem(lvShowVars, QStringList{rows.at(i - 1)});
        // Replaces the default flags: the check box can be clicked, while dragging and dropping
        // rows, which would disturb their tie to the bits, is left out.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, basFunctions::ShowVar(i, 0, s.jaLCDsShowVars(), m_log) ? Qt::Checked
                                                                                      : Qt::Unchecked);
    }

    // The mask to compare with at the next cmdResetArray_Click: as long as the user changes
    // nothing, that button requests no blanking.
    LastShowVars = s.jaLCDsShowVars();
}

// A control that shows another value than its setting now holds takes the setting's, its action
// kept quiet: what was read needs no writing. A control that agrees with its setting stays as it
// is, so text being typed into a box is left alone.
void frmOptionen::showReloadedSettings()
{
    const Settings &s = m_settings;
    // boxHeldAs is the box's text in the form the settings would keep it. Comparing that instead
    // of the raw text avoids a needless setText, which would move the cursor to the end while the
    // user is typing.
    auto showText = [](QLineEdit *box, const QString &held, const QString &boxHeldAs) {
        if (boxHeldAs == held)
            return;
        const QSignalBlocker quiet(box);
        box->setText(held);
    };
    // Folder settings are held with a closing "/". "/data/temp" in the box becomes "/data/temp/"
    // here and so agrees with the stored value, and the box is left alone; an empty text stays
    // empty and does not turn into the root folder.
    auto asDirectory = [](const QString &text) -> QString {
        return text.isEmpty() || text.endsWith(u'/') ? text : text + u'/';
    };
    showText(txtTempVerz, s.TempVerz(), asDirectory(txtTempVerz->text()));
    showText(txtIncoming, s.Incoming(), asDirectory(txtIncoming->text()));
    showText(txtjaLCDsServer, s.jaLCDsServer(), txtjaLCDsServer->text());
    // Blocking matters most for the autostart box, whose action goes through Autostart and is more
    // than a plain write of the setting.
    auto showCheck = [](QCheckBox *box, bool on) {
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    };
    showCheck(chkNoTrayIcon, s.NoTrayIcon() != 0);
    showCheck(chkjaLCDsCutNames, s.jaLCDsCutNames() != 0);
    showCheck(chkjaLCDsAutostart, s.jaLCDsAutostart() != 0);
    showCheck(chkjaLCDsAutostop, s.jaLCDsAutostop() != 0);
    const qint32 port = s.jaLCDsPort();
    // Unlike in Form_Load, a port outside the range leaves the current choice as it is, and
    // nothing is written back.
    if (port >= Settings::MinPort && port <= Settings::MaxPort) {
        const QSignalBlocker quiet(cbojaLCDsPort);
        cbojaLCDsPort->setCurrentIndex(port - Settings::MinPort);
    }
    {
        const QSignalBlocker quiet(slTimerjaLCDs);
        slTimerjaLCDs->setValue(s.Timerjalcds());
    }
    {
        // The rows change one at a time. Unblocked, the first change would run
        // lvShowVars_ItemCheck, which would store a mask made of new and old rows, and the rows
        // after it would then be read from that mixture.
        const QSignalBlocker quiet(lvShowVars);
        for (int i = 1; i <= lvShowVars->topLevelItemCount(); ++i)
            lvShowVars->topLevelItem(i - 1)->setCheckState(
                0, basFunctions::ShowVar(i, 0, s.jaLCDsShowVars(), m_log) ? Qt::Checked : Qt::Unchecked);
    }
    lcdProc->showSettings();
}

// Each control writes its own setting; the settings tell the rest of the program.

void frmOptionen::txtTempVerz_Change()
{
    // The setting is written first, because showFolderStatus judges the folders from the settings
    // and not from the boxes. Every edit comes through here, so half-typed paths are stored and
    // judged as well.
    m_settings.TempVerz.set(txtTempVerz->text());
    showFolderStatus();
}

void frmOptionen::txtIncoming_Change()
{
    m_settings.Incoming.set(txtIncoming->text());
    showFolderStatus();
}

void frmOptionen::showFolderStatus()
{
    if (!lblFolderStatus)
        return;
    // Built anew on each call, so it reflects the setting that the calling action has just
    // written.
    const DownloadFolders folders(m_settings);
    QStringList lines;
    QStringList fromAmule;
    // Sorts one folder into a case, tested in this order: taken over from aMule at the load,
    // replaced by aMule's folder, the user's own folder with a problem, no folder at all. A folder
    // that is in order fits none of them and adds no line.
    auto describe = [&](const QString &name, const QLineEdit *box, const DownloadFolders::Folder &f) {
        // The match is by text, so as soon as the user edits a filled-in path it is judged like
        // one entered by hand; typing the same path again brings the note about aMule back.
        if (m_filledFromAmule.contains(box->text())) {
            fromAmule << name; // filled in from aMule at the load, and kept as it is
        } else if (f.From == DownloadFolders::Source::Amule) {
            // An empty box was not rejected, it just leaves the choice to aMule, so there is
            // nothing to report.
            if (!box->text().isEmpty())
                lines << QStringLiteral("%1 '%2' %3 – es gilt das von aMule: '%4'")
                             .arg(name, box->text(), f.Problem, f.Path);
        } else if (!f.Problem.isEmpty()) {
            lines << QStringLiteral("%1 '%2' %3!").arg(name, f.Path, f.Problem);
        } else if (f.From == DownloadFolders::Source::None) {
            lines << QStringLiteral("Kein %1 eingestellt!").arg(name);
        }
    };
    describe(QStringLiteral("Temp-Verzeichnis"), txtTempVerz, folders.temp());
    describe(QStringLiteral("Incoming-Verzeichnis"), txtIncoming, folders.incoming());
    // Both names share one sentence that is put ahead of the problems: with both folders taken
    // over it begins "Temp-Verzeichnis und Incoming-Verzeichnis aus", followed by the file they
    // came from.
    if (!fromAmule.isEmpty())
        lines.prepend(fromAmule.join(QStringLiteral(" und ")) + QStringLiteral(" aus ") +
                      folders.amuleFile() + QStringLiteral(" übernommen."));
    // Reached with no lines when neither folder had anything to report.
    if (lines.isEmpty())
        lines << QStringLiteral("Temp- und Incoming-Verzeichnis gefunden.");
    // One line in the window, cut with "…" where it is too long; the whole of it in the tooltip.
    lblFolderStatus->setToolTip(lines.join(u'\n'));
    lblFolderStatus->setText(lblFolderStatus->fontMetrics().elidedText(
        lines.join(QStringLiteral(" · ")), Qt::ElideMiddle, lblFolderStatus->width()));
}

void frmOptionen::cmdTempVerz_Click()
{
    // The window can be closed, and so deleted, while the folder dialog is open. The pointer turns
    // null in that case and is tested before any member is used; an empty result leaves box and
    // setting as they were.
    const QPointer<frmOptionen> self(this);
    const QString folder = BrowseForFolder(m_platform.dialogs(), this,
                                           QStringLiteral("Bitte Temp-Verzeichnis von eDonkey suchen:"),
                                           browseStart(txtTempVerz->text()));
    if (!self || folder.isEmpty())
        return;
    // The setting takes the folder first and is then read back, so the box shows the path in the
    // form the settings hold it, not as the dialog returned it.
    m_settings.TempVerz.set(folder);
    setBoxAndRunChange(txtTempVerz, m_settings.TempVerz(), &frmOptionen::txtTempVerz_Change);
}

void frmOptionen::cmdIncoming_Click()
{
    // Same guard and same order of steps as in cmdTempVerz_Click.
    const QPointer<frmOptionen> self(this);
    const QString folder = BrowseForFolder(m_platform.dialogs(), this,
                                           QStringLiteral("Bitte Incoming-Verzeichnis von eDonkey suchen:"),
                                           browseStart(txtIncoming->text()));
    if (!self || folder.isEmpty())
        return;
    m_settings.Incoming.set(folder);
    setBoxAndRunChange(txtIncoming, m_settings.Incoming(), &frmOptionen::txtIncoming_Change);
}

// The box takes the folder and its change action runs once, as the load step does: Qt reports no
// change when the box already showed that text, and the action is what stores the folder in the
// form the program holds it in (ending in "/").
void frmOptionen::setBoxAndRunChange(QLineEdit *box, const QString &text, void (frmOptionen::*change)())
{
    {
        // textChanged is connected to the same change action, so an unblocked setText would run it
        // a second time whenever the text differs. The inner scope ends the blocking before the
        // action is called.
        const QSignalBlocker quiet(box);
        box->setText(text);
    }
    (this->*change)();
}

void frmOptionen::chkNoTrayIcon_Click()
{
    // The main window follows this setting at once, so the tray icon appears or goes without a
    // press on Übernehmen or Ok.
    m_settings.NoTrayIcon.set(checkValue(chkNoTrayIcon));
}

void frmOptionen::txtjaLCDsServer_Change()
{
    // Stored with every keystroke, so unfinished server names pass through the setting too; the
    // request to reconnect is left to cmdUebernehmen_Click.
    m_settings.jaLCDsServer.set(txtjaLCDsServer->text());
}

void frmOptionen::cbojaLCDsPort_Click()
{
    m_settings.jaLCDsPort.set(cbojaLCDsPort->currentText().toInt());
}

void frmOptionen::cmdUebernehmen_Click()
{
    // The window holds no connection itself. By now server and port are already in the settings,
    // so the signal needs no arguments.
    emit reconnectRequested();
}

void frmOptionen::chkjaLCDsAutostart_Click()
{
    // Form_Load calls this as well when the stored value is set, so opening the window repeats the
    // autostart step and does not merely show its state.
    Autostart::chkjaLCDsAutostart_Click(m_settings, m_log, checkValue(chkjaLCDsAutostart));
}

void frmOptionen::chkjaLCDsAutostop_Click()
{
    Autostart::chkjaLCDsAutostop_Click(m_settings, checkValue(chkjaLCDsAutostop));
}

void frmOptionen::chkjaLCDsCutNames_Click()
{
    m_settings.jaLCDsCutNames.set(checkValue(chkjaLCDsCutNames));
}

void frmOptionen::slTimerjaLCDs_Click()
{
    m_settings.Timerjalcds.set(slTimerjaLCDs->value());
}

void frmOptionen::showTimerValue(int value)
{
    lblTimerjaLCDs->setText(QString::number(value) + QStringLiteral(" ms"));
}

void frmOptionen::lvShowVars_ItemCheck()
{
    // The mask is rebuilt from all the rows, not patched for the one that changed. With rows 1 and
    // 3 checked the sum is 2 + 8 = 10 and 11 is stored; with all 19 checked it is 1048575. A
    // qint32 has room for rows up to number 30.
    qint32 sum = 0;
    for (int row = 1; row <= lvShowVars->topLevelItemCount(); ++row)
        if (lvShowVars->topLevelItem(row - 1)->checkState(0) == Qt::Checked)
            sum += qint32(1) << row;
    // Bit 0 is always set, so a stored mask is never 0 (which would read back as the default).
    m_settings.jaLCDsShowVars.set(sum + 1);
}

void frmOptionen::cmdResetArray_Click()
{
    // The old mask goes along so that the receiver can tell which variables were being sent
    // before. Several edits between two presses count as one change, and edits that cancel each
    // other out send nothing.
    if (LastShowVars != m_settings.jaLCDsShowVars())
        emit resetArrayRequested(true, LastShowVars); // the blanking goes out when the wire is free
    // Moved on after the signal, which still needed the old value; a second press without further
    // edits then finds no difference.
    LastShowVars = m_settings.jaLCDsShowVars();
}

void frmOptionen::cmdOk_Click()
{
    // Nothing is left to save here, as each control has already written its setting. Ok and the
    // title bar's close button therefore do the same.
    close();
}

// Escape arrives here. Going through close() makes closeEvent run, so unloaded is emitted for this
// way out as well.
void frmOptionen::reject()
{
    cmdOk_Click();
}

// unloaded goes out while the object is still whole; the deletion asked for by WA_DeleteOnClose
// comes after the event has been accepted.
void frmOptionen::closeEvent(QCloseEvent *event)
{
    // Unloaded: the next ShowForm loads a new window.
    emit unloaded();
    // Accepted here and not passed on to QDialog::closeEvent, which calls reject() on a visible
    // dialog and would lead back into cmdOk_Click.
    event->accept();
}

void frmOptionen::cmdCommandView_Click()
{
    emit commandViewRequested();
}

void frmOptionen::lblpdf_Click()
{
    openHelpFile(QStringLiteral("Vellamor.pdf"));
}

void frmOptionen::lbltxt_Click()
{
    openHelpFile(QStringLiteral("Vellamor.txt"));
}

// Looks beside the program first, then in the documentation folder of an installation: from
// "/usr/bin" the second place is "/usr/share/doc/vellamor/". If neither has the file, the path
// beside the program is returned, so a result does not prove that the file exists.
QString frmOptionen::InstalledHelpFilePath(const QString &programDir, const QString &fileName)
{
    const QString beside = programDir + u'/' + fileName;
    if (QFileInfo(beside).isFile())
        return beside;
    const QString installed =
        QDir::cleanPath(programDir + QStringLiteral("/../share/doc/vellamor/") + fileName);
    return QFileInfo(installed).isFile() ? installed : beside;
}

void frmOptionen::openHelpFile(const QString &fileName)
{
    const QString path = InstalledHelpFilePath(m_platform.programDirectory(), fileName);
    // Tested again because the path may be that fallback; the error box then names the place
    // beside the program where the file was expected.
    if (QFileInfo(path).isFile())
        m_platform.opener().OpenLocalFile(path);
    else
        ShowErrorBox(m_log, QStringLiteral(" '") + path + QStringLiteral("' wurde nicht gefunden!"),
                     QString());
}
