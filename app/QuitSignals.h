// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C, the end of the session) as a request to quit, delivered
// on the event loop like the tray menu's "Beenden"; for the service SIGHUP asks to read the settings
// again instead. The handler itself only writes the signal's
// number into a socket pair; everything else happens when the event loop reads it.
//
// route() puts the handler in place for the whole process and is the first thing the program does,
// so that a signal at any moment of the start, or during the last steps of the quit, is a request
// like any other and never the default action that would leave the instance socket behind. A signal
// the program was started with ignored (SIGHUP under nohup, SIGINT of a background job) stays
// ignored.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    // Makes the socket pair and routes the signals into it; once per process, later calls change
    // nothing. False when the pair could not be made: the signals then keep their default action.
    static bool route();
    // A routed signal that no QuitSignals has delivered yet. Safe at any time, also before there is
    // an event loop.
    static bool pending();

    enum class HangUp { Quits, Reloads };

    // Delivers the routed signals as quitRequested (and SIGHUP as reloadRequested when it reloads)
    // on this thread's event loop, routing them first if that has not happened; a signal that came
    // before it is delivered on the loop's first turn.
    explicit QuitSignals(HangUp hangUp = HangUp::Quits, QObject *parent = nullptr);
    // Stops delivering; the signals stay routed into the pair.
    ~QuitSignals() override;

    bool installed() const { return m_notifier != nullptr; }

signals:
    void quitRequested(int signalNumber);
    void reloadRequested();

private:
    void readPending();

    HangUp m_hangUp;
    QSocketNotifier *m_notifier = nullptr;
};
