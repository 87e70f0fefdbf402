// SPDX-License-Identifier: GPL-3.0-or-later
// "Kill" in the list's context menu, on rows the scan made from real files: it removes exactly the
// one metadata file of the completed row, and everything else in and around both directories stays
// byte for byte as it was.
#include "NamedChild.h"
#include "ActivityLog.h"
#include "DownloadListModel.h"
#include "DownloadList.h"
#include "DummyPlatform.h"
#include "Core.h"
#include "MetWriter.h"
#include "TreeSnapshot.h"
#include "basError.h"
#include "Settings.h"
#include "frmInfo.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <memory>

namespace {

// True only when the file opened and write() took all the bytes. An existing file is truncated,
// and a missing directory is not created, so callers make it first.
bool touch(const QString &path, const QByteArray &bytes = "data")
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class tst_Kill : public QObject {
    Q_OBJECT

    QStringList m_boxes;

private slots:
    // The check compares snapshots of the whole tree under root, so a file deleted, added or
    // altered anywhere in it fails the test, not just one in temp.
    void killRemovesOnlyTheCompletedRowsMetadataFile()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // Set before Settings is built, because QSettings takes the user's directory once per
        // process. It lies under root, so the snapshots cover it too.
        qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toUtf8());
        const QString temp = root.filePath(QStringLiteral("temp")) + u'/';
        const QString incoming = root.filePath(QStringLiteral("incoming")) + u'/';
        QVERIFY(QDir().mkpath(temp));
        QVERIFY(QDir().mkpath(incoming));
        // Size and downloaded are both 1000 in each row, so only the presence of the data file
        // tells the running download from the finished ones.
        auto met = [&](const QString &base, const QString &name, bool data) {
            MetWriter w;
            w.fileName(name).size(1000).downloaded(1000).tempFileName(base);
            QVERIFY(w.writeTo(temp + base + QStringLiteral(".met")));
            if (data)
                QVERIFY(touch(temp + base));
        };
        met(QStringLiteral("001.part"), QStringLiteral("Fertig.avi"),
            false);                                                         // finished, metadata left behind
        met(QStringLiteral("002.part"), QStringLiteral("Läuft.avi"), true); // still running
        met(QStringLiteral("003.part"), QStringLiteral("Auch fertig.avi"), false);
        QVERIFY(touch(incoming + QStringLiteral("Fertig.avi")));
        QVERIFY(touch(incoming + QStringLiteral("Auch fertig.avi")));
        // Near misses of the name to be removed: a longer suffix, a leading dot, and the same name
        // one directory up. A wildcard or a wrong path would take one of them along.
        QVERIFY(touch(temp + QStringLiteral("001.part.met.bak")));
        QVERIFY(touch(temp + QStringLiteral(".001.part.met")));
        QVERIFY(touch(root.filePath(QStringLiteral("001.part.met"))));

        ActivityLog log;
        // Answers each message box at once and keeps its text for the check at the end.
        log.setBoxHandler([this](const QString &prompt, const QString &) {
            m_boxes << prompt;
            return basError::BoxButton::Ok;
        });
        Settings settings{log};
        settings.TempVerz.set(temp);
        settings.Incoming.set(incoming);
        settings.jaLCDsServer.set(QStringLiteral("127.0.0.1"));
        settings.jaLCDsPort.set(0); // never looks for a server
        settings.NoTrayIcon.set(1);
        DummyPlatform platform;
        auto core = std::make_unique<Core>(settings, log);
        auto window = std::make_unique<frmInfo>(settings, log, platform, *core);
        window->Form_Load(); // the first scan
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const DownloadList &list = window->core().list();
        QCOMPARE(list.count(), 3);
        // The list counts from 1, the view's rows from 0: at(1) is the row that killRow(0) clicks.
        QVERIFY(list.at(1).State == DownloadState::Completed);
        QVERIFY(list.at(2).State == DownloadState::Active);

        QTreeView *view = namedChild<QTreeView>(window.get(), "lvFiles");
        auto killRow = [&](int row) {
            // A row that does not exist gives an empty rectangle, which the next check rejects.
            const QRect rect = view->visualRect(view->model()->index(row, 0));
            QVERIFY(rect.isValid());
            QTest::mouseClick(view->viewport(), Qt::RightButton, {}, rect.center());
            // The popup is closed and the action triggered directly, so the test needs no click
            // position inside the menu.
            namedChild<QMenu>(window.get(), "mnulvFilesKontext")->hide();
            namedChild<QAction>(window.get(), "mnuKill")->trigger();
        };

        // Taken after loading and showing the window, so whatever startup wrote already counts as
        // the initial state.
        const auto before = snapshotTree(root.path());
        killRow(1); // the running download: nothing happens
        QCOMPARE(snapshotTree(root.path()), before);

        killRow(0);
        auto expected = before;
        expected.remove(QStringLiteral("temp/001.part.met"));
        const auto after = snapshotTree(root.path());
        QVERIFY2(after == expected, qPrintable(treeDifferences(expected, after).join(u'\n')));

        killRow(0); // again: the file is gone, nothing else goes with it
        QCOMPARE(snapshotTree(root.path()), expected);
        // Destroyed before the check so that boxes raised while closing count as well, and while
        // the core it refers to still exists.
        window.reset();
        QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(u'\n')));
    }
};

// The test shows real widgets, so it needs a QApplication, which the guiless variant does not
// create.
QTEST_MAIN(tst_Kill)
#include "tst_kill.moc"
