// SPDX-License-Identifier: MIT
#include "readout/ticks.h"

// Takes the part of the second already gone from a whole one: 0.9995 s in leaves 0.5 ms, rounded
// up to 1, and an exact second gives 1000, not 0.
int msUntilNextSecond(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    auto intoSecond = duration_cast<microseconds>(now.time_since_epoch() % seconds(1));
    if (intoSecond < microseconds(0)) // before 1970 the remainder is negative
        intoSecond += seconds(1);
    const auto left = ceil<milliseconds>(seconds(1) - intoSecond);
    return int(left.count());
}
