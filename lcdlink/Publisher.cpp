// SPDX-License-Identifier: GPL-3.0-or-later
#include "Publisher.h"

#include "DownloadFields.h"
#include "FormatByte.h"
#include "LcdLink.h"
#include "basError.h"
#include "basFunctions.h"
#include "Settings.h"
#include "Transliteration.h"

#include <algorithm>
#include <deque>

namespace {

constexpr qint32 FirstSingleBit = 1;
constexpr qint32 FirstSlotBit = 10;
constexpr qint32 SpeedTotalBit = 19;
constexpr qint32 Slots = 4;

const QString SpeedTotal = DownloadFields::SpeedTotalVariable();

QString speedText(qint64 bytesPerSecond)
{
    return FormatByte(bytesPerSecond) + QStringLiteral("/s");
}

LinkCommand setvar(const QString &name, const QString &value)
{
    return LinkCommand{QStringLiteral("setvar ") + name, value, true, false, 5, {}};
}

} // namespace

const QString &Publisher::VarName(int index)
{
    return DownloadFields::Variable(index).Variable;
}

QString Publisher::FileNameText(const QString &FileName, qint32 P, qint32 W, bool CutNames)
{
    const QString S = QString::number(P);
    const qint32 D = qint32(S.size());
    const qint32 D1 = qint32(QString::number(qint64(P) + 1).size());
    // In the letters the wire will carry, so a cut name fits the display as it arrives there.
    QString N = Transliteration::ForCodePage(FileName, Transliteration::CodePage::Windows1252);
    if (CutNames)
        N = N.left(std::max<qint32>(0, W - D - 1)); // a width of 1 or 2 would make it negative
    QString T;
    if (N.size() > W - (D1 + 1))
        T = u' ' + N + QStringLiteral(" ***");
    else
        T = QString(D + 1, u' ') + N;
    return QStringLiteral("$fix:") + S + QStringLiteral(":\u00A7") + T;
}

// --- the tick -----------------------------------------------------------------------------------

// One publishing tick, step by step. What lies between two commands runs inside next(), so the
// number of downloads, the mask, the width and every value are read right before the command
// they are for: the collection may change while an answer is awaited.
class Publisher::Tick final : public LinkJob {
public:
    explicit Tick(Publisher &p) : m_p(p), m_link(p.m_link) {}
    bool next(LinkCommand &out) override;

private:
    enum class Step { Width, Downloads, Slot, SlotDone, AfterDownloads, EmptySlot, Close, Done };
    // The nine variables of a set still to go: which bits, the name suffix, and the download
    // (0: sent empty).
    struct Set {
        qint32 firstBit;
        QString suffix;
        qint32 position;
        int k = 0;
    };
    bool nextOfSet(Set &set, LinkCommand &out);
    bool speedTotal(LinkCommand &out);
    qint32 count() const { return m_p.count(); }
    // The jaLCDsShowVars setting as it is at this moment.
    qint32 currentMask() const { return m_link.settings().jaLCDsShowVars(); }

    Publisher &m_p;
    LcdLink &m_link;
    Step m_step = Step::Width;
    std::deque<Set> m_sets;
    // The tick's own working values: the slot counter, the positions of the single set and of
    // the slots, and where each began.
    qint32 s = 0;
    qint32 i = 0;
    qint32 j = 0;
    qint32 firstI = 0;
    qint32 firstJ = 0;
};

bool Publisher::Tick::nextOfSet(Set &set, LinkCommand &out)
{
    while (set.k < 9) {
        const int k = set.k++;
        if (!basFunctions::ShowVar(set.firstBit + k, 0, currentMask(), m_link.log()))
            continue;
        // A position that has gone by now is sent empty, so the display shows nothing stale.
        DownloadValues v;
        QString value;
        const DownloadSource *source = m_p.m_source;
        if (source && set.position >= 1 && set.position <= source->count() &&
            source->values(set.position, v)) {
            using F = DownloadFields::Field;
            switch (DownloadFields::Variable(k).field) {
            case F::FileName:
                value = FileNameText(v.FileName, set.position, m_link.LcdWidth,
                                     m_link.settings().jaLCDsCutNames() == 1);
                break;
            case F::FileFormat:
                value = v.FileFormat;
                break;
            case F::FileType:
                value = v.FileType;
                break;
            case F::Speed:
                value = speedText(v.Speed);
                break;
            case F::Size:
                value = FormatByte(v.Size);
                break;
            case F::SizeCopied:
                value = FormatByte(v.SizeCopied);
                break;
            case F::PercentComplete:
                value = QString::number(v.PercentComplete);
                break;
            case F::Status:
                value = v.Status;
                break;
            case F::Priority:
                value = v.Priority;
                break;
            }
        }
        out = setvar(VarName(k) + set.suffix, value);
        return true;
    }
    return false;
}

bool Publisher::Tick::speedTotal(LinkCommand &out)
{
    if (!basFunctions::ShowVar(SpeedTotalBit, 0, currentMask(), m_link.log()))
        return false;
    bool overflowed = false;
    const qint64 sum = m_p.m_source ? SumOfSpeeds(*m_p.m_source, overflowed) : 0;
    // A status line when the sum begins to overflow, none while it stays so: a box here would
    // hold the tick, and every tick, until someone closes it.
    if (overflowed && !m_p.m_speedTotalOverflowed)
        ReportFormError(m_link.log(),
                        basError::OwnError(ErrorNumbers::Overflow,
                                           QStringLiteral("Überlauf der Gesamtgeschwindigkeit, gesendet wird "
                                                          "der größte Wert")),
                        m_link.reportOrigin(), QStringLiteral("tmrjaLCDs_Timer"), false, true);
    m_p.m_speedTotalOverflowed = overflowed;
    out = setvar(SpeedTotal, speedText(sum));
    return true;
}

bool Publisher::Tick::next(LinkCommand &out)
{
    for (;;) {
        // The sets under way go first, variable by variable.
        while (!m_sets.empty()) {
            if (nextOfSet(m_sets.front(), out))
                return true;
            m_sets.pop_front();
        }
        switch (m_step) {
        case Step::Width:
            m_step = Step::Downloads;
            if (m_link.LcdWidth == 0) {
                out = m_link.lcdSizeCommand();
                return true;
            }
            break;
        case Step::Downloads:
            if (count() == 0) {
                m_step = Step::AfterDownloads;
                break;
            }
            if (m_link.IdleClosed)
                m_link.InitjaLCDs();
            m_p.FilePos = m_p.FilePos < count() ? m_p.FilePos + 1 : 0;
            m_p.SlotPos = m_p.SlotPos < count() ? m_p.SlotPos + 1 : 0;
            i = m_p.FilePos;
            j = m_p.SlotPos;
            m_step = Step::Slot;
            break;
        case Step::Slot:
            ++s;
            if (i < 1)
                i = 1;
            if (j < 1)
                j = 1;
            if (s == 1) {
                firstI = i;
                firstJ = j;
                m_sets.push_back({FirstSingleBit, QString(), i});
            }
            m_sets.push_back({FirstSlotBit, QString::number(s), j});
            m_step = Step::SlotDone;
            break;
        case Step::SlotDone:
            i = i < count() ? i + 1 : 0;
            j = j < count() ? j + 1 : 0;
            // With fewer than four downloads the slots past the last one stay empty in every tick,
            // the first one of a run included (FilePos 1 there, so i never meets it after wrapping).
            if (i != m_p.FilePos && s < Slots && s < count()) {
                m_step = Step::Slot;
                break;
            }
            m_p.FilePos = count() < m_p.FilePos ? -1 : firstI;
            m_p.SlotPos = count() > Slots ? firstJ : -1;
            m_step = Step::AfterDownloads;
            if (speedTotal(out))
                return true;
            break;
        case Step::AfterDownloads:
            if (m_link.IdleClosed) {
                m_step = Step::Done;
                break;
            }
            m_step = Step::EmptySlot;
            if (s == 0) {
                m_link.IdleClosed = true;
                if (basFunctions::ShowVar(SpeedTotalBit, 0, currentMask(), m_link.log())) {
                    out = setvar(SpeedTotal, speedText(0));
                    return true;
                }
            }
            break;
        case Step::EmptySlot:
            // The slots that got no download in this tick.
            if (++s > Slots) {
                m_step = Step::Close;
                break;
            }
            if (s == 1)
                m_sets.push_back({FirstSingleBit, QString(), 0});
            m_sets.push_back({FirstSlotBit, QString::number(s), 0});
            break;
        case Step::Close:
            m_step = Step::Done;
            if (m_link.IdleClosed)
                m_link.CloseLink();
            break;
        case Step::Done:
            return false;
        }
    }
}

std::unique_ptr<LinkJob> Publisher::tmrjaLCDs_Timer()
{
    return std::make_unique<Tick>(*this);
}

// --- blanking -----------------------------------------------------------------------------------

// The variables SV_jaLCDs chose that the current mask does not, sent empty one after the other:
// bits 1 to 9, then for each slot 1 to 4 bits 10 to 18, then bit 19.
class Publisher::Blanking final : public LinkJob {
public:
    Blanking(LcdLink &link, bool del, qint32 mask) : m_link(link), m_del(del), m_mask(mask) {}
    bool next(LinkCommand &out) override
    {
        if (!m_started) {
            m_started = true;
            // Decided when its turn comes, as the link is then.
            if (m_mask == 0)
                m_mask = currentMask();
            if (m_link.State() != 7 || !m_del)
                return false;
        }
        while (m_index < Entries) {
            const int e = m_index++;
            qint32 bit;
            QString name;
            if (e < 9) {
                bit = FirstSingleBit + e;
                name = VarName(e);
            } else if (e < 9 + Slots * 9) {
                const int k = (e - 9) % 9;
                bit = FirstSlotBit + k;
                name = VarName(k) + QString::number((e - 9) / 9 + 1);
            } else {
                bit = SpeedTotalBit;
                name = SpeedTotal;
            }
            if (basFunctions::ShowVar(bit, m_mask, currentMask(), m_link.log()) &&
                !basFunctions::ShowVar(bit, 0, currentMask(), m_link.log())) {
                out = setvar(name, QString());
                return true;
            }
        }
        return false;
    }

private:
    static constexpr int Entries = 9 + Slots * 9 + 1;
    qint32 currentMask() const { return m_link.settings().jaLCDsShowVars(); }
    LcdLink &m_link;
    bool m_del;
    qint32 m_mask;
    int m_index = 0;
    bool m_started = false;
};

std::unique_ptr<LinkJob> Publisher::ResetArray(bool DeljaLCDsValues, qint32 SV_jaLCDs)
{
    return std::make_unique<Blanking>(m_link, DeljaLCDsValues, SV_jaLCDs);
}
