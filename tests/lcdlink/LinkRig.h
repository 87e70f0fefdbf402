// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A link and an in-process stand-in server on 127.0.0.1, with a plain list of downloads.

#include "ActivityLog.h"
#include "DownloadSource.h"
#include "FormatByte.h"
#include "JalcdsStandin.h"
#include "LcdLink.h"
#include "Publisher.h"
#include "Settings.h"
#include "TestState.h"
#include "basError.h"
#include "basWindows.h"

#include <QList>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <optional>

class ListSource : public DownloadSource {
public:
    QList<DownloadValues> items;
    qint32 count() const override { return qint32(items.size()); }
    bool values(qint32 position, DownloadValues &out) const override
    {
        if (position < 1 || position > items.size())
            return false;
        out = items.at(position - 1);
        return true;
    }
    static DownloadValues make(int n)
    {
        DownloadValues v;
        v.FileName = QStringLiteral("Datei %1.avi").arg(n);
        v.FileFormat = QStringLiteral("avi");
        v.FileType = QStringLiteral("Video");
        v.Speed = 1000 * n;
        v.Size = 700000000 + n;
        v.SizeCopied = 1000000 * n;
        v.PercentComplete = n;
        v.Status = n % 2 ? QStringLiteral("Transferring...") : QStringLiteral("Waiting...");
        v.Priority = QStringLiteral("Normal");
        return v;
    }
    void fill(int n)
    {
        items.clear();
        for (int k = 1; k <= n; ++k)
            items.append(make(k));
    }
};

// Log lines without their time stamp.
inline QStringList logLines(const ActivityLog &log, ActivityLog::List list)
{
    QStringList out;
    for (const QString &l : log.lines(list))
        out.append(l.mid(l.indexOf(QStringLiteral(" \u00BB ")) + 3));
    return out;
}

inline QStringList &boxTexts()
{
    static QStringList texts;
    return texts;
}

// Every link test starts from an empty log with its clock at 12:00:00, boxes recorded in
// boxTexts(), and the settings of a link to a stand-in.
inline void resetLinkTest(ActivityLog &log, Settings &settings)
{
    TestState::resetLogAndBoxes(log, boxTexts());
    TestState::setLinkDefaults(settings);
}

// Runs the event loop until the link's jobs and handshake are over.
inline bool settle(LcdLink &link, int limitMs = 60000)
{
    if (!link.wireBusy())
        return true;
    QSignalSpy free(&link, &LcdLink::wireFree);
    return free.wait(limitMs) && !link.wireBusy();
}

struct LinkRig {
    Settings &settings;
    JalcdsStandin server;
    LcdLink link;
    ListSource source;

    LinkRig(Settings &s, ActivityLog &log) : settings(s), link(s, log)
    {
        link.setWindowList(nullptr);
        link.MinPort = 1;
        link.MaxPort = 65535;
        link.setDownloadSource(&source);
        link.tmrjaLCDs.stop(); // the tests tick by hand
        server.listen(0);
        settings.jaLCDsPort.set(server.port());
    }
    ~LinkRig() { link.setQuitting(); }

    // InitjaLCDs and wait until the handshake is over (accepted, rejected or given up).
    bool connect(int limitMs = 6000)
    {
        link.InitjaLCDs();
        return QTest::qWaitFor([&] { return !link.wireBusy() && link.State() != 6 && link.State() != 4; },
                               limitMs);
    }
    bool connectAccepted()
    {
        const bool done = connect();
        link.tmrjaLCDs.stop();
        return done && link.State() == 7;
    }
    bool settle(int limitMs = 60000) { return ::settle(link, limitMs); }
    // One publishing tick, to its end.
    bool tick()
    {
        link.tmrjaLCDs_Timer();
        return settle();
    }
    // One command and its result ("00 Fehler" as well when it never got a turn).
    QString command(const QString &CommandText, const QString &Argument, bool LogArgument, bool Force,
                    qint32 Tries)
    {
        std::optional<QString> result;
        link.Command(CommandText, Argument, LogArgument, Force, Tries, [&](const QString &r) { result = r; });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 60000))
            return QStringLiteral("(no result)");
        return *result;
    }
    // IsjaLCDsRunning, to its answer.
    bool running()
    {
        std::optional<bool> answer;
        link.IsjaLCDsRunning([&](bool r) { answer = r; });
        return QTest::qWaitFor([&] { return answer.has_value(); }, 5000) && *answer;
    }
    // The lines the server received since the last call.
    QStringList take()
    {
        const QStringList l = server.receivedLines();
        server.clear();
        return l;
    }
};
