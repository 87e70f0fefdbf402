// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusSummary.h"

#include "DownloadList.h"
#include "DownloadScan.h"
#include "FormatByte.h"
#include "LcdLink.h"
#include "LcdProcOutput.h"
#include "Settings.h"
#include "Version.h"

#include <QLocale>
#include <limits>

namespace {

// Builds the German status line and the error list from the downloads, the folder scan, the jaLCDs
// link and the LCDd client. Signals from these and from the settings end in later(), whose timer
// runs update(); that joins the parts, compares them with the stored ones and emits changed() only
// on a difference. The two connection errors are remembered between signals, while the folder
// problems are read afresh at each update.
const QString Separator = QStringLiteral(" · ");

} // namespace

StatusSummary::StatusSummary(const Settings &settings, const DownloadList &list, const DownloadScan &scan,
                             LcdLink &link, LcdProcOutput &lcdproc, QObject *parent)
    : QObject(parent), m_settings(settings), m_list(list), m_scan(scan), m_link(link), m_lcdproc(lcdproc)
{
    m_gather.setSingleShot(true);
    m_gather.setInterval(GatherMs);
    connect(&m_gather, &QTimer::timeout, this, &StatusSummary::update);

    connect(&list, &DownloadList::rowsInserted, this, &StatusSummary::later);
    connect(&list, &DownloadList::rowsRemoved, this, &StatusSummary::later);
    connect(&list, &DownloadList::changed, this, &StatusSummary::later);
    connect(&list, &DownloadList::reset, this, &StatusSummary::later);
    connect(&scan, &DownloadScan::folderProblemsChanged, this, &StatusSummary::later);
    connect(&settings, &Settings::changed, this, &StatusSummary::later);
    connect(&link.wskjaLCDs, &QAbstractSocket::stateChanged, this, &StatusSummary::later);
    // Only the first failure is kept: later attempts that fail with another text don't replace it
    // until linked clears it.
    connect(&link, &LcdLink::linkFailed, this, [this](const QString &text) {
        if (m_jaLCDsError.isEmpty())
            m_jaLCDsError = text;
        later();
    });
    connect(&link, &LcdLink::linked, this, [this] {
        m_jaLCDsError.clear();
        later();
    });
    const LcdProcClient &client = lcdproc.client();
    // Connecting and Greeting leave the error alone, so a retry that runs Waiting, Connecting,
    // Waiting keeps the text of the first failure. Ready and Off drop it.
    connect(&client, &LcdProcClient::stateChanged, this, [this](LcdProcClient::State state) {
        if (state == LcdProcClient::State::Ready || state == LcdProcClient::State::Off)
            m_lcdprocError.clear();
        else if (state == LcdProcClient::State::Waiting && m_lcdprocError.isEmpty())
            m_lcdprocError = m_lcdproc.client().status();
        later();
    });
    // Fills the line at once, so line() has text as soon as the object exists.
    update();
}

void StatusSummary::later()
{
    // A running timer is not restarted: the first change sets the moment, and a steady stream of
    // changes can't put the update off for longer than GatherMs.
    if (!m_gather.isActive())
        m_gather.start();
}

QString StatusSummary::downloadsPart() const
{
    const int n = m_list.count();
    QString part =
        n == 1 ? QStringLiteral("1 Download") : QStringLiteral("%1 Downloads").arg(QLocale().toString(n));
    if (n == 0)
        return part;
    // Running downloads only; a sum that would overflow stays at the largest value.
    qint64 total = 0;
    for (int i = 1; i <= n; ++i) {
        const Download &d = m_list.at(i);
        if (d.State != DownloadState::Active)
            continue;
        const qint64 speed = d.PartFile.Speed();
        // total never goes below zero because only positive speeds are added, so max() - total
        // can't overflow itself. Once total is at the largest value the difference is 0 and it
        // stays there.
        if (speed > 0)
            total = speed > std::numeric_limits<qint64>::max() - total ? std::numeric_limits<qint64>::max()
                                                                       : total + speed;
    }
    return part + Separator + FormatByte(total) + QStringLiteral("/s");
}

QString StatusSummary::jaLCDsPart() const
{
    const qint32 port = m_settings.jaLCDsPort();
    // Without a server or a valid port the part is empty, and update() leaves it out together with
    // its separator.
    if (m_settings.jaLCDsServer().isEmpty() || port < m_link.MinPort || port > m_link.MaxPort)
        return {};
    switch (m_link.State()) {
    case 7:
        return QStringLiteral("jaLCDs verbunden");
    case 0:
        // A remembered failure goes before IdleClosed, so a link that failed is not shown as
        // merely closed for want of downloads.
        if (!m_jaLCDsError.isEmpty())
            return QStringLiteral("jaLCDs nicht erreichbar");
        return m_link.IdleClosed ? QStringLiteral("jaLCDs getrennt (keine Downloads)")
                                 : QStringLiteral("jaLCDs nicht verbunden");
    default:
        return QStringLiteral("jaLCDs verbindet …");
    }
}

QString StatusSummary::lcdprocPart() const
{
    switch (m_lcdproc.client().state()) {
    case LcdProcClient::State::Off:
        return {};
    case LcdProcClient::State::Ready:
        return QStringLiteral("LCDd verbunden");
    case LcdProcClient::State::Waiting:
        return QStringLiteral("LCDd nicht erreichbar");
    case LcdProcClient::State::Connecting:
    case LcdProcClient::State::Greeting:
        break;
    }
    return QStringLiteral("LCDd verbindet …");
}

void StatusSummary::update()
{
    // A direct call also covers the changes still waiting, so the pending timeout is dropped.
    m_gather.stop();
    QStringList parts{downloadsPart()};
    for (const QString &part : {jaLCDsPart(), lcdprocPart()})
        if (!part.isEmpty())
            parts << part;
    QStringList errors;
    for (const QString &error :
         {m_scan.tempProblem(), m_scan.incomingProblem(), m_jaLCDsError, m_lcdprocError})
        if (!error.isEmpty())
            errors << error;
    const QString line = parts.join(Separator);
    // Both are compared, since an error can come or go while the line keeps its text.
    if (line == m_line && errors == m_errors)
        return;
    // Stored before the signal, so a slot that calls line() or errors() gets the new values.
    m_line = line;
    m_errors = errors;
    emit changed();
}

QString StatusSummary::oneLine() const
{
    if (m_errors.isEmpty())
        return m_line;
    return m_line + QStringLiteral(" – ") + m_errors.join(Separator);
}

QString StatusSummary::toolTip() const
{
    QStringList lines{QStringLiteral(VELLAMOR_PRODUCT_NAME), m_line};
    lines << m_errors;
    return lines.join(u'\n');
}
