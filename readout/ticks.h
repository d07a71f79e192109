// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

// Milliseconds to wait from `now` so that a timer fires at the next
// wall-clock second: rounded up, so it is never before the boundary.
int msUntilNextSecond(std::chrono::system_clock::time_point now);
