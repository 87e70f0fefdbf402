// SPDX-License-Identifier: GPL-3.0-or-later
#include "basFileInfo.h"

#include <QString>

// Resources of a static library are linked only when something refers to them.
static void initResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)done;
}

namespace {

QIcon resourceIcon(const QString &name)
{
    initResources();
    return QIcon(QStringLiteral(":/ui/") + name);
}

} // namespace

namespace basFileInfo {

QIcon AppImage()
{
    return resourceIcon(QStringLiteral("Vellamor.svg"));
}

QIcon ExeImage()
{
    return resourceIcon(QStringLiteral("exe.svg"));
}

QIcon MakerLogo()
{
    return resourceIcon(QStringLiteral("Halkeno.svg"));
}

} // namespace basFileInfo
