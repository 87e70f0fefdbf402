// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int QuitSignalNumbers[] = {SIGTERM, SIGINT, SIGHUP};

// The pair's two ends; the handler writes to [1], the event loop reads [0]. A signal handler can
// reach nothing else, so the process has exactly one pair.
int pairFds[2] = {-1, -1};

void onQuitSignal(int signalNumber)
{
    // Only async-signal-safe calls here; errno is the interrupted code's.
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(pairFds[1], &number, 1);
    errno = savedErrno;
}

} // namespace

bool QuitSignals::route()
{
    if (pairFds[0] >= 0)
        return true;
    // Non-blocking, so a burst of signals can never block the handler.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pairFds) != 0) {
        pairFds[0] = pairFds[1] = -1;
        return false;
    }
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : QuitSignalNumbers) {
        struct sigaction given {};
        // Whoever started the program asked for this signal to be ignored; so it is.
        if (::sigaction(number, nullptr, &given) == 0 && given.sa_handler == SIG_IGN)
            continue;
        ::sigaction(number, &action, nullptr);
    }
    return true;
}

bool QuitSignals::pending()
{
    if (pairFds[0] < 0)
        return false;
    unsigned char number = 0;
    return ::recv(pairFds[0], &number, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
}

QuitSignals::QuitSignals(HangUp hangUp, QObject *parent) : QObject(parent), m_hangUp(hangUp)
{
    if (!route())
        return;
    m_notifier = new QSocketNotifier(pairFds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPending);
}

QuitSignals::~QuitSignals()
{
    delete m_notifier;
    m_notifier = nullptr;
}

void QuitSignals::readPending()
{
    unsigned char numbers[64];
    ssize_t n;
    int quit = 0;
    bool reload = false;
    while ((n = ::read(pairFds[0], numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (numbers[i] == SIGHUP && m_hangUp == HangUp::Reloads)
                reload = true;
            else
                quit = numbers[i];
        }
    }
    // Several signals at once are one request; a quit makes a reload needless.
    if (quit != 0)
        emit quitRequested(quit);
    else if (reload)
        emit reloadRequested();
}
