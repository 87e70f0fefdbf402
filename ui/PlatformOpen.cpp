/*
 * Sends both open calls through one process-wide opener: OpenLocalFile turns its path into a file
 * URL for OpenUrl, which calls the replacement if set, else QDesktopServices.
 */
#include "PlatformOpen.h"

#include <QDesktopServices>

namespace {
PlatformOpen::Opener &currentOpener()
{
    static PlatformOpen::Opener opener;
    return opener;
}
} // namespace

namespace PlatformOpen {

void SetOpener(Opener opener)
{
    currentOpener() = std::move(opener);
}

bool OpenUrl(const QUrl &url)
{
    if (const Opener &opener = currentOpener())
        return opener(url);
    return QDesktopServices::openUrl(url);
}

bool OpenLocalFile(const QString &path)
{
    return OpenUrl(QUrl::fromLocalFile(path));
}

} // namespace PlatformOpen
