// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DisplayRotation.h"
#include "LcdProcClient.h"

#include <QObject>
#include <QTimer>

class DownloadSource;
class Settings;
class SettingKey;

// The display on LCDd as a second output beside the jaLCDs link: the client, fed from the
// downloads at the publishing interval by a timer of its own, so neither output ever waits for
// the other. Bound to the settings: a server set (the options window's check box) starts it, an
// empty one stops it; a changed host or port takes effect with reconnect() ("Übernehmen") or at
// the next start, as the jaLCDs server does.
class LcdProcOutput : public QObject {
    Q_OBJECT
public:
    // settings and source must outlive the output. Nothing starts before reconnect(), so the
    // owner can wire the client's signals first.
    LcdProcOutput(const Settings &settings, const DownloadSource &source, QObject *parent = nullptr);

    LcdProcClient &client() { return m_client; }
    const LcdProcClient &client() const { return m_client; }
    const QTimer &timer() const { return tmrLcdProc; }

    // Connects anew with the server and port as they are set now (off when no server is set); the
    // owner's start and the options window's "Übernehmen".
    void reconnect();
    // One publishing tick: the downloads as they are now, moved on by one.
    void tick();
    // The program ends: the timer stops, the connection closes (LCDd takes our screens away).
    void shutdown();

signals:
    // A line of the output's own for the activity log (the client's come from the client).
    void logLine(const QString &text, bool force);

private:
    void onSettingChanged(const SettingKey &key);

    const Settings &m_settings;
    const DownloadSource &m_source;
    LcdProcClient m_client;
    DisplayRotation m_rotation;
    QTimer tmrLcdProc;
    bool m_shutDown = false;
    bool m_speedTotalOverflowed = false; // in the last tick
};
