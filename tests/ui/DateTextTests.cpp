// The short date texts of the list rows: month-day and 24-hour time in the machine's local zone,
// with two digits everywhere, across the day and year boundaries a zone shift can cross.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "service/DateTime.h"
#include "ui/DateText.h"

namespace {

// Puts the process in a time zone for one test and back afterwards.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) _old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (_old) setenv("TZ", _old->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> _old;
};

service::DateTime Utc(int year, int month, int day, int hour, int minute) {
    return service::DateTime::Make(year, month, day, hour, minute, 0, 0, service::DateTimeKind::Utc).Value();
}

TEST(DateText, MonthDayTimeIsShownInTheLocalZone) {
    const ZoneScope zone("Asia/Shanghai");
    struct Case {
        service::DateTime When;
        const char* Shown;
    } cases[] = {
        {Utc(2026, 3, 7, 13, 5), "03-07 21:05"},
        // After 16:00 UTC the local day is the next one, and the year turns with it.
        {Utc(2025, 12, 31, 16, 0), "01-01 00:00"},
        {Utc(2026, 2, 28, 23, 59), "03-01 07:59"},
        {Utc(2026, 10, 9, 1, 2), "10-09 09:02"},
        // A time given with its own offset is seen from this zone too.
        {service::DateTime::Make(2026, 3, 7, 8, 5, 0, 0, service::DateTimeKind::Local, -5 * 60).Value(), "03-07 21:05"},
        // A time of unspecified zone keeps its fields.
        {service::DateTime::Make(2026, 3, 7, 21, 5, 0).Value(), "03-07 21:05"},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::MonthDayTime(c.When), c.Shown) << c.When.ToIsoString();
}

TEST(DateText, TheSameInstantReadsDifferentlyInAnotherZone) {
    const ZoneScope zone("UTC");
    EXPECT_EQ(ui::MonthDayTime(Utc(2026, 3, 7, 13, 5)), "03-07 13:05");
    EXPECT_EQ(ui::MonthDayTime(service::DateTime::Parse("2026-03-07T21:05:00+08:00").Value()), "03-07 13:05");
}

}  // namespace
