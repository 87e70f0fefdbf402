#include "DummyPlatform.h"

#include <QCoreApplication>

// A build without a desktop: the program runs, shows no dialogs and opens nothing.
std::unique_ptr<Platform> CreatePlatform()
{
    auto platform = std::make_unique<DummyPlatform>();
    platform->setListsWindows(false);
    platform->setProgramDirectory(QCoreApplication::applicationDirPath());
    return platform;
}
