// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

// A real LCDd (Debian's package lcdproc) for a test or a benchmark: its own configuration in a folder of its
// own, the text driver (every changed frame printed on standard output as a box of "|...|" rows), on
// 127.0.0.1 and a port that was free, in the foreground as a child of the test, ended by its own
// pid. The frames it prints are read as they come and kept (a bounded number, the oldest go first).
class LcdDaemon {
public:
    using Frame = QStringList; // one text line per display line, ISO-8859-1 decoded

    LcdDaemon(int columns, int rows);
    ~LcdDaemon();
    LcdDaemon(const LcdDaemon &) = delete;
    LcdDaemon &operator=(const LcdDaemon &) = delete;

    // LCDd and its text driver are installed; where not, why in reason.
    static bool installed(QString *reason = nullptr);

    // Starts LCDd on port (0: a free one, the same one again on a restart) and waits until it
    // takes connections. On failure, error says why, with what LCDd wrote.
    bool start(QString *error = nullptr, quint16 port = 0);
    // SIGTERM to LCDd's own pid, SIGKILL after a bound.
    void stop();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    quint16 port() const { return m_port; }
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }

    // Waits (the event loop running) until a frame printed from now on, or the latest one, fits;
    // that frame, or an empty one after timeoutMs.
    Frame waitForFrame(const std::function<bool(const Frame &)> &fits, int timeoutMs);
    // The last frame printed.
    Frame latest() const { return m_frames.isEmpty() ? Frame() : m_frames.last(); }
    // Every frame since the last clear (bounded: the oldest go first).
    const QList<Frame> &frames() const { return m_frames; }
    void clearFrames() { m_frames.clear(); }
    // What LCDd wrote on standard error.
    QString log() const { return QString::fromLocal8Bit(m_stderr); }

    static QString show(const Frame &frame) { return frame.join(u'\n'); }

private:
    void readFrames();
    bool writeConfig(QString *error);

    QTemporaryDir m_root;
    QProcess m_process;
    int m_columns;
    int m_rows;
    quint16 m_port = 0;
    QByteArray m_pending; // standard output not yet a whole line
    Frame m_building;
    bool m_inFrame = false;
    QList<Frame> m_frames;
    QByteArray m_stderr;
};
