// SPDX-License-Identifier: MIT
#include "app/sessionsaves.h"

// Decides without recording anything; before the first written(), the empty m_written differs from
// any values, so a write is due.
SessionSaves::Step SessionSaves::step(SessionEndTrigger trigger, bool closeBegun,
                                      const Values &values) const {
    if (closeBegun)
        return {};
    return {trigger != SessionEndTrigger::SaveRequest, m_written != values};
}
