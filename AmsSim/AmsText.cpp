/*
 * Parses and formats the fixed-width wire texts for time stamps, dates and times of day. Each
 * parser checks the exact length first, reads fixed digit fields with digits, checks the
 * separators between them and then the ranges. Time stamps go through wk_time to become
 * milliseconds since 1970, and formatting converts back the same way.
 */
#include "AmsText.h"

#include "wk_time.h"

#include <cstdio>

namespace {

// Reads exactly `count` digits at text[pos].
bool digits(std::string_view text, size_t pos, size_t count, int *value)
{
    // Checks the bounds before reading, so a text that is too short fails instead of being read
    // past its end.
    if (pos + count > text.size())
        return false;
    int result = 0;
    for (size_t i = 0; i < count; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    *value = result;
    return true;
}

} // namespace

bool ams_parse_timestamp(std::string_view text, int64_t *msSince1970)
{
    // 2010-12-25T08:30:00.000; the year may have more or fewer digits than 4
    // in the format, but only 1991..9999 are valid, so exactly 4 are read.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    // The length check of 23 comes first, so every fixed index after it is in range. For example,
    // "2010-12-25T08:30:00.000" gives year 2010, month 12, day 25, hour 8, minute 30, second 0 and
    // millisecond 0.
    if (text.size() != 23 || !digits(text, 0, 4, &year) || text[4] != '-' ||
        !digits(text, 5, 2, &month) || text[7] != '-' || !digits(text, 8, 2, &day) ||
        text[10] != 'T' || !digits(text, 11, 2, &hour) || text[13] != ':' ||
        !digits(text, 14, 2, &minute) || text[16] != ':' || !digits(text, 17, 2, &second) ||
        text[19] != '.' || !digits(text, 20, 3, &millisecond))
        return false;
    // Negative fields cannot occur because digits accepts only '0' to '9'. Only ranges are checked
    // here, so day 31 in a 30-day month is passed to wk_time_init_full as it is.
    if (year <= 1990 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 59)
        return false;
    wk_time t{};
    if (wk_time_init_full(&t, year, month, day, hour, minute, second, millisecond) != 0)
        return false;
    *msSince1970 = static_cast<int64_t>((t.ticks - WK_TICKS_1970) / WK_TICKS_PER_MS);
    return true;
}

std::string ams_format_timestamp(int64_t msSince1970)
{
    wk_time t{};
    // Clamps negative values to 0, so the unsigned conversion below cannot wrap.
    if (msSince1970 < 0)
        msSince1970 = 0;
    wk_time_from_int64(&t, WK_TICKS_1970 + static_cast<uint64_t>(msSince1970) * WK_TICKS_PER_MS);
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%d-%02d-%02dT%02d:%02d:%02d.%03d", t.year, t.month, t.day,
             t.hour, t.minute, t.second, t.millisecond);
    return buffer;
}

bool ams_parse_date(std::string_view text, int *year, int *month, int *day)
{
    int y = 0, m = 0, d = 0;
    if (text.size() != 10 || !digits(text, 0, 4, &y) || text[4] != '-' || !digits(text, 5, 2, &m) ||
        text[7] != '-' || !digits(text, 8, 2, &d))
        return false;
    if (y <= 1990 || m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    *year = y;
    *month = m;
    *day = d;
    return true;
}

std::string ams_format_date(int year, int month, int day)
{
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    return buffer;
}

bool ams_parse_hour_minute(std::string_view text, int *hour, int *minute)
{
    int h = 0, m = 0;
    if (text.size() != 5 || !digits(text, 0, 2, &h) || text[2] != ':' || !digits(text, 3, 2, &m))
        return false;
    if (h > 23 || m > 59)
        return false;
    *hour = h;
    *minute = m;
    return true;
}

std::string ams_format_hour_minute(int hour, int minute)
{
    char buffer[16];
    snprintf(buffer, sizeof buffer, "%02d:%02d", hour, minute);
    return buffer;
}
