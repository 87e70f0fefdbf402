// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AmuleDownload.h"

#include <QString>

// What the download list shows for a download aMule tells of: the same texts as for one read from
// its metadata file, and for aMule's other states the nearest honest words.
namespace AmuleValues {

// "Transferring..." while sources send, "Looking..." while none does, "Paused" (also stopped),
// "Completed"; "Completing...", "Hashing...", "Allocating...", "Error", "Insufficient disk space"
// for aMule's states of those names; "Unknown Status N" for any other.
QString StatusText(const AmuleDownload &d);
// "Sehr niedrig", "Niedrig", "Normal", "Hoch", "Sehr hoch", and "Auto" whenever aMule chooses it
// by itself; "Unknown Priority N" for any other value.
QString PriorityText(quint8 priority);
// The file's extension in lower case, without the dot; "" when there is none.
QString FileFormat(const QString &name);
// eDonkey's type word for the extension, as aMule derives it: "Audio", "Video", "Image", "Doc",
// "Pro" (programs, archives and CD images); "" for others.
QString FileType(const QString &name);
// aMule has finished the file (or is writing it to Incoming).
bool IsFinished(const AmuleDownload &d);

} // namespace AmuleValues
