/*
 * Tests the date, weekly time-of-day range and absolute time range types: their Validate rules and
 * error lines, their ordering inside std::set, containment and overlap at the edges, and their
 * text forms. Every validation case goes through expect_validation, which captures the log and
 * requires that a failure writes exactly one ERROR line located in wk_date.cpp and ending in the
 * expected text. Times are built with make, which also checks that initialising them succeeded.
 * The expected texts assume that the C locale's short date and 24-hour time forms are in effect.
 */
#include "wk_date.h"
#include "wk_log_capture.h"
#include "wk_status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// Hour, minute and second default to 0 and the last argument is always 0; a failed init is
// reported as a test failure, but the zeroed t is still returned.
wk_time make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    wk_time t{};
    EXPECT_EQ(wk_time_init_full(&t, y, mo, d, h, mi, s, 0), WK_OK);
    return t;
}

// Expects status 1 and exactly one ERROR line with the text and a source location,
// or status 0 and no line when text is null.
template <typename Value>
void expect_validation(const Value &value, const char *text)
{
    WkLogCapture log;
    if (!text) {
        EXPECT_EQ(value.Validate(), WK_OK);
        EXPECT_TRUE(log.lines().empty()) << log.dump();
        return;
    }
    EXPECT_EQ(value.Validate(), WK_BAD_PARAMETER);
    ASSERT_EQ(log.lines().size(), 1u) << log.dump();
    const std::string line = log.lines()[0];
    EXPECT_NE(line.find(std::string(" ERROR   at wk_date.cpp:")), std::string::npos) << line;
    // The tail of the line is compared, so the line must end exactly with the text after the
    // thread id, level and location.
    EXPECT_EQ(line.substr(line.size() - std::string(text).size()), text) << line;
}

} // namespace

TEST(Date, Validation)
{
    struct Case {
        CWKDate date;
        const char *error;
    } cases[] = {
        {CWKDate(), "CWKDate invalid year"},
        {CWKDate(1990, 12, 31), "CWKDate invalid year"},
        {CWKDate(1991, 1, 1), nullptr},
        {CWKDate(2100, 2, 31), nullptr}, // the day is only checked against 31
        {CWKDate(2010, 0, 1), "CWKDate invalid month"},
        {CWKDate(2010, 13, 1), "CWKDate invalid month"},
        {CWKDate(2010, 1, 0), "CWKDate invalid day"},
        {CWKDate(2010, 1, 32), "CWKDate invalid day"},
    };
    // These cases show that a default date fails on its year just as 1990 does, that 1991 is the
    // first accepted year, and that February 31 passes.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date.ToString());
        expect_validation(c.date, c.error);
    }
}

TEST(Date, OrderedByYearMonthDay)
{
    std::vector<CWKDate> dates = {{2011, 1, 1}, {2010, 12, 31}, {2010, 2, 28},
                                  {2010, 12, 1}, {2010, 2, 28}, {2009, 12, 31}};
    // The set uses the type's ordering: the duplicate 2010-02-28 collapses, leaving five dates
    // sorted by year, month and day.
    std::set<CWKDate> unique(dates.begin(), dates.end());
    std::vector<std::string> texts;
    for (const auto &d : unique)
        texts.push_back(d.ToString());
    EXPECT_EQ(texts, (std::vector<std::string>{"2009-12-31", "2010-02-28", "2010-12-01",
                                               "2010-12-31", "2011-01-01"}));
    EXPECT_EQ(CWKDate(2010, 2, 28), CWKDate(2010, 2, 28));
    EXPECT_NE(CWKDate(2010, 2, 28), CWKDate(2010, 2, 27));
    EXPECT_LT(CWKDate(2010, 2, 28).Compare(CWKDate(2010, 3, 1)), 0);
    EXPECT_GT(CWKDate(2011, 1, 1).Compare(CWKDate(2010, 12, 31)), 0);
}

TEST(Date, FromTimeAndTexts)
{
    // Building from a time keeps only the date, so 23:59:59 is dropped.
    const CWKDate date(make(2010, 12, 25, 23, 59, 59));
    EXPECT_EQ(date, CWKDate(2010, 12, 25));
    EXPECT_EQ(date.ToString(), "2010-12-25");
    EXPECT_EQ(CWKDate(2039, 1, 5).ToString(), "2039-01-05");
    // The test locale's short date is the C one.
    EXPECT_EQ(date.ToLocaleString(), "12/25/10");
    // Default and invalid dates give an empty locale text rather than a formatted one.
    EXPECT_EQ(CWKDate().ToLocaleString(), "");
    EXPECT_EQ(CWKDate(2010, 13, 1).ToLocaleString(), "");
}

TEST(TimeOfDayRange, Validation)
{
    struct Case {
        CWKTimeOfDayRange range;
        const char *error;
    } cases[] = {
        {CWKTimeOfDayRange(), "CWKTimeOfDayRange invalid day of week"},
        {{8, 8, 0, 9, 0}, "CWKTimeOfDayRange invalid day of week"},
        {{7, 8, 0, 9, 0}, nullptr},
        {{0, 0, 0, 23, 59}, nullptr},
        {{1, 8, 0, 8, 0}, nullptr},
        {{1, 24, 0, 23, 0}, "CWKTimeOfDayRange invalid start hour"},
        {{1, 8, 60, 9, 0}, "CWKTimeOfDayRange invalid start minute"},
        {{1, 8, 0, -1, 0}, "CWKTimeOfDayRange invalid end hour"},
        {{1, 8, 0, 9, 60}, "CWKTimeOfDayRange invalid end minute"},
        {{1, 9, 0, 8, 59}, "CWKTimeOfDayRange start time > end time"},
        {{1, 8, 1, 8, 0}, "CWKTimeOfDayRange start time > end time"},
    };
    // These cases show that days 0..7 are accepted and that a start equal to the end is valid,
    // while a start one minute later than the end is not.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.range.ToString());
        expect_validation(c.range, c.error);
    }
}

TEST(TimeOfDayRange, ContainsBothEndsAndIgnoresTheDay)
{
    const CWKTimeOfDayRange single(1, 8, 0, 8, 0);
    // A range whose start equals its end contains exactly that one minute.
    EXPECT_TRUE(single.Contains(8, 0));
    EXPECT_FALSE(single.Contains(7, 59));
    EXPECT_FALSE(single.Contains(8, 1));

    const CWKTimeOfDayRange morning(3, 8, 30, 10, 15);
    struct Case {
        int h, m;
        bool inside;
    } cases[] = {{8, 29, false}, {8, 30, true}, {9, 0, true}, {10, 15, true}, {10, 16, false},
                 {9, 59, true}};
    for (const auto &c : cases)
        EXPECT_EQ(morning.Contains(c.h, c.m), c.inside) << c.h << ":" << c.m;
    // The time's weekday (a Sunday here) does not matter; seconds do not either.
    EXPECT_TRUE(morning.Contains(make(2024, 7, 14, 10, 15, 59)));

    // Built from a time, the range becomes a one-minute range at that time's hour and minute on
    // the given day, 5.
    const CWKTimeOfDayRange fromTime(5, make(2024, 7, 14, 13, 45));
    EXPECT_EQ(fromTime, CWKTimeOfDayRange(5, 13, 45, 13, 45));
}

TEST(TimeOfDayRange, OverlapsWhenSharingAMinute)
{
    struct Case {
        CWKTimeOfDayRange a, b;
        bool overlap;
    } cases[] = {
        {{1, 8, 0, 10, 0}, {1, 10, 0, 12, 0}, true}, // touching ends share 10:00
        {{1, 8, 0, 9, 59}, {1, 10, 0, 12, 0}, false},
        {{1, 8, 0, 12, 0}, {1, 9, 0, 9, 0}, true}, // nested
        {{1, 9, 0, 9, 0}, {1, 9, 0, 9, 0}, true},
        {{1, 8, 0, 10, 0}, {2, 8, 0, 10, 0}, false}, // another day
        {{7, 0, 0, 23, 59}, {0, 0, 0, 23, 59}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.a.ToString() + " / " + c.b.ToString());
        // Overlap is checked both ways, since it must not depend on which range asks; day 7 and
        // day 0 never overlap, even with identical hours.
        EXPECT_EQ(c.a.Overlaps(c.b), c.overlap);
        EXPECT_EQ(c.b.Overlaps(c.a), c.overlap);
    }
}

TEST(TimeOfDayRange, KeyIsDayAndStart)
{
    std::set<CWKTimeOfDayRange> ranges;
    EXPECT_TRUE(ranges.insert({2, 8, 0, 9, 0}).second);
    // The set's key is the day and start only, so this range with another end is rejected as a
    // duplicate.
    EXPECT_FALSE(ranges.insert({2, 8, 0, 17, 0}).second); // same day and start
    EXPECT_TRUE(ranges.insert({1, 23, 0, 23, 59}).second);
    EXPECT_TRUE(ranges.insert({2, 7, 59, 7, 59}).second);
    EXPECT_TRUE(ranges.insert({2, 8, 1, 8, 5}).second);
    std::vector<std::string> texts;
    for (const auto &r : ranges)
        texts.push_back(r.ToString());
    // The order is day first, then start: Monday, day 1, at 23:00 comes before Tuesday, day 2, at
    // 07:59.
    EXPECT_EQ(texts, (std::vector<std::string>{"Monday 23:00 to 23:59", "Tuesday 07:59 to 07:59",
                                               "Tuesday 08:00 to 09:00", "Tuesday 08:01 to 08:05"}));
    // Equality compares the ends too, unlike the set ordering, so these two are unequal though the
    // set treats them as one key.
    EXPECT_NE(CWKTimeOfDayRange(2, 8, 0, 9, 0), CWKTimeOfDayRange(2, 8, 0, 17, 0));
}

TEST(TimeOfDayRange, Texts)
{
    const char *names[] = {"Sunday",   "Monday", "Tuesday",  "Wednesday", "Thursday",
                           "Friday",   "Saturday", "Holiday"};
    for (int day = 0; day <= 7; ++day)
        EXPECT_EQ(CWKTimeOfDayRange::DayName(day), names[day]);
    // Days outside 0..7 are written as their number.
    EXPECT_EQ(CWKTimeOfDayRange::DayName(8), "8");
    EXPECT_EQ(CWKTimeOfDayRange::DayName(-1), "-1");

    const CWKTimeOfDayRange range(7, 0, 5, 23, 59);
    EXPECT_EQ(range.StartText(), "00:05");
    EXPECT_EQ(range.EndText(), "23:59");
    EXPECT_EQ(range.RangeText(), "00:05 to 23:59");
    EXPECT_EQ(range.ToString(), "Holiday 00:05 to 23:59");
}

TEST(TimeRange, Validation)
{
    const wk_time early = make(2024, 1, 1, 8);
    const wk_time late = make(2039, 1, 1, 8);
    const wk_time unset{};
    // The fields are set directly instead of through wk_time_init_full, so the range's own check
    // meets a 1980 date with non-zero ticks.
    wk_time old{};
    old.year = 1980;
    old.month = 1;
    old.day = 1;
    old.ticks = 1;
    struct Case {
        CWKTimeRange range;
        const char *error;
    } cases[] = {
        {{early, late}, nullptr},
        {CWKTimeRange(), "CWKTimeRange invalid start time"},
        {{unset, late}, "CWKTimeRange invalid start time"},
        {{early, unset}, "CWKTimeRange invalid end time"},
        {{early, early}, "CWKTimeRange start time not < end time"},
        {{late, early}, "CWKTimeRange start time not < end time"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error ? c.error : "valid");
        expect_validation(c.range, c.error);
    }
    // A start that fails the field test logs that too, then the range's own text.
    WkLogCapture log;
    EXPECT_EQ(CWKTimeRange(old, late).Validate(), WK_BAD_PARAMETER);
    EXPECT_EQ(log.count("Invalid time: 1/1/1980"), 1) << log.dump();
    EXPECT_EQ(log.count("CWKTimeRange invalid start time"), 1) << log.dump();
}

TEST(TimeRange, ContainsBothEndsAndTexts)
{
    const wk_time start = make(2024, 7, 15, 14, 30, 5);
    const wk_time end = make(2024, 7, 16, 9, 0, 0);
    const CWKTimeRange range(start, end);
    wk_time before = start;
    // One millisecond on either side of the ends shows that Contains includes both ends exactly
    // and nothing beyond them.
    wk_time_add_ms_inplace(&before, -1);
    wk_time after = end;
    wk_time_add_ms_inplace(&after, 1);
    EXPECT_TRUE(range.Contains(start));
    EXPECT_TRUE(range.Contains(end));
    EXPECT_FALSE(range.Contains(before));
    EXPECT_FALSE(range.Contains(after));

    EXPECT_EQ(range, CWKTimeRange(start, end));
    EXPECT_NE(range, CWKTimeRange(start, after));

    // Dates use the C locale's month/day/two-digit-year form, and times use 24 hours with seconds.
    EXPECT_EQ(range.StartDateText(), "07/15/24");
    EXPECT_EQ(range.StartTimeText(), "14:30:05");
    EXPECT_EQ(range.EndDateText(), "07/16/24");
    EXPECT_EQ(range.EndTimeText(), "09:00:00");
    // A default range has an unset start, so its date text is empty.
    EXPECT_EQ(CWKTimeRange().StartDateText(), "");
}
