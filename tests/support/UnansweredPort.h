// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A TCP port on 127.0.0.1 where a connection attempt is neither accepted nor refused: it listens
// with the shortest queue and never accepts, and the queue is filled at once, so the kernel drops
// every further SYN and a connect() stays pending until its own time runs out, as with an address
// whose packets a firewall drops. Everything it opened it closes when it goes.
#include <QList>
#include <QtGlobal>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class UnansweredPort {
public:
    UnansweredPort()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_listener < 0)
            return;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &length) != 0)
            return;
        // A queue of length 0 still holds one connection; two more make sure it is full.
        for (int i = 0; i < 3; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd < 0)
                return;
            m_fillers << fd;
            (void)::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        }
        ::usleep(100 * 1000); // the first filler's handshake completes and takes the queue's place
        m_port = ntohs(a.sin_port);
    }
    ~UnansweredPort()
    {
        for (const int fd : m_fillers)
            ::close(fd);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    UnansweredPort(const UnansweredPort &) = delete;
    UnansweredPort &operator=(const UnansweredPort &) = delete;

    // 0 when the port could not be set up.
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    QList<int> m_fillers;
    quint16 m_port = 0;
};
