// SPDX-License-Identifier: GPL-3.0-or-later
// vellamor-idle: the built program at rest. It runs on the offscreen platform with a home of its
// own (settings, runtime folder, HOME) beside a temporary folder of unchanging downloads, with no
// LCD server listening at the port its settings name; after it has settled, its CPU time over the
// measuring time is read from /proc/<pid>/stat (and, finer, from its threads' schedstat), and its
// resident memory (VmRSS, VmHWM) from /proc/<pid>/status at the end. The program is read from
// outside, so any build of it can be measured by this one driver; several --program options run
// side by side in each round, started together, so that they share the machine's load.
//
//   vellamor-idle [--program PATH]... [--runs 3] [--downloads 20] [--settle-s 10] [--measure-s 60]
//
// Without --program it measures the vellamor beside this driver. Prints a line per run and
// program, then the median, smallest and largest figure per program. Exit status 0 when every run
// was measured, 2 when a program could not be started or ended before its measurement was over.
#include "MetWriter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void out(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

// User plus system CPU time of a process and all its threads, in seconds; -1 when unreadable.
double cpuSecondsOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = f.readAll();
    // The command name in parentheses may hold blanks; the fields after it are separated by one.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // Counted from the state (field 3): utime is field 14, stime field 15.
    if (fields.size() < 13)
        return -1;
    const double ticks = double(fields[11].toLongLong() + fields[12].toLongLong());
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

// The run time of each live thread of a process, in nanoseconds, from the scheduler's own count
// (/proc/<pid>/task/<tid>/schedstat): finer than the clock ticks of /proc/<pid>/stat, for a
// program that uses only a few of them a minute. Empty when unreadable.
QMap<QString, qint64> threadRunNs(qint64 pid)
{
    QMap<QString, qint64> ns;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &id : ids) {
        QFile f(tasks.filePath(id + QStringLiteral("/schedstat")));
        if (f.open(QIODevice::ReadOnly))
            ns.insert(id, f.readAll().split(' ').value(0).toLongLong());
    }
    return ns;
}

// The run time of a process's threads over a time, from readings of threadRunNs taken every few
// hundred milliseconds: a thread's time counts from the first reading (from zero for a thread
// started in between) to the last one that saw it, so a thread that ends in between (an idle
// worker of a thread pool) loses at most what it used after its last reading.
class ThreadRunTime {
public:
    void start(const QMap<QString, qint64> &reading)
    {
        m_first = reading;
        m_last = reading;
    }
    void add(const QMap<QString, qint64> &reading)
    {
        for (auto it = reading.begin(); it != reading.end(); ++it)
            m_last.insert(it.key(), it.value());
    }
    double seconds() const
    {
        qint64 ns = 0;
        for (auto it = m_last.begin(); it != m_last.end(); ++it)
            ns += it.value() - m_first.value(it.key(), 0);
        return double(ns) / 1e9;
    }

private:
    QMap<QString, qint64> m_first;
    QMap<QString, qint64> m_last;
};

// A "Name:   value kB" line of /proc/<pid>/status, -1 when unreadable.
qint64 statusValue(qint64 pid, const QByteArray &name)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Lets the event loop run for ms milliseconds.
void serveFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A port on 127.0.0.1 that nothing listens at: the system hands out a free one, which is closed
// again at once.
quint16 portWithoutServer()
{
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 9;
}

// One program under measurement in one round: its home, its downloads, the process.
class Subject {
public:
    Subject(const QString &program, int downloads, int serial) : m_program(program)
    {
        const QString home = m_home.path();
        QDir().mkpath(home + QStringLiteral("/config/Halkeno"));
        QDir().mkpath(home + QStringLiteral("/runtime"));
        ::chmod(QFile::encodeName(home + QStringLiteral("/runtime")).constData(), 0700);
        const QString temp = home + QStringLiteral("/temp/");
        const QString incoming = home + QStringLiteral("/incoming/");
        QDir().mkpath(temp);
        QDir().mkpath(incoming);
        for (int i = 1; i <= downloads; ++i) {
            const QString part = QStringLiteral("%1.part").arg(i, 3, 10, QLatin1Char('0'));
            MetWriter w;
            w.partialHashes(20)
                .fileName(QStringLiteral("Download Nummer %1 mit langem Namen.avi").arg(i))
                .size(700000000)
                .downloaded(quint32(i) * 10000000u)
                .fileType(QStringLiteral("Video"))
                .fileFormat(QStringLiteral("avi"))
                .tempFileName(part)
                .priority(quint8(i % 3))
                .status(0);
            for (int g = 0; g < 4; ++g)
                w.gap(g, 100000000u + quint32(g) * 50000000u, 100000000u + quint32(g) * 50000000u + 5000u);
            w.writeTo(temp + part + QStringLiteral(".met"));
            QFile data(temp + part);
            data.open(QIODevice::WriteOnly);
        }
        // Usable settings: the program starts hidden; no tray icon, so nothing waits for a tray host.
        QSettings s(home + QStringLiteral("/config/Halkeno/Vellamor.conf"), QSettings::IniFormat);
        s.setValue(QStringLiteral("TempVerz"), temp);
        s.setValue(QStringLiteral("Incoming"), incoming);
        s.setValue(QStringLiteral("jaLCDsServer"), QStringLiteral("127.0.0.1"));
        s.setValue(QStringLiteral("jaLCDsPort"), portWithoutServer());
        s.setValue(QStringLiteral("NoTrayIcon"), 1);
        s.sync();

        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.remove(QStringLiteral("DISPLAY"));
        e.remove(QStringLiteral("WAYLAND_DISPLAY"));
        e.insert(QStringLiteral("HOME"), home);
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        e.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        e.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        m_instance =
            QStringLiteral("vellamor-idle-%1-%2").arg(QCoreApplication::applicationPid()).arg(serial);
        e.insert(QStringLiteral("VELLAMOR_INSTANCE_NAME"), m_instance);
        m_process.setProcessEnvironment(e);
        m_process.setWorkingDirectory(home);
        m_process.setStandardOutputFile(home + QStringLiteral("/stdout.log"));
        m_process.setStandardErrorFile(home + QStringLiteral("/stderr.log"));
    }

    ~Subject() { end(); }

    bool start()
    {
        m_process.start(m_program, {});
        return m_process.waitForStarted(10000);
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }

    // What the program said on standard error, its last lines, for a run that went wrong.
    QString errors() const
    {
        QFile f(m_home.path() + QStringLiteral("/stderr.log"));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
        return QString::fromLocal8Bit(lines.mid(qMax(0, int(lines.size()) - 5)).join("\n"));
    }

    // Ends the program by its own pid: politely first, then for sure.
    void end()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
        // Older builds keep the instance socket in the temporary folder, not in the runtime folder,
        // and leave it there when a signal ends them.
        const QString stale = QDir::tempPath() + u'/' + m_instance;
        struct stat st {};
        if (::lstat(QFile::encodeName(stale).constData(), &st) == 0 && S_ISSOCK(st.st_mode))
            QFile::remove(stale);
    }

private:
    QString m_program;
    QString m_instance;
    QTemporaryDir m_home{QDir::tempPath() + QStringLiteral("/vellamor-idle-XXXXXX")};
    QProcess m_process;
};

struct Figures {
    double startSeconds = 0; // CPU time from the start to the end of the settling time
    double cpuSeconds = 0;   // over the measuring time, from /proc/<pid>/stat
    double percent = 0;
    double runSeconds = 0; // the same from the threads' nanosecond counts
    qint64 rssKb = 0;
    qint64 hwmKb = 0;
    qint64 threads = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    if (v.empty())
        return 0;
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QString spread(const std::vector<double> &v, int precision)
{
    return QStringLiteral("%1 [%2 .. %3]")
        .arg(median(v), 0, 'f', precision)
        .arg(*std::min_element(v.begin(), v.end()), 0, 'f', precision)
        .arg(*std::max_element(v.begin(), v.end()), 0, 'f', precision);
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll().trimmed().split(' ').mid(0, 3).join(' '));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("CPU time and resident memory of the program at rest."));
    parser.addHelpOption();
    const QCommandLineOption programOpt(
        QStringLiteral("program"), QStringLiteral("Program to measure; give it again for more side by side."),
        QStringLiteral("path"));
    const QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("Rounds."), QStringLiteral("n"),
                                     QStringLiteral("3"));
    const QCommandLineOption downloadsOpt(QStringLiteral("downloads"),
                                          QStringLiteral("Downloads in the folder."), QStringLiteral("n"),
                                          QStringLiteral("20"));
    const QCommandLineOption settleOpt(QStringLiteral("settle-s"),
                                       QStringLiteral("Seconds after the start, not measured."),
                                       QStringLiteral("s"), QStringLiteral("10"));
    const QCommandLineOption measureOpt(QStringLiteral("measure-s"), QStringLiteral("Seconds measured."),
                                        QStringLiteral("s"), QStringLiteral("60"));
    parser.addOptions({programOpt, runsOpt, downloadsOpt, settleOpt, measureOpt});
    parser.process(app);

    QStringList programs = parser.values(programOpt);
    if (programs.isEmpty())
        programs << QCoreApplication::applicationDirPath() + QStringLiteral("/vellamor");
    for (QString &p : programs)
        p = QFileInfo(p).absoluteFilePath();
    const int runs = qMax(1, parser.value(runsOpt).toInt());
    const int downloads = qBound(0, parser.value(downloadsOpt).toInt(), 10000);
    const int settleS = qMax(0, parser.value(settleOpt).toInt());
    const int measureS = qMax(1, parser.value(measureOpt).toInt());

    out(QStringLiteral("# %1 downloads, settle %2 s, measure %3 s, %4 round(s), offscreen, no LCD server")
            .arg(downloads)
            .arg(settleS)
            .arg(measureS)
            .arg(runs));
    for (int i = 0; i < programs.size(); ++i)
        out(QStringLiteral("# [%1] %2").arg(i).arg(programs[i]));
    out(QStringLiteral(
            "# cpu_s, cpu_%: the measuring time, from /proc/<pid>/stat (clock ticks of %1 ms); "
            "run_ms: the same from the threads' schedstat; start_s: CPU time up to the measuring time")
            .arg(1000 / ::sysconf(_SC_CLK_TCK)));
    out(QStringLiteral("# run prog start_s  cpu_s   cpu_%   run_ms  VmRSS_kB  VmHWM_kB threads  load"));

    std::vector<std::vector<Figures>> all(programs.size());
    int serial = 0;
    for (int run = 1; run <= runs; ++run) {
        std::vector<std::unique_ptr<Subject>> subjects;
        for (const QString &p : programs)
            subjects.push_back(std::make_unique<Subject>(p, downloads, ++serial));
        for (size_t i = 0; i < subjects.size(); ++i) {
            if (!subjects[i]->start()) {
                out(QStringLiteral("FAIL: [%1] did not start").arg(i));
                return 2;
            }
        }
        serveFor(settleS * 1000);
        std::vector<double> before(subjects.size());
        std::vector<ThreadRunTime> runTime(subjects.size());
        for (size_t i = 0; i < subjects.size(); ++i) {
            before[i] = cpuSecondsOf(subjects[i]->pid());
            runTime[i].start(threadRunNs(subjects[i]->pid()));
        }
        QTimer reading;
        QObject::connect(&reading, &QTimer::timeout, &reading, [&] {
            for (size_t i = 0; i < subjects.size(); ++i)
                runTime[i].add(threadRunNs(subjects[i]->pid()));
        });
        reading.start(250);
        QElapsedTimer clock;
        clock.start();
        serveFor(measureS * 1000);
        reading.stop();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        const QString load = loadAverage();
        for (size_t i = 0; i < subjects.size(); ++i) {
            Subject &s = *subjects[i];
            const double after = cpuSecondsOf(s.pid());
            runTime[i].add(threadRunNs(s.pid()));
            Figures f;
            f.rssKb = statusValue(s.pid(), "VmRSS");
            f.hwmKb = statusValue(s.pid(), "VmHWM");
            f.threads = statusValue(s.pid(), "Threads");
            if (!s.running() || before[i] < 0 || after < 0 || f.rssKb < 0) {
                out(QStringLiteral("FAIL: [%1] ended before its measurement was over: %2")
                        .arg(i)
                        .arg(s.errors()));
                return 2;
            }
            f.startSeconds = before[i];
            f.cpuSeconds = after - before[i];
            f.percent = 100.0 * f.cpuSeconds / seconds;
            f.runSeconds = runTime[i].seconds();
            all[i].push_back(f);
            out(QStringLiteral("%1  [%2]  %3  %4  %5  %6  %7  %8  %9  %10")
                    .arg(run, 3)
                    .arg(i)
                    .arg(f.startSeconds, 6, 'f', 2)
                    .arg(f.cpuSeconds, 6, 'f', 2)
                    .arg(f.percent, 6, 'f', 3)
                    .arg(f.runSeconds * 1000, 7, 'f', 1)
                    .arg(f.rssKb, 8)
                    .arg(f.hwmKb, 8)
                    .arg(f.threads, 7)
                    .arg(load));
        }
        for (auto &s : subjects)
            s->end();
    }

    out(QStringLiteral("# median [smallest .. largest] over %1 run(s)").arg(runs));
    for (size_t i = 0; i < all.size(); ++i) {
        std::vector<double> start, cpu, percent, run, rss, hwm;
        for (const Figures &f : all[i]) {
            start.push_back(f.startSeconds);
            cpu.push_back(f.cpuSeconds);
            run.push_back(f.runSeconds * 1000);
            percent.push_back(f.percent);
            rss.push_back(double(f.rssKb));
            hwm.push_back(double(f.hwmKb));
        }
        out(QStringLiteral("[%1] cpu %2 s in %3 s = %4 % of one core (threads' run time %5 ms); "
                           "VmRSS %6 kB; VmHWM %7 kB; start-up and settling %8 s")
                .arg(i)
                .arg(spread(cpu, 2))
                .arg(measureS)
                .arg(spread(percent, 3))
                .arg(spread(run, 1))
                .arg(spread(rss, 0))
                .arg(spread(hwm, 0))
                .arg(spread(start, 2)));
    }
    return 0;
}
