// SPDX-License-Identifier: GPL-3.0-or-later
#include "DummyPlatform.h"

#include <QCoreApplication>

// A build without a desktop: the program runs, shows no dialogs and opens nothing; with no
// notification area the start shows the main window.
std::unique_ptr<Platform> CreatePlatform()
{
    auto platform = std::make_unique<DummyPlatform>();
    platform->setListsWindows(false);
    platform->tray().hostKind = TrayHost::Kind::None;
    platform->setProgramDirectory(QCoreApplication::applicationDirPath());
    return platform;
}
