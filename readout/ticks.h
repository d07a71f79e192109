#pragma once

#include <chrono>

// Milliseconds to wait from `now` so that a timer fires just after the next
// wall-clock second: rounded up to whole milliseconds, plus one.
int msUntilJustAfterNextSecond(std::chrono::system_clock::time_point now);
