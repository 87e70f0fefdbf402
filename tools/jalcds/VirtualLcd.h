// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "VariableSets.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class JalcdsStandin;

// The stand-in server's face: a character LCD drawn in a window titled like jaLCDs's own main
// window ("jaLCDs <version>", which is what a client looks for), fed from the variables the
// clients set, switching between its screens every few seconds. Without a screen to draw on
// (the offscreen platform) each new frame goes to stdout instead, boxed.
// It draws only values that belong together: a set of variables (one download) is shown once it
// is complete, and a screen is drawn when the client has paused (QuietMs after its last line), or
// at a completed set once the last drawing is OverdueMs old while lines keep coming.
class VirtualLcd : public QWidget {
    Q_OBJECT
public:
    static constexpr int QuietMs = 200;
    static constexpr int OverdueMs = 1000;

    struct Options {
        int Columns = 20;
        int Rows = 4;
        int SwitchMs = 4000;
        bool Blue = false;  // blue backlight with light characters, else the green one
        bool Print = false; // frames to stdout
    };

    VirtualLcd(JalcdsStandin &server, const Options &options, QWidget *parent = nullptr);

    const QStringList &frame() const { return m_frame; }
    int screen() const { return m_screen; }

    QSize sizeHint() const override;

signals:
    // The window was closed: the server has told its clients "terminate".
    void closed();

protected:
    void paintEvent(QPaintEvent *) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void onLine(const QString &line);
    void onQuiet();
    void refresh();
    void nextScreen();

    JalcdsStandin &m_server;
    Options m_options;
    QStringList m_frame;
    QStringList m_printed;
    int m_screen = 0;
    bool m_closing = false;
    VariableSets m_sets;
    QTimer m_quiet; // a publishing tick is a burst of lines; draw once it has settled
    QElapsedTimer m_lastDrawn;
    QTimer m_switch;
};
