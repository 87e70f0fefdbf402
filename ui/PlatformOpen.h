#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// "Open with the desktop's default program", behind a seam so tests can record what would be
// opened instead of starting a viewer.
namespace PlatformOpen {

using Opener = std::function<bool(const QUrl &url)>;

// Replaces the desktop's opener; an empty function restores it.
void SetOpener(Opener opener);

bool OpenUrl(const QUrl &url);
// A plain local path, without the quoting a shell would need.
bool OpenLocalFile(const QString &path);

} // namespace PlatformOpen
