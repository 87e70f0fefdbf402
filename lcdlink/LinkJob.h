// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

// One command to jaLCDs, as LcdLink::Command takes it, and what to do with its result (the answer,
// or "00 Fehler" when there was none).
struct LinkCommand {
    QString CommandText;
    QString Argument;
    bool LogArgument = true;
    bool Force = false;
    qint32 Tries = 5;
    std::function<void(const QString &result)> done;
};

// A run of commands that holds the wire from its first command to its last: a publishing tick, a
// blanking run, a single command. The link asks next() for each command once the one before has
// ended, so a job reads the values it sends at that moment, never ahead.
class LinkJob {
public:
    virtual ~LinkJob() = default;
    // The next command, or false when the job is over.
    virtual bool next(LinkCommand &out) = 0;
    // The job is dropped unfinished (the program quits): a caller still waiting hears of it here.
    virtual void abandon() {}
};
