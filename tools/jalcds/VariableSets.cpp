// SPDX-License-Identifier: GPL-3.0-or-later
#include "VariableSets.h"

#include <iterator>

namespace {

// A set's variables in the order a client sends them: the base names, with the slot number
// appended for the numbered sets.
const char *const Members[] = {"LCDfilename",   "LCDformat",  "LCDtype",   "LCDspeed",   "LCDsize",
                               "LCDsizecopied", "LCDpercent", "LCDstatus", "LCDpriority"};
constexpr int LastMember = int(std::size(Members)) - 1;
constexpr int OwnSet = -1;

// The set of a variable (0 single, 1..4 slot, OwnSet) and its place in it.
int setOf(const QString &name, int &member)
{
    member = 0;
    QStringView base = name;
    int set = 0;
    if (!base.isEmpty() && base.back() >= u'1' && base.back() <= u'4') {
        set = base.back().unicode() - u'0';
        base.chop(1);
    }
    for (int m = 0; m <= LastMember; ++m) {
        if (base == QLatin1String(Members[m])) {
            member = m;
            return set;
        }
    }
    return OwnSet; // LCDspeedtotal and anything else
}

} // namespace

bool VariableSets::takeLine(const QString &line)
{
    if (!line.startsWith(QLatin1String("setvar ")))
        return false;
    const QString rest = line.mid(7);
    const qsizetype blank = rest.indexOf(u' ');
    if (blank < 0)
        return take(rest, QString());
    return take(rest.left(blank), rest.mid(blank + 1));
}

bool VariableSets::take(const QString &name, const QString &value)
{
    if (name.isEmpty())
        return false;
    int member = 0;
    const int set = setOf(name, member);
    if (set == OwnSet) {
        commit();
        m_shown.insert(name, value);
        return true;
    }
    bool completed = false;
    if (m_openSet >= 0 && (set != m_openSet || member <= m_lastMember))
        completed = commit();
    m_pending.insert(name, value);
    m_openSet = set;
    m_lastMember = member;
    if (member == LastMember)
        completed = commit();
    return completed;
}

bool VariableSets::flush()
{
    return commit();
}

bool VariableSets::commit()
{
    m_openSet = -1;
    m_lastMember = -1;
    if (m_pending.isEmpty())
        return false;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        m_shown.insert(it.key(), it.value());
    m_pending.clear();
    return true;
}
