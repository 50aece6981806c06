/*
 * Converts between a tick count since WK_TICKS_1970 and the calendar fields of a wk_time, and does
 * arithmetic, comparison, time-zone and text work on them. Every setter (wk_time_init_full,
 * wk_time_now_utc, wk_time_add_ms and its wrappers, wk_time_to_local) reduces its input to a tick
 * count and passes it to wk_time_from_int64. That function clamps the count to the calendar's
 * range, fills every field and rewrites ticks, so fields and ticks stay consistent. Comparisons
 * and differences read only ticks; validation and ISO text read only the fields.
 */
#include "wk_time.h"

#include "wk_log.h"
#include "wk_status.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// The calendar fields cover 1970-01-01 (tick counts below it clamp there) to
// 9999-12-31.
constexpr int kMinYear = 1970;
constexpr int kMaxYear = 9999;
constexpr int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr int64_t days_from_civil(int64_t y, unsigned m, unsigned d)
{
    // Counting years from March puts the leap day at the end of the year. Worked through,
    // 1970-01-01 gives y=1969, era=4, yoe=369, doy=306, doe=135080, and 4*146097+135080-719468 =
    // 0.
    y -= m <= 2;
    // Floor division, so that years before 0 still land in the right 400-year era.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of days_from_civil: z=0 gives 1970, 1, 1.
void civil_from_days(int64_t z, int *y, unsigned *m, unsigned *d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int>(yy + (*m <= 2));
}

// Last millisecond that the calendar fields can hold: 9999-12-31 23:59:59.999.
constexpr int64_t kMaxMs = (days_from_civil(kMaxYear, 12, 31) + 1) * kSecondsPerDay * 1000 - 1;

// Per-thread depth of nested invalid-time reports, used only by wk_time_is_valid_fields.
thread_local int g_invalidNesting = 0;

} // namespace

int wk_time_clear(wk_time *t)
{
    if (!t)
        return WK_BAD_PARAMETER;
    *t = wk_time{};
    return WK_OK;
}

int wk_time_from_int64(wk_time *t, uint64_t ticks)
{
    if (!t)
        return WK_BAD_PARAMETER;
    int status = WK_OK;
    int64_t ms;
    // Ticks before 1970 still fill the fields, as 1970-01-01 00:00:00.000, but the status reports
    // the clamp.
    if (ticks < WK_TICKS_1970) {
        ms = 0;
        status = WK_BAD_PARAMETER;
    } else {
        // Ticks below a whole millisecond are dropped here.
        ms = static_cast<int64_t>((ticks - WK_TICKS_1970) / WK_TICKS_PER_MS);
    }
    if (ms > kMaxMs) {
        wk_log_message(WK_LOG_WARNING, "set_wk_time_from_int64 bad secs %" PRId64, ms / 1000);
        // kMaxMs - 999 is 9999-12-31 23:59:59.000.
        ms = kMaxMs - 999; // the last whole second
        status = WK_BAD_PARAMETER;
    }
    const int64_t secs = ms / 1000;
    const int64_t days = secs / kSecondsPerDay;
    const int64_t rest = secs % kSecondsPerDay;
    int y;
    unsigned m, d;
    civil_from_days(days, &y, &m, &d);
    t->year = static_cast<uint16_t>(y);
    t->month = static_cast<uint8_t>(m);
    t->day = static_cast<uint8_t>(d);
    // Day 0 gives (0+4)%7 = 4, so 0 stands for Sunday. days is never negative here, so % never
    // yields a negative value.
    t->weekday = static_cast<uint8_t>((days + 4) % 7);
    t->hour = static_cast<uint8_t>(rest / 3600);
    t->minute = static_cast<uint8_t>(rest % 3600 / 60);
    t->second = static_cast<uint8_t>(rest % 60);
    t->millisecond = static_cast<uint16_t>(ms % 1000);
    // Ticks are rebuilt from the clamped, truncated milliseconds, so they always match the fields
    // just written.
    t->ticks = WK_TICKS_1970 + static_cast<uint64_t>(ms) * WK_TICKS_PER_MS;
    return status;
}

int wk_time_init_full(wk_time *t, int year, int month, int day, int hour, int minute, int second,
                      int millisecond)
{
    if (!t) {
        WK_LOG_ERROR_AT("wk_time_init_full: bad parameter");
        return WK_BAD_PARAMETER;
    }
    const char *fault = nullptr;
    // Years outside the calendar's range would otherwise come back as a
    // clamped date: reject them as invalid.
    if (year < kMinYear || year > kMaxYear)
        fault = "wk_time_init_full: invalid year";
    else if (month < 1 || month > 12)
        fault = "wk_time_init_full: invalid month";
    else if (day < 1 || day > 31)
        fault = "wk_time_init_full: invalid day";
    else if (hour < 0 || hour > 23)
        fault = "wk_time_init_full: invalid hour";
    else if (minute < 0 || minute > 59)
        fault = "wk_time_init_full: invalid minute";
    else if (second < 0 || second > 59)
        fault = "wk_time_init_full: invalid second";
    else if (millisecond < 0 || millisecond > 999)
        fault = "wk_time_init_full: invalid millisecond";
    if (fault) {
        WK_LOG_ERROR_AT("%s", fault);
        return WK_BAD_PARAMETER;
    }
    // Day numbers past the end of the month roll over (2010-04-31 is 2010-05-01).
    const int64_t days = days_from_civil(year, static_cast<unsigned>(month), 1) + (day - 1);
    // Cannot overflow: the checks above bound every term, and days stays within the calendar's
    // range.
    const int64_t ms =
        ((days * kSecondsPerDay + hour * 3600 + minute * 60 + second) * 1000) + millisecond;
    const uint64_t ticks =
        ms < 0 ? 0 : WK_TICKS_1970 + static_cast<uint64_t>(ms) * WK_TICKS_PER_MS;
    // Dates that roll past 9999-12-31 come back clamped, with WK_BAD_PARAMETER from the
    // derivation.
    return wk_time_from_int64(t, ticks);
}

int wk_time_now_utc(wk_time *t)
{
    if (!t)
        return WK_BAD_PARAMETER;
    struct timespec ts;
    // A negative tv_sec lies before 1970 and cannot be stored as ticks.
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) {
        WK_LOG_ERROR_AT("wk_time_now_utc: system clock unavailable");
        return WK_SYSTEM;
    }
    // Nanoseconds are truncated to whole milliseconds.
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
    return wk_time_from_int64(t, WK_TICKS_1970 + ms * WK_TICKS_PER_MS);
}

int wk_time_now_local(wk_time *t)
{
    wk_time utc;
    int st = wk_time_now_utc(&utc);
    if (st)
        return st;
    // A null t is rejected by wk_time_to_local.
    return wk_time_to_local(t, &utc);
}

bool wk_time_is_valid_fields(const wk_time *t)
{
    if (!t || t->year == 0)
        return false;
    // Only years after 1990 pass, and the day is not checked against the month's length, so 1985
    // fails while 2010-02-31 passes.
    bool ok = t->year > 1990 && t->month >= 1 && t->month <= 12 && t->day >= 1 && t->day <= 31 &&
              t->hour < 24 && t->minute < 60 && t->second < 60 && t->millisecond < 1000;
    if (!ok) {
        // The message itself may validate times while it is written; stop the recursion.
        if (++g_invalidNesting <= 4)
            WK_LOG_ERROR_AT("Invalid time: %d/%d/%d %d:%02d:%02d.%03d", t->month, t->day, t->year,
                            t->hour, t->minute, t->second, t->millisecond);
        // The counter is decremented even when nothing was logged, so the depth returns to its
        // earlier value.
        --g_invalidNesting;
    }
    return ok;
}

bool wk_time_is_valid(const wk_time *t)
{
    // A cleared record (ticks 0) is invalid even when its fields were set directly.
    return wk_time_is_valid_fields(t) && t->ticks != 0;
}

int wk_time_add_ms(wk_time *dst, const wk_time *src, int64_t ms)
{
    if (!dst || !src) {
        WK_LOG_ERROR_AT("wk_time_add_ms: NULL parameter");
        return WK_BAD_PARAMETER;
    }
    // Sums below 0 count as 0 and sums past the tick range as its end; the
    // derivation then reports and clamps either way.
    const __int128 sum = static_cast<__int128>(src->ticks) +
                         static_cast<__int128>(ms) * static_cast<__int128>(WK_TICKS_PER_MS);
    uint64_t ticks;
    // Clamping to 0 or UINT64_MAX hands out-of-range sums to wk_time_from_int64, which reports
    // them and clamps them to 1970 or 9999.
    if (sum < 0)
        ticks = 0;
    else if (sum > static_cast<__int128>(UINT64_MAX))
        ticks = UINT64_MAX;
    else
        ticks = static_cast<uint64_t>(sum);
    return wk_time_from_int64(dst, ticks);
}

int wk_time_add_ms_inplace(wk_time *t, int64_t ms)
{
    return wk_time_add_ms(t, t, ms);
}

int wk_time_add_day(wk_time *t)
{
    // Adds exactly 86,400,000 ms, with no regard to daylight-saving changes.
    return wk_time_add_ms(t, t, 86400000);
}

// Seconds beyond this many milliseconds are past any time the calendar holds;
// the limit keeps the multiplication by 1000 from overflowing.
constexpr int64_t kSecondsLimit = INT64_MAX / 1000;

int wk_time_add_seconds(wk_time *t, int64_t seconds)
{
    // Clamping keeps seconds * 1000 within int64_t; a clamped value is still past the calendar, so
    // the result is the last whole second or 1970.
    if (seconds > kSecondsLimit)
        seconds = kSecondsLimit;
    else if (seconds < -kSecondsLimit)
        seconds = -kSecondsLimit;
    return wk_time_add_ms(t, t, seconds * 1000);
}

int wk_time_sub_seconds(wk_time *t, int64_t seconds)
{
    // Clamping first keeps the negation below from overflowing when seconds is INT64_MIN.
    if (seconds < -kSecondsLimit)
        seconds = -kSecondsLimit;
    return wk_time_add_seconds(t, -seconds);
}

int64_t wk_time_diff_ms(const wk_time *a, const wk_time *b)
{
    if (!a || !b) {
        WK_LOG_ERROR_AT("wk_time_diff_ms: NULL parameter");
        return 0;
    }
    // Both tick counts are below 2^63 for every time the calendar holds, but
    // the difference is taken in 128 bits so that no tick count can overflow it.
    const __int128 diff = static_cast<__int128>(b->ticks) - static_cast<__int128>(a->ticks);
    // Division truncates toward zero: a difference of -1.5 ms gives -1.
    return static_cast<int64_t>(diff / static_cast<__int128>(WK_TICKS_PER_MS));
}

// A null time orders before every other one.
static uint64_t ticks_of(const wk_time *t)
{
    // A null pointer counts as tick 0, so it equals a cleared time.
    return t ? t->ticks : 0;
}

bool wk_time_earlier(const wk_time *a, const wk_time *b) { return ticks_of(a) < ticks_of(b); }
bool wk_time_not_later(const wk_time *a, const wk_time *b) { return ticks_of(a) <= ticks_of(b); }
bool wk_time_later(const wk_time *a, const wk_time *b) { return ticks_of(a) > ticks_of(b); }
bool wk_time_equal(const wk_time *a, const wk_time *b) { return ticks_of(a) == ticks_of(b); }

// Returns seconds west of UTC at the given moment, daylight saving included; UTC+2 gives -7200. A
// null time, or one before 1970, uses the current moment, and 0 is returned when localtime_r
// fails.
int wk_time_zone_bias(const wk_time *utc)
{
    time_t when;
    if (utc && utc->ticks >= WK_TICKS_1970)
        when = static_cast<time_t>((utc->ticks - WK_TICKS_1970) / (WK_TICKS_PER_MS * 1000));
    else
        when = time(nullptr);
    struct tm local;
    tzset();
    if (!localtime_r(&when, &local))
        return 0;
    // tm_gmtoff is east of UTC and includes daylight saving time.
    return static_cast<int>(-local.tm_gmtoff);
}

int wk_time_to_local(wk_time *dst, const wk_time *src)
{
    if (!dst || !src)
        return WK_BAD_PARAMETER;
    // local = UTC - bias, so a bias of -7200 adds 7,200,000 ms. The result's ticks hold local wall
    // time, which comparisons against UTC times do not know.
    return wk_time_add_ms(dst, src, -static_cast<int64_t>(wk_time_zone_bias(src)) * 1000);
}

// A null t formats the current UTC time. The text is like "2010-05-01T08:03:09.007" (23
// characters), so outSize must be at least 24.
int wk_time_to_iso(const wk_time *t, char *out, int outSize, int *lengthOut)
{
    wk_time now;
    if (!t) {
        wk_time_now_utc(&now);
        t = &now;
    }
    if (!wk_time_is_valid_fields(t)) {
        WK_LOG_ERROR_AT("Invalid time");
        return WK_BAD_PARAMETER;
    }
    char text[64];
    // Fields that pass validation keep this well inside 64 bytes.
    const int n = snprintf(text, sizeof text, "%d-%02d-%02dT%02d:%02d:%02d.%03d", t->year,
                           t->month, t->day, t->hour, t->minute, t->second, t->millisecond);
    // The output is left untouched when the text does not fit.
    if (!out || n < 0 || n >= outSize) {
        WK_LOG_ERROR_AT("Bad Parameter");
        return WK_BAD_PARAMETER;
    }
    memcpy(out, text, static_cast<size_t>(n) + 1);
    // lengthOut receives the length without the terminating zero.
    if (lengthOut)
        *lengthOut = n;
    return WK_OK;
}
