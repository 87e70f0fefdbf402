// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A network namespace of the test's own (unshare -rn: a user namespace too, so no root is needed),
// with only its loopback device, up and carrying the addresses the test asks for (each /32).
// Nothing inside reaches the machine's network and nothing outside reaches in. A sleeping child
// holds it; programs are started inside with nsenter, which replaces itself with the program, so
// the process a test starts there is the program itself and ends by its own pid. The holder ends
// with the object (and with the test's process should that die first).
class NetNamespace {
public:
    NetNamespace() = default;
    ~NetNamespace();
    NetNamespace(const NetNamespace &) = delete;
    NetNamespace &operator=(const NetNamespace &) = delete;

    // Why this machine gives a test no namespace of its own (programs missing, unshare refused);
    // empty when it does.
    static QString unavailable();

    // Makes the namespace with addresses (IPv4, "10.99.0.1") on its lo. On failure, error says why.
    bool start(const QStringList &addresses, QString *error = nullptr);
    void stop();
    bool isRunning() const { return m_holder.state() == QProcess::Running; }
    qint64 holderPid() const { return m_holder.processId(); }

    // Sets p up to run program with arguments inside the namespace (started with p.start()).
    void prepare(QProcess &p, const QString &program, const QStringList &arguments) const;
    // The command line that runs program inside, for QProcess::start(first, rest).
    QStringList commandLine(const QString &program, const QStringList &arguments) const;

    // A TCP or UDP port for a server inside: nobody but the test's own programs listens there, so
    // the namespace hands out each port once.
    quint16 takePort() { return m_nextPort++; }

private:
    QProcess m_holder;
    quint16 m_nextPort = 20000;
};
