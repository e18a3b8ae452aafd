#pragma once
// A calendar date and time of day that remembers its zone kind, as records carry them: local (with
// its offset from UTC), UTC, or of unspecified zone. Reads and writes the ISO 8601 extended form
// (2024-05-01T08:30:00, 2024-05-01T08:30:00.25Z, 2024-05-01T16:30:00+08:00); fractional seconds
// appear only when not zero, at most seven digits (100 ns steps).

#include <cstdint>
#include <string>
#include <string_view>

#include "service/Result.h"

namespace service {

enum class DateTimeKind { Unspecified = 0, Utc = 1, Local = 2 };

class DateTime {
public:
    // 0001-01-01T00:00:00 of unspecified zone, the value of a record's date-time before it is set.
    DateTime() = default;

    static Result<DateTime> Make(int year, int month, int day, int hour, int minute, int second,
                                 int ticks = 0, DateTimeKind kind = DateTimeKind::Unspecified,
                                 int offsetMinutes = 0);
    static DateTime FromUnixMilliseconds(int64_t milliseconds, DateTimeKind kind);
    static DateTime UtcNow();
    // The machine's local time with its current offset.
    static DateTime LocalNow();
    static Result<DateTime> Parse(std::string_view text);

    std::string ToIsoString() const;
    // The instant on the UTC time line; a time of unspecified zone is taken as UTC.
    int64_t ToUnixMilliseconds() const;
    // The same instant seen in the machine's local zone (kind Local); unspecified stays as it is.
    DateTime ToLocal() const;

    int Year() const { return _year; }
    int Month() const { return _month; }
    int Day() const { return _day; }
    int Hour() const { return _hour; }
    int Minute() const { return _minute; }
    int Second() const { return _second; }
    // Fraction of the second in 100 ns steps, 0 to 9,999,999.
    int Ticks() const { return _ticks; }
    DateTimeKind Kind() const { return _kind; }
    // Minutes east of UTC; always 0 unless the kind is Local.
    int OffsetMinutes() const { return _offsetMinutes; }

    // Same fields, same kind, same offset: what a write followed by a read gives back.
    bool operator==(const DateTime&) const = default;

private:
    int64_t TicksSinceEpochOfFields() const;

    int16_t _year = 1;
    int8_t _month = 1;
    int8_t _day = 1;
    int8_t _hour = 0;
    int8_t _minute = 0;
    int8_t _second = 0;
    DateTimeKind _kind = DateTimeKind::Unspecified;
    int32_t _ticks = 0;
    int16_t _offsetMinutes = 0;
};

}  // namespace service
