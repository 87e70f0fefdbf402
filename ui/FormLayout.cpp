// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormLayout.h"

#include "FormFonts.h"

#include <QFrame>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeView>
#include <QVariant>
#include <QWidget>
#include <cmath>

namespace {

const char FactorsProperty[] = "vellamorFormFactors";

bool isPicture(const QWidget *w)
{
    const auto *label = qobject_cast<const QLabel *>(w);
    return label && label->text().isEmpty() && !label->pixmap().isNull();
}

int scaled(int value, double factor)
{
    return int(std::lround(value * factor));
}

} // namespace

namespace FormLayout {

Factors FactorsFor(const QFont &font)
{
    const QFontMetrics metrics(font);
    // The base units of dialog units: the average width of the 52 letters in whole pixels, rounded
    // as the width of the letters over 26, plus 1, halved; and the line height.
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int averageWidth = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    Factors f;
    f.x = std::max(1.0, averageWidth / FormFonts::ReferenceAverageWidth);
    f.y = std::max(1.0, metrics.height() / FormFonts::ReferenceLineHeight);
    return f;
}

QRect Scaled(const QRect &rect, Factors factors)
{
    const int left = scaled(rect.x(), factors.x);
    const int top = scaled(rect.y(), factors.y);
    const int right = scaled(rect.x() + rect.width(), factors.x);
    const int bottom = scaled(rect.y() + rect.height(), factors.y);
    return {left, top, right - left, bottom - top};
}

QSize Scaled(const QSize &size, Factors factors)
{
    return {scaled(size.width(), factors.x), scaled(size.height(), factors.y)};
}

int ScaledWidth(int width, Factors factors)
{
    return scaled(width, factors.x);
}

Factors FactorsOf(const QWidget *window)
{
    const QVariant stored = window->property(FactorsProperty);
    if (!stored.isValid())
        return {};
    const QPointF p = stored.toPointF();
    return {p.x(), p.y()};
}

void Fit(QWidget *window)
{
    if (window->property(FactorsProperty).isValid())
        return;
    // Menus and other pop-ups size themselves.
    QList<QWidget *> controls;
    for (QWidget *control : window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (!control->isWindow())
            controls << control;
    Factors f = FactorsFor(window->font());
    // Average widths are close but not exact: a label whose text would still run past its room
    // widens the layout to it, a word-wrapped one that needs more lines makes it taller.
    for (const QWidget *control : controls) {
        const auto *l = qobject_cast<const QLabel *>(control);
        if (!l || isPicture(l) || l->text().isEmpty() || l->textFormat() == Qt::RichText ||
            (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text())) || l->width() <= 0 ||
            l->height() <= 0)
            continue;
        const QMargins m =
            l->contentsMargins() + QMargins(l->margin(), l->margin(), l->margin(), l->margin());
        const QFontMetrics metrics(l->font());
        if (!l->wordWrap()) {
            const int need = metrics.horizontalAdvance(l->text().trimmed()) + m.left() + m.right();
            f.x = std::max(f.x, double(need) / l->width());
        }
    }
    for (const QWidget *control : controls) {
        const auto *l = qobject_cast<const QLabel *>(control);
        if (!l || !l->wordWrap() || l->text().isEmpty() || l->width() <= 0 || l->height() <= 0)
            continue;
        const QMargins m =
            l->contentsMargins() + QMargins(l->margin(), l->margin(), l->margin(), l->margin());
        const int width = ScaledWidth(l->width(), f) - m.left() - m.right();
        const int need =
            QFontMetrics(l->font())
                .boundingRect(QRect(0, 0, width, 100000), int(l->alignment()) | Qt::TextWordWrap, l->text())
                .height() +
            m.top() + m.bottom();
        f.y = std::max(f.y, double(need) / l->height());
    }
    window->setProperty(FactorsProperty, QPointF(f.x, f.y));
    if (f.x == 1.0 && f.y == 1.0)
        return;
    QHash<const QWidget *, QRect> reference;
    for (QWidget *control : controls)
        reference.insert(control, control->geometry());

    for (QWidget *control : controls) {
        const QRect r = reference.value(control);
        if (isPicture(control)) {
            // A picture keeps its pixels; only its place moves.
            control->move(Scaled(r, f).topLeft());
            continue;
        }
        control->setGeometry(Scaled(r, f));
        if (auto *list = qobject_cast<QTreeView *>(control)) {
            QHeaderView *header = list->header();
            for (int c = 0; c < header->count(); ++c)
                header->resizeSection(c, ScaledWidth(header->sectionSize(c), f));
        }
    }
    // A text that begins inside a picture continues the picture's lettering (the maker's logo and
    // its name): it keeps its offset from the picture.
    for (QWidget *picture : controls) {
        if (!isPicture(picture))
            continue;
        const QRect p = reference.value(picture);
        for (QWidget *text : controls) {
            const QRect t = reference.value(text);
            if (text == picture || isPicture(text) || !t.intersects(p) || t.x() <= p.x() || t.x() > p.right())
                continue;
            text->move(picture->x() + (t.x() - p.x()), text->y());
        }
    }
    const QSize size = Scaled(window->size(), f);
    if (window->minimumSize() == window->maximumSize())
        window->setFixedSize(size);
    else
        window->resize(size);
}

void FitIntoScreen(QWidget *window, const QList<QWidget *> &lists)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        FitIntoScreen(window, lists, screen->availableGeometry());
}

namespace {

// The room the window manager takes around a window, across and down; before the window is framed,
// a border and a title bar are allowed for.
QSize frameOf(const QWidget *window)
{
    int across = window->frameGeometry().width() - window->width();
    if (across <= 0)
        across = 8;
    int down = window->frameGeometry().height() - window->height();
    if (down <= 0)
        down = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window) + 8;
    return {across, down};
}

void setSize(QWidget *window, QSize size)
{
    if (window->minimumSize() == window->maximumSize())
        window->setFixedSize(size);
    else
        window->resize(size);
}

// Across, a list and the controls that span the same columns as it (the line beneath that shows
// its selection) give up width, as long as everything else still fits: a row of buttons as wide as
// the window keeps the window's width.
void fitWidth(QWidget *window, const QList<QWidget *> &lists, const QRect &available)
{
    const int excess = window->width() + frameOf(window).width() - available.width();
    if (excess <= 0 || lists.isEmpty())
        return;
    const auto spansAList = [&lists](const QWidget *control) {
        return std::any_of(lists.begin(), lists.end(), [control](const QWidget *list) {
            return control->x() == list->x() && control->width() == list->width();
        });
    };
    int keep = 0;
    int listsRight = 0;
    QList<QWidget *> shrinking;
    for (QWidget *control : window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (control->isWindow())
            continue;
        if (spansAList(control)) {
            shrinking << control;
            listsRight = std::max(listsRight, control->x() + control->width());
            // A list keeps room for some forty letters.
            keep = std::max(keep, control->x() + 40 * control->fontMetrics().averageCharWidth());
        } else {
            keep = std::max(keep, control->x() + control->width());
        }
    }
    const int margin = window->width() - listsRight;
    const int width = std::max(window->width() - excess, keep + margin);
    const int by = window->width() - width;
    if (by <= 0)
        return;
    for (QWidget *control : shrinking)
        control->resize(control->width() - by, control->height());
    setSize(window, {width, window->height()});
}

// Down, the lists give up height; the controls below each move up with it.
void fitHeight(QWidget *window, const QList<QWidget *> &lists, const QRect &available)
{
    const int excess = window->height() + frameOf(window).height() - available.height();
    if (excess <= 0 || lists.isEmpty())
        return;

    // Each list keeps room for a few lines and its frame.
    struct Shrink {
        QWidget *list;
        QRect before;
        int spare;
        int by = 0;
    };
    QList<Shrink> shrinks;
    int spare = 0;
    for (QWidget *list : lists) {
        // Rows are a little taller than the font's lines; a header and a scroll bar across may come.
        int keep = 5 * list->fontMetrics().height() +
                   list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
        if (const auto *framed = qobject_cast<const QFrame *>(list))
            keep += 2 * framed->frameWidth();
        if (const auto *tree = qobject_cast<const QTreeView *>(list); tree && !tree->isHeaderHidden())
            keep += tree->header()->sizeHint().height();
        const int s = std::max(0, list->height() - keep);
        shrinks.append({list, list->geometry(), s});
        spare += s;
    }
    if (spare == 0)
        return;
    const int wanted = std::min(excess, spare);
    int given = 0;
    for (Shrink &s : shrinks) {
        s.by = int(qint64(wanted) * s.spare / spare);
        given += s.by;
    }
    // What rounding left over goes to the first list that still has room.
    for (Shrink &s : shrinks) {
        const int more = std::min(wanted - given, s.spare - s.by);
        s.by += more;
        given += more;
    }

    QList<QWidget *> controls;
    for (QWidget *control : window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (!control->isWindow())
            controls << control;
    QHash<const QWidget *, QRect> reference;
    for (QWidget *control : controls)
        reference.insert(control, control->geometry());
    for (const Shrink &s : shrinks)
        s.list->resize(s.list->width(), s.list->height() - s.by);
    for (QWidget *control : controls) {
        const QRect r = reference.value(control);
        int up = 0;
        for (const Shrink &s : shrinks)
            if (control != s.list && r.top() >= s.before.bottom() && r.left() <= s.before.right() &&
                r.right() >= s.before.left())
                up += s.by;
        if (up)
            control->move(control->x(), control->y() - up);
    }
    setSize(window, {window->width(), window->height() - given});
}

// Moves the window's controls, as they are, onto a page in a scroll area; the order of the Tab key
// stays.
QScrollArea *scrollArea(QWidget *window)
{
    QList<QWidget *> controls;
    for (QWidget *control : window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (!control->isWindow())
            controls << control;
    QList<QWidget *> tabOrder;
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (window->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus))
            tabOrder << w;

    auto *scroll = new QScrollArea(window);
    scroll->setObjectName(QStringLiteral("formScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("formPage"));
    content->setFixedSize(window->size());
    for (QWidget *control : controls) {
        const bool hidden = control->isHidden() && control->testAttribute(Qt::WA_WState_ExplicitShowHide);
        const QRect geometry = control->geometry();
        control->setParent(content);
        control->setGeometry(geometry);
        if (!hidden)
            control->show();
    }
    scroll->setWidget(content);
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder.at(i - 1), tabOrder.at(i));
    return scroll;
}

// What the lists could not give scrolls: the window's controls go onto a page in a scroll area that
// fills the window, and the window takes the screen's room, with a scroll bar where the page is
// larger. A window that scrolls already only takes the new room.
void scrollTheRest(QWidget *window, const QRect &available)
{
    const QSize frame = frameOf(window);
    const QSize room(available.width() - frame.width(), available.height() - frame.height());
    auto *scroll = window->findChild<QScrollArea *>(QStringLiteral("formScroll"), Qt::FindDirectChildrenOnly);
    const QSize page = scroll ? scroll->widget()->size() : window->size();
    if (!scroll && page.width() <= room.width() && page.height() <= room.height())
        return;
    if (!scroll)
        scroll = scrollArea(window);
    // A scroll bar takes room from the other direction, which may then need one too.
    const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    bool across = page.width() > room.width();
    bool down = page.height() > room.height();
    for (int pass = 0; pass < 2; ++pass) {
        down = down || (across && page.height() + bar > room.height());
        across = across || (down && page.width() + bar > room.width());
    }
    QSize size = page + QSize(down ? bar : 0, across ? bar : 0);
    size = size.boundedTo(room);
    scroll->setGeometry(0, 0, size.width(), size.height());
    setSize(window, size);
}

} // namespace

void FitIntoScreen(QWidget *window, const QList<QWidget *> &lists, const QRect &available)
{
    fitHeight(window, lists, available);
    fitWidth(window, lists, available);
    scrollTheRest(window, available);
}

} // namespace FormLayout
