/*
 * Converts between calendar fields, ISO 8601 text and counts of 100 ns ticks from 1970. The fields
 * hold the time as read in its own zone, so turning them into an instant subtracts the offset, and
 * building them from an instant adds it. Parse and the conversions from an instant both end in
 * Make, which alone checks the ranges. Parse reports what Make refuses, while FromTicksAndOffset
 * falls back to the default DateTime.
 */
#include "service/DateTime.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace service {
namespace {

constexpr int64_t TicksPerSecond = 10'000'000;

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be 1 to 12, since it indexes the table.
int DaysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian), after H. Hinnant.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day comes last. 1970-01-01 is thus worked out in year 1969.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Subtracting 399 first makes the division round down for
    // negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The month counts from March as 0, and (153 * month + 2) / 5 gives the days before it: 1
    // April gives 155 / 5 = 31, the length of March.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the era is 4 and doe is 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years and the same shift of 719468 days.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. Day 0 has doe 135080, which gives (135080 -
    // 92 + 3 - 0) / 365 = 369, hence year 1969 counted from March.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // Month index 10 is January: it becomes 1, and the next line moves the year on from 1969 to
    // 1970.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

// Reads exactly `count` decimal digits at `pos`.
bool Digits(std::string_view text, size_t& pos, size_t count, int& value) {
    if (pos + count > text.size()) return false;
    value = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    // The position moves only on success, but value may already hold part of a number after a
    // failure.
    pos += count;
    return true;
}

bool Expect(std::string_view text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

// Asks for the offset in force at that instant, not today's, so summer time follows the date.
// Whole minutes are kept; a zone offset's odd seconds are dropped.
int LocalOffsetMinutesAt(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return static_cast<int>(local.tm_gmtoff / 60);
}

DateTime FromTicksAndOffset(int64_t unixTicks, DateTimeKind kind, int offsetMinutes) {
    const int64_t shifted = unixTicks + static_cast<int64_t>(offsetMinutes) * 60 * TicksPerSecond;
    int64_t days = shifted / (86400 * TicksPerSecond);
    int64_t rest = shifted % (86400 * TicksPerSecond);
    // Division truncates toward zero, so an instant before 1970 leaves a negative rest. One tick
    // before 1970 gives day 0 and rest -1, corrected here to day -1 and the last tick of
    // 1969-12-31.
    if (rest < 0) {
        rest += 86400 * TicksPerSecond;
        --days;
    }
    int year = 1, month = 1, day = 1;
    CivilFromDays(days, year, month, day);
    const int64_t seconds = rest / TicksPerSecond;
    auto made = DateTime::Make(year, month, day, static_cast<int>(seconds / 3600),
                               static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                               static_cast<int>(rest % TicksPerSecond), kind, offsetMinutes);
    // Make refuses years outside 1 to 9999 and offsets beyond 14 hours; the result is then
    // 0001-01-01 of unspecified zone, with no error reported.
    return made.Ok() ? made.Value() : DateTime();
}

}  // namespace

Result<DateTime> DateTime::Make(int year, int month, int day, int hour, int minute, int second,
                                int ticks, DateTimeKind kind, int offsetMinutes) {
    if (year < 1 || year > 9999) return Fail("year out of range: " + std::to_string(year));
    if (month < 1 || month > 12) return Fail("month out of range: " + std::to_string(month));
    // Runs after the month check because DaysInMonth relies on it.
    if (day < 1 || day > DaysInMonth(year, month))
        return Fail("day out of range: " + std::to_string(day));
    if (hour < 0 || hour > 23) return Fail("hour out of range: " + std::to_string(hour));
    if (minute < 0 || minute > 59) return Fail("minute out of range: " + std::to_string(minute));
    if (second < 0 || second > 59) return Fail("second out of range: " + std::to_string(second));
    if (ticks < 0 || ticks >= TicksPerSecond) return Fail("fraction of a second out of range");
    // Keeping the offset at 0 for the other kinds lets ToUnixMilliseconds subtract it without
    // looking at the kind.
    if (kind != DateTimeKind::Local && offsetMinutes != 0)
        return Fail("only a local time carries an offset from UTC");
    if (offsetMinutes < -14 * 60 || offsetMinutes > 14 * 60)
        return Fail("offset from UTC out of range");
    DateTime t;
    t._year = static_cast<int16_t>(year);
    t._month = static_cast<int8_t>(month);
    t._day = static_cast<int8_t>(day);
    t._hour = static_cast<int8_t>(hour);
    t._minute = static_cast<int8_t>(minute);
    t._second = static_cast<int8_t>(second);
    t._ticks = ticks;
    t._kind = kind;
    t._offsetMinutes = static_cast<int16_t>(offsetMinutes);
    return t;
}

DateTime DateTime::FromUnixMilliseconds(int64_t milliseconds, DateTimeKind kind) {
    const int64_t ticks = milliseconds * 10'000;
    if (kind == DateTimeKind::Local) {
        const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
        return FromTicksAndOffset(ticks, kind, LocalOffsetMinutesAt(seconds));
    }
    return FromTicksAndOffset(ticks, kind, 0);
}

DateTime DateTime::UtcNow() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return FromTicksAndOffset(std::chrono::duration_cast<std::chrono::microseconds>(now).count() * 10,
                              DateTimeKind::Utc, 0);
}

DateTime DateTime::LocalNow() {
    const auto now = std::chrono::system_clock::now();
    // The offset and the fields come from the same clock reading, so they agree even when the zone
    // changes its offset at about that moment.
    const int offset = LocalOffsetMinutesAt(std::chrono::system_clock::to_time_t(now));
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    return FromTicksAndOffset(micros * 10, DateTimeKind::Local, offset);
}

Result<DateTime> DateTime::Parse(std::string_view text) {
    // Error messages quote at most 64 characters of the input.
    std::string quoted(1, '"');
    quoted.append(text.substr(0, 64));
    quoted.push_back('"');
    auto bad = [&](const char* why) {
        return Fail("not an ISO 8601 date-time (" + std::string(why) + "): " + quoted);
    };
    size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!Digits(text, pos, 4, year) || !Expect(text, pos, '-') || !Digits(text, pos, 2, month) ||
        !Expect(text, pos, '-') || !Digits(text, pos, 2, day))
        return bad("expected YYYY-MM-DD");
    // A date alone is accepted and means midnight of unspecified zone; seconds may be left out as
    // well.
    if (pos < text.size()) {
        if (text[pos] != 'T' && text[pos] != 't') return bad("expected T after the date");
        ++pos;
        if (!Digits(text, pos, 2, hour) || !Expect(text, pos, ':') || !Digits(text, pos, 2, minute))
            return bad("expected hh:mm after T");
        if (pos < text.size() && text[pos] == ':') {
            ++pos;
            if (!Digits(text, pos, 2, second)) return bad("expected two digits of seconds");
        }
    }
    int ticks = 0;
    if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
        ++pos;
        size_t count = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // Digits beyond the seventh are finer than 100 ns and are dropped.
            if (count < 7) ticks = ticks * 10 + (text[pos] - '0');
            ++count;
            ++pos;
        }
        if (count == 0) return bad("expected digits after the decimal point");
        // Pads to seven digits: ".25" reads as 25 and is multiplied by ten five times, giving
        // 2,500,000 ticks.
        for (size_t i = count; i < 7; ++i) ticks *= 10;
    }
    DateTimeKind kind = DateTimeKind::Unspecified;
    int offset = 0;
    if (pos < text.size()) {
        const char c = text[pos];
        if (c == 'Z' || c == 'z') {
            kind = DateTimeKind::Utc;
            ++pos;
        } else if (c == '+' || c == '-') {
            ++pos;
            int oh = 0, om = 0;
            if (!Digits(text, pos, 2, oh)) return bad("expected hh of the offset");
            // The colon and the minutes are optional: "+08:30", "+0830" and "+08" all pass.
            if (pos < text.size() && text[pos] == ':') ++pos;
            if (pos < text.size() && !Digits(text, pos, 2, om)) return bad("expected mm of the offset");
            if (om > 59) return bad("offset minutes out of range");
            // The sign covers hours and minutes together, so "-05:30" is -330. A numeric offset
            // makes the time Local even when it is zero; only Z gives Utc.
            offset = (oh * 60 + om) * (c == '-' ? -1 : 1);
            kind = DateTimeKind::Local;
        } else {
            return bad("unexpected character");
        }
    }
    if (pos != text.size()) return bad("unexpected text after the zone");
    // So far only digits and separators were checked; a date such as 2024-02-30 is refused here.
    auto made = Make(year, month, day, hour, minute, second, ticks, kind, offset);
    if (!made.Ok()) return bad(made.Error().c_str());
    return made;
}

std::string DateTime::ToIsoString() const {
    char buffer[48];
    int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", _year, _month,
                          _day, _hour, _minute, _second);
    std::string out(buffer, static_cast<size_t>(n));
    if (_ticks != 0) {
        char fraction[9];
        // The leading zeros carry the place value: 5000 ticks become "0005000", and "0005" once
        // the trailing zeros are cut.
        std::snprintf(fraction, sizeof fraction, "%07d", static_cast<int>(_ticks));
        std::string digits(fraction);
        while (!digits.empty() && digits.back() == '0') digits.pop_back();
        out += '.';
        out += digits;
    }
    if (_kind == DateTimeKind::Utc) {
        out += 'Z';
    } else if (_kind == DateTimeKind::Local) {
        // The sign is written separately, so that -30 minutes comes out as "-00:30" and does not
        // lose its minus in the hours.
        const int magnitude = _offsetMinutes < 0 ? -_offsetMinutes : _offsetMinutes;
        n = std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", _offsetMinutes < 0 ? '-' : '+',
                          magnitude / 60, magnitude % 60);
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

// Counts the fields as they stand, without the offset; callers subtract it to get UTC.
int64_t DateTime::TicksSinceEpochOfFields() const {
    const int64_t days = DaysFromCivil(_year, static_cast<unsigned>(_month), static_cast<unsigned>(_day));
    const int64_t seconds = days * 86400 + _hour * 3600 + _minute * 60 + _second;
    return seconds * TicksPerSecond + _ticks;
}

int64_t DateTime::ToUnixMilliseconds() const {
    const int64_t utcTicks =
        TicksSinceEpochOfFields() - static_cast<int64_t>(_offsetMinutes) * 60 * TicksPerSecond;
    // Floor division keeps times before 1970 on the right millisecond.
    int64_t ms = utcTicks / 10'000;
    // One tick before 1970 divides to 0 with remainder -1, and so becomes millisecond -1.
    if (utcTicks % 10'000 < 0) --ms;
    return ms;
}

DateTime DateTime::ToLocal() const {
    // Without a known zone there is no instant to convert.
    if (_kind == DateTimeKind::Unspecified) return *this;
    const int64_t utcTicks =
        TicksSinceEpochOfFields() - static_cast<int64_t>(_offsetMinutes) * 60 * TicksPerSecond;
    const std::time_t seconds = static_cast<std::time_t>(utcTicks / TicksPerSecond);
    return FromTicksAndOffset(utcTicks, DateTimeKind::Local, LocalOffsetMinutesAt(seconds));
}

}  // namespace service
