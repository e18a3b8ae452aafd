/*
 * Formats a moment as month, day, hour and minute, two digits each, after converting it to local
 * time.
 */
#include "ui/DateText.h"

#include <cstdio>

namespace ui {

std::string MonthDayTime(const service::DateTime& when) {
    const service::DateTime local = when.ToLocal();
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d %02d:%02d", local.Month(), local.Day(), local.Hour(), local.Minute());
    return text;
}

}  // namespace ui
