#pragma once

#include "DownloadSource.h"

#include <QString>

class LcdLink;

// The publishing tick and the blanking of switched-off variables. Every command goes through
// LcdLink::Command; LcdLink makes sure only one of these runs at a time.
class Publisher {
public:
    explicit Publisher(LcdLink &link) : m_link(link) {}

    // Position whose download filled the single set / slot 1 in the last tick (0 or -1: start at 1).
    qint32 FilePos = 0;
    qint32 SlotPos = 0;

    void setSource(const DownloadSource *source) { m_source = source; }
    const DownloadSource *source() const { return m_source; }

    void tmrjaLCDs_Timer();
    void ResetArray(bool DeljaLCDsValues, qint32 SV_jaLCDs);

    // The value of LCDfilename for a download at position P with display width W.
    static QString FileNameText(const QString &FileName, qint32 P, qint32 W, bool CutNames);

    // Names of the nine variables of bits 1..9 (single set) and, with a slot number, 10..18.
    static const QString &VarName(int index);

private:
    qint32 count() const { return m_source ? m_source->count() : 0; }
    // The jaLCDsShowVars setting as it is at this moment.
    qint32 currentMask() const;
    void sendVar(qint32 bit, const QString &name, const QString &value);
    void sendSet(qint32 firstBit, const QString &suffix, qint32 position);
    void sendEmptySet(qint32 firstBit, const QString &suffix);
    void failure(qint32 number, const QString &description);

    LcdLink &m_link;
    const DownloadSource *m_source = nullptr;
    bool m_failureReported = false;
};
