// SPDX-License-Identifier: GPL-3.0-or-later
#include "LcdProcOutput.h"

#include "DownloadSource.h"
#include "Settings.h"

LcdProcOutput::LcdProcOutput(const Settings &settings, const DownloadSource &source, QObject *parent)
    : QObject(parent), m_settings(settings), m_source(source)
{
    tmrLcdProc.setInterval(settings.Timerjalcds());
    connect(&tmrLcdProc, &QTimer::timeout, this, &LcdProcOutput::tick);
    connect(&settings, &Settings::changed, this, &LcdProcOutput::onSettingChanged);
    // The display gets content with the greeting, laid out for the size the greeting gave, not a
    // whole interval later.
    connect(&m_client, &LcdProcClient::stateChanged, this, [this](LcdProcClient::State state) {
        if (state == LcdProcClient::State::Ready)
            tick();
    });
}

void LcdProcOutput::reconnect()
{
    if (m_shutDown)
        return;
    const QString server = m_settings.LCDprocServer().trimmed();
    if (server.isEmpty()) {
        tmrLcdProc.stop();
        if (m_client.state() != LcdProcClient::State::Off)
            m_client.stop();
        return;
    }
    m_client.start(server, quint16(m_settings.LCDprocPort()));
    tmrLcdProc.start();
}

void LcdProcOutput::tick()
{
    // Until LCDd has greeted there is no display to lay out for; the rotation waits with it.
    const int rows = m_client.displaySize().height();
    if (rows <= 0)
        return;
    const std::optional<DisplayContent> content = m_rotation.next(m_source, rows);
    // One line when the total begins to overflow, none while it stays so.
    const bool overflowed = m_rotation.speedTotalOverflowed();
    if (overflowed && !m_speedTotalOverflowed)
        emit logLine(
            QStringLiteral("LCDproc: Überlauf der Gesamtgeschwindigkeit, angezeigt wird der größte Wert"),
            true);
    m_speedTotalOverflowed = overflowed;
    m_client.show(content);
}

void LcdProcOutput::shutdown()
{
    m_shutDown = true;
    tmrLcdProc.stop();
    if (m_client.state() != LcdProcClient::State::Off)
        m_client.stop();
}

void LcdProcOutput::onSettingChanged(const SettingKey &key)
{
    if (key == m_settings.Timerjalcds) {
        tmrLcdProc.setInterval(m_settings.Timerjalcds());
    } else if (key == m_settings.LCDprocServer) {
        // Switched on or off; a host typed into a running output waits for reconnect().
        const bool on = !m_settings.LCDprocServer().trimmed().isEmpty();
        const bool running = m_client.state() != LcdProcClient::State::Off;
        if (on != running)
            reconnect();
    }
}
