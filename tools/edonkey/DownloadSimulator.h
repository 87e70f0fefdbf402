// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

// Plays an eDonkey client's part in its two directories: every download has a metadata file
// (NNN.part.met) and a data file (NNN.part) in the temporary directory; bytes arrive at varying
// speeds, downloads pause and resume, finish (data and metadata gone, the file in the incoming
// directory), get cancelled (both gone, nothing in incoming) and new ones appear. While bytes
// arrive, the metadata file is saved about once a second the way aMule saves it: deleted, then
// written again in many small writes, then copied to NNN.part.met.bak. Now and then the writing
// stops halfway for a moment, so a reader can meet the file half-written, as with a real client.
class DownloadSimulator : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString TempDir;
        QString IncomingDir;
        int Count = 6;             // downloads kept under way
        bool Fast = false;         // shorter ticks, smaller files, faster lines: things finish in minutes
        quint32 Seed = 0;          // 0: a fresh seed each run
        bool InPlaceWrites = true; // now and then a save stops halfway for a moment
    };

    // One download as the client knows it.
    struct Download {
        int Number = 0;
        QString Name;
        QString Type;
        QString Format;
        QByteArray Hash;
        quint32 Size = 0;
        quint32 Done = 0;
        quint32 WrittenDone = 0; // bytes downloaded as the metadata file last written says
        double Speed = 0;        // bytes per second, while transferring
        double TopSpeed = 0;
        quint8 Status = 0; // 0 under way, 1 paused
        quint8 Priority = 1;
        bool Utf8Name = false; // name written as UTF-8 rather than Windows-1252
        bool TempTag = true;   // writes tag 0x12 (the original client) or not (aMule's way)
        int SinceWrite = 0;    // ticks since the metadata file was last saved
        int PauseLeft = 0;     // ticks until a paused download resumes
        bool LeaveMetBehind = false;
    };

    explicit DownloadSimulator(const Options &options, QObject *parent = nullptr);
    ~DownloadSimulator() override;

    // Checks the directories and writes the first downloads. false with *error set when a
    // directory is not usable.
    bool Start(QString *error);
    // Steps every TickMs() until Stop().
    void Run();
    // Completes half-done writes and stops the clock. The files stay, as a client leaves them.
    void Stop();
    // One tick of the client's life.
    void Step();
    int TickMs() const { return m_options.Fast ? 250 : 1000; }

    const QList<Download> &Downloads() const { return m_downloads; }
    QString MetPath(const Download &d) const;
    QString DataPath(const Download &d) const;
    // Every name this client may give a download (before a " (2)" that keeps names unique).
    static QStringList NamePool();
    // Bytes of the metadata file as the client writes it for d.
    static QByteArray MetBytes(const Download &d);
    // Metadata files whose save has stopped halfway and is not yet complete.
    QStringList PendingPaths() const;
    // Ticks between two saves of a download that gains bytes: about a second.
    int SaveEvery() const { return m_options.Fast ? 4 : 1; }

signals:
    // One line per event of note ("new", "finished", ...), for the terminal.
    void Event(const QString &line);

private:
    struct PendingWrite {
        QString Path;
        QByteArray Rest;
        std::shared_ptr<QFile> File; // held open, as the client does until it has written all
    };

    Download NewDownload(double progress);
    // Saves d's metadata file (and grows its data file, unless the download is finished).
    bool WriteMet(Download &d, bool allowPause, bool withData = true);
    // Writes bytes in pieces of a few bytes each, as a client writes field by field.
    bool WritePieces(QFile &file, QByteArrayView bytes);
    static void Backup(const QString &path);
    void CompletePendingWrites();
    void CompletePendingWrite(const QString &path);
    bool GrowData(const Download &d);
    void Finish(int index);
    void Cancel(int index);
    QString UniqueName(const QString &name) const;

    Options m_options;
    QRandomGenerator m_rng;
    QList<Download> m_downloads;
    QList<PendingWrite> m_pending;
    QStringList m_usedNames;
    int m_nextNumber = 1;
    int m_ticks = 0;
    int m_poolPos = 0;
    QTimer m_clock;
};
