// SPDX-License-Identifier: GPL-3.0-or-later
#include "DummyTrayHost.h"

// Keeps one icon's state behind m_hasIcon: adding needs it clear, changing or removing needs it
// set, and a refused call alters nothing.
bool DummyTrayHost::addIcon(const QIcon &icon, const QString &newTip, QMenu *newMenu)
{
    if (m_hasIcon)
        return false;
    m_hasIcon = true;
    // Refused calls are not counted: add, add, remove, add gives 2.
    ++iconsMade;
    picture = icon;
    tip = newTip;
    menu = newMenu;
    return true;
}

bool DummyTrayHost::modifyIcon(const QIcon &icon, const QString &newTip)
{
    if (!m_hasIcon)
        return false;
    picture = icon;
    tip = newTip;
    return true;
}

bool DummyTrayHost::removeIcon()
{
    if (!m_hasIcon)
        return false;
    m_hasIcon = false;
    return true;
}
