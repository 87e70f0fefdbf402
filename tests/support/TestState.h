// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Clock.h"

#include <QString>
#include <QStringList>

class ActivityLog;
class Settings;

// The program's state as the tests set it up: a settings store of the test process's own, an
// empty log with a fixed clock, message boxes answered and recorded, and the settings a link to a
// stand-in on 127.0.0.1 starts from.
namespace TestState {

// XDG_CONFIG_HOME points at a temporary folder of this process, removed at exit, and HOME at a
// folder "home" in it (where the program looks for ~/.aMule). Done once, before
// main() runs in every test that links this helper (QSettings keeps the first location it sees);
// calling it again only returns the folder.
QString useTemporaryConfig();
// The program's store and jaLCDs's store in that folder.
QString storeFile();
QString jaLCDsFile();
// Removes both store files: what follows sees a fresh user.
void removeStores();

// A clock that stands still at time (today's date); it lives as long as the test process.
const Clock &clockAt(const QTime &time);

// log emptied with its clock standing at clock ("hh:mm:ss"); boxes answered with OK, their prompts
// collected in boxes (emptied first). boxes must outlive the test.
void resetLogAndBoxes(ActivityLog &log, QStringList &boxes,
                      const QString &clock = QStringLiteral("12:00:00"));

// Settings for a link to a stand-in: jaLCDs on 127.0.0.1 with port 0 (the test puts its server's
// port in), interval 5000, the default variables, names not cut, no autostop.
void setLinkDefaults(Settings &settings);

} // namespace TestState
