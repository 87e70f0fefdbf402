// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmInfo.h"

#include "ActivityLog.h"
#include "DesktopOpener.h"
#include "DownloadFields.h"
#include "DownloadList.h"
#include "DownloadListModel.h"
#include "DownloadScan.h"
#include "FileIconList.h"
#include "FormFonts.h"
#include "FormLayout.h"
#include "AmuleOptions.h"
#include "AmuleSource.h"
#include "Core.h"
#include "LcdLink.h"
#include "LcdProcOptions.h"
#include "LcdProcOutput.h"
#include "OptionsForm.h"
#include "Platform.h"
#include "TrayHost.h"
#include "Settings.h"
#include "StatusSummary.h"
#include "Version.h"
#include "basFileInfo.h"
#include "basMain.h"
#include "basTrayIcon.h"
#include "frmCommandView.h"
#include "frmOptionen.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTreeView>

namespace {

// The list and the "Run" entry carry the download they stand for as their Tag: the list the row
// last clicked, the entry the row its menu was opened for.
QString tagOf(const QObject *control)
{
    return control->property("Tag").toString();
}

void setTag(QObject *control, const QString &key)
{
    control->setProperty("Tag", key);
}

// Menu captions show file names as they are: an "&" is no mnemonic here.
QString menuText(const QString &text)
{
    QString out = text;
    // "Tom & Co.avi" becomes "Tom && Co.avi", which the menu draws with a single "&".
    out.replace(u'&', QStringLiteral("&&"));
    return out;
}

// The parent owns the label, so a caller may ignore the returned pointer. Plain text keeps Qt from
// reading markup in a caption.
QLabel *label(QWidget *parent, const QRect &geometry, const QString &text, const QFont &font,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(geometry);
    l->setFont(font);
    l->setAlignment(alignment);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The icon may supply a pixmap smaller than the requested size; the label then shows it
// unstretched, since scaled contents stay off.
QLabel *picture(QWidget *parent, const QRect &geometry, const QIcon &icon)
{
    auto *l = new QLabel(parent);
    l->setGeometry(geometry);
    l->setPixmap(icon.pixmap(geometry.size()));
    return l;
}

QPushButton *button(QWidget *parent, const QRect &geometry, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setGeometry(geometry);
    b->setFont(FormFonts::General());
    return b;
}

} // namespace

frmInfo::frmInfo(Settings &settings, ActivityLog &log, Platform &platform, Core &core, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_settings(settings), m_log(log), m_platform(platform), m_core(core),
      m_imlFiles(std::make_unique<FileIconList>(platform.fileIcons())),
      m_options(std::make_unique<OptionsForm>(settings, log, platform))
{
    setObjectName(QStringLiteral("frmInfo"));
    setWindowTitle(QStringLiteral("Vellamor - Info..."));
    setWindowIcon(basFileInfo::AppImage());
    setFont(FormFonts::General());
    setFixedSize(785, 409);

    // jaLCDs announced its end with autostop on.
    connect(&m_core, &Core::quitRequested, this, &frmInfo::cmdBeenden_Click);
    connect(&m_settings, &Settings::changed, this, &frmInfo::settingChanged);

    buildWidgets();
    buildMenus();
    FormLayout::Fit(this);
    fitColumns();
    FormLayout::FitIntoScreen(this, {m_lvFiles});
}

// On a normal quit closeEvent has already asked for the tray icon to go; asking again here covers
// a window destroyed without that path. The command view was created without a parent, so it has
// to be deleted by hand, and deleting nullptr is harmless if Form_Load() never ran.
frmInfo::~frmInfo()
{
    basTrayIcon::DeleteTrayIcon(m_platform.tray(), m_trayIcon);
    delete m_commandView;
}

void frmInfo::buildWidgets()
{
    m_imgApp = picture(this, {8, 8, 32, 32}, basFileInfo::AppImage());
    m_imgApp->setObjectName(QStringLiteral("imgApp"));
    m_imgApp->installEventFilter(this);
    label(this, {48, 8, 153, 33}, QStringLiteral("Vellamor"), FormFonts::Tahoma(27, true),
          Qt::AlignLeft | Qt::AlignVCenter)
        ->setObjectName(QStringLiteral("lblVellamor"));
    m_lblVersion = label(this, {568, 26, 105, 17}, QStringLiteral("Version: 0.00.001"), FormFonts::General(),
                         Qt::AlignRight | Qt::AlignTop);
    m_lblVersion->setObjectName(QStringLiteral("lblVersion"));
    // The label's right edge meets the logo; keep the text off it whatever font stands in for Tahoma.
    m_lblVersion->setContentsMargins(0, 0, 5, 0);
    picture(this, {670, 8, 32, 32}, basFileInfo::MakerLogo())->setObjectName(QStringLiteral("imgHalkeno"));
    QLabel *lblHalkeno =
        label(this, {695, 16, 81, 25}, QStringLiteral("alkeno"), FormFonts::Tahoma(21, true));
    lblHalkeno->setObjectName(QStringLiteral("lblHalkeno"));

    m_model = new DownloadListModel(m_core.list(), m_imlFiles.get(), this);
    m_lvFiles = new QTreeView(this);
    m_lvFiles->setObjectName(QStringLiteral("lvFiles"));
    // The list leaves room under it for the status line.
    m_lvFiles->setGeometry(8, 56, 769, 293);
    m_lvFiles->setModel(m_model);
    m_lvFiles->setRootIsDecorated(false);
    m_lvFiles->setItemsExpandable(false);
    m_lvFiles->setUniformRowHeights(true);
    m_lvFiles->setSortingEnabled(false);
    m_lvFiles->setAllColumnsShowFocus(true);
    m_lvFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lvFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lvFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lvFiles->setTextElideMode(Qt::ElideRight);
    m_lvFiles->setIconSize({16, 16});
    QHeaderView *header = m_lvFiles->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setSortIndicatorShown(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const auto &columns = DownloadFields::Columns();
    for (int c = 0; c < int(columns.size()); ++c)
        header->resizeSection(c, columns[size_t(c)].Width);
    m_lvFiles->viewport()->installEventFilter(this);
    m_lvFiles->installEventFilter(this);

    // The state at a glance, as the tray icon's tooltip tells it.
    m_lblStatus =
        label(this, {8, 352, 769, 17}, QString(), FormFonts::General(), Qt::AlignLeft | Qt::AlignVCenter);
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    StatusSummary &status = m_core.status();
    connect(&status, &StatusSummary::changed, this, &frmInfo::showStatus);

    auto *cmdClearCompleted = button(this, {8, 376, 105, 25}, QStringLiteral("C&lear Completed"));
    cmdClearCompleted->setObjectName(QStringLiteral("cmdClearCompleted"));
    connect(cmdClearCompleted, &QPushButton::clicked, this, &frmInfo::cmdClearCompleted_Click);
    auto *cmdGetInfo = button(this, {128, 376, 105, 25}, QStringLiteral("&Aktualisieren"));
    cmdGetInfo->setObjectName(QStringLiteral("cmdGetInfo"));
    connect(cmdGetInfo, &QPushButton::clicked, this, &frmInfo::cmdGetInfo_Click);
    auto *cmdOptionen = button(this, {312, 376, 105, 25}, QStringLiteral("&Optionen..."));
    cmdOptionen->setObjectName(QStringLiteral("cmdOptionen"));
    connect(cmdOptionen, &QPushButton::clicked, this, &frmInfo::cmdOptionen_Click);
    auto *cmdCommandView = button(this, {432, 376, 105, 25}, QStringLiteral("&Command View"));
    cmdCommandView->setObjectName(QStringLiteral("cmdCommandView"));
    connect(cmdCommandView, &QPushButton::clicked, this, &frmInfo::cmdCommandView_Click);
    auto *cmdOk = button(this, {552, 376, 105, 25}, QStringLiteral("O&k"));
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    connect(cmdOk, &QPushButton::clicked, this, &frmInfo::cmdOk_Click);
    auto *cmdBeenden = button(this, {672, 376, 105, 25}, QStringLiteral("&Beenden"));
    cmdBeenden->setObjectName(QStringLiteral("cmdBeenden"));
    connect(cmdBeenden, &QPushButton::clicked, this, &frmInfo::cmdBeenden_Click);

    // "O&k" is the default and the cancel button. A plain window has no default button of its own,
    // so Enter and Escape are caught here; Enter on a focused button presses that button instead.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &frmInfo::cmdOk_Click);
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto *enter = new QShortcut(QKeySequence(key), this);
        connect(enter, &QShortcut::activated, this, &frmInfo::defaultKey);
    }
}

void frmInfo::buildMenus()
{
    m_mnulvFilesKontext = new QMenu(QStringLiteral("lvFilesKontext"), this);
    m_mnulvFilesKontext->setObjectName(QStringLiteral("mnulvFilesKontext"));
    m_mnulvFilesKontext->setFont(FormFonts::General());
    // Every entry has a letter of its own; "Ausführen" leaves the "A" to "Aktualisieren".
    m_mnuKill = m_mnulvFilesKontext->addAction(QStringLiteral("&Kill"));
    m_mnuKill->setObjectName(QStringLiteral("mnuKill"));
    m_mnuRun = m_mnulvFilesKontext->addAction(QStringLiteral("&Run"));
    m_mnuRun->setObjectName(QStringLiteral("mnuRun"));
    m_mnuRun->setEnabled(false);
    m_mnuClearCompleted = m_mnulvFilesKontext->addAction(QStringLiteral("&Clear Completed"));
    m_mnuClearCompleted->setObjectName(QStringLiteral("mnuClearCompleted"));
    m_mnulvFilesKontext->addSeparator()->setObjectName(QStringLiteral("mnuLinie3"));
    m_mnuGetInfo = m_mnulvFilesKontext->addAction(QStringLiteral("&Aktualisieren"));
    m_mnuGetInfo->setObjectName(QStringLiteral("mnuGetInfo"));
    connect(m_mnuKill, &QAction::triggered, this, &frmInfo::mnuKill_Click);
    connect(m_mnuRun, &QAction::triggered, this, &frmInfo::mnuRun_Click);
    connect(m_mnuClearCompleted, &QAction::triggered, this, &frmInfo::mnuClearCompleted_Click);
    connect(m_mnuGetInfo, &QAction::triggered, this, &frmInfo::mnuGetInfo_Click);

    m_mnuTray = new TrayMenu(this);
    connect(m_mnuTray, &TrayMenu::commandViewRequested, this, &frmInfo::cmdCommandView_Click);
    connect(m_mnuTray, &TrayMenu::optionsRequested, this, &frmInfo::cmdOptionen_Click);
    connect(m_mnuTray, &TrayMenu::infoRequested, this, &frmInfo::mnuInfo_Click);
    connect(m_mnuTray, &TrayMenu::quitRequested, this, &frmInfo::mnuBeenden_Click);
    connect(m_mnuTray, &QMenu::aboutToShow, this,
            [this] { m_mnuTray->showSocketState(m_core.link().State()); });
}

void frmInfo::Form_Load()
{
    // The version label, and the window in the middle of the screen.
    m_lblVersion->setText(basMain::VersionText());
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - width()) / 2,
             std::max(area.y(), area.y() + (area.height() - height()) / 2));
    }
    // The log opens with the program's name, its version and an empty line.
    m_log.AddTxt(QStringLiteral(VELLAMOR_FILE_DESCRIPTION), true);
    m_log.AddTxt(m_lblVersion->text(), true);
    m_log.AddTxt(QString(), true);
    // The tray icon unless the settings turn it off.
    if (m_settings.NoTrayIcon() == 0)
        ShowTrayIcon();
    // The command view exists from the start, hidden.
    if (!m_commandView)
        m_commandView = new frmCommandView(m_log, m_platform);
    // With a usable temporary folder the first scan runs at once.
    if (m_core.scan().IniteDonkey())
        m_core.scan().tmrGetInfo_Timer();
    m_core.status().update();
    showStatus();
}

void frmInfo::showStatus()
{
    const StatusSummary &status = m_core.status();
    const QString text = status.oneLine();
    m_lblStatus->setToolTip(status.toolTip());
    m_lblStatus->setText(m_lblStatus->fontMetrics().elidedText(text, Qt::ElideRight, m_lblStatus->width()));
    basTrayIcon::ShowTip(m_platform.tray(), m_trayIcon, status.toolTip());
}

void frmInfo::fitColumns()
{
    // Each column but the file name's is as wide as its caption and its fixed texts need
    // ("Transferring...", "Sehr niedrig"), at least its width of the layout; the file name's gives
    // way so that all of them stay within the list beside its scroll bar.
    QHeaderView *header = m_lvFiles->header();
    QStyle *style = m_lvFiles->style();
    const QFontMetrics cells(m_lvFiles->font());
    const QFontMetrics captions(header->font());
    const int cellMargin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_lvFiles) + 1);
    const int captionMargin = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const auto &columns = DownloadFields::Columns();
    int others = 0;
    for (int c = 1; c < int(columns.size()); ++c) {
        const DownloadFields::Info &column = columns[size_t(c)];
        int need = captions.horizontalAdvance(column.Caption) + captionMargin;
        for (const QString &text : DownloadListModel::FixedTexts(column.field))
            need = std::max(need, cells.horizontalAdvance(text) + cellMargin);
        header->resizeSection(c, std::max(header->sectionSize(c), need));
        others += header->sectionSize(c);
    }
    const int room = m_lvFiles->width() - 2 * m_lvFiles->frameWidth() -
                     style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_lvFiles);
    const int least = FormLayout::ScaledWidth(columns[0].Width / 3, FormLayout::FactorsOf(this));
    header->resizeSection(0, std::min(header->sectionSize(0), std::max(least, room - others)));
}

void frmInfo::settingChanged(const SettingKey &key)
{
    if (key != m_settings.NoTrayIcon)
        return;
    if (m_settings.NoTrayIcon() != 0)
        DeleteTrayIcon();
    else
        ShowTrayIcon();
}

void frmInfo::ShowTrayIcon()
{
    basTrayIcon::ShowTrayIcon(m_platform.tray(), m_trayIcon, m_mnuTray, windowIcon(), m_log,
                              m_core.status().toolTip());
}

void frmInfo::DeleteTrayIcon()
{
    basTrayIcon::DeleteTrayIcon(m_platform.tray(), m_trayIcon);
}

bool frmInfo::trayIconReachable()
{
    TrayHost &tray = m_platform.tray();
    return m_settings.NoTrayIcon() == 0 && tray.hasIcon() && tray.available();
}

frmCommandView *frmInfo::commandView()
{
    return m_commandView;
}

void frmInfo::cmdOk_Click()
{
    close();
}

void frmInfo::cmdBeenden_Click()
{
    m_unloadOk = true;
    close();
}

void frmInfo::mnuBeenden_Click()
{
    cmdBeenden_Click();
}

void frmInfo::mnuInfo_Click()
{
    // Clears just the minimised bit and keeps the other window states, so that show() brings up a
    // usable window and not one still minimised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// The connections are made on each opening, since ShowForm() may return a new window or the one
// already open. Its result is used without a null check.
void frmInfo::cmdOptionen_Click()
{
    connectOptions(m_options->ShowForm());
}

void frmInfo::connectOptions(frmOptionen *options)
{
    // The window asks for these three; its controls reach the rest through the settings.
    LcdLink &link = m_core.link();
    connect(options, &frmOptionen::reconnectRequested, &link, &LcdLink::InitjaLCDs, Qt::UniqueConnection);
    connect(options, &frmOptionen::resetArrayRequested, &link, &LcdLink::ResetArray, Qt::UniqueConnection);
    connect(options, &frmOptionen::commandViewRequested, this, &frmInfo::cmdCommandView_Click,
            Qt::UniqueConnection);
    connect(options->lcdProc, &LcdProcOptions::reconnectRequested, &m_core.lcdproc(),
            &LcdProcOutput::reconnect, Qt::UniqueConnection);
    const LcdProcClient &lcdproc = m_core.lcdproc().client();
    connect(&lcdproc, &LcdProcClient::statusChanged, options->lcdProc, &LcdProcOptions::showStatus,
            Qt::UniqueConnection);
    options->lcdProc->showStatus(lcdproc.status());
    connect(options->amule, &AmuleOptions::reconnectRequested, &m_core, &Core::reconnectAmule,
            Qt::UniqueConnection);
    const AmuleSource &amule = m_core.amule();
    connect(&amule, &AmuleSource::statusChanged, options->amule, &AmuleOptions::showStatus,
            Qt::UniqueConnection);
    options->amule->showStatus(amule.status());
}

void frmInfo::cmdCommandView_Click()
{
    if (m_commandView)
        m_commandView->ShowForm();
}

void frmInfo::cmdGetInfo_Click()
{
    m_core.scan().UpdateInfo();
}

void frmInfo::cmdClearCompleted_Click()
{
    m_core.scan().ClearCompleted();
}

void frmInfo::mnuClearCompleted_Click()
{
    m_core.scan().ClearCompleted();
}

void frmInfo::mnuGetInfo_Click()
{
    m_core.scan().UpdateInfo();
}

void frmInfo::imgApp_Click()
{
    m_mnuTray->popup(QCursor::pos());
}

// Enter with the focus on "Aktualisieren" starts an update; with the focus on the list it acts as
// "&Ok" and hides the window. isAncestorOf() leaves out buttons that belong to another window.
void frmInfo::defaultKey()
{
    if (auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
        focused && isAncestorOf(focused)) {
        focused->click();
        return;
    }
    cmdOk_Click();
}

// "film.avi" passes; "", "..", "../film.avi" and "a\b.avi" do not. Both separators are refused on
// every platform, and so is a NUL character, at which system calls would cut the name short.
bool frmInfo::IsPlainFileName(const QString &text)
{
    if (text.isEmpty() || text == QStringLiteral(".") || text == QStringLiteral(".."))
        return false;
    return !text.contains(u'/') && !text.contains(u'\\') && !text.contains(QChar(0));
}

void frmInfo::lvFiles_ItemClick(const QString &key)
{
    setTag(m_lvFiles, key);
}

void frmInfo::PrepareContextMenu()
{
    const Download *row = tagOf(m_lvFiles).isEmpty() ? nullptr : m_core.list().find(tagOf(m_lvFiles));
    if (!row) {
        m_mnuRun->setVisible(false);
        m_mnuKill->setVisible(false);
        return;
    }
    const QString &key = row->Key;
    const bool completed = row->State == DownloadState::Completed;
    const QString name = DownloadListModel::ShownName(row->PartFile);
    setTag(m_mnuRun, key);
    m_mnuRun->setText(QStringLiteral("A&usführen: ") + menuText(name));
    // Only a plain file name may be joined to the incoming directory.
    m_mnuRun->setEnabled(completed && IsPlainFileName(name));
    m_mnuKill->setText(QStringLiteral("&Löschen: ") + menuText(key));
    const QFileInfo file(key);
    m_mnuKill->setEnabled(completed && file.isFile() && !file.isHidden());
    m_mnuRun->setVisible(true);
    m_mnuKill->setVisible(true);
}

void frmInfo::lvFiles_MouseUp(Qt::MouseButton button, const QPoint &pos)
{
    if (button == Qt::RightButton) {
        PrepareContextMenu();
        m_mnulvFilesKontext->popup(m_lvFiles->viewport()->mapToGlobal(pos));
    }
    setTag(m_lvFiles, QString());
}

void frmInfo::lvFiles_KeyboardMenu()
{
    // The Menu key can arrive both as a key and as the desktop's context menu request.
    if (m_mnulvFilesKontext->isVisible())
        return;
    const QModelIndex current = m_lvFiles->currentIndex();
    QPoint at(0, 0);
    if (current.isValid()) {
        m_lvFiles->scrollTo(current);
        lvFiles_ItemClick(m_model->KeyAt(current.row()));
        const QRect row = m_lvFiles->visualRect(current.siblingAtColumn(0));
        at = QPoint(row.left() + row.height(), row.bottom());
    }
    PrepareContextMenu();
    m_mnulvFilesKontext->popup(m_lvFiles->viewport()->mapToGlobal(at));
    setTag(m_lvFiles, QString());
}

void frmInfo::mnuKill_Click()
{
    // The key is a path the directory listing produced; act only while its row is still the
    // completed download the menu was opened for.
    const Download *row = m_core.list().find(tagOf(m_mnuRun));
    if (!row || row->State != DownloadState::Completed)
        return;
    const QFileInfo file(row->Key);
    if (file.isFile() && !file.isHidden())
        QFile::remove(row->Key); // a failure is ignored; the row stays "Completed"
}

void frmInfo::mnuRun_Click()
{
    const Download *row = m_core.list().find(tagOf(m_mnuRun));
    const QString name = row ? DownloadListModel::ShownName(row->PartFile) : QString();
    const QString incoming = m_core.scan().folders().incoming().Path;
    if (row && row->State == DownloadState::Completed && IsPlainFileName(name) && !incoming.isEmpty()) {
        QString dir = incoming;
        if (!dir.endsWith(u'/'))
            dir += u'/';
        m_platform.opener().OpenLocalFile(dir + name); // the result is not examined
    }
    setTag(m_mnuRun, QString());
}

// The picture's filter is installed before the list is created, so events can arrive while
// m_lvFiles is still null; hence the null tests. Returning true swallows the keyboard's menu
// request, while mouse releases go on to the base class and keep their normal effect on the list.
bool frmInfo::eventFilter(QObject *watched, QEvent *event)
{
    if (m_lvFiles && watched == m_lvFiles) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // The keypad flag is masked out because it says where a key sits and is no modifier of
            // its own. The rest must match exactly, so Ctrl+Shift+F10 does not open the menu.
            const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
            if ((key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
                (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
                lvFiles_KeyboardMenu();
                return true;
            }
        } else if (event->type() == QEvent::ContextMenu &&
                   static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
            lvFiles_KeyboardMenu();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_lvFiles && watched == m_lvFiles->viewport()) {
            // A row click comes before the release, for either button.
            const QModelIndex index = m_lvFiles->indexAt(mouse->position().toPoint());
            // A release below the last row gives an invalid index and sets no tag, so the menu
            // that follows has no row to act on.
            if (index.isValid())
                lvFiles_ItemClick(m_model->KeyAt(index.row()));
            lvFiles_MouseUp(mouse->button(), mouse->position().toPoint());
        } else if (watched == m_imgApp && mouse->button() == Qt::LeftButton &&
                   m_imgApp->rect().contains(mouse->position().toPoint())) {
            // A release goes to the widget where the press began, even if the pointer has left it.
            // The test of the rectangle lets the user drag off the picture to cancel, as with a
            // button.
            imgApp_Click();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmInfo::closeEvent(QCloseEvent *event)
{
    // The close box and "O&k" only hide the window; only "&Beenden" unloads it. Where no tray icon
    // can be seen (none wanted, or no notification area), a hidden window could only be reached by
    // starting the program again: it goes to the task bar instead.
    if (!m_unloadOk) {
        event->ignore();
        if (!trayIconReachable())
            showMinimized();
        else
            hide();
        return;
    }
    if (m_unloaded) {
        event->accept();
        return;
    }
    m_unloaded = true;
    emit quitStarted();
    // The tray icon goes first.
    DeleteTrayIcon();
    // Timers off, downloads released, socket closed; every pending exchange ends.
    const bool socketOpen = m_core.link().State() != 0;
    m_core.Shutdown();
    if (socketOpen)
        QCoreApplication::processEvents();
    // The command view and the options window close with the main window.
    if (m_commandView) {
        m_commandView->UnloadOk = true;
        m_commandView->close();
    }
    m_options->CloseForm();
    // The process ends; the windows are released when the event loop has returned.
    event->accept();
    hide();
    QCoreApplication::exit(0);
}
