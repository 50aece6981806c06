/*
 * Tests the calendar time library, whose records hold calendar fields, a weekday and a tick count.
 * The tests cover conversion between fields and ticks, rolling a day past its month, rejection of
 * bad fields, and arithmetic that clamps instead of wrapping. They also cover validity checks and
 * their log messages, ISO text output, the current time, and the time-zone bias. Helpers build
 * records from fields or ticks from Unix seconds, and format records with or without the validity
 * test. A fixture sets TZ for each zone test and puts the caller's value back afterwards.
 */
#include "wk_log.h"
#include "wk_log_capture.h"
#include "wk_status.h"
#include "wk_time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Ticks of a UTC instant given as seconds since 1970.
uint64_t ticks_of_unix(int64_t seconds, int ms = 0)
{
    // Milliseconds since 1970 are scaled to ticks and offset by the tick count of 1970-01-01. For
    // example, seconds 1 and ms 5 give WK_TICKS_1970 + 1005 * WK_TICKS_PER_MS.
    return WK_TICKS_1970 + static_cast<uint64_t>(seconds * 1000 + ms) * WK_TICKS_PER_MS;
}

std::string iso(const wk_time &t)
{
    // The buffer starts as an empty string, so a call that writes nothing still returns defined
    // text.
    char text[64] = "";
    EXPECT_EQ(wk_time_to_iso(&t, text, sizeof text, nullptr), WK_OK);
    return text;
}

// The fields as text, without the validity test that wk_time_to_iso makes
// (years up to 1990 are not valid times, yet the calendar holds them).
std::string fields(const wk_time &t)
{
    char text[64];
    snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour,
             t.minute, t.second, t.millisecond);
    return text;
}

wk_time make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    // The record is value-initialised, so every field is zero before the call; a rejection is
    // reported as a test failure but the record is still returned.
    wk_time t{};
    EXPECT_EQ(wk_time_init_full(&t, y, mo, d, h, mi, s, ms), WK_OK);
    return t;
}

} // namespace

// Calendar fields to ticks and back, checked against independently known
// instants: leap days of 2000 and 2024, the first second past 31-bit time,
// dates beyond 2038 and the calendar's last second.
TEST(TimeCalendar, FieldsAndTicksAgree)
{
    struct Case {
        int y, mo, d, h, mi, s, ms;
        int64_t unixSeconds;
        // The weekday counts from Sunday as 0: 1970-01-01 was a Thursday and is given as 4.
        int weekday;
    } cases[] = {
        {1970, 1, 1, 0, 0, 0, 0, 0, 4},
        {2000, 2, 29, 0, 0, 0, 0, 951782400, 2},
        {2024, 2, 29, 7, 5, 9, 42, 1709190309, 4},
        {2038, 1, 19, 3, 14, 8, 0, 2147483648LL, 2},
        {2039, 6, 15, 12, 0, 0, 0, 2191752000LL, 3},
        {2100, 3, 1, 0, 0, 0, 0, 4107542400LL, 1},
        {2100, 12, 31, 23, 59, 59, 999, 4133980799LL, 5},
        {9999, 12, 31, 23, 59, 59, 0, 253402300799LL, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.mo) + "-" + std::to_string(c.d));
        wk_time t = make(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms);
        // 2147483648 is 2^31 seconds, the first instant past signed 32-bit time.
        EXPECT_EQ(t.ticks, ticks_of_unix(c.unixSeconds, c.ms));
        EXPECT_EQ(t.weekday, c.weekday);

        wk_time back{};
        // Converting the ticks back must give every field again, and the two records must then
        // compare equal.
        EXPECT_EQ(wk_time_from_int64(&back, t.ticks), WK_OK);
        EXPECT_EQ(back.year, c.y);
        EXPECT_EQ(back.month, c.mo);
        EXPECT_EQ(back.day, c.d);
        EXPECT_EQ(back.hour, c.h);
        EXPECT_EQ(back.minute, c.mi);
        EXPECT_EQ(back.second, c.s);
        EXPECT_EQ(back.millisecond, c.ms);
        EXPECT_TRUE(wk_time_equal(&t, &back));
    }
}

// A day past the end of its month moves into the next month, by the true
// Gregorian leap years (2100 is not a leap year, 2000 and 2024 are).
TEST(TimeCalendar, DayPastMonthEndRollsOver)
{
    struct Case {
        int y, mo, d;
        const char *expected;
    } cases[] = {
        {2010, 4, 31, "2010-05-01T00:00:00.000"}, {2010, 2, 31, "2010-03-03T00:00:00.000"},
        {2000, 2, 30, "2000-03-01T00:00:00.000"}, {2024, 2, 30, "2024-03-01T00:00:00.000"},
        {2100, 2, 29, "2100-03-01T00:00:00.000"}, {2039, 12, 31, "2039-12-31T00:00:00.000"},
    };
    // 2010-02-31 is three days past 28 February, so it becomes 03-03. 2100-02-29 becomes 03-01
    // because 2100 is divisible by 100 but not by 400. Day 31 in April is accepted and rolled
    // over, while day 32 is rejected by the next test.
    for (const auto &c : cases)
        EXPECT_EQ(iso(make(c.y, c.mo, c.d)), c.expected);
}

// Each rejected field is named, status 1, and the output keeps its value.
TEST(TimeCalendar, InitRejectsBadFieldsWithoutTouchingOutput)
{
    struct Case {
        int y, mo, d, h, mi, s, ms;
        const char *message;
    } cases[] = {
        {0, 1, 1, 0, 0, 0, 0, "wk_time_init_full: invalid year"},
        {-5, 1, 1, 0, 0, 0, 0, "wk_time_init_full: invalid year"},
        {1969, 12, 31, 0, 0, 0, 0, "wk_time_init_full: invalid year"},
        {10000, 1, 1, 0, 0, 0, 0, "wk_time_init_full: invalid year"},
        {2010, 0, 1, 0, 0, 0, 0, "wk_time_init_full: invalid month"},
        {2010, 13, 1, 0, 0, 0, 0, "wk_time_init_full: invalid month"},
        {2010, 1, 0, 0, 0, 0, 0, "wk_time_init_full: invalid day"},
        {2010, 1, 32, 0, 0, 0, 0, "wk_time_init_full: invalid day"},
        {2010, 1, 1, 24, 0, 0, 0, "wk_time_init_full: invalid hour"},
        {2010, 1, 1, -1, 0, 0, 0, "wk_time_init_full: invalid hour"},
        {2010, 1, 1, 0, 60, 0, 0, "wk_time_init_full: invalid minute"},
        {2010, 1, 1, 0, 0, 60, 0, "wk_time_init_full: invalid second"},
        {2010, 1, 1, 0, 0, 0, 1000, "wk_time_init_full: invalid millisecond"},
        // The first bad field in the documented order is the one reported.
        {2010, 13, 40, 25, 0, 0, 0, "wk_time_init_full: invalid month"},
    };
    // A known record that is not all zero, so any write by a failed init would show up.
    const wk_time before = make(2020, 6, 1, 12, 30, 0, 5);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        WkLogCapture log;
        wk_time t = before;
        EXPECT_EQ(wk_time_init_full(&t, c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms), WK_BAD_PARAMETER);
        EXPECT_EQ(log.count(c.message), 1) << log.dump();
        // Each rejection logs exactly one line, naming only the first bad field.
        EXPECT_EQ(log.lines().size(), 1u) << log.dump();
        // The byte comparison shows that a failed init left the output record as it was.
        EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);
    }
}

TEST(TimeArithmetic, CarriesAcrossDayMonthYearAndLeapDay)
{
    struct Case {
        wk_time from;
        int64_t ms;
        const char *expected;
        int weekday;
    } cases[] = {
        {make(2010, 6, 15, 23, 59, 59, 999), 1, "2010-06-16T00:00:00.000", 3},
        {make(2099, 12, 31, 23, 59, 59, 999), 1, "2100-01-01T00:00:00.000", 5},
        {make(2024, 2, 28, 12, 0, 0, 0), 86400000, "2024-02-29T12:00:00.000", 4},
        {make(2100, 2, 28, 12, 0, 0, 0), 86400000, "2100-03-01T12:00:00.000", 1},
        {make(2038, 1, 19, 3, 14, 7, 500), 1000, "2038-01-19T03:14:08.500", 2},
        {make(2038, 1, 19, 3, 14, 8, 0), -1, "2038-01-19T03:14:07.999", 2},
        {make(2024, 3, 1, 0, 0, 0, 0), -1, "2024-02-29T23:59:59.999", 4},
        {make(2100, 12, 31, 0, 0, 0, 0), 86399999, "2100-12-31T23:59:59.999", 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        wk_time result{};
        // The result goes into a separate record. diff_ms(from, result) is result minus from, so
        // it gives back the amount added, including the -1 cases.
        EXPECT_EQ(wk_time_add_ms(&result, &c.from, c.ms), WK_OK);
        EXPECT_EQ(iso(result), c.expected);
        EXPECT_EQ(result.weekday, c.weekday);
        EXPECT_EQ(wk_time_diff_ms(&c.from, &result), c.ms);
    }
}

TEST(TimeArithmetic, DayAndSecondSteps)
{
    // One day after this time is 2038-01-19T03:14:08, the instant 2^31 seconds after 1970.
    wk_time t = make(2038, 1, 18, 3, 14, 8);
    const wk_time start = t;
    EXPECT_EQ(wk_time_add_day(&t), WK_OK);
    EXPECT_EQ(iso(t), "2038-01-19T03:14:08.000");
    EXPECT_EQ(wk_time_diff_ms(&start, &t), 86400000);
    EXPECT_EQ(wk_time_diff_ms(&t, &start), -86400000);
    EXPECT_TRUE(wk_time_earlier(&start, &t));
    EXPECT_FALSE(wk_time_later(&start, &t));

    EXPECT_EQ(wk_time_add_seconds(&t, 365LL * 86400), WK_OK);
    EXPECT_EQ(iso(t), "2039-01-19T03:14:08.000");
    // 365 days forward and then 366 days back ends one day before, which is the start value again.
    EXPECT_EQ(wk_time_sub_seconds(&t, 365LL * 86400 + 86400), WK_OK);
    EXPECT_EQ(iso(t), "2038-01-18T03:14:08.000");
    EXPECT_TRUE(wk_time_equal(&t, &start));

    wk_time inPlace = make(2010, 1, 1);
    EXPECT_EQ(wk_time_add_ms_inplace(&inPlace, 1500), WK_OK);
    EXPECT_EQ(iso(inPlace), "2010-01-01T00:00:01.500");
}

// Tick counts the calendar cannot show are reported and clamped, never
// wrapped: before 1970, beyond 9999, and sums that would overflow.
TEST(TimeArithmetic, OutOfRangeTicksClamp)
{
    WkLogCapture log;
    wk_time t{};
    // Tick 0 lies before 1970, so the record is clamped to the 1970 start and WK_BAD_PARAMETER is
    // returned. fields() is used here because the ISO formatter rejects years up to 1990.
    EXPECT_EQ(wk_time_from_int64(&t, 0), WK_BAD_PARAMETER);
    EXPECT_EQ(fields(t), "1970-01-01T00:00:00.000");
    EXPECT_EQ(t.ticks, WK_TICKS_1970);

    // The largest tick count clamps to the calendar's last whole second, 9999-12-31T23:59:59.000.
    EXPECT_EQ(wk_time_from_int64(&t, UINT64_MAX), WK_BAD_PARAMETER);
    EXPECT_EQ(iso(t), "9999-12-31T23:59:59.000");
    EXPECT_EQ(log.count("WARNING: set_wk_time_from_int64 bad secs"), 1) << log.dump();

    wk_time late = make(9999, 12, 31, 23, 0, 0);
    // Adding INT64_MAX milliseconds would overflow, so the sum clamps to that same last second;
    // INT64_MIN clamps to the 1970 start instead.
    EXPECT_EQ(wk_time_add_ms_inplace(&late, INT64_MAX), WK_BAD_PARAMETER);
    EXPECT_EQ(iso(late), "9999-12-31T23:59:59.000");
    wk_time early = make(1970, 1, 2);
    EXPECT_EQ(wk_time_add_ms_inplace(&early, INT64_MIN), WK_BAD_PARAMETER);
    EXPECT_EQ(fields(early), "1970-01-01T00:00:00.000");
    // Converting INT64_MAX seconds to milliseconds would overflow too; the result clamps to year
    // 9999.
    EXPECT_EQ(wk_time_add_seconds(&early, INT64_MAX), WK_BAD_PARAMETER);
    EXPECT_EQ(early.year, 9999);
}

TEST(TimeArithmetic, SubMillisecondTicksAreDropped)
{
    wk_time t{};
    const uint64_t ticks = ticks_of_unix(1709190309, 42);
    // The test relies on 9999 ticks being less than one millisecond, so the stored ticks are
    // rounded down to the millisecond.
    EXPECT_EQ(wk_time_from_int64(&t, ticks + 9999), WK_OK);
    EXPECT_EQ(t.ticks, ticks);
    EXPECT_EQ(t.millisecond, 42);
}

TEST(TimeValidity, UnsetIsSilentOthersAreLogged)
{
    WkLogCapture log;
    wk_time unset{};
    // An all-zero record and a null pointer are both invalid, yet neither one logs anything.
    EXPECT_FALSE(wk_time_is_valid(&unset));
    EXPECT_FALSE(wk_time_is_valid_fields(&unset));
    EXPECT_FALSE(wk_time_is_valid(nullptr));
    EXPECT_TRUE(log.lines().empty()) << log.dump();

    // Year 1990 builds without error but does not pass the validity test. The message prints the
    // fields as month/day/year h:mm:ss.mmm.
    wk_time old = make(1990, 12, 31, 8, 5, 3, 7);
    EXPECT_FALSE(wk_time_is_valid(&old));
    EXPECT_EQ(log.count("Invalid time: 12/31/1990 8:05:03.007"), 1) << log.dump();

    // Fields alone may pass while the full test wants a tick count.
    wk_time fieldsOnly{};
    fieldsOnly.year = 2010;
    fieldsOnly.month = 1;
    fieldsOnly.day = 1;
    // With only the fields set and no tick count, the field test passes but the full test fails.
    EXPECT_TRUE(wk_time_is_valid_fields(&fieldsOnly));
    EXPECT_FALSE(wk_time_is_valid(&fieldsOnly));

    wk_time good = make(2024, 2, 29);
    EXPECT_TRUE(wk_time_is_valid(&good));
}

namespace {

// A log hook that validates a bad time again while it writes the message
// about one, as a log writer stamping its lines might.
struct NestingHook {
    int invalidLines = 0;
    // Each "Invalid time:" line makes the hook validate another bad record, which logs again from
    // inside the hook. Year 1980 is set so the record is not treated as unset and silently passed
    // over.
    static int write(void *self, const wk_time *, const char *line)
    {
        auto *hook = static_cast<NestingHook *>(self);
        if (std::strstr(line, "Invalid time:")) {
            ++hook->invalidLines;
            wk_time bad{};
            bad.year = 1980;
            wk_time_is_valid_fields(&bad);
        }
        return WK_OK;
    }
};

} // namespace

TEST(TimeValidity, MessageRecursionStopsAtFourLevels)
{
    NestingHook nesting;
    WkLogHook hook{};
    hook.userData = &nesting;
    hook.write = &NestingHook::write;
    // The previous hook is kept and restored before the checks, so logging in later tests goes
    // back to its earlier target.
    WkLogHook *previous = wk_log_exchange_hook(&hook);
    wk_time bad{};
    bad.year = 1980;
    EXPECT_FALSE(wk_time_is_valid_fields(&bad));
    wk_log_exchange_hook(previous);
    // The outer check plus three nested ones: the fifth nested message is never written.
    EXPECT_EQ(nesting.invalidLines, 4);
}

TEST(TimeIso, FormatsAndRejects)
{
    wk_time t = make(2024, 2, 9, 7, 5, 9, 42);
    char out[32];
    int length = -1;
    EXPECT_EQ(wk_time_to_iso(&t, out, sizeof out, &length), WK_OK);
    EXPECT_STREQ(out, "2024-02-09T07:05:09.042");
    // 23 is the length of "YYYY-MM-DDTHH:MM:SS.mmm", without the terminator.
    EXPECT_EQ(length, 23);

    // The current time when none is given.
    EXPECT_EQ(wk_time_to_iso(nullptr, out, sizeof out, &length), WK_OK);
    EXPECT_EQ(length, 23);
    EXPECT_EQ(out[10], 'T');

    WkLogCapture log;
    // 23 bytes hold the characters but not the terminator, so the call is rejected and the buffer
    // stays untouched.
    char small[23];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(wk_time_to_iso(&t, small, sizeof small, &length), WK_BAD_PARAMETER);
    EXPECT_EQ(small[0], 'x');
    EXPECT_EQ(log.count("Bad Parameter"), 1) << log.dump();
    EXPECT_EQ(wk_time_to_iso(&t, nullptr, 0, nullptr), WK_BAD_PARAMETER);

    wk_time unset{};
    // The formatter logs "Invalid time" for an unset record, even though wk_time_is_valid stays
    // silent on one.
    EXPECT_EQ(wk_time_to_iso(&unset, out, sizeof out, nullptr), WK_BAD_PARAMETER);
    EXPECT_EQ(log.count("Invalid time"), 1) << log.dump();
}

TEST(TimeNow, UtcIsCurrentAndValid)
{
    wk_time now{};
    ASSERT_EQ(wk_time_now_utc(&now), WK_OK);
    EXPECT_TRUE(wk_time_is_valid(&now));
    // time() gives whole seconds, so a 2000 ms margin covers that truncation and the gap between
    // the two readings.
    const int64_t systemMs = static_cast<int64_t>(time(nullptr)) * 1000;
    const int64_t ours = static_cast<int64_t>((now.ticks - WK_TICKS_1970) / WK_TICKS_PER_MS);
    EXPECT_LT(std::llabs(ours - systemMs), 2000);
}

// Runs each test in a fixed time zone and puts the caller's zone back.
class TimeZone : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Records whether TZ was set at all, so TearDown can unset it again rather than leave it
        // empty.
        const char *tz = getenv("TZ");
        m_hadTz = tz != nullptr;
        if (tz)
            m_savedTz = tz;
    }
    void TearDown() override
    {
        if (m_hadTz)
            setenv("TZ", m_savedTz.c_str(), 1);
        else
            unsetenv("TZ");
        // tzset makes the C library read TZ again after the restore; use() does the same after
        // each change.
        tzset();
    }
    static void use(const char *tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }

private:
    bool m_hadTz = false;
    std::string m_savedTz;
};

TEST_F(TimeZone, BiasFollowsTheZoneAndDaylightSaving)
{
    struct Case {
        const char *tz;
        wk_time utc;
        // The bias is UTC minus local time in seconds: CET in winter gives -3600, EST gives
        // +18000, and +05:30 gives -19800.
        int bias;
    } cases[] = {
        {"UTC0", make(2024, 7, 15, 12), 0},
        // Central European rules written out, so the test does not need the zone database.
        {"CET-1CEST,M3.5.0,M10.5.0/3", make(2024, 1, 15, 12), -3600},
        {"CET-1CEST,M3.5.0,M10.5.0/3", make(2024, 7, 15, 12), -7200},
        // The switch to summer time, 2024-03-31 01:00 UTC, to the second.
        {"CET-1CEST,M3.5.0,M10.5.0/3", make(2024, 3, 31, 0, 59, 59), -3600},
        {"CET-1CEST,M3.5.0,M10.5.0/3", make(2024, 3, 31, 1, 0, 0), -7200},
        {"CET-1CEST,M3.5.0,M10.5.0/3", make(2039, 7, 1, 12), -7200},
        {"EST5EDT,M3.2.0,M11.1.0", make(2024, 1, 15, 12), 18000},
        {"EST5EDT,M3.2.0,M11.1.0", make(2024, 7, 15, 12), 14400},
        {"<+0530>-5:30", make(2024, 7, 15, 12), -19800},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + iso(c.utc));
        use(c.tz);
        EXPECT_EQ(wk_time_zone_bias(&c.utc), c.bias);
    }
}

TEST_F(TimeZone, NamedZoneFromTheSystem)
{
    use("Europe/Paris");
    const wk_time winter = make(2024, 1, 15, 12);
    const wk_time summer = make(2024, 7, 15, 12);
    // A zero bias in January means the zone name did not resolve, so the test is skipped.
    if (wk_time_zone_bias(&winter) == 0)
        GTEST_SKIP() << "no zone database on this machine";
    EXPECT_EQ(wk_time_zone_bias(&winter), -3600);
    EXPECT_EQ(wk_time_zone_bias(&summer), -7200);
}

TEST_F(TimeZone, ToLocalSubtractsTheBiasOfThatInstant)
{
    use("CET-1CEST,M3.5.0,M10.5.0/3");
    // 23:30 UTC in summer has a bias of -7200, so local time is 01:30 the next day. The winter
    // case crosses into 2025 with one hour.
    const wk_time summer = make(2024, 7, 15, 23, 30);
    wk_time local{};
    EXPECT_EQ(wk_time_to_local(&local, &summer), WK_OK);
    EXPECT_EQ(iso(local), "2024-07-16T01:30:00.000");
    const wk_time winter = make(2024, 12, 31, 23, 30);
    EXPECT_EQ(wk_time_to_local(&local, &winter), WK_OK);
    EXPECT_EQ(iso(local), "2025-01-01T00:30:00.000");

    use("UTC0");
    wk_time nowLocal{}, nowUtc{};
    EXPECT_EQ(wk_time_now_local(&nowLocal), WK_OK);
    EXPECT_EQ(wk_time_now_utc(&nowUtc), WK_OK);
    // In UTC the two clocks read the same zone: they differ only by the time
    // between the two readings, never by an hour.
    EXPECT_LT(std::llabs(wk_time_diff_ms(&nowLocal, &nowUtc)), 30 * 60 * 1000);
}
