#include "Publisher.h"

#include "FormatByte.h"
#include "LcdLink.h"
#include "basError.h"
#include "basFunctions.h"
#include "Settings.h"

#include <algorithm>

namespace {

constexpr qint32 FirstSingleBit = 1;
constexpr qint32 FirstSlotBit = 10;
constexpr qint32 SpeedTotalBit = 19;
constexpr qint32 Slots = 4;

const QString SpeedTotal = QStringLiteral("LCDspeedtotal");

QString speedText(qint32 bytesPerSecond) { return FormatByte(bytesPerSecond) + QStringLiteral("/s"); }

} // namespace

const QString &Publisher::VarName(int index)
{
    static const QString names[9] = {
        QStringLiteral("LCDfilename"), QStringLiteral("LCDformat"),     QStringLiteral("LCDtype"),
        QStringLiteral("LCDspeed"),    QStringLiteral("LCDsize"),       QStringLiteral("LCDsizecopied"),
        QStringLiteral("LCDpercent"),  QStringLiteral("LCDstatus"),     QStringLiteral("LCDpriority"),
    };
    return names[index];
}

QString Publisher::FileNameText(const QString &FileName, qint32 P, qint32 W, bool CutNames)
{
    const QString S = QString::number(P);
    const qint32 D = qint32(S.size());
    const qint32 D1 = qint32(QString::number(qint64(P) + 1).size());
    QString N = FileName;
    if (CutNames)
        N = N.left(std::max<qint32>(0, W - D - 1)); // a width of 1 or 2 would make it negative
    QString T;
    if (N.size() > W - (D1 + 1))
        T = u' ' + N + QStringLiteral(" ***");
    else
        T = QString(D + 1, u' ') + N;
    return QStringLiteral("$fix:") + S + QStringLiteral(":\u00A7") + T;
}

qint32 Publisher::currentMask() const { return m_link.settings().jaLCDsShowVars(); }

void Publisher::failure(qint32 number, const QString &description)
{
    if (m_failureReported)
        return;
    m_failureReported = true;
    ReportFormError(basError::OwnError(number, description), QStringLiteral("frmInfo"),
                    QStringLiteral("tmrjaLCDs_Timer"), true, true);
}

void Publisher::sendVar(qint32 bit, const QString &name, const QString &value)
{
    if (!basFunctions::ShowVar(bit, 0, currentMask()))
        return;
    m_link.Command(QStringLiteral("setvar ") + name, value, true, false, 5);
}

void Publisher::sendSet(qint32 firstBit, const QString &suffix, qint32 position)
{
    // Each value is fetched right before its command: the collection may change during the waits.
    // A position that has gone by then is sent empty, so the display shows nothing stale.
    for (int k = 0; k < 9; ++k) {
        const qint32 bit = firstBit + k;
        if (!basFunctions::ShowVar(bit, 0, currentMask()))
            continue;
        DownloadValues v;
        QString value;
        if (m_source && position >= 1 && position <= m_source->count() && m_source->values(position, v)) {
            switch (k) {
            case 0:
                value = FileNameText(v.FileName, position, m_link.LcdWidth, m_link.settings().jaLCDsCutNames() == 1);
                break;
            case 1:
                value = v.FileFormat;
                break;
            case 2:
                value = v.FileType;
                break;
            case 3:
                value = speedText(v.Speed);
                break;
            case 4:
                value = FormatByte(v.Size);
                break;
            case 5:
                value = FormatByte(v.SizeCopied);
                break;
            case 6:
                value = QString::number(v.PercentComplete);
                break;
            case 7:
                value = v.Status;
                break;
            default:
                value = v.Priority;
                break;
            }
        }
        m_link.Command(QStringLiteral("setvar ") + VarName(k) + suffix, value, true, false, 5);
    }
}

void Publisher::sendEmptySet(qint32 firstBit, const QString &suffix)
{
    for (int k = 0; k < 9; ++k)
        sendVar(firstBit + k, VarName(k) + suffix, QString());
}

void Publisher::tmrjaLCDs_Timer()
{
    m_failureReported = false;
    qint32 s = 0;

    if (m_link.LcdWidth == 0)
        m_link.QueryLcdSize();

    if (count() > 0) {
        if (m_link.IdleClosed)
            m_link.InitjaLCDs();
        FilePos = FilePos < count() ? FilePos + 1 : 0;
        SlotPos = SlotPos < count() ? SlotPos + 1 : 0;
        qint32 i = FilePos;
        qint32 j = SlotPos;
        qint32 firstI = 0;
        qint32 firstJ = 0;
        do {
            ++s;
            if (i < 1)
                i = 1;
            if (j < 1)
                j = 1;
            if (s == 1) {
                firstI = i;
                firstJ = j;
                sendSet(FirstSingleBit, QString(), i);
            }
            sendSet(FirstSlotBit, QString::number(s), j);
            i = i < count() ? i + 1 : 0;
            j = j < count() ? j + 1 : 0;
            // With fewer than four downloads the slots past the last one stay empty in every tick,
            // the first one of a run included (FilePos 1 there, so i never meets it after wrapping).
        } while (i != FilePos && s < Slots && s < count());
        FilePos = count() < FilePos ? -1 : firstI;
        SlotPos = count() > Slots ? firstJ : -1;

        if (basFunctions::ShowVar(SpeedTotalBit, 0, currentMask())) {
            qint64 sum = 0;
            DownloadValues v;
            for (qint32 k = 1; k <= count(); ++k)
                if (m_source->values(k, v))
                    sum += v.Speed;
            if (sum > std::numeric_limits<qint32>::max() || sum < std::numeric_limits<qint32>::min())
                failure(ErrorNumbers::Overflow, QStringLiteral("Überlauf"));
            else
                sendVar(SpeedTotalBit, SpeedTotal, speedText(qint32(sum)));
        }
    }

    if (m_link.IdleClosed)
        return;

    if (s == 0) {
        m_link.IdleClosed = true;
        sendVar(SpeedTotalBit, SpeedTotal, speedText(0));
    }
    for (++s; s <= Slots; ++s) {
        if (s == 1)
            sendEmptySet(FirstSingleBit, QString());
        sendEmptySet(FirstSlotBit, QString::number(s));
    }
    if (m_link.IdleClosed)
        m_link.CloseLink();
}

void Publisher::ResetArray(bool DeljaLCDsValues, qint32 SV_jaLCDs)
{
    if (SV_jaLCDs == 0)
        SV_jaLCDs = currentMask();
    if (m_link.State() != 7 || !DeljaLCDsValues)
        return;
    auto blank = [&](qint32 bit, const QString &name) {
        if (basFunctions::ShowVar(bit, SV_jaLCDs, currentMask()) && !basFunctions::ShowVar(bit, 0, currentMask()))
            m_link.Command(QStringLiteral("setvar ") + name, QString(), true, false, 5);
    };
    for (int k = 0; k < 9; ++k)
        blank(FirstSingleBit + k, VarName(k));
    for (int slot = 1; slot <= Slots; ++slot)
        for (int k = 0; k < 9; ++k)
            blank(FirstSlotBit + k, VarName(k) + QString::number(slot));
    blank(SpeedTotalBit, SpeedTotal);
}
