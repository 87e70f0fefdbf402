// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include "Core.h"
#include "WindowList.h"
#include "LcdLink.h"
#include "Platform.h"
#include "basTrayIcon.h"
#include "frmInfo.h"

Application::Application(ActivityLog &log) : m_log(log), m_settings(log) {}

Application::~Application()
{
    // The windows go before the objects they show.
    m_main.reset();
    m_core.reset();
}

bool Application::ReadSettings()
{
    const bool storeReadable = m_settings.read();
    return storeReadable && m_settings.usable();
}

void Application::Load(bool usable, bool showWindow)
{
    // The desktop's services, for the windows and for finding jaLCDs by its windows.
    m_platform = CreatePlatform();
    m_core = std::make_unique<Core>(m_settings, m_log);
    // The platform's own list, not owned by the link: the platform outlives the core.
    if (WindowList *windows = m_platform->windowList())
        m_core->link().setWindowList(std::shared_ptr<WindowList>(std::shared_ptr<WindowList>(), windows));
    m_main = std::make_unique<frmInfo>(m_settings, m_log, *m_platform, *m_core);
    // The timers were the main window's: their failures are reported as its own.
    m_core->setReportOrigin(m_main->objectName());
    if (m_quitStarted)
        QObject::connect(m_main.get(), &frmInfo::quitStarted, m_main.get(), m_quitStarted);
    m_main->Form_Load();
    if (!usable) {
        m_main->show();
        m_main->cmdOptionen_Click();
    } else if (showWindow || basTrayIcon::WaitingForHost(m_platform->tray())) {
        // Without a notification area the icon cannot be seen: the window is the way in.
        m_main->mnuInfo_Click();
    }
}

void Application::ShowMainWindow()
{
    if (m_main)
        m_main->mnuInfo_Click();
}

void Application::Quit()
{
    if (m_main)
        m_main->mnuBeenden_Click();
}

bool Application::HasQuit() const
{
    return m_main && m_main->UnloadOk();
}
