// SPDX-License-Identifier: GPL-3.0-or-later
// Every text of the windows fits its control: labels, check boxes, buttons, the port list, the list
// headers and the rows of the variable list, and the menus. Run once with the machine's fonts, and
// by CTest once more per font and scale: VELLAMOR_TEXTFITS_FONT names the only sans serif family
// (with its monospace sibling) that the run may use, QT_SCALE_FACTOR the scale, and
// VELLAMOR_TEXTFITS_DESKTOP_FONT ("family:points") a general font the desktop names, which the
// windows then take. The download list's columns fit their fixed texts, and on a small screen the
// windows shrink their lists to stay on it, and scroll what the lists cannot give.
#include "NamedChild.h"
#include "ActivityLog.h"
#include "DownloadList.h"
#include "MetWriter.h"
#include "DummyPlatform.h"
#include "FormFonts.h"
#include "FormLayout.h"
#include "Core.h"
#include "basError.h"
#include "Settings.h"
#include "TestState.h"
#include "frmCommandView.h"
#include "OptionsForm.h"
#include "frmInfo.h"
#include "frmOptionen.h"
#include "DownloadListModel.h"
#include "LogListView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTreeView>
#include <QTreeWidget>
#include <memory>

namespace {

// The families the windows ask for, sans serif and monospace, in their order of preference.
const QStringList SansFamilies = {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                                  QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")};
const QStringList MonoFamilies = {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                                  QStringLiteral("DejaVu Sans Mono")};

// Any name but "DejaVu Sans" gives "Liberation Mono", so an "Arial" run expects that one too. The
// rejection list and fontsInUse() both go through here, which keeps the pair installed and the
// pair expected the same.
QString monoSibling(const QString &sans)
{
    return sans == QLatin1String("DejaVu Sans") ? QStringLiteral("DejaVu Sans Mono")
                                                : QStringLiteral("Liberation Mono");
}

// A fontconfig set-up that is the system's, less every family the windows would prefer to `sans`.
QByteArray fontConfigWithout(const QString &sans)
{
    // Both lists are gone through in full, so families ranking below `sans` go as well. For
    // "DejaVu Sans" the rejected ones are Tahoma, Liberation Sans, Arial, Courier New and
    // Liberation Mono.
    QStringList rejected;
    for (const QStringList *families : {&SansFamilies, &MonoFamilies})
        for (const QString &family : *families)
            if (family != sans && family != monoSibling(sans))
                rejected << family;
    // The system's own configuration is pulled in first, so that directories, aliases and
    // rendering stay as they are. With ignore_missing a machine without that path still gets a
    // valid file.
    QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                     "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                     "  <selectfont><rejectfont>\n";
    for (const QString &family : rejected)
        xml += "    <pattern><patelt name=\"family\"><string>" + family.toUtf8() +
               "</string></patelt></pattern>\n";
    xml += "  </rejectfont></selectfont>\n</fontconfig>\n";
    return xml;
}

// The text as the control shows it: "&x" is a mnemonic, "&&" an ampersand.
QString shownText(const QString &text)
{
    // The sign after a "&" is taken unseen, so "a&&b" gives "a&b" and "&Ok" gives "Ok". A lone "&"
    // at the very end has nothing to mark and stays.
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&' && i + 1 < text.size())
            ++i;
        out += text.at(i);
    }
    return out;
}

// What of a line can be seen: blanks at the end a label is aligned away from take room but show nothing.
QString visibleText(const QString &text, Qt::Alignment alignment)
{
    // For "  ab " a left aligned label keeps "  ab", a right aligned one "ab " and a centred one
    // "ab". The blanks on the aligned side stay because they push the text inwards. Text of blanks
    // only ends up empty, as first and last meet.
    qsizetype first = 0;
    qsizetype last = text.size();
    const Qt::Alignment h = alignment & Qt::AlignHorizontal_Mask;
    if (h & (Qt::AlignRight | Qt::AlignHCenter))
        while (first < last && text.at(first).isSpace())
            ++first;
    if (!(h & Qt::AlignRight))
        while (last > first && text.at(last - 1).isSpace())
            --last;
    return text.mid(first, last - first);
}

// Falls back to the class name, so that a message about an unnamed control still says what it is.
QString name(const QWidget *w)
{
    return w->objectName().isEmpty() ? QString::fromUtf8(w->metaObject()->className()) : w->objectName();
}

// The misfits of one window, each as one readable line.
class Walk {
public:
    // The window is only borrowed. It has to be shown and laid out before run(), since everything
    // is measured from its current geometry.
    explicit Walk(QWidget *window) : m_window(window) {}

    QStringList misfits;
    QString tightest; // the text with the least room to spare across

    // Results are only ever added, to the misfits and to the rectangles alike, so a Walk is good
    // for one run.
    void run()
    {
        for (QWidget *w : m_window->findChildren<QWidget *>()) {
            // Child windows such as menus and dialogs have coordinates of their own and are left
            // out. isVisibleTo() asks whether the control would show with the window, so controls
            // switched off on purpose are not reported.
            if (w->isWindow() || !w->isVisibleTo(m_window) || insideCompound(w))
                continue;
            // geometry() is in the parent's coordinates, so it can be held against the window's
            // rectangle only for direct children.
            if (w->parentWidget() == m_window && !m_window->rect().contains(w->geometry()))
                misfit(w, QString(),
                       QStringLiteral("lies outside the window %1×%2")
                           .arg(m_window->width())
                           .arg(m_window->height()));
            if (auto *l = qobject_cast<QLabel *>(w))
                label(l);
            else if (auto *c = qobject_cast<QCheckBox *>(w))
                checkBox(c);
            else if (auto *b = qobject_cast<QPushButton *>(w))
                pushButton(b);
            else if (auto *cb = qobject_cast<QComboBox *>(w))
                comboBox(cb);
            if (auto *v = qobject_cast<QTreeView *>(w))
                treeView(v);
        }
        // Comes after the loop because it compares the rectangles which the calls above have
        // gathered.
        overlaps();
    }

private:
    // Scroll bars, headers and viewports belong to their list; they are looked at with it.
    bool insideCompound(const QWidget *w) const
    {
        // Starts at the parent, so a list or combo box is itself still looked at and only what
        // lies inside it is skipped.
        for (const QWidget *p = w->parentWidget(); p && p != m_window; p = p->parentWidget())
            if (qobject_cast<const QAbstractItemView *>(p) || qobject_cast<const QComboBox *>(p))
                return true;
        return false;
    }

    void misfit(const QWidget *w, const QString &text, const QString &what)
    {
        // All four values go into one arg() call, so a "%1" inside a control's text is not taken
        // for a place to fill.
        misfits << QStringLiteral("%1/%2%3 %4")
                       .arg(name(m_window), name(w),
                            text.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(text), what);
    }

    void needs(const QWidget *w, const QString &text, QSize need, QSize room)
    {
        // Negative when the text is too wide. Only the width counts for `tightest`; an empty
        // `tightest` marks the first text, which is taken whatever its spare room.
        const int spare = room.width() - need.width();
        if (tightest.isEmpty() || spare < m_tightestSpare) {
            m_tightestSpare = spare;
            tightest = QStringLiteral("%1 \"%2\": %3 px to spare").arg(name(w), text).arg(spare);
        }
        // An exact fit is a fit: 100 px of text in 100 px of room passes, 101 px does not.
        if (need.width() > room.width() || need.height() > room.height())
            misfit(w, text,
                   QStringLiteral("needs %1×%2 px, has %3×%4")
                       .arg(need.width())
                       .arg(need.height())
                       .arg(room.width())
                       .arg(room.height()));
    }

    void textRect(const QWidget *w, const QRect &local)
    {
        // Controls may have different parents, so the rectangles are brought into the window's
        // coordinates before overlaps() compares them.
        m_texts.append({w, QRect(w->mapTo(m_window, local.topLeft()), local.size())});
    }

    void label(QLabel *l)
    {
        // A picture or an empty label has no text to measure and takes no part in the overlap
        // check either.
        if (!l->pixmap().isNull() || l->text().isEmpty())
            return;
        // Decides as QLabel does: with AutoText the content itself says whether it is markup. Tags
        // must not be counted as shown characters.
        const bool rich = l->textFormat() == Qt::RichText ||
                          (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
        const QString text = rich ? QTextDocumentFragment::fromHtml(l->text()).toPlainText() : l->text();
        const QFontMetrics fm(l->font());
        const int m = l->margin();
        // The label's margin is taken off on all four sides: 100×20 px with a margin of 2 leaves
        // 96×16.
        const QRect room = l->contentsRect().adjusted(m, m, -m, -m);
        if (l->wordWrap()) {
            // The text is wrapped to the width of the room, so too much of it shows up as height.
            // A single word wider than the room cannot be wrapped and shows up as width.
            const QRect need = fm.boundingRect(room, int(l->alignment()) | Qt::TextWordWrap, text);
            needs(l, text, need.size(), room.size());
            // Cut to the room, so that a text too long for its label is reported as that and not a
            // second time as running into its neighbour.
            textRect(l, need.intersected(room));
        } else {
            const QSize need(fm.horizontalAdvance(visibleText(text, l->alignment())), fm.height());
            needs(l, text, need, room.size());
            // Only the part the text really covers is noted, placed by the label's alignment. The
            // empty rest of a wide label may lie under another control.
            textRect(l,
                     QStyle::alignedRect(l->layoutDirection(), l->alignment(), need, room).intersected(room));
        }
    }

    void checkBox(QCheckBox *c)
    {
        QStyleOptionButton opt;
        opt.initFrom(c);
        opt.text = c->text();
        // The contents rectangle is what the style leaves beside the indicator, so the text is not
        // credited with the space of the box.
        const QRect room = c->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, c);
        const QString text = shownText(c->text());
        const QFontMetrics fm(c->font());
        const QSize need(fm.horizontalAdvance(text), fm.height());
        needs(c, text, need, room.size());
        // The area noted runs from the indicator to the end of the text, not over the whole
        // widget, so unused width to the side does not count as a collision.
        const QRect indicator = c->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, c);
        textRect(c, indicator
                        .united(QStyle::alignedRect(c->layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter,
                                                    need, room))
                        .intersected(c->rect()));
    }

    void pushButton(QPushButton *b)
    {
        // Noted before the early return below: a button without text still covers its whole face.
        textRect(b, b->rect());
        const QString text = shownText(b->text());
        if (text.isEmpty())
            return;
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        // A style may set aside a frame for default and auto-default buttons, which narrows the
        // contents. The option has to carry the same features as the button, or the room would
        // come out too large.
        if (b->isDefault())
            opt.features |= QStyleOptionButton::DefaultButton;
        if (b->autoDefault())
            opt.features |= QStyleOptionButton::AutoDefaultButton;
        const QRect room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        const QFontMetrics fm(b->font());
        needs(b, text, QSize(fm.horizontalAdvance(text), fm.height()), room.size());
    }

    void comboBox(QComboBox *c)
    {
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        // Both values can change the edit field the style reports, so they are taken from the
        // control.
        opt.editable = c->isEditable();
        opt.frame = c->hasFrame();
        const QRect room =
            c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
        const QFontMetrics fm(c->font());
        // Every entry is measured and not just the current one, as the user may choose any of
        // them.
        for (int i = 0; i < c->count(); ++i) {
            // The label is drawn one pixel in from each side of the field.
            const QString text = c->itemText(i);
            needs(c, text, QSize(fm.horizontalAdvance(text) + 2, fm.height()), room.size());
        }
        // The whole control is noted, with its frame and arrow, since none of it may be covered.
        textRect(c, c->rect());
    }

    void treeView(QTreeView *v)
    {
        QHeaderView *header = v->header();
        QAbstractItemModel *model = v->model();
        if (!header->isHidden()) {
            // The header margin is needed on both sides of a caption, hence twice in the width
            // below.
            const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            const QFontMetrics fm(header->font());
            // `c` is a logical index throughout, which is what the header and the model both
            // expect, so moved columns are still matched with their own captions.
            for (int c = 0; c < header->count(); ++c) {
                if (header->isSectionHidden(c))
                    continue;
                const QString text = model->headerData(c, Qt::Horizontal).toString();
                needs(v, text, QSize(fm.horizontalAdvance(text) + 2 * margin, fm.height()),
                      QSize(header->sectionSize(c), header->height()));
            }
        }
        // A list that never scrolls sideways shows each row whole, and all its rows at once.
        if (v->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            return;
        QWidget *viewport = v->viewport();
        QStyle *style = v->style();
        // The inset Qt's common style gives the text of an item on either side: the focus frame's
        // margin and one pixel more.
        const int textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, v) + 1;
        // Top-level rows and their first column only.
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex index = model->index(r, 0);
            const QString text = index.data(Qt::DisplayRole).toString();
            const QRect row = v->visualRect(index);
            // An invalid rectangle means the view has no place for the row. bottom() is the last
            // pixel inside, so in a viewport of 100 px a row may end at 99 and not at 100.
            if (!row.isValid() || row.top() < 0 || row.bottom() >= viewport->height()) {
                misfit(v, text,
                       QStringLiteral("row %1 at %2..%3 lies outside the visible %4 px")
                           .arg(r + 1)
                           .arg(row.top())
                           .arg(row.bottom())
                           .arg(viewport->height()));
                // A row that is out of sight is reported once, for its position; its text is not
                // measured as well.
                continue;
            }
            // The option is filled by hand to ask the style for the same layout as when the row is
            // painted.
            QStyleOptionViewItem opt;
            opt.initFrom(viewport);
            opt.widget = v;
            opt.rect = row;
            opt.font = v->font();
            opt.fontMetrics = QFontMetrics(opt.font);
            opt.text = text;
            opt.features = QStyleOptionViewItem::HasDisplay;
            // A check box moves the start of the text to the right. Without this feature the room
            // would be measured too wide for rows that have one.
            if (index.data(Qt::CheckStateRole).isValid()) {
                opt.features |= QStyleOptionViewItem::HasCheckIndicator;
                opt.checkState = index.data(Qt::CheckStateRole).value<Qt::CheckState>();
            }
            opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
            opt.viewItemPosition = QStyleOptionViewItem::OnlyOne;
            // The text starts where the style puts it and may run to the end of its cell, as far
            // as the list shows it.
            const QRect text0 = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, v);
            // Both are last pixels inside, hence the - 1. A cell that is wider than the viewport
            // ends where the viewport does.
            const int right = std::min(row.right(), viewport->width() - 1);
            // Both ends are included, hence the + 1: text from 20 to 119 has 100 px.
            const QRect room(text0.left(), row.top(), right - text0.left() + 1, row.height());
            needs(v, text,
                  QSize(opt.fontMetrics.horizontalAdvance(text) + 2 * textMargin, opt.fontMetrics.height()),
                  room.size());
        }
    }

    // Texts of different controls must not run into each other.
    void overlaps()
    {
        // Each pair is looked at once. Rectangles that merely touch share no pixel and do not
        // intersect. A control inside another one overlaps it by design and is let through. Lists
        // note no rectangle, so they are not compared here.
        for (qsizetype i = 0; i < m_texts.size(); ++i)
            for (qsizetype j = i + 1; j < m_texts.size(); ++j)
                if (m_texts[i].rect.intersects(m_texts[j].rect) &&
                    !m_texts[i].widget->isAncestorOf(m_texts[j].widget) &&
                    !m_texts[j].widget->isAncestorOf(m_texts[i].widget))
                    misfit(m_texts[i].widget, QString(),
                           QStringLiteral("runs into %1").arg(name(m_texts[j].widget)));
    }

    // One control's visible area, in the window's coordinates.
    struct Placed {
        const QWidget *widget;
        QRect rect;
    };
    QWidget *m_window;
    QList<Placed> m_texts;
    // Has a meaning only once `tightest` is set.
    int m_tightestSpare = 0;
};

// The menu must be on screen when this is called, because the rectangles of its actions come from
// its layout.
QStringList menuMisfits(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        // What follows a tab is the shortcut, which is drawn in a column of its own.
        const QString text = shownText(a->text().section(u'\t', 0, 0));
        // An action's own font settings, bold for instance, win; whatever it leaves open comes
        // from the menu.
        const QFontMetrics fm(a->font().resolve(menu->font()));
        const QRect room = menu->actionGeometry(a);
        if (fm.horizontalAdvance(text) > room.width() || fm.height() > room.height())
            out << QStringLiteral("%1 \"%2\" needs %3×%4 px, has %5×%6")
                       .arg(name(menu), text)
                       .arg(fm.horizontalAdvance(text))
                       .arg(fm.height())
                       .arg(room.width())
                       .arg(room.height());
    }
    return out;
}

} // namespace

class tst_TextFits : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void fontsInUse();
    void windows_data();
    void windows();
    void menus();
    void listColumns_data();
    void listColumns();
    void smallScreen_data();
    void smallScreen();
    void fittedOnce();

private:
    QTemporaryDir m_dir;
    ActivityLog m_log; // these outlive the windows
    Settings m_settings{m_log};
    DummyPlatform m_platform;
    std::unique_ptr<Core> m_core;
    std::unique_ptr<frmInfo> m_main;
};

void tst_TextFits::initTestCase()
{
    QVERIFY(m_dir.isValid());
    TestState::removeStores();
    m_log.setBoxHandler([](const QString &prompt, const QString &) {
        qWarning("unexpected box: %s", qPrintable(prompt));
        return basError::BoxButton::Ok;
    });
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("temp"))));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("incoming"))));
    m_settings.TempVerz.set(m_dir.filePath(QStringLiteral("temp")) + u'/');
    m_settings.Incoming.set(m_dir.filePath(QStringLiteral("incoming")) + u'/');
    m_settings.jaLCDsServer.set(QStringLiteral("127.0.0.1"));
    m_settings.jaLCDsPort.set(0); // outside jaLCDs's range: nothing looks for a server
    m_settings.NoTrayIcon.set(0);
    m_settings.Timerjalcds.set(5000);

    m_main.reset();

    m_core = std::make_unique<Core>(m_settings, m_log);

    m_main = std::make_unique<frmInfo>(m_settings, m_log, m_platform, *m_core);
    m_main->Form_Load();
    // The selection labels of the command view show a line as long as the publisher writes.
    m_log.AddTxt(QStringLiteral("setvar LCDfilename $fix:5:§  Zwölf Boxkämpfer jagen Viktor quer über den "
                                "großen Sylter Deich -> 00 OK"),
                 true);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
}

void tst_TextFits::cleanupTestCase()
{
    // There is no window if initTestCase() gave up early. The options window is reached through
    // the main one and so is closed before that goes.
    if (m_main)
        m_main->options().CloseForm();
    m_main.reset();
    m_core.reset();
    // No event loop runs any more that would carry out deleteLater(). The objects waiting for it
    // are deleted here, while the log and the settings still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_TextFits::fontsInUse()
{
    const QString expected = qEnvironmentVariable("VELLAMOR_TEXTFITS_FONT");
    const QString sans = QFontInfo(FormFonts::Tahoma()).family();
    const QString mono = QFontInfo(FormFonts::CourierNew()).family();
    qInfo("fonts: %s, %s; scale %s; factors %.3f × %.3f", qPrintable(sans), qPrintable(mono),
          qPrintable(qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"))),
          FormLayout::FactorsOf(m_main.get()).x, FormLayout::FactorsOf(m_main.get()).y);
    const QString desktop = qEnvironmentVariable("VELLAMOR_TEXTFITS_DESKTOP_FONT");
    if (!desktop.isEmpty()) {
        // The windows take the desktop's font.
        QCOMPARE(QFontInfo(m_main->font()).family(), desktop.section(u':', 0, 0));
        QCOMPARE(m_main->font().pointSize(), desktop.section(u':', 1).toInt());
    }
    if (expected.isEmpty())
        return;
    QCOMPARE(sans, expected);
    QCOMPARE(mono, monoSibling(expected));
}

void tst_TextFits::windows_data()
{
    // windows() compares this value; whatever is neither of the first two names opens the command
    // view.
    QTest::addColumn<QString>("window");
    QTest::newRow("main window") << QStringLiteral("frmInfo");
    QTest::newRow("options window") << QStringLiteral("frmOptionen");
    QTest::newRow("command view") << QStringLiteral("frmCommandView");
}

void tst_TextFits::windows()
{
    QFETCH(QString, window);
    QWidget *w = nullptr;
    if (window == QLatin1String("frmInfo"))
        w = m_main.get();
    else if (window == QLatin1String("frmOptionen")) {
        m_main->cmdOptionen_Click();
        w = m_main->options().loaded();
    } else {
        m_main->cmdCommandView_Click();
        w = m_main->commandView();
    }
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    Walk walk(w);
    walk.run();
    // Its title bar, its lowest and its rightmost button stay on the screen.
    const QRect area = w->screen()->availableGeometry();
    const int frame = w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w) + 8;
    if (w->height() + frame > area.height())
        walk.misfits << QStringLiteral("%1 is %2 px high with its title bar, the screen %3")
                            .arg(name(w))
                            .arg(w->height() + frame)
                            .arg(area.height());
    if (w->width() + 8 > area.width())
        walk.misfits << QStringLiteral("%1 is %2 px wide with its border, the screen %3")
                            .arg(name(w))
                            .arg(w->width() + 8)
                            .arg(area.width());
    qInfo("%s %d × %d on %d × %d: tightest %s", qPrintable(name(w)), w->width(), w->height(), area.width(),
          area.height(), qPrintable(walk.tightest));
    QVERIFY2(walk.misfits.isEmpty(), qPrintable(walk.misfits.join(u'\n')));
}

void tst_TextFits::menus()
{
    // The list's menu for a completed download, with its long captions, and the tray menu.
    const QString met = m_settings.TempVerz() + QStringLiteral("001.part.met");
    QFile file(met);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    Download completed{met, clsPartFile(), DownloadState::Completed};
    QVERIFY(completed.PartFile.ReadFrom(
        MetWriter().fileName(QStringLiteral("Größenwahn & Übermut.mp3")).size(1000).bytes()));
    m_main->core().list().append({completed});
    QTreeView *view = namedChild<QTreeView>(m_main.get(), "lvFiles");
    const QRect first = view->visualRect(view->model()->index(0, 0));
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, first.center());
    QMenu *list = namedChild<QMenu>(m_main.get(), "mnulvFilesKontext");
    QVERIFY(QTest::qWaitForWindowExposed(list));
    QVERIFY(namedChild<QAction>(m_main.get(), "mnuRun")->isVisible());
    QStringList misfits = menuMisfits(list);
    list->hide();

    QMenu *tray = namedChild<TrayMenu>(m_main.get(), "mnuTray");
    tray->popup(m_main->mapToGlobal(QPoint(20, 20)));
    QVERIFY(QTest::qWaitForWindowExposed(tray));
    misfits += menuMisfits(tray);
    tray->hide();
    QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join(u'\n')));
}

void tst_TextFits::listColumns_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    for (const DownloadFields::Info &column : DownloadFields::Columns())
        for (const QString &text : DownloadListModel::FixedTexts(column.field))
            QTest::newRow(qPrintable(column.Key + u' ' + text)) << column.Key << text;
}

void tst_TextFits::listColumns()
{
    // Each fixed text fits its column as the list draws a cell; the file name's column gives way,
    // so the columns stay within the list beside its scroll bar.
    QFETCH(QString, key);
    QFETCH(QString, text);
    QTreeView *view = namedChild<QTreeView>(m_main.get(), "lvFiles");
    QHeaderView *header = view->header();
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const int need = QFontMetrics(view->font()).horizontalAdvance(text) + 2 * margin;
    const int column = DownloadListModel::ColumnOfKey(key);
    QVERIFY(column > 0);
    QVERIFY2(need <= header->sectionSize(column),
             qPrintable(QStringLiteral("needs %1 px, has %2").arg(need).arg(header->sectionSize(column))));
    int total = 0;
    for (int c = 0; c < header->count(); ++c)
        total += header->sectionSize(c);
    const int room = view->width() - 2 * view->frameWidth() -
                     view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    QVERIFY2(total <= room, qPrintable(QStringLiteral("columns %1 px, list %2").arg(total).arg(room)));
    QVERIFY(header->sectionSize(0) >= FormLayout::ScaledWidth(267 / 3, FormLayout::FactorsOf(m_main.get())));
}

void tst_TextFits::smallScreen_data()
{
    // Available areas: 1600×1200 at scale 2 less a panel, and smaller.
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("command view, 800 × 570") << QStringLiteral("frmCommandView") << 800 << 570;
    QTest::newRow("command view, 1600 × 400") << QStringLiteral("frmCommandView") << 1600 << 400;
    QTest::newRow("command view, 700 × 1200") << QStringLiteral("frmCommandView") << 700 << 1200;
    QTest::newRow("main window, 1600 × 350") << QStringLiteral("frmInfo") << 1600 << 350;
    QTest::newRow("main window, 700 × 1200") << QStringLiteral("frmInfo") << 700 << 1200;
    QTest::newRow("main window, 600 × 300") << QStringLiteral("frmInfo") << 600 << 300;
    QTest::newRow("options window, 1600 × 400") << QStringLiteral("frmOptionen") << 1600 << 400;
    QTest::newRow("options window, 600 × 1200") << QStringLiteral("frmOptionen") << 600 << 1200;
    QTest::newRow("options window, 500 × 300") << QStringLiteral("frmOptionen") << 500 << 300;
}

void tst_TextFits::smallScreen()
{
    // A window fitted to an area smaller than itself gives the room from its lists and scrolls the
    // rest: it fits the area with its title bar and border, keeps its size where it fitted (less
    // a scroll bar), every text still fits and nothing overlaps, its lists keep some lines, each
    // control can be scrolled into view and the Tab key goes through them as before.
    QFETCH(QString, window);
    QFETCH(int, width);
    QFETCH(int, height);
    std::unique_ptr<QWidget> w;
    QList<QAbstractScrollArea *> lists;
    if (window == QLatin1String("frmCommandView")) {
        auto *view = new frmCommandView(m_log, m_platform);
        view->UnloadOk = true;
        lists = {view->lstStatusView, view->lstCommandView};
        w.reset(view);
    } else if (window == QLatin1String("frmInfo")) {
        auto *main = new frmInfo(m_settings, m_log, m_platform, *m_core);
        lists = {namedChild<QTreeView>(main, "lvFiles")};
        w.reset(main);
    } else {
        w = std::make_unique<frmOptionen>(m_settings, m_log, m_platform);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    const auto tabOrder = [&w] {
        QStringList order;
        for (QWidget *f = w->nextInFocusChain(); f != w.get(); f = f->nextInFocusChain())
            if (f->focusPolicy() & Qt::TabFocus)
                order << name(f);
        return order;
    };
    const QStringList order = tabOrder();
    const QSize before = w->size();
    const QRect area(0, 0, width, height);
    FormLayout::FitIntoScreen(w.get(), {lists.begin(), lists.end()}, area);
    const int frame = w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w.get()) + 8;
    QVERIFY2(before.height() + frame > height || before.width() + 8 > width,
             "the area is no smaller than the window");
    const QString size = QStringLiteral("%1 × %2").arg(w->width()).arg(w->height());
    QVERIFY2(w->height() + frame <= height && w->width() + 8 <= width, qPrintable(size));
    if (before.height() + frame <= height)
        QVERIFY2(w->height() >= before.height(), qPrintable(size));
    if (before.width() + 8 <= width)
        QVERIFY2(w->width() >= before.width(), qPrintable(size));
    QCOMPARE(tabOrder(), order);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    for (QAbstractScrollArea *list : lists)
        QVERIFY2(list->viewport()->height() >= 3 * list->fontMetrics().height(),
                 qPrintable(QString::number(list->viewport()->height())));
    if (auto *scroll = w->findChild<QScrollArea *>()) {
        // The page holds every control, and scrolled to its end it ends with the window's room.
        QWidget *page = scroll->widget();
        for (QWidget *control : page->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            QVERIFY2(page->rect().contains(control->geometry()), qPrintable(name(control)));
        scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        const QPoint end = page->mapTo(scroll->viewport(), QPoint(page->width(), page->height()));
        QCOMPARE(end, QPoint(scroll->viewport()->width(), scroll->viewport()->height()));
    }
    Walk walk(w.get());
    walk.run();
    QVERIFY2(walk.misfits.isEmpty(), qPrintable(walk.misfits.join(u'\n')));
    w->close();
}

void tst_TextFits::fittedOnce()
{
    // A window is fitted once, whoever asks again. Its controls keep the layout's size, on a page
    // that scrolls where the screen is smaller.
    const auto *scroll = m_main->findChild<QScrollArea *>();
    const QSize size = scroll ? scroll->widget()->size() : m_main->size();
    const QRect list = namedChild<QTreeView>(m_main.get(), "lvFiles")->geometry();
    const QSize window = m_main->size();
    FormLayout::Fit(m_main.get());
    QCOMPARE(m_main->size(), window);
    QCOMPARE(namedChild<QTreeView>(m_main.get(), "lvFiles")->geometry(), list);
    const FormLayout::Factors f = FormLayout::FactorsOf(m_main.get());
    QCOMPARE(size, FormLayout::Scaled(QSize(785, 409), f));
    // Controls that meet in the layout still meet: the list's right edge stays 8 px (scaled) from
    // the window's, like the "&Beenden" button's below it.
    auto *cmdBeenden = m_main->findChild<QPushButton *>(QStringLiteral("cmdBeenden"));
    QVERIFY(cmdBeenden);
    QCOMPARE(list.x() + list.width(), cmdBeenden->x() + cmdBeenden->width());
}

int main(int argc, char *argv[])
{
    // The font set-up is the process's: it is fixed before the application starts.
    QTemporaryDir fonts;
    const QString only = qEnvironmentVariable("VELLAMOR_TEXTFITS_FONT");
    if (!only.isEmpty()) {
        QFile conf(fonts.filePath(QStringLiteral("fonts.conf")));
        if (!fonts.isValid() || !conf.open(QIODevice::WriteOnly) || conf.write(fontConfigWithout(only)) < 0)
            return 1;
        conf.close();
        qputenv("FONTCONFIG_FILE", conf.fileName().toLocal8Bit());
    }
    // On the offscreen platform the screen is 1600×1200 pixels, as the README's pictures are taken:
    // at scale 2 that is 800×600.
    QTemporaryDir screens;
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen")) {
        QFile conf(screens.filePath(QStringLiteral("screens.json")));
        if (!screens.isValid() || !conf.open(QIODevice::WriteOnly) ||
            conf.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1600, "height": 1200,
                          "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0)
            return 1;
        conf.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + conf.fileName().toLocal8Bit());
    }
    QApplication app(argc, argv);
    // A desktop that names its general font.
    const QString desktop = qEnvironmentVariable("VELLAMOR_TEXTFITS_DESKTOP_FONT");
    if (!desktop.isEmpty())
        QApplication::setFont(QFont(desktop.section(u':', 0, 0), desktop.section(u':', 1).toInt()));
    tst_TextFits test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_textfits.moc"
