// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <optional>

// What ends a run, or may end it, other than the widget's own close commands.
enum class SessionEndTrigger {
    SaveRequest, // the session manager asks for a save; a logout can still be cancelled
    EndRequest,  // SIGTERM, SIGHUP, SIGINT or the session manager's last word: close and end
    DisplayGone, // the display connection broke; the program is ending already
};

// Which saves at the end of a run reach the settings file. The close sequence runs once,
// whatever starts it first, the widget's own close commands included; the session manager may
// ask for saves before that as often as it likes. A save of the very values this run has
// stored already writes nothing, so the end that follows a save request costs nothing.
class SessionSaves {
public:
    using Values = std::array<int, 6>;

    struct Step {
        bool close = false; // begin the close sequence
        bool write = false; // write the values

        bool operator==(const Step &) const = default;
    };

    Step step(SessionEndTrigger trigger, bool closeBegun, const Values &values) const;
    // The values are in the file.
    void written(const Values &values) { m_written = values; }

private:
    std::optional<Values> m_written;
};
