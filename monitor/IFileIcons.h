#pragma once

#include <QString>

// The download list's image list, as the scan needs it. The main window implements it over its
// own image list; "exe" and "Vellamor" are there from the start.
class IFileIcons {
public:
    virtual ~IFileIcons() = default;
    // True when the image list holds an image under key.
    virtual bool ImageExists(const QString &key) = 0;
    // Adds the desktop's icon for files with the extension key under key. False when the desktop
    // has none; the row then keeps its default image and the next scan asks again.
    virtual bool AddPsydoIcon(const QString &key) = 0;
};
