// Calendar arithmetic on day numbers (days since 1970-01-01, proleptic
// Gregorian calendar), and the tick units of wk_time. Used where dates and
// weekdays are needed for many instants without filling a wk_time each time.
#pragma once

#include "wk_time.h"

#include <cstdint>

namespace wk_civil {

constexpr int64_t kTicksPerSecond = 10000000LL;
constexpr int64_t kTicksPerMinute = 60 * kTicksPerSecond;
constexpr int64_t kTicksPerDay = 1440 * kTicksPerMinute;
constexpr int64_t kTicks1970 = static_cast<int64_t>(WK_TICKS_1970);
constexpr int64_t kSecondsPerDay = 86400;

// Floor division and the matching remainder (never negative for b > 0).
constexpr int64_t FloorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
constexpr int64_t FloorMod(int64_t a, int64_t b)
{
    return a - FloorDiv(a, b) * b;
}

constexpr bool IsLeap(int64_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr int DaysInMonth(int64_t year, int month)
{
    constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// Day number of a date (month 1 to 12, day 1 to 31).
constexpr int64_t DaysFromCivil(int64_t year, int month, int day)
{
    year -= month <= 2;
    const int64_t era = FloorDiv(year, 400);
    const int64_t yoe = year - era * 400;
    const int64_t mp = (month + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Date {
    int64_t year = 0;
    int month = 0;
    int day = 0;
};

constexpr Date CivilFromDays(int64_t days)
{
    days += 719468;
    const int64_t era = FloorDiv(days, 146097);
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return Date{yoe + era * 400 + (month <= 2), month, day};
}

// 0 Sunday .. 6 Saturday (1970-01-01 was a Thursday).
constexpr int WeekdayFromDays(int64_t days)
{
    return static_cast<int>(FloorMod(days + 4, 7));
}

// Day number of the calendar day a tick count falls on.
constexpr int64_t DayOfTicks(int64_t ticks)
{
    return FloorDiv(ticks - kTicks1970, kTicksPerDay);
}

// Tick count of midnight at the start of a day number.
constexpr int64_t TicksOfDay(int64_t days)
{
    return kTicks1970 + days * kTicksPerDay;
}

} // namespace wk_civil
