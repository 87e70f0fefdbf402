#pragma once

#include <QLocalServer>
#include <QObject>

// One running instance per user. A later start connects to the first one's local server, asks it to
// show its main window and ends; nothing else of it runs.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject *parent = nullptr);

    // Per-user server name; VELLAMOR_INSTANCE_NAME overrides it (tests run side by side).
    static QString serverName();

    // True when a running instance took the request to show its window.
    bool handOver();
    // Becomes the running instance. A name left behind by a crashed instance is reclaimed, but only
    // after a connection to it has failed, so a live first instance keeps its name.
    bool listen();

signals:
    void showRequested();

private:
    QLocalServer m_server;
};
