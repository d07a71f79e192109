// SPDX-License-Identifier: MIT
#include "widget/lostpresses.h"

#include <algorithm>
#include <utility>

namespace {

// Pairs two streams of the same button events, whichever comes first: a report waits in m_reports
// until its delivery removes it, and a delivery already seen keeps its late report from being
// stored.
constexpr qsizetype RememberedDeliveries = 4;

} // namespace

void LostPresses::reported(const Report &report) {
    const auto same = [&](const Delivery &d) {
        return d.press == report.press && d.time == report.time;
    };
    if (std::none_of(m_delivered.begin(), m_delivered.end(), same))
        m_reports.append(report);
}

void LostPresses::delivered(bool press, quint32 time) {
    const auto same = [&](const Report &r) { return r.press == press && r.time == time; };
    const auto found = std::find_if(m_reports.begin(), m_reports.end(), same);
    if (found != m_reports.end())
        m_reports.erase(found);
    m_delivered.append({press, time});
    // A report read after four further deliveries no longer finds its match and stays pending.
    if (m_delivered.size() > RememberedDeliveries)
        m_delivered.removeFirst();
}

QList<LostPresses::Report> LostPresses::takeMissed() {
    return std::exchange(m_reports, {});
}
