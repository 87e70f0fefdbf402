// SPDX-License-Identifier: GPL-3.0-or-later
#include "NetNamespace.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <functional>
#include <sys/prctl.h>

namespace {

// Applies to each wait separately: start() may spend it once on the launch and again on the
// "ready" line, so up to 20 s in all.
constexpr int ReadyWaitMs = 10000;
constexpr int EndWaitMs = 5000;

// The condition is tested before the deadline, so it runs at least once and a result that is
// already there counts even at timeout 0. Between tests a nested event loop runs for 20 ms, which
// lets QProcess take in output and state changes; other events of the calling thread are handled
// then too.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Makes one word for sh: inside single quotes only the quote itself is special, so it is closed,
// escaped and reopened. a'b becomes 'a'\''b'.
QString shellQuoted(const QString &s)
{
    QString out = s;
    out.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return u'\'' + out + u'\'';
}

} // namespace

NetNamespace::~NetNamespace()
{
    stop();
}

QString NetNamespace::unavailable()
{
    for (const char *tool : {"unshare", "nsenter", "ip"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty() &&
            QStandardPaths::findExecutable(QString::fromLatin1(tool),
                                           {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                .isEmpty())
            return QStringLiteral("%1 is not installed (Debian packages util-linux, iproute2)")
                .arg(QLatin1String(tool));
    // Kernels and containers may refuse user or network namespaces; try one.
    QProcess probe;
    // The tools report errors on standard error; merged, readAll() below has them for the reason
    // returned.
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral("unshare"),
                {QStringLiteral("-rn"), QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"),
                 QStringLiteral("lo"), QStringLiteral("up")});
    if (!probe.waitForFinished(ReadyWaitMs)) {
        probe.kill();
        probe.waitForFinished(EndWaitMs);
        return QStringLiteral("unshare -rn did not finish within %1 ms").arg(ReadyWaitMs);
    }
    // The exit code means something only after a normal exit, so the status is tested first.
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return QStringLiteral("this machine allows no network namespace of our own (unshare -rn: %1)")
            .arg(QString::fromLocal8Bit(probe.readAll()).trimmed());
    return QString();
}

bool NetNamespace::start(const QStringList &addresses, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        // Every failure leaves no holder behind; before the process was started this does nothing.
        stop();
        return false;
    };
    QStringList steps{QStringLiteral("ip link set lo up")};
    for (const QString &a : addresses) {
        // Text that is no address at all has an unknown protocol and is refused here too, before
        // any process runs.
        if (QHostAddress(a).protocol() != QAbstractSocket::IPv4Protocol)
            return fail(QStringLiteral("not an IPv4 address: ") + a);
        steps << QStringLiteral("ip addr add %1/32 dev lo").arg(shellQuoted(a));
    }
    // "ready" once the addresses are there; then it waits on its standard input, which ends with
    // the test's process even where the death signal below does not reach it.
    steps << QStringLiteral("echo ready") << QStringLiteral("read _");
    // Standard output must carry only the "ready" answer, while standard error is kept for the
    // failure message.
    m_holder.setProcessChannelMode(QProcess::SeparateChannels);
    m_holder.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // Joined with &&, the first step that fails ends the shell before "ready" is printed.
    m_holder.start(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("sh"),
                                               QStringLiteral("-c"), steps.join(QStringLiteral(" && "))});
    if (!m_holder.waitForStarted(ReadyWaitMs))
        return fail(QStringLiteral("unshare does not start: ") + m_holder.errorString());
    QByteArray out;
    const bool ready = waitUntil(
        [&] {
            // Each read empties the buffer, so the pieces are collected in case the word arrives
            // in two parts.
            out += m_holder.readAllStandardOutput();
            // A holder that has ended stops the wait at once instead of using up the timeout; that
            // is why "ready" is looked for again afterwards.
            return out.contains("ready") || m_holder.state() == QProcess::NotRunning;
        },
        ReadyWaitMs);
    if (!ready || !out.contains("ready"))
        return fail(QStringLiteral("the namespace was not made: %1")
                        .arg(QString::fromLocal8Bit(m_holder.readAllStandardError()).trimmed()));
    return true;
}

void NetNamespace::stop()
{
    if (m_holder.state() == QProcess::NotRunning)
        return;
    m_holder.closeWriteChannel(); // its "read" ends, and so does it
    if (!m_holder.waitForFinished(EndWaitMs)) {
        m_holder.kill();
        m_holder.waitForFinished(EndWaitMs);
    }
}

// Valid only while the holder runs, since its pid names the namespaces to enter.
QStringList NetNamespace::commandLine(const QString &program, const QStringList &arguments) const
{
    // The user namespace first (it owns the network namespace), keeping the caller's own ids.
    return QStringList{QStringLiteral("nsenter"),
                       QStringLiteral("--target"),
                       QString::number(holderPid()),
                       QStringLiteral("--user"),
                       QStringLiteral("--net"),
                       QStringLiteral("--preserve-credentials"),
                       program} +
           arguments;
}

void NetNamespace::prepare(QProcess &p, const QString &program, const QStringList &arguments) const
{
    QStringList line = commandLine(program, arguments);
    // Takes nsenter off the front, so that what remains is exactly its argument list; starting p
    // is left to the caller.
    p.setProgram(line.takeFirst());
    p.setArguments(line);
}
