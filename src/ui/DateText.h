#pragma once
// The short date-and-time texts of the list screens, in the machine's local zone: a message row
// shows when its thread last changed as month-day and 24-hour time ("03-07 21:05").

#include <string>

#include "service/DateTime.h"

namespace ui {

// "MM-dd HH:mm" of `when` seen in the local zone; a time of unspecified zone is shown as it is.
std::string MonthDayTime(const service::DateTime& when);

}  // namespace ui
