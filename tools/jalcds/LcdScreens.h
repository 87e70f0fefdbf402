// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// What the virtual LCD shows, made from the variables a client has set: a character display of
// Columns x Rows cells, one text line per row, each exactly Columns characters long. The screens
// and their layout are the program's own (DisplayLayout), filled from the variables:
//   screen 0: the download of the moment - name, progress bar with percent, status, speed
//   screen 1: the four slots' names, the last row ending in the total speed
namespace LcdScreens {

constexpr int ScreenCount = 2;

// A file-name value "$fix:N:§text" is shown as the text after the "§"; other values as they are.
QString DisplayText(const QString &value);

// The rows of screen (0 or 1). With no variable set yet, a greeting naming the version.
QStringList Frame(const QMap<QString, QString> &vars, int screen, int columns, int rows,
                  const QString &version);

// The frame boxed in ASCII for a terminal, with a caption in the top border.
QString Boxed(const QStringList &frame, const QString &caption);

} // namespace LcdScreens
