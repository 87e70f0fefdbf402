// SPDX-License-Identifier: GPL-3.0-or-later
// The save and folder dialogs, as the callers ask for them and as the real QFileDialog, and path
// splitting.
#include "DummyFileDialogs.h"
#include "QtFileDialogs.h"
#include "basBrowseForFolder.h"
#include "basError.h"
#include "basOpenDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Runs `answer` on the next modal widget that appears, from inside its own event loop.
void whenModalAppears(std::function<void(QWidget *)> answer)
{
    // The dialog calls block in their own event loop, so the answer has to be armed before the
    // call. The timer has no parent and outlives this function; it ticks every 20 ms and frees
    // itself at the first tick that finds a modal widget.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            // Stopped before the answer runs, because the answer may open a nested event loop in
            // which a further tick would answer the same widget again. The deletion is deferred
            // since this code runs inside the timer's own signal, and Qt does not carry it out
            // from a loop nested deeper than the current one.
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start();
}

// What a user does: type the name into the dialog's name field.
void typeFileName(QFileDialog *dlg, const QString &name)
{
    // The field is found by the object name it has in Qt's own widget dialog; a native platform
    // dialog has no such child, and the check would fail.
    auto *edit = dlg->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    edit->setText(name);
}

} // namespace

// Two kinds of test: those with DummyFileDialogs preset the answer and read back the recorded
// request, those with m_real run a blocking QFileDialog and need whenModalAppears called first.
class TestDialogs : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QtFileDialogs m_real;

private slots:
    // A failure here makes Qt Test skip all the test functions, so none of them works with paths
    // in a directory that was not created.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void splitFilePathExt_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ext");
        // The rows expect two cuts: the last dot splits off the extension, then the last slash in
        // what remains splits directory from name. Here "C:/Temp/film" and "avi" come first, then
        // "C:/Temp" and "film".
        QTest::newRow("full path") << "C:/Temp/film.avi"
                                   << "C:/Temp"
                                   << "film"
                                   << "avi";
        // With no slash left after the extension is cut, the whole rest lands in the directory and
        // the name stays empty.
        QTest::newRow("name only: it is the directory") << "film.avi"
                                                        << "film"
                                                        << ""
                                                        << "avi";
        QTest::newRow("leading dot is no extension") << ".avi"
                                                     << ".avi"
                                                     << ""
                                                     << "";
        // The last dot is looked for in the whole path, not just after the last slash: "C:/a" and
        // "b/c" come from the first cut, "C:" and "a" from the second.
        QTest::newRow("dot in a directory part") << "C:/a.b/c"
                                                 << "C:"
                                                 << "a"
                                                 << "b/c";
        QTest::newRow("no dot, no separator") << "film"
                                              << "film"
                                              << ""
                                              << "";
        QTest::newRow("no dot") << "/in/dir/film"
                                << "/in/dir"
                                << "film"
                                << "";
        // The slash at position 0 does not count as a separator, so "/film" stays whole as the
        // directory, just as a dot at position 0 leaves ".avi" whole.
        QTest::newRow("separator at the start is not cut") << "/film.avi"
                                                           << "/film"
                                                           << ""
                                                           << "avi";
        QTest::newRow("last dot counts") << "/t/a.part.met"
                                         << "/t"
                                         << "a.part"
                                         << "met";
        // The dot is removed even when nothing follows it, so this result is the same as for
        // "/t/a".
        QTest::newRow("trailing dot") << "/t/a."
                                      << "/t"
                                      << "a"
                                      << "";
        QTest::newRow("backslash is part of a name") << "/t/a\\b.c"
                                                     << "/t"
                                                     << "a\\b"
                                                     << "c";
        QTest::newRow("empty") << ""
                               << ""
                               << ""
                               << "";
    }
    void splitFilePathExt()
    {
        QFETCH(QString, path);
        QFETCH(QString, dir);
        QFETCH(QString, name);
        QFETCH(QString, ext);
        // Filled beforehand so that an output left untouched shows up: the rows expecting an empty
        // part would otherwise pass without anything being written.
        QString d = "x", n = "x", e = "x";
        SplitFilePathExt(path, d, n, e);
        QCOMPARE(d, dir);
        QCOMPARE(n, name);
        QCOMPARE(e, ext);
    }

    void saveFileAsksWithProposedName_data()
    {
        // "given" is the name passed in, "initial" the name the dialog is offered, "answer" what
        // the dialog returns, and "after" what the caller's variable holds at the end.
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("after");
        QTest::newRow("cancel empties the name") << "Vellamor Command View vom 05.03.2004"
                                                 << ""
                                                 << "Vellamor Command View vom 05.03.2004.txt" << false << "";
        QTest::newRow("shorter name chosen")
            << "Vellamor Command View vom 05.03.2004"
            << "/d/a.txt"
            << "Vellamor Command View vom 05.03.2004.txt" << true << "/d/a.txt";
        // The ".txt" is added only to the proposal; a chosen name without extension is handed back
        // unchanged.
        QTest::newRow("typed without extension") << "n"
                                                 << "/d/log"
                                                 << "n.txt" << true << "/d/log";
        // An empty proposal stays empty rather than becoming a bare ".txt".
        QTest::newRow("nothing proposed") << ""
                                          << "/d/x.txt"
                                          << "" << true << "/d/x.txt";
        QTest::newRow("nothing proposed, cancelled") << ""
                                                     << ""
                                                     << "" << false << "";
    }
    void saveFileAsksWithProposedName()
    {
        QFETCH(QString, given);
        QFETCH(QString, answer);
        QFETCH(QString, initial);
        QFETCH(bool, result);
        QFETCH(QString, after);
        DummyFileDialogs dialogs;
        dialogs.saveFileAnswer = answer;
        QWidget owner;
        QString name = given;
        // The name goes in as the proposal and comes out as the choice; the return value tells a
        // choice from a cancel.
        QCOMPARE(SaveFileCommandView(dialogs, name, &owner), result);
        QCOMPARE(name, after);
        QCOMPARE(dialogs.saveFileRequests.size(), 1);
        QVERIFY(dialogs.folderRequests.isEmpty());
        const FileDialogs::SaveFileRequest seen = dialogs.saveFileRequests.first();
        QCOMPARE(seen.owner, &owner);
        QCOMPARE(seen.title, QStringLiteral("Bitte den Dateinamen auswählen..."));
        QCOMPARE(seen.filter, QStringLiteral("Vellamor Command View Ausgabe (*.txt)"));
        QCOMPARE(seen.initialName, initial);
    }

    void browseForFolderPassesPromptAndStart()
    {
        DummyFileDialogs dialogs;
        dialogs.folderAnswer = QStringLiteral("/chosen");
        QWidget owner;
        QCOMPARE(BrowseForFolder(dialogs, &owner,
                                 QStringLiteral("Bitte Temp-Verzeichnis von eDonkey suchen:"),
                                 QStringLiteral("/start/here")),
                 QStringLiteral("/chosen"));
        QCOMPARE(dialogs.folderRequests.size(), 1);
        const FileDialogs::FolderRequest seen = dialogs.folderRequests.first();
        QCOMPARE(seen.owner, &owner);
        QCOMPARE(seen.title, QStringLiteral("Bitte Temp-Verzeichnis von eDonkey suchen:"));
        QCOMPARE(seen.startFolder, QStringLiteral("/start/here"));
        // An empty answer stands for a cancelled dialog and reaches the caller as an empty string.
        dialogs.folderAnswer.clear();
        QCOMPARE(BrowseForFolder(dialogs, &owner, QStringLiteral("t"), QString()), QString());
    }

    // The real save dialog: its title, its one filter, the proposed name, no default suffix.
    void realSaveDialogSetUp()
    {
        QString title, file, suffix;
        QStringList filters;
        bool confirms = false;
        QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
        // Runs while SaveFileCommandView is still blocked, so the locals captured by reference are
        // alive and filled by the time it returns.
        whenModalAppears([&](QWidget *w) {
            auto *dlg = qobject_cast<QFileDialog *>(w);
            QVERIFY(dlg);
            title = dlg->windowTitle();
            filters = dlg->nameFilters();
            suffix = dlg->defaultSuffix();
            confirms = !dlg->testOption(QFileDialog::DontConfirmOverwrite);
            mode = dlg->acceptMode();
            if (auto *edit = dlg->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                file = edit->text();
            // Cancelling ends the dialog's loop, which is why the call below is expected to return
            // false and to empty the name.
            dlg->reject();
        });
        QString name = QStringLiteral("Vellamor Command View vom 05.03.2004");
        QVERIFY(!basOpenDialog::SaveFileCommandView(m_real, name, nullptr));
        QCOMPARE(name, QString());
        QCOMPARE(title, QStringLiteral("Bitte den Dateinamen auswählen..."));
        QCOMPARE(filters, QStringList{QStringLiteral("Vellamor Command View Ausgabe (*.txt)")});
        QCOMPARE(suffix, QString());
        QVERIFY(confirms);
        QCOMPARE(mode, QFileDialog::AcceptSave);
        QCOMPARE(file, QStringLiteral("Vellamor Command View vom 05.03.2004.txt"));
    }

    // A name typed without extension comes back as typed; an existing file is asked about first.
    void realSaveDialogResults()
    {
        const QString typed = m_dir.filePath(QStringLiteral("ohne"));
        whenModalAppears([&](QWidget *w) {
            auto *dlg = qobject_cast<QFileDialog *>(w);
            QVERIFY(dlg);
            typeFileName(dlg, typed);
            // accept() is protected in QFileDialog but public in QDialog; being virtual, the call
            // through the base still runs QFileDialog's version with its overwrite check.
            static_cast<QDialog *>(dlg)->accept();
        });
        QString name = QStringLiteral("vorschlag");
        QVERIFY(basOpenDialog::SaveFileCommandView(m_real, name, nullptr));
        QCOMPARE(name, typed);

        const QString existing = m_dir.filePath(QStringLiteral("da.txt"));
        {
            // The inner scope closes the file, so "alt" is on disk before the dialog looks at it.
            QFile f(existing);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("alt");
        }
        QString question;
        whenModalAppears([&](QWidget *w) {
            auto *dlg = qobject_cast<QFileDialog *>(w);
            QVERIFY(dlg);
            typeFileName(dlg, existing);
            // The replace question is modal inside the dialog: say no, then cancel the dialog.
            whenModalAppears([&, dlg](QWidget *box) {
                if (auto *mb = qobject_cast<QMessageBox *>(box)) {
                    question = mb->text();
                    mb->button(QMessageBox::No) ? mb->button(QMessageBox::No)->click() : mb->reject();
                }
                // Answering No closes only the question and leaves the save dialog open, so it
                // needs its own cancel or SaveFileCommandView would not return. The zero timer
                // lets this handler finish first, and with dlg as context it lapses if the dialog
                // is already gone.
                QTimer::singleShot(0, dlg, &QFileDialog::reject);
            });
            // Blocks in the replace question, so the inner answer has to be armed before this
            // line.
            static_cast<QDialog *>(dlg)->accept();
        });
        name = QStringLiteral("vorschlag");
        QVERIFY(!basOpenDialog::SaveFileCommandView(m_real, name, nullptr));
        // The text stays empty if the question never appeared, so this also proves that it was
        // asked.
        QVERIFY2(question.contains(QStringLiteral("da.txt")), qPrintable(question));
        QFile f(existing);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("alt"));
    }

    // The real folder dialog opens at the start folder and gives it back when confirmed as is.
    void realFolderDialog()
    {
        const QString start = m_dir.path();
        QString title, directory;
        bool dirsOnly = false;
        whenModalAppears([&](QWidget *w) {
            auto *dlg = qobject_cast<QFileDialog *>(w);
            QVERIFY(dlg);
            title = dlg->windowTitle();
            directory = dlg->directory().absolutePath();
            dirsOnly = dlg->fileMode() == QFileDialog::Directory;
            // Accepted with nothing typed or selected, so the result must come from the start
            // folder alone.
            static_cast<QDialog *>(dlg)->accept();
        });
        const QString chosen = BrowseForFolder(
            m_real, nullptr, QStringLiteral("Bitte Incoming-Verzeichnis von eDonkey suchen:"), start);
        QCOMPARE(title, QStringLiteral("Bitte Incoming-Verzeichnis von eDonkey suchen:"));
        // Both sides are compared as absolute paths in QDir's form, so a difference in spelling
        // does not matter.
        QCOMPARE(directory, QDir(start).absolutePath());
        QVERIFY(dirsOnly);
        QCOMPARE(chosen, QDir(start).absolutePath());
        QVERIFY(!chosen.endsWith(u'/'));

        // The first timer is used up after one answer, so the second dialog needs a new one.
        whenModalAppears([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
        QCOMPARE(BrowseForFolder(m_real, nullptr, QStringLiteral("t"), start), QString());
    }
};

// Creates the QApplication that the widgets and dialogs need before running the slots.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
