// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C, the end of the session) as a request to quit, delivered
// on the event loop like the tray menu's "Beenden". The handler itself only writes the signal's
// number into a socket pair; everything else happens when the event loop reads it.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    // Gives the three signals back their default action.
    ~QuitSignals() override;

    // False when the socket pair could not be made; the signals then keep their default action.
    bool installed() const { return m_notifier != nullptr; }

signals:
    void quitRequested(int signalNumber);

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
};
