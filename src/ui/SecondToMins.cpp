/*
 * Turns a count of seconds into minute-and-second text.
 */
#include "ui/SecondToMins.h"

namespace ui {

std::string SecondToMins::Format(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    const std::int64_t minutes = seconds / 60;
    const std::int64_t rest = seconds % 60;
    // 7505 gives 125 and 5; only the 5 is padded: "125:05".
    std::string text = (minutes < 10 ? "0" : "") + std::to_string(minutes) + ":";
    text += (rest < 10 ? "0" : "") + std::to_string(rest);
    return text;
}

}  // namespace ui
