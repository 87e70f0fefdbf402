// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadFolders.h"

#include "AmuleFolders.h"
#include "FolderPath.h"
#include "Settings.h"

#include <QDir>
#include <optional>

namespace {

// An empty text stays empty: turned into "/", an unset setting would pass for the root folder.
QString withSeparator(const QString &dir)
{
    return dir.isEmpty() || dir.endsWith(u'/') ? dir : dir + u'/';
}

} // namespace

DownloadFolders::DownloadFolders(const Settings &settings, const QString &amuleConfigDir)
    : m_settings(settings), m_amuleDir(amuleConfigDir)
{
    refresh();
}

QString DownloadFolders::amuleDir() const
{
    return m_amuleDir.isEmpty() ? AmuleFolders::DefaultDir() : m_amuleDir;
}

QString DownloadFolders::amuleFile() const
{
    QString file = AmuleFolders::FileIn(amuleDir());
    const QString home = QDir::homePath() + u'/';
    // home ends in "/", so with the home folder "/home/ann" a path below "/home/anna/" is not
    // shortened.
    if (file.startsWith(home))
        file = QStringLiteral("~/") + file.mid(home.size());
    return file;
}

bool DownloadFolders::refresh()
{
    std::optional<AmuleFolders::Folders> amule; // read once, and only when a setting needs it
    // Settles one folder; fromAmule picks which of aMule's two folders stands in for this setting.
    auto resolve = [&](const QString &setting, QString AmuleFolders::Folders::*fromAmule) {
        Folder f;
        const QString own = withSeparator(FolderPath::Expand(setting));
        if (!own.isEmpty()) {
            f.Path = own;
            f.From = Source::Setting;
            f.Problem = FolderPath::Problem(own);
            if (f.Problem.isEmpty())
                return f;
        }
        // A failed read fills amule too, with empty paths, so the second folder does not try the
        // file again.
        if (!amule)
            amule = AmuleFolders::Read(amuleDir());
        const QString theirs = (*amule).*fromAmule;
        // Problem is left alone here, so it still says why the setting was passed over while Path
        // and From already name aMule's folder. If aMule's folder is unusable as well, f keeps the
        // setting's path with its Problem, or stays at Source::None when the setting was empty.
        if (!theirs.isEmpty() && FolderPath::Problem(theirs).isEmpty()) {
            f.Path = theirs;
            f.From = Source::Amule;
        }
        return f;
    };
    const Folder temp = resolve(m_settings.TempVerz(), &AmuleFolders::Folders::TempDir);
    const Folder incoming = resolve(m_settings.Incoming(), &AmuleFolders::Folders::IncomingDir);
    // Problem is not compared: a setting's folder that vanishes with no replacement from aMule
    // keeps Path and From, so the result is false although Problem is new.
    const bool changed = temp.Path != m_temp.Path || temp.From != m_temp.From ||
                         incoming.Path != m_incoming.Path || incoming.From != m_incoming.From;
    m_temp = temp;
    m_incoming = incoming;
    return changed;
}

QString DownloadFolders::amuleLine() const
{
    QStringList taken;
    if (m_temp.From == Source::Amule)
        taken << QStringLiteral("Temp-Verzeichnis '%1'").arg(m_temp.Path);
    if (m_incoming.From == Source::Amule)
        taken << QStringLiteral("Incoming-Verzeichnis '%1'").arg(m_incoming.Path);
    if (taken.isEmpty())
        return {};
    return taken.join(QStringLiteral(" und ")) + QStringLiteral(" aus ") + amuleFile() +
           QStringLiteral(" übernommen.");
}
