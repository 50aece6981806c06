/*
 * Tests the weekly schedule: adding and deleting time-of-day ranges, with their status codes and
 * log messages, and membership checks by weekday and holiday flag. It also covers name-length
 * limits, the use count across copy and assignment, XML output and its failures, and cloning in
 * the AMS subclass. Each test builds its own schedules. A log capture is constructed just before
 * the call whose messages it checks.
 */
#include "CAmsSchedule.h"
#include "sched_test_util.h"
#include "wk_log_capture.h"

#include <gtest/gtest.h>

namespace {

// Day numbers as ranges take them. Day 7 holds the ranges that apply on holidays, and day 8 is
// refused as invalid, as a case below shows.
enum { SUN = 0, MON = 1, TUE = 2, HOLIDAY = 7 };

// Joins each range's ToString with ", " in the order GetTimeRanges returns them. An empty schedule
// gives an empty string.
std::string RangesText(const CWKSchedule &s)
{
    std::string out;
    for (const auto &r : s.GetTimeRanges())
        out += (out.empty() ? "" : ", ") + r.ToString();
    return out;
}

// One add attempt: status 0 means added, 43 means overlap, 1 means an invalid range. A null
// logText skips the log check.
struct AddCase {
    CWKTimeOfDayRange range;
    int status;
    const char *logText; // expected in the log, or null
};

TEST(Schedule, AddTimeRangeAgainstMondayMorning)
{
    // The schedule already holds Monday 08:00 to 12:00 with both ends inclusive. So 12:00 to 13:00
    // and 07:00 to 08:00 share a minute and collide, while 12:01 and 07:59 only touch it.
    const AddCase cases[] = {
        {{MON, 12, 0, 13, 0}, 43, "CWKSchedule::AddTimeRange range overlaps another in schedule"}, // touches the end
        {{MON, 7, 0, 8, 0}, 43, "range overlaps"},                                                 // touches the start
        {{MON, 9, 0, 10, 0}, 43, "range overlaps"},                                                // inside
        {{MON, 7, 0, 13, 0}, 43, "range overlaps"},                                                // around
        {{MON, 12, 1, 13, 0}, 0, nullptr},
        {{MON, 6, 0, 7, 59}, 0, nullptr},
        {{TUE, 8, 0, 12, 0}, 0, nullptr},
        {{SUN, 23, 59, 23, 59}, 0, nullptr},
        {{MON, 8, 1, 8, 0}, 1, "CWKTimeOfDayRange start time > end time"},
        {{8, 8, 0, 9, 0}, 1, "CWKTimeOfDayRange invalid day of week"},
        {{MON, 24, 0, 24, 0}, 1, "CWKTimeOfDayRange invalid start hour"},
    };
    // A fresh schedule per case keeps one case's add from changing the next case's outcome.
    for (const AddCase &c : cases) {
        SCOPED_TRACE(c.range.ToString());
        CWKSchedule s(1, "Week");
        ASSERT_EQ(s.AddTimeRange({MON, 8, 0, 12, 0}), 0);
        WkLogCapture log;
        EXPECT_EQ(s.AddTimeRange(c.range), c.status);
        // A refused range must leave the schedule unchanged at its single range.
        EXPECT_EQ(s.GetTimeRanges().size(), c.status == 0 ? 2u : 1u);
        if (c.logText) {
            EXPECT_TRUE(log.contains(c.logText)) << log.dump();
        }
    }
}

// A range may start and end in the same minute. Here 08:00 to 08:00 is one minute, and 07:59 and
// 08:01 sit next to it without overlapping.
TEST(Schedule, OneMinuteRangeAndNeighbours)
{
    CWKSchedule s(1, "Week");
    EXPECT_EQ(s.AddTimeRange({MON, 8, 0, 8, 0}), 0);
    EXPECT_EQ(s.AddTimeRange({MON, 8, 1, 9, 0}), 0);
    EXPECT_EQ(s.AddTimeRange({MON, 7, 0, 7, 59}), 0);
    EXPECT_EQ(s.AddTimeRange({MON, 8, 0, 8, 0}), 43);
    // A range that starts earlier on the same day and ends inside a later one.
    EXPECT_EQ(s.AddTimeRange({MON, 6, 0, 8, 30}), 43);
    // Ranges come back ordered by start, not by insertion: 07:00 was added third but is listed
    // first.
    EXPECT_EQ(RangesText(s), "Monday 07:00 to 07:59, Monday 08:00 to 08:00, Monday 08:01 to 09:00");
}

// DeleteTimeRange finds a range by day and start. The end is ignored, but the range passed in must
// still be valid.
TEST(Schedule, DeleteByKeyIgnoresTheEnd)
{
    CWKSchedule s(1, "Week");
    ASSERT_EQ(s.AddTimeRange({MON, 8, 0, 12, 0}), 0);
    ASSERT_EQ(s.AddTimeRange({TUE, 8, 0, 12, 0}), 0);
    {
        WkLogCapture log;
        EXPECT_EQ(s.DeleteTimeRange({MON, 8, 30, 9, 0}), 24);
        EXPECT_TRUE(log.contains("CWKSchedule::DeleteTimeRange not in list"));
        // Start after end is refused with 1 rather than reported as not in list.
        EXPECT_EQ(s.DeleteTimeRange({MON, 9, 0, 8, 0}), 1);
    }
    EXPECT_EQ(s.GetTimeRanges().size(), 2u);
    // Removes the stored 08:00 to 12:00, since day and start match although the end differs.
    EXPECT_EQ(s.DeleteTimeRange({MON, 8, 0, 9, 0}), 0);
    EXPECT_EQ(RangesText(s), "Tuesday 08:00 to 12:00");
}

// Range ends hold through the whole last minute: 12:00:59 is inside 08:00 to 12:00, and 12:01:00
// is outside.
TEST(Schedule, IsInScheduleByWeekdayAndHoliday)
{
    CWKSchedule s(1, "Week");
    ASSERT_EQ(s.AddTimeRange({MON, 8, 0, 12, 0}), 0);
    ASSERT_EQ(s.AddTimeRange({MON, 14, 0, 15, 0}), 0);
    ASSERT_EQ(s.AddTimeRange({HOLIDAY, 10, 0, 11, 0}), 0);
    // 2024-03-11 is a Monday.
    struct {
        int hour, minute, second;
        bool holiday;
        bool expected;
    } cases[] = {
        {8, 0, 0, false, true},   {12, 0, 59, false, true}, {12, 1, 0, false, false},
        {13, 0, 0, false, false}, {14, 30, 0, false, true}, {7, 59, 59, false, false},
        // On a holiday only the holiday ranges count.
        {8, 0, 0, true, false},   {10, 30, 0, true, true},  {11, 0, 59, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute << ":" << c.second << " holiday " << c.holiday);
        // The second argument says whether the given date counts as a holiday.
        EXPECT_EQ(s.IsInSchedule(MakeTime(2024, 3, 11, c.hour, c.minute, c.second), c.holiday), c.expected);
    }
    // Tuesday has no ranges; Sunday (before Monday in key order) neither.
    EXPECT_FALSE(s.IsInSchedule(MakeTime(2024, 3, 12, 9, 0), false));
    EXPECT_FALSE(s.IsInSchedule(MakeTime(2024, 3, 10, 9, 0), false));
}

// A schedule with only a holiday range matches at noon on each day from 10 to 16 March when the
// holiday flag is set, and on none of them otherwise. A schedule without ranges matches nothing,
// even on a holiday.
TEST(Schedule, HolidayOnlySchedule)
{
    CWKSchedule s(1, "Holidays");
    ASSERT_EQ(s.AddTimeRange({HOLIDAY, 0, 0, 23, 59}), 0);
    for (int day = 10; day <= 16; ++day) {
        EXPECT_FALSE(s.IsInSchedule(MakeTime(2024, 3, day, 12, 0), false)) << day;
        EXPECT_TRUE(s.IsInSchedule(MakeTime(2024, 3, day, 12, 0), true)) << day;
    }
    EXPECT_FALSE(CWKSchedule(2, "Empty").IsInSchedule(MakeTime(2024, 3, 10, 12, 0), true));
}

// Names of 128 characters are accepted, while 129 characters or an empty name throw status 1. The
// thrown text is also written to the log.
TEST(Schedule, NameLength)
{
    EXPECT_NO_THROW(CWKSchedule(1, std::string(128, 'x')));
    for (const std::string &bad : {std::string(129, 'x'), std::string()}) {
        WkLogCapture log;
        std::string text;
        EXPECT_EQ(ThrownStatus([&] { CWKSchedule s(1, bad); }, &text), 1);
        EXPECT_EQ(text, "CWKSchedule::CWKSchedule invalid schedule name length");
        EXPECT_TRUE(log.contains(text));
    }
}

// A copy starts with use count 0. Assignment takes id, name and ranges from the source but keeps
// the target's own use count, 2 here, not a's 1.
TEST(Schedule, CopyAndAssignKeepUseCounts)
{
    CWKSchedule a(1, "A");
    ASSERT_EQ(a.AddTimeRange({MON, 8, 0, 9, 0}), 0);
    a.IncrementUseCount();
    CWKSchedule copy(a);
    EXPECT_EQ(copy.GetUseCount(), 0);
    EXPECT_EQ(RangesText(copy), RangesText(a));

    CWKSchedule b(2, "B");
    b.IncrementUseCount();
    b.IncrementUseCount();
    b = a;
    EXPECT_EQ(b.GetUseCount(), 2);
    EXPECT_EQ(b.GetId(), 1);
    EXPECT_EQ(b.GetName(), "A");
    EXPECT_EQ(RangesText(b), "Monday 08:00 to 09:00");
}

// Entries are written ordered by day, so the holiday range (day 7) comes last though added first.
// Times appear as HH:MM, and the name keeps its "&" as given.
TEST(Schedule, ToXml)
{
    CWKSchedule s(5, "Nuit & jour");
    ASSERT_EQ(s.AddTimeRange({HOLIDAY, 0, 0, 23, 59}), 0);
    ASSERT_EQ(s.AddTimeRange({MON, 8, 5, 9, 0}), 0);
    XmlParent xml;
    xmlNodePtr node = s.ToXml(xml.root, "schedule");
    EXPECT_EQ(XmlShape(xml.root),
              "req{schedule{id=5;name=Nuit & jour;"
              "scheduleEntry{dayOfWeek=1;startTime=08:05;endTime=09:00};"
              "scheduleEntry{dayOfWeek=7;startTime=00:00;endTime=23:59}}}");
    // ToXml returns the element it created, here the root's first child.
    EXPECT_EQ(node, xml.root->children);

    XmlParent bare;
    // With no element name, the fields go straight into the parent and the parent itself is
    // returned.
    EXPECT_EQ(CWKSchedule(3, "Empty").ToXml(bare.root, nullptr), bare.root);
    EXPECT_EQ(XmlShape(bare.root), "req{id=3;name=Empty}");
}

// With no parent, ToXml throws status 7. The message names the first node it could not make: the
// element when a name is given, the id field when not.
TEST(Schedule, ToXmlFailureThrowsSystem)
{
    WkLogCapture log;
    std::string text;
    EXPECT_EQ(ThrownStatus([] { CWKSchedule(1, "A").ToXml(nullptr, "schedule"); }, &text), 7);
    EXPECT_EQ(text, "CWKSchedule::ToXml Failed to create node.");
    EXPECT_EQ(ThrownStatus([] { CWKSchedule(1, "A").ToXml(nullptr, nullptr); }, &text), 7);
    EXPECT_EQ(text, "CWKSchedule::ToXml Failed to add id node.");
}

// An AMS schedule reports its constructor id as its assigned id. Its clone is marked as a clone,
// has an empty name and use count 0, and keeps the ranges.
TEST(Schedule, AmsNewAndClone)
{
    CAmsSchedule s(4, "Base");
    ASSERT_EQ(s.AddTimeRange({MON, 8, 0, 9, 0}), 0);
    EXPECT_EQ(s.GetAssignedId(), 4);
    EXPECT_FALSE(s.IsClone());
    auto clone = CAmsSchedule::Clone(s);
    EXPECT_TRUE(clone->IsClone());
    EXPECT_EQ(clone->GetName(), "");
    EXPECT_EQ(RangesText(*clone), "Monday 08:00 to 09:00");
    EXPECT_EQ(clone->GetUseCount(), 0);
}

} // namespace
