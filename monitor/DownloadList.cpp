// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadList.h"

#include <algorithm>
#include <limits>

DownloadList::DownloadList(QObject *parent) : QObject(parent) {}

DownloadList::~DownloadList()
{
    // Listeners that outlive the list (a view over it) are told that it is empty now.
    if (!m_items.isEmpty())
        clear();
}

QString DownloadList::ShownName(const QString &fileName)
{
    const auto isControl = [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; };
    if (std::none_of(fileName.cbegin(), fileName.cend(), isControl))
        return fileName; // shares the record's text
    QString out = fileName;
    std::replace_if(out.begin(), out.end(), isControl, QChar(u' '));
    return out;
}

int DownloadList::indexOf(const QString &key) const
{
    auto it = m_index.constFind(key);
    if (it == m_index.constEnd())
        return 0;
    // While rows leave, the rows behind the gap are still indexed where they stood.
    return (*it < m_leftBefore ? *it : *it - m_leftSoFar) + 1;
}

const Download *DownloadList::find(const QString &key) const
{
    const int i = indexOf(key);
    return i ? &at(i) : nullptr;
}

clsPartFile &DownloadList::GetPartFile(const QString &key, const clsPartFile &record)
{
    if (!m_index.contains(key))
        append({Download{key, record}});
    return m_items[m_index.value(key)].PartFile;
}

void DownloadList::append(QList<Download> downloads)
{
    if (m_removing)
        return; // a listener of a removal; the list is not to change under it
    QSet<QString> adding;
    downloads.removeIf([&](const Download &d) {
        if (m_index.contains(d.Key) || adding.contains(d.Key))
            return true;
        adding.insert(d.Key);
        return false;
    });
    if (downloads.isEmpty())
        return;
    const int first = count();
    const int last = first + int(downloads.size()) - 1;
    emit rowsAboutToBeInserted(first, last);
    m_items.reserve(m_items.size() + downloads.size());
    for (Download &d : downloads) {
        m_index.insert(d.Key, int(m_items.size()));
        d.IndexedName = ShownName(d.PartFile.FileName());
        m_byName.insert(d.IndexedName, d.Key);
        d.CountedSpeed = d.PartFile.Speed();
        m_speedTotal += d.CountedSpeed;
        m_items.append(std::move(d));
    }
    emit rowsInserted(first, last);
}

void DownloadList::notifyChanged(int i)
{
    if (i < 1 || i > count())
        return;
    Download &d = edit(i);
    QString name = ShownName(d.PartFile.FileName());
    if (name != d.IndexedName) {
        m_byName.remove(d.IndexedName, d.Key);
        m_byName.insert(name, d.Key);
        d.IndexedName = std::move(name);
    }
    const qint64 speed = d.PartFile.Speed();
    m_speedTotal += __int128(speed) - d.CountedSpeed;
    d.CountedSpeed = speed;
    emit changed(d.Key);
}

qint64 DownloadList::SpeedTotal(bool &overflowed) const
{
    constexpr qint64 Largest = std::numeric_limits<qint64>::max();
    overflowed = m_speedTotal > Largest || m_speedTotal < std::numeric_limits<qint64>::min();
    return overflowed ? Largest : qint64(m_speedTotal);
}

void DownloadList::remove(const std::vector<char> &leave)
{
    if (m_removing)
        return; // a listener of a removal; the list is not to change under it
    m_removing = true;
    // One pass from the start: every row that stays moves up once and is re-indexed once, so any
    // number of rows leaving costs no more than walking the list. Until the pass is done, the
    // rows already gone are a gap that stored() steps over.
    const int n = int(m_items.size());
    Download *items = m_items.data();
    m_leftBefore = 0;
    int p = 0;
    while (p < n) {
        if (p >= int(leave.size()) || !leave[size_t(p)]) {
            if (m_leftSoFar) {
                items[m_leftBefore] = std::move(items[p]);
                m_index[items[m_leftBefore].Key] = m_leftBefore;
            }
            ++m_leftBefore;
            ++p;
            continue;
        }
        int q = p;
        while (q + 1 < n && q + 1 < int(leave.size()) && leave[size_t(q + 1)])
            ++q;
        const int first = m_leftBefore;
        const int last = first + (q - p);
        emit rowsAboutToBeRemoved(first, last);
        for (int k = p; k <= q; ++k) {
            m_index.remove(items[k].Key);
            m_byName.remove(items[k].IndexedName, items[k].Key);
            m_speedTotal -= items[k].CountedSpeed;
        }
        m_leftSoFar += q - p + 1;
        emit rowsRemoved(first, last);
        p = q + 1;
    }
    if (m_leftSoFar)
        m_items.resize(m_leftBefore);
    m_leftBefore = 0;
    m_leftSoFar = 0;
    m_removing = false;
}

void DownloadList::removeAt(int i)
{
    if (i < 1 || i > count())
        return;
    std::vector<char> leave(size_t(i), 0);
    leave[size_t(i - 1)] = 1;
    remove(leave);
}

void DownloadList::clear()
{
    if (m_removing)
        return;
    emit aboutToBeReset();
    m_items.clear();
    m_index.clear();
    m_byName.clear();
    m_speedTotal = 0;
    emit reset();
}
