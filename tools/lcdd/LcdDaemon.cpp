// SPDX-License-Identifier: GPL-3.0-or-later
#include "LcdDaemon.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTimer>
#include <csignal>

namespace {

// Runs LCDd as a child process and turns the boxes it prints into a list of frames. start writes a
// configuration, launches the program and waits for a first frame; from then on readFrames, called
// whenever output arrives, appends to m_frames, and waitForFrame searches that list. Both waits
// spin a nested event loop in waitAWhile, because the output arrives through signals; other
// handlers of the calling program can therefore run during them. stop ends the child and collects
// its last output.
constexpr qsizetype KeptFrames = 2000;

// Looks in PATH first, then in the sbin folders, which an ordinary user's PATH often leaves out.
// Empty when neither has the program.
QString lcddProgram()
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("LCDd"));
    if (!onPath.isEmpty())
        return onPath;
    return QStandardPaths::findExecutable(QStringLiteral("LCDd"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
}

// The folder of LCDd's drivers, as the package lists it.
QString driverPath()
{
    QProcess dpkg;
    dpkg.start(QStringLiteral("dpkg"), {QStringLiteral("-L"), QStringLiteral("lcdproc")});
    // False also when dpkg cannot be started, as on a system without it; the fixed folders below
    // are tried then.
    if (dpkg.waitForFinished(10000)) {
        const QList<QByteArray> files = dpkg.readAllStandardOutput().split('\n');
        for (const QByteArray &f : files)
            if (f.endsWith("/text.so"))
                return QFileInfo(QString::fromLocal8Bit(f)).absolutePath() + u'/';
    }
    for (const QString &dir :
         {QStringLiteral("/usr/lib/x86_64-linux-gnu/lcdproc"), QStringLiteral("/usr/lib/lcdproc")})
        if (QFileInfo::exists(dir + QStringLiteral("/text.so")))
            return dir + u'/';
    return {};
}

// Runs the event loop for up to ms, back at once when LCDd prints something.
void waitAWhile(QProcess &process, int ms)
{
    QEventLoop loop;
    // The loop is the timer's context and the receiver below, so once it goes out of scope a late
    // timeout or signal has nothing left to call.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

quint16 freePort()
{
    // Port 0 makes the system choose. The probe closes on return, which frees the port for LCDd
    // but also leaves a gap in which another program can take it; start copes with that by trying
    // again.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

LcdDaemon::LcdDaemon(int columns, int rows) : m_columns(columns), m_rows(rows)
{
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readFrames(); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError,
                     [this] { m_stderr += m_process.readAllStandardError(); });
}

LcdDaemon::~LcdDaemon()
{
    // Ends the child while the buffers its signal handlers write to still exist; they are
    // destroyed before m_process. The folder with the configuration goes last.
    stop();
}

bool LcdDaemon::installed(QString *reason)
{
    if (lcddProgram().isEmpty()) {
        if (reason)
            *reason = QStringLiteral("LCDd is not installed (Debian package lcdproc)");
        return false;
    }
    // Runs dpkg each time, so this check costs far more than the one above.
    if (driverPath().isEmpty()) {
        if (reason)
            *reason = QStringLiteral("LCDd's text driver (text.so) was not found");
        return false;
    }
    return true;
}

bool LcdDaemon::writeConfig(QString *error)
{
    QFile f(m_root.filePath(QStringLiteral("LCDd.conf")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(f.fileName());
        return false;
    }
    // Foreground=yes keeps LCDd the direct child, so that m_process holds its real pid and its
    // output. For 20 columns and 4 rows the last line reads Size=20x4.
    const QString conf = QStringLiteral("[server]\n"
                                        "DriverPath=%1\n"
                                        "Driver=text\n"
                                        "Bind=127.0.0.1\n"
                                        "Port=%2\n"
                                        "ReportLevel=2\n"
                                        "ReportToSyslog=no\n"
                                        "Foreground=yes\n"
                                        "ServerScreen=off\n"
                                        "[text]\n"
                                        "Size=%3x%4\n")
                             .arg(driverPath())
                             .arg(m_port)
                             .arg(m_columns)
                             .arg(m_rows);
    f.write(conf.toLocal8Bit());
    // write may only fill QFile's buffer; the flush brings out an error such as a full disk.
    return f.flush();
}

bool LcdDaemon::start(QString *error, quint16 port)
{
    // A running LCDd is kept as it is, even if another port is asked for.
    if (isRunning())
        return true;
    QString why;
    // A port found free may be taken by someone else before LCDd binds it; then another one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // With port 0 the first attempt reuses the port of an earlier run, so clients can
        // reconnect after a restart; later attempts take a fresh one. If the first start got
        // 40123, the next start tries 40123 again and changes only if that fails.
        if (port != 0)
            m_port = port;
        else if (m_port == 0 || attempt > 0)
            m_port = freePort();
        if (m_port == 0 || !writeConfig(&why))
            break;
        // Half a line or an open box left by the previous run would make the new run's first
        // border count as a closing one. The finished frames stay, which is why their number is
        // noted below.
        m_pending.clear();
        m_inFrame = false;
        m_building.clear();
        m_stderr.clear();
        const qsizetype framesBefore = m_frames.size();
        m_process.start(lcddProgram(), {QStringLiteral("-f"), QStringLiteral("-c"),
                                        m_root.filePath(QStringLiteral("LCDd.conf"))});
        if (!m_process.waitForStarted(10000)) {
            why = m_process.errorString();
            break;
        }
        // LCDd listens before its first frame: a frame means it is ready.
        const QDeadlineTimer deadline(15000);
        // Ends early when LCDd exits, as it does when it cannot bind its port, so a failed attempt
        // need not use up the whole deadline.
        while (m_frames.size() == framesBefore && isRunning() && !deadline.hasExpired())
            waitAWhile(m_process, 20);
        if (m_frames.size() > framesBefore)
            return true;
        // The log goes into the message now, as the next attempt clears m_stderr.
        why = QStringLiteral("LCDd did not come up on port %1: %2").arg(m_port).arg(log());
        // LCDd may still be running but silent; the process has to be ended before it can be
        // started again.
        stop();
        if (port != 0)
            break;
    }
    if (error)
        *error = why;
    return false;
}

void LcdDaemon::stop()
{
    // Without a running child processId is 0, and kill with pid 0 would signal the caller's whole
    // process group.
    if (!isRunning())
        return;
    ::kill(pid_t(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    readFrames();
}

void LcdDaemon::readFrames()
{
    m_pending += m_process.readAllStandardOutput();
    qsizetype start = 0;
    for (;;) {
        const qsizetype lf = m_pending.indexOf('\n', start);
        if (lf < 0)
            break;
        const QByteArray line = m_pending.mid(start, lf - start);
        start = lf + 1;
        // Top and bottom borders look alike, so m_inFrame tells them apart. For "+--+", "|ab|",
        // "+--+" the first border opens the box and the second stores the frame ["ab"]. A border
        // that follows another with no rows between counts as an opening one, which puts the
        // reader back in step if it began at a bottom border.
        if (line.startsWith('+') && line.endsWith('+')) {
            if (m_inFrame && !m_building.isEmpty()) {
                m_frames << m_building;
                if (m_frames.size() > KeptFrames)
                    m_frames.removeFirst();
                m_inFrame = false;
            } else {
                m_inFrame = true;
            }
            m_building.clear();
        } else if (m_inFrame && line.startsWith('|') && line.endsWith('|') && line.size() >= 2) {
            // Only the two bars are removed: "|Hi  |" gives "Hi  ", so blanks at the end of a row
            // remain and a comparison has to allow for them.
            m_building << QString::fromLatin1(line.mid(1, line.size() - 2));
        }
    }
    // Keeps the unfinished line for the next call: "|ab" now and "c|\n" later are joined to
    // "|abc|".
    m_pending.remove(0, start);
}

LcdDaemon::Frame LcdDaemon::waitForFrame(const std::function<bool(const Frame &)> &fits, int timeoutMs)
{
    // Begins with the latest frame, since the one wanted may have been printed just before the
    // call.
    qsizetype next = m_frames.isEmpty() ? 0 : m_frames.size() - 1;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        for (; next < m_frames.size(); ++next)
            if (fits(m_frames.at(next)))
                return m_frames.at(next);
        // Tested after the search, so frames from the last wait still count and a timeout of 0
        // looks at the latest frame once.
        if (deadline.hasExpired())
            return {};
        waitAWhile(m_process, 20);
        // Frames dropped for the bound shift the list; look from the latest then.
        next = std::min(next, m_frames.size());
    }
}
