// SPDX-License-Identifier: GPL-3.0-or-later
// Turns the plain-text user's guide into a PDF: underlined titles become headings, everything else
// keeps its lines and indentation in a fixed-pitch font, so the tables of the guide stay aligned.
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QStringList>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>

namespace {

bool isUnderline(const QString &line, QChar c)
{
    const QString t = line.trimmed();
    return t.size() >= 3 && t.count(c) == t.size();
}

void addBlock(QTextCursor &cur, bool &first, const QString &text, const QTextBlockFormat &bf,
              const QTextCharFormat &cf)
{
    if (first) {
        cur.setBlockFormat(bf);
        cur.setBlockCharFormat(cf);
        first = false;
    } else {
        cur.insertBlock(bf, cf);
    }
    cur.insertText(text, cf);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: vellamor-helppdf GUIDE.txt OUT.pdf\n");
        return 2;
    }
    QFile in(args.at(1));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    const QStringList lines =
        QString::fromUtf8(in.readAll()).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")});
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSizeF(8.5);
    QFont sans(QStringLiteral("DejaVu Sans"));
    sans.setStyleHint(QFont::SansSerif);

    QTextCharFormat body;
    body.setFont(mono);
    QTextCharFormat title;
    sans.setPointSizeF(18);
    sans.setBold(true);
    title.setFont(sans);
    QTextCharFormat heading;
    sans.setPointSizeF(13);
    heading.setFont(sans);

    QTextBlockFormat bodyBlock;
    bodyBlock.setNonBreakableLines(true);
    QTextBlockFormat titleBlock;
    titleBlock.setBottomMargin(6);
    QTextBlockFormat headingBlock;
    headingBlock.setTopMargin(10);
    headingBlock.setBottomMargin(4);
    headingBlock.setPageBreakPolicy(QTextFormat::PageBreak_Auto);

    QTextDocument doc;
    doc.setDefaultFont(mono);
    doc.setMetaInformation(QTextDocument::DocumentTitle, lines.value(0).trimmed());
    QTextCursor cur(&doc);
    bool first = true;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const QString next = lines.value(i + 1);
        if (!line.trimmed().isEmpty() && isUnderline(next, QLatin1Char('='))) {
            addBlock(cur, first, line.trimmed(), titleBlock, title);
            ++i;
        } else if (!line.trimmed().isEmpty() && isUnderline(next, QLatin1Char('-'))) {
            addBlock(cur, first, line.trimmed(), headingBlock, heading);
            ++i;
        } else {
            // Blanks are kept as they are: the guide lines up its columns with them.
            addBlock(cur, first, line, bodyBlock, body);
        }
    }

    QPdfWriter pdf(args.at(2));
    pdf.setTitle(lines.value(0).trimmed());
    pdf.setCreator(QStringLiteral("Vellamor"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(8, 8, 8, 8), QPageLayout::Millimeter);
    pdf.setResolution(300);
    // Left unpaginated, print() lays the text out on the writer's pages with margins of its own
    // (2 cm) and numbers them; the small page margins leave room for 80 columns.
    doc.print(&pdf);
    if (QFileInfo(args.at(2)).size() <= 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args.at(2)));
        return 1;
    }
    return 0;
}
