// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DummyClock.h"
#include "DummyFileDialogs.h"
#include "DummyFileIcons.h"
#include "DummyOpener.h"
#include "DummyTrayHost.h"
#include "DummyWindowList.h"
#include "Platform.h"

// Desktop services for tests: nothing shows, nothing starts. The accessors return the doubles
// themselves, so a test sets their answers and reads what they recorded.
class DummyPlatform : public Platform {
public:
    // The list is there unless the test says the desktop lists no windows.
    DummyWindowList *windowList() override { return m_listsWindows ? &m_windows : nullptr; }
    DummyWindowList &windows() { return m_windows; }
    void setListsWindows(bool lists) { m_listsWindows = lists; }

    DummyOpener &opener() override { return m_opener; }
    DummyFileIcons &fileIcons() override { return m_icons; }
    DummyFileDialogs &dialogs() override { return m_dialogs; }
    DummyTrayHost &tray() override { return m_tray; }

    const DummyClock &clock() override { return m_clock; }
    // From now on the clock stands at time; an invalid time lets it run with the system's.
    void setNow(const QDateTime &time) { m_clock.time = time; }

    QString programDirectory() override { return m_programDirectory; }
    void setProgramDirectory(const QString &dir) { m_programDirectory = dir; }

private:
    DummyWindowList m_windows;
    bool m_listsWindows = true;
    DummyOpener m_opener;
    DummyFileIcons m_icons;
    DummyFileDialogs m_dialogs;
    DummyTrayHost m_tray;
    DummyClock m_clock;
    QString m_programDirectory;
};
