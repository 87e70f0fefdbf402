#pragma once

#include <QIcon>
#include <QString>

// File-type pictures: the desktop's icon for an extension or an existing file, and the
// program's own pictures.
namespace basFileInfo {

constexpr qint32 SHGFI_ICON = 0x100;
constexpr qint32 SHGFI_SMALLICON = 0x1;
constexpr qint32 SHGFI_LARGEICON = 0x0;

// The desktop's icon for files with the extension ext (without the dot), asked by name alone:
// no file is created, so a format read from a metadata file can never touch the file system.
// flags chooses the size (SHGFI_SMALLICON: 16 px, else 32 px). Null when ext is empty.
QIcon GetPsydoIcon(const QString &ext, qint32 flags);

// The desktop's icon for an existing file, judged by its name and content.
QIcon GetIconPicture(qint32 flags, const QString &path);

// The program's picture (image list key "Vellamor", window icon, imgApp), the picture for
// executable files (key "exe") and the maker's logo.
QIcon AppImage();
QIcon ExeImage();
QIcon MakerLogo();

} // namespace basFileInfo
