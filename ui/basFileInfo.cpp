#include "basFileInfo.h"

#include <QApplication>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPixmap>
#include <QStyle>

// Resources of a static library are linked only when something refers to them.
static void initResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)done;
}

namespace {

int iconSize(qint32 flags)
{
    return (flags & basFileInfo::SHGFI_SMALLICON) ? 16 : 32;
}

// The theme's picture for the type, else its generic family's, else the style's plain file: the
// desktop always has some picture for a file, as a file manager would show it.
QIcon iconForType(const QMimeType &type, qint32 flags)
{
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull() && qApp)
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    if (icon.isNull())
        return {};
    const int size = iconSize(flags);
    const QPixmap pixmap = icon.pixmap(size, size);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

QIcon resourceIcon(const QString &name)
{
    initResources();
    return QIcon(QStringLiteral(":/ui/") + name);
}

} // namespace

namespace basFileInfo {

QIcon GetPsydoIcon(const QString &ext, qint32 flags)
{
    if (ext.isEmpty())
        return {};
    // Only the extension's last component decides the type; anything path-like in it is not ours
    // to interpret.
    QString name = ext;
    name.replace(u'\\', u'/');
    name = name.section(u'/', -1);
    if (name.isEmpty())
        return {};
    static const QMimeDatabase db;
    return iconForType(db.mimeTypeForFile(QStringLiteral("x.") + name, QMimeDatabase::MatchExtension), flags);
}

QIcon GetIconPicture(qint32 flags, const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    static const QMimeDatabase db;
    return iconForType(db.mimeTypeForFile(info), flags);
}

QIcon AppImage()
{
    return resourceIcon(QStringLiteral("Vellamor.svg"));
}

QIcon ExeImage()
{
    return resourceIcon(QStringLiteral("exe.svg"));
}

QIcon MakerLogo()
{
    return resourceIcon(QStringLiteral("Halkeno.svg"));
}

} // namespace basFileInfo
