// Time values: an instant kept as a tick count (100 ns units since 1601-01-01,
// the Windows file-time scale) and as calendar fields; every change goes
// through the tick count so that both agree. The calendar is the proleptic
// Gregorian one and covers the years 1970 to 9999 (64-bit seconds); tick
// counts outside that span are reported and clamped to its ends.
#pragma once

#include <cstdint>

struct wk_time {
    uint64_t ticks;
    uint16_t year;
    uint8_t month;   // 1..12
    uint8_t day;     // 1..31
    uint8_t weekday; // 0 Sunday .. 6 Saturday
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint16_t millisecond;
};

// The time zone of the AMS as it reports it.
struct wk_time_zone {
    char name[50];
    char abbreviation[50];
    int inDST; // 1 yes, 0 no, -1 neither
    int bias;  // "gmtOffset" as delivered by the AMS
};

// Ticks of 1970-01-01 00:00:00 on the 1601 scale.
constexpr uint64_t WK_TICKS_1970 = 116444736000000000ULL;
constexpr uint64_t WK_TICKS_PER_MS = 10000ULL;
constexpr uint64_t WK_TICKS_PER_DAY = 864000000000ULL;

int wk_time_clear(wk_time *t);
// Validates the fields, the year against the calendar's span 1970 to 9999
// (status 1 and a logged text for the first bad one; the time is unchanged),
// then computes the ticks and derives the fields again, so that a day past the
// end of its month moves into the next month and the weekday is filled in.
int wk_time_init_full(wk_time *t, int year, int month, int day, int hour, int minute, int second,
                      int millisecond);
int wk_time_from_int64(wk_time *t, uint64_t ticks);
int wk_time_now_utc(wk_time *t);
int wk_time_now_local(wk_time *t);

// Full test: fields valid and ticks non-zero. An unset time is invalid without a message.
bool wk_time_is_valid(const wk_time *t);
// Field test only.
bool wk_time_is_valid_fields(const wk_time *t);

int wk_time_add_ms(wk_time *dst, const wk_time *src, int64_t ms);
int wk_time_add_ms_inplace(wk_time *t, int64_t ms);
int wk_time_add_day(wk_time *t);
int wk_time_add_seconds(wk_time *t, int64_t seconds);
int wk_time_sub_seconds(wk_time *t, int64_t seconds);
// (ticks of b - ticks of a) / 10000.
int64_t wk_time_diff_ms(const wk_time *a, const wk_time *b);

bool wk_time_earlier(const wk_time *a, const wk_time *b);
bool wk_time_not_later(const wk_time *a, const wk_time *b);
bool wk_time_later(const wk_time *a, const wk_time *b);
bool wk_time_equal(const wk_time *a, const wk_time *b);

// Seconds to subtract from a UTC time to get the local time at that instant
// (daylight saving included). Null means now.
int wk_time_zone_bias(const wk_time *utc);
int wk_time_to_local(wk_time *dst, const wk_time *src);

// "%d-%02d-%02dT%02d:%02d:%02d.%03d"; null means the current UTC time.
int wk_time_to_iso(const wk_time *t, char *out, int outSize, int *lengthOut);
