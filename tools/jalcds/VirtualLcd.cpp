// SPDX-License-Identifier: GPL-3.0-or-later
#include "VirtualLcd.h"

#include "JalcdsStandin.h"
#include "LcdScreens.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QTime>
#include <cstdio>

namespace {

// Sizes in pixels. sizeHint() and paintEvent() both compute with them, so a new element between
// the cells or around them must be added in both.
constexpr int CellW = 19;
constexpr int CellH = 30;
constexpr int Gap = 3;
constexpr int Bezel = 22;
constexpr int Glass = 14;
constexpr int StatusH = 18;

} // namespace

// The server must outlive the widget, because painting and closing call it.
VirtualLcd::VirtualLcd(JalcdsStandin &server, const Options &options, QWidget *parent)
    : QWidget(parent), m_server(server), m_options(options)
{
    setWindowTitle(QStringLiteral("jaLCDs ") + server.options.Version);
    setFixedSize(sizeHint());

    // Each line starts this timer anew, so it fires once the client has been silent for QuietMs.
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(QuietMs);
    connect(&m_quiet, &QTimer::timeout, this, &VirtualLcd::onQuiet);
    connect(&server, &JalcdsStandin::lineReceived, this, &VirtualLcd::onLine);
    // A client coming or going changes only the count in the status line, so a repaint is enough
    // and the frame is not rebuilt.
    connect(&server, &JalcdsStandin::clientConnected, this, [this] { update(); });
    connect(&server, &JalcdsStandin::clientDisconnected, this, [this] { update(); });

    // The lower limit keeps a SwitchMs of 0 from switching screens without pause; 200 becomes 500.
    m_switch.setInterval(qMax(500, options.SwitchMs));
    connect(&m_switch, &QTimer::timeout, this, &VirtualLcd::nextScreen);
    m_switch.start();
    // Fills m_frame before the first painting; no variable is set yet, so it holds the greeting.
    refresh();
}

// There is one gap fewer than cells. For 20 x 4 the width is 44 + 28 + 380 + 57 = 509 and the
// height 44 + 28 + 120 + 9 + 18 = 219.
QSize VirtualLcd::sizeHint() const
{
    const int w = 2 * Bezel + 2 * Glass + m_options.Columns * CellW + (m_options.Columns - 1) * Gap;
    const int h = 2 * Bezel + 2 * Glass + m_options.Rows * CellH + (m_options.Rows - 1) * Gap + StatusH;
    return {w, h};
}

void VirtualLcd::onLine(const QString &line)
{
    // Restarts the wait even for a line that completes no set. A completed set that is not drawn
    // here stays in m_sets and appears with the next refresh(), at the latest after the pause.
    m_quiet.start();
    // While lines keep coming, draw at a completed set once the last drawing is overdue.
    if (m_sets.takeLine(line) && (!m_lastDrawn.isValid() || m_lastDrawn.elapsed() >= OverdueMs))
        refresh();
}

void VirtualLcd::onQuiet()
{
    // The client has paused: what it sent belongs together as far as it goes.
    m_sets.flush();
    // Needed even when flush() had nothing to complete: onLine() may have skipped drawing a set
    // that was completed shortly before.
    refresh();
}

void VirtualLcd::nextScreen()
{
    m_screen = (m_screen + 1) % LcdScreens::ScreenCount;
    refresh();
}

void VirtualLcd::refresh()
{
    // onLine() measures OverdueMs from here, so a screen switch also puts off the next drawing
    // under steady traffic.
    m_lastDrawn.start();
    m_frame = LcdScreens::Frame(m_sets.shown(), m_screen, m_options.Columns, m_options.Rows,
                                m_server.options.Version);
    update();
    // Compares the rows without the time in the caption, so passing time alone prints nothing; a
    // screen switch prints again when the rows differ.
    if (m_options.Print && m_frame != m_printed) {
        m_printed = m_frame;
        const QString caption = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
        std::fputs(LcdScreens::Boxed(m_frame, caption).toUtf8().constData(), stdout);
        std::fflush(stdout);
    }
}

void VirtualLcd::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor bezel(0x24, 0x26, 0x2a);
    const QColor back = m_options.Blue ? QColor(0x1d, 0x3f, 0xd8) : QColor(0x9c, 0xc8, 0x2a);
    const QColor unlit = m_options.Blue ? QColor(0x27, 0x4d, 0xe6) : QColor(0x90, 0xbb, 0x24);
    const QColor lit = m_options.Blue ? QColor(0xe8, 0xf0, 0xff) : QColor(0x1c, 0x2a, 0x08);

    p.fillRect(rect(), bezel);
    // What remains is the cells, their gaps and the Glass margin: 465 x 157 for 20 x 4, matching
    // sizeHint().
    const QRectF glass(Bezel, Bezel, width() - 2 * Bezel, height() - 2 * Bezel - StatusH);
    QPainterPath path;
    path.addRoundedRect(glass, 6, 6);
    p.fillPath(path, back);

    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setBold(true);
    font.setPixelSize(CellH - 6);
    p.setFont(font);
    for (int r = 0; r < m_options.Rows; ++r) {
        // A missing row reads as empty and a short one is filled with blanks below, so every cell
        // is painted whatever the frame holds.
        const QString line = m_frame.value(r);
        for (int c = 0; c < m_options.Columns; ++c) {
            // Columns are CellW + Gap = 22 pixels apart: column 0 starts at 22 + 14 = 36, column 1
            // at 58.
            const QRect cell(int(glass.left()) + Glass + c * (CellW + Gap),
                             int(glass.top()) + Glass + r * (CellH + Gap), CellW, CellH);
            p.fillRect(cell, unlit);
            const QChar ch = c < line.size() ? line.at(c) : QLatin1Char(' ');
            // The block characters are drawn as rectangles, independent of the font's glyphs:
            // U+2588 fills the cell, U+2591 becomes a stroke of 15 x 4 pixels in its middle.
            if (ch == QChar(0x2588)) {
                p.fillRect(cell, lit);
            } else if (ch == QChar(0x2591)) {
                p.fillRect(cell.adjusted(2, CellH / 2 - 2, -2, -(CellH / 2 - 2)), lit);
            } else if (ch != QLatin1Char(' ')) {
                p.setPen(lit);
                p.drawText(cell, Qt::AlignCenter, QString(ch));
            }
        }
    }

    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(11);
    p.setFont(small);
    p.setPen(QColor(0xa0, 0xa4, 0xaa));
    const int clients = m_server.connectionCount();
    p.drawText(QRect(Bezel, height() - Bezel - StatusH + 4, width() - 2 * Bezel, StatusH),
               Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("127.0.0.1:%1   %2 %3   Bildschirm %4/%5")
                   .arg(m_server.port())
                   .arg(clients)
                   .arg(clients == 1 ? QStringLiteral("Verbindung") : QStringLiteral("Verbindungen"))
                   .arg(m_screen + 1)
                   .arg(LcdScreens::ScreenCount));
}

void VirtualLcd::closeEvent(QCloseEvent *event)
{
    // A widget can get more than one close event. The flag is set before anything is sent or
    // emitted, so a slot of closed() that closes the window again causes no second "terminate".
    if (!m_closing) {
        m_closing = true;
        m_server.sendTerminate();
        emit closed();
    }
    event->accept();
}
