// SPDX-License-Identifier: GPL-3.0-or-later
// The help links ("pdf", "txt") are drawn in the palette's link colour, readable on light and dark
// themes, and follow a change of palette; a click or Enter reports them.
#include "DummyPlatform.h"
#include "LinkLabel.h"
#include "basError.h"
#include "ActivityLog.h"
#include "Settings.h"
#include "TestState.h"
#include "OptionsForm.h"
#include "frmOptionen.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

namespace {

QPalette palette(const QColor &window, const QColor &link)
{
    QPalette p = QApplication::palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::Link, link);
        p.setColor(group, QPalette::WindowText,
                   window.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black));
    }
    return p;
}

// How many pixels of the label are drawn in exactly this colour (the strokes' cores and the
// underline; their edges are blended with the background).
int pixelsOf(QWidget *w, const QColor &colour)
{
    const QImage image = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour.rgb() & 0xFFFFFF))
                ++n;
    return n;
}

} // namespace

class tst_LinkLabel : public QObject {
    Q_OBJECT

private slots:
    void colour_data();
    void colour();
    void followsThePalette();
    void reportsActivation();
    void helpLinksOfTheOptionsWindow();
};

void tst_LinkLabel::colour_data()
{
    QTest::addColumn<QColor>("window");
    QTest::addColumn<QColor>("link");
    QTest::addColumn<bool>("asGiven");
    QTest::newRow("light theme, blue") << QColor(0xEF, 0xEF, 0xEF) << QColor(0x00, 0x00, 0xFF) << true;
    QTest::newRow("dark theme with its own link colour")
        << QColor(0x30, 0x30, 0x30) << QColor(0x3D, 0xAE, 0xE9) << true;
    // A dark theme that kept the light theme's blue: the blue is lightened until it reads.
    QTest::newRow("dark theme, light theme's blue")
        << QColor(0x30, 0x30, 0x30) << QColor(0x00, 0x00, 0xFF) << false;
    // A light theme whose link colour is too pale: darkened.
    QTest::newRow("light theme, pale link") << QColor(0xFF, 0xFF, 0xFF) << QColor(0xC0, 0xD0, 0xFF) << false;
}

void tst_LinkLabel::colour()
{
    QFETCH(QColor, window);
    QFETCH(QColor, link);
    QFETCH(bool, asGiven);
    const QPalette p = palette(window, link);
    const QColor shown = LinkLabel::ReadableLinkColour(p);
    qInfo("link %s on %s is shown as %s", qPrintable(link.name()), qPrintable(window.name()),
          qPrintable(shown.name()));
    QVERIFY2(LinkLabel::Contrast(shown, window) >= 4.5, qPrintable(shown.name()));
    if (asGiven) {
        QCOMPARE(shown.name(), link.name());
    } else {
        QVERIFY(shown != link);
        // Still the link's hue, so it still looks like a link.
        QVERIFY2(std::abs(shown.hslHue() - link.hslHue()) <= 3, qPrintable(shown.name()));
    }

    LinkLabel label(QStringLiteral("pdf"));
    label.setPalette(p);
    label.resize(30, 17);
    QVERIFY2(pixelsOf(&label, shown) >= 5, qPrintable(shown.name()));
    if (!asGiven)
        QCOMPARE(pixelsOf(&label, link), 0);
}

void tst_LinkLabel::followsThePalette()
{
    LinkLabel label(QStringLiteral("txt"));
    label.resize(30, 17);
    label.setPalette(palette(QColor(0xEF, 0xEF, 0xEF), QColor(0x00, 0x00, 0xFF)));
    QVERIFY(pixelsOf(&label, QColor(0x00, 0x00, 0xFF)) >= 5);
    // The desktop switches to a dark theme while the window is open.
    const QColor darkLink(0x3D, 0xAE, 0xE9);
    label.setPalette(palette(QColor(0x30, 0x30, 0x30), darkLink));
    QVERIFY(pixelsOf(&label, darkLink) >= 5);
    QCOMPARE(pixelsOf(&label, QColor(0x00, 0x00, 0xFF)), 0);
}

void tst_LinkLabel::reportsActivation()
{
    LinkLabel label(QStringLiteral("pdf"));
    label.resize(30, 17);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    QSignalSpy activated(&label, &QLabel::linkActivated);
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(6, 8));
    QCOMPARE(activated.size(), 1);
    QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(label.textInteractionFlags() & Qt::LinksAccessibleByKeyboard, Qt::LinksAccessibleByKeyboard);
}

void tst_LinkLabel::helpLinksOfTheOptionsWindow()
{
    TestState::removeStores();
    QStringList boxes;
    ActivityLog log;
    TestState::resetLogAndBoxes(log, boxes);
    Settings settings{log};
    DummyPlatform platform;
    settings.jaLCDsServer.set(QStringLiteral("127.0.0.1"));
    settings.jaLCDsPort.set(0);
    OptionsForm form(settings, log, platform);
    frmOptionen *f = form.ShowForm();
    QVERIFY(QTest::qWaitForWindowExposed(f));
    const QColor darkLink(0x3D, 0xAE, 0xE9);
    f->setPalette(palette(QColor(0x30, 0x30, 0x30), darkLink));
    for (QLabel *link : {f->lblpdf, f->lbltxt}) {
        QVERIFY(qobject_cast<LinkLabel *>(link));
        QVERIFY2(pixelsOf(link, darkLink) >= 5, qPrintable(link->objectName()));
    }
    form.CloseForm();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QTEST_MAIN(tst_LinkLabel)
#include "tst_linklabel.moc"
