// SPDX-License-Identifier: GPL-3.0-or-later
// Texts the program keeps exactly as they have always read, odd spellings included ("Foldende",
// "Ändernung", "kummulierte"): users and their LCD scripts know them as they are. A spelling fix
// here is a change of the program's texts, not a tidy-up.
#include "ActivityLog.h"
#include "DummyPlatform.h"
#include "Settings.h"
#include "TestState.h"
#include "basError.h"
#include "OptionsForm.h"
#include "frmOptionen.h"

#include <QFile>
#include <QLabel>
#include <QTreeWidget>
#include <QtTest>

class TestVerbatimTexts : public QObject {
    Q_OBJECT
    ActivityLog m_log;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<DummyPlatform> m_platform;

    // Every text the options window shows in a label or in the variable list, as "objectName: text"
    // (list rows as "lvShowVars: text").
    QStringList optionsTexts()
    {
        QStringList texts;
        OptionsForm form(*m_settings, m_log, *m_platform);
        frmOptionen *f = form.ShowForm();
        if (!f)
            return texts;
        for (const QLabel *l : f->findChildren<QLabel *>())
            texts << l->objectName() + QStringLiteral(": ") + l->text();
        if (const auto *list = f->findChild<QTreeWidget *>(QStringLiteral("lvShowVars")))
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                texts << QStringLiteral("lvShowVars: ") + list->topLevelItem(i)->text(0);
        form.CloseForm();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return texts;
    }

private slots:
    void initTestCase()
    {
        TestState::useTemporaryConfig();
        m_log.setBoxHandler([](const QString &, const QString &) { return basError::BoxButton::Ok; });
        m_platform = std::make_unique<DummyPlatform>();
        m_settings = std::make_unique<Settings>(m_log);
    }
    void cleanupTestCase()
    {
        m_settings.reset();
        m_platform.reset();
    }

    void optionsWindow_data()
    {
        QTest::addColumn<QString>("text"); // "objectName: text" as the window shows it
        QTest::newRow("Foldende") << QStringLiteral(
            "lblShowVars: Foldende Variablen werden an jaLCDs übergeben:");
        QTest::newRow("Ändernung") << QStringLiteral("lblInfo: Nach Ändernung dieser Werte bitte Übernehmen "
                                                     "anklicken oder das Programm neustarten!");
        QTest::newRow("kummulierte") << QStringLiteral(
            "lvShowVars: $LCDspeedtotal§: kummulierte Downloadgeschwindigkeit");
    }
    void optionsWindow()
    {
        QFETCH(QString, text);
        const QStringList texts = optionsTexts();
        QVERIFY2(texts.contains(text), qPrintable(texts.join(u'\n')));
    }

    // The user's guide lists the variable with the same word the options window uses.
    void usersGuide_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("kummulierte") << QStringLiteral("kummulierte Downloadgeschwindigkeit aller Downloads");
    }
    void usersGuide()
    {
        QFETCH(QString, text);
        QFile guide(QStringLiteral(VELLAMOR_TEST_DATA "/../../docs/help/Vellamor.txt"));
        QVERIFY2(guide.open(QIODevice::ReadOnly), qPrintable(guide.fileName()));
        QVERIFY(QString::fromUtf8(guide.readAll()).contains(text));
    }
};

QTEST_MAIN(TestVerbatimTexts)
#include "tst_verbatimtexts.moc"
