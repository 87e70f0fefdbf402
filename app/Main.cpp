// Start-up of the program: hand over to a running instance, honour "wait:", read the settings and
// load the main window hidden, or with the options window when the settings are not usable.
#include "ActivityLog.h"
#include "SingleInstance.h"
#include "Version.h"
#include "basError.h"
#include "basFileInfo.h"
#include "basMain.h"
#include "frmInfo.h"
#include "frmOptionen.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QMessageBox>
#include <QThread>

namespace {

basError::BoxButton showCriticalBox(const QString &prompt, const QString &title)
{
    QMessageBox box(QMessageBox::Critical, title, prompt, QMessageBox::Ok, frmInfo::instance());
    box.exec();
    return basError::BoxButton::Ok;
}

} // namespace

namespace basMain {

int Main(QApplication &app)
{
    // S1: a running instance shows its main window; this process ends without reading a setting.
    SingleInstance instance;
    if (instance.handOver())
        return 0;
    instance.listen();
    bool showPending = false;
    QObject::connect(&instance, &SingleInstance::showRequested, &app, [&showPending] {
        if (frmInfo *w = frmInfo::instance())
            w->mnuInfo_Click();
        else
            showPending = true;
    });

    basError::SetBoxHandler(showCriticalBox);

    // S2, S3
    const QStringList args = app.arguments().mid(1);
    const qint32 wait = WaitMilliseconds(args.join(u' '));
    if (wait > 0)
        QThread::msleep(static_cast<unsigned long>(wait));
    QCoreApplication::processEvents();

    // S4, S5
    const bool storeReadable = ReadSettings();
    const bool usable = storeReadable && SettingsUsable();

    // S6 / S7
    auto *main = new frmInfo;
    main->Form_Load();
    if (!usable) {
        main->show();
        frmOptionen::ShowForm();
    } else if (showPending) {
        main->mnuInfo_Click();
    }
    return app.exec();
}

} // namespace basMain

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral(VELLAMOR_PRODUCT_NAME));
    QApplication::setApplicationVersion(QStringLiteral(VELLAMOR_VERSION_STRING));
    QApplication::setDesktopFileName(QStringLiteral("vellamor"));
    // The program lives while its main window is loaded, shown or hidden.
    QApplication::setQuitOnLastWindowClosed(false);
    // The program speaks German; Qt's own dialogs (file and folder choosers, the replace question)
    // should too, whatever the system language.
    QTranslator qtGerman;
    if (qtGerman.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtGerman);
    // Every window and message box of the program carries its picture.
    QApplication::setWindowIcon(basFileInfo::AppImage());
    // Outside a full desktop Qt knows no icon theme; file-type icons then come from Adwaita if present.
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    return basMain::Main(app);
}
