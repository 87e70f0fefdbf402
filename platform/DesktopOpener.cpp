#include "DesktopOpener.h"

bool DesktopOpener::OpenLocalFile(const QString &path)
{
    return OpenUrl(QUrl::fromLocalFile(path));
}
