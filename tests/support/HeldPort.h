// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A TCP port on 127.0.0.1 that this object keeps bound without listening on it: a connection there
// is refused at once, and no other test or program can listen on it while the object lives (the
// socket takes no SO_REUSEADDR). A port taken from a closed probe server instead can be picked up
// by any test running beside, whose server then answers.
#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class HeldPort {
public:
    // Any free port (first = 0), or the first free one of [first, last]; port() is 0 when every
    // one is taken.
    explicit HeldPort(quint16 first = 0, quint16 last = 0)
    {
        for (quint32 p = first; p <= (first ? last : 0u) && !m_port; ++p) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return;
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(quint16(p));
            socklen_t length = sizeof a;
            if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
                ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length) == 0) {
                m_fd = fd;
                m_port = ntohs(a.sin_port);
            } else {
                ::close(fd);
            }
        }
    }
    ~HeldPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HeldPort(const HeldPort &) = delete;
    HeldPort &operator=(const HeldPort &) = delete;

    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};
