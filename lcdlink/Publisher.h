// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DownloadSource.h"
#include "LinkJob.h"

#include <QString>
#include <memory>

class LcdLink;

// The publishing tick and the blanking of switched-off variables, each as a job the link runs:
// it hands out one "setvar" command at a time, reading the download, the mask and the width right
// before that command goes out.
class Publisher {
public:
    explicit Publisher(LcdLink &link) : m_link(link) {}

    // Position whose download filled the single set / slot 1 in the last tick (0 or -1: start at 1).
    qint32 FilePos = 0;
    qint32 SlotPos = 0;

    void setSource(const DownloadSource *source) { m_source = source; }
    const DownloadSource *source() const { return m_source; }

    // One publishing tick.
    std::unique_ptr<LinkJob> tmrjaLCDs_Timer();
    // Blanks what SV_jaLCDs chose and the current mask does not (SV_jaLCDs 0: the current mask).
    std::unique_ptr<LinkJob> ResetArray(bool DeljaLCDsValues, qint32 SV_jaLCDs);

    // The value of LCDfilename for a download at position P with display width W.
    static QString FileNameText(const QString &FileName, qint32 P, qint32 W, bool CutNames);

    // Names of the nine variables of bits 1..9 (single set) and, with a slot number, 10..18.
    static const QString &VarName(int index);

private:
    class Tick;
    class Blanking;
    qint32 count() const { return m_source ? m_source->count() : 0; }

    LcdLink &m_link;
    const DownloadSource *m_source = nullptr;
    bool m_speedTotalOverflowed = false; // in the last tick that sent the total
};
