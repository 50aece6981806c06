/*
 * Checks the alarm suspension rule on its own: defaults, time setters and their limits, camera
 * keys, the completeness check made when enabling, use counts held on the referenced schedule and
 * date list, exception time ranges, XML output and the display texts. A refused call throws a
 * status message, read through ThrownStatus, which returns -1 when nothing is thrown. The tests
 * expect such a call to log the same text and leave the rule as it was. States shown to a user are
 * judged against a fixed clock and a zone offset in seconds.
 */
#include "CAmsAlarmSuspensionRule.h"
#include "CWkClock.h"
#include "sched_test_util.h"
#include "wk_log_capture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// 2024-03-11 08:00, a Monday.
wk_time Start()
{
    return MakeTime(2024, 3, 11, 8, 0);
}

TEST(Rule, NewRuleDefaults)
{
    // A new rule is disabled, of hours type and in the AMS zone, with zero hours and an unset
    // range.
    CAlarmSuspensionRule rule(5, "R");
    EXPECT_EQ(rule.GetState(), WK_RULE_STATE_DISABLED);
    EXPECT_EQ(rule.GetTimeType(), WK_RULE_TIME_TYPE_HOURS);
    EXPECT_EQ(rule.GetTimeZoneSelection(), WK_RULE_TZ_AMS);
    EXPECT_EQ(rule.GetHours(), 0);
    EXPECT_EQ(rule.GetTimeRange().GetStart().ticks, 0u);
    std::string text;
    // 129 characters is one more than the name limit, so the constructor refuses it.
    EXPECT_EQ(ThrownStatus([] { CAlarmSuspensionRule r(1, std::string(129, 'r')); }, &text), 1);
    EXPECT_EQ(text, "CAlarmSuspensionRule::CAlarmSuspensionRule invalid rule name length");
}

TEST(Rule, SetTimeNextXhours)
{
    CAlarmSuspensionRule rule(1, "R");
    // 744 hours is the upper limit: 744 / 24 = 31 days, which takes 2024-03-11 08:00 to April 11,
    // since March has 31 days.
    rule.SetTimeNextXhours(Start(), 744);
    EXPECT_EQ(rule.GetTimeType(), WK_RULE_TIME_TYPE_HOURS);
    EXPECT_EQ(rule.GetHours(), 744);
    EXPECT_EQ(wk_time_diff_ms(&rule.GetTimeRange().GetStart(), &rule.GetTimeRange().GetEnd()), 31LL * 86400000);
    const wk_time &end = rule.GetTimeRange().GetEnd();
    EXPECT_EQ(end.month, 4);
    EXPECT_EQ(end.day, 11);

    // 0 and 745 lie just outside 1..744, and a default wk_time counts as an invalid start.
    struct {
        wk_time start;
        int hours;
        const char *text;
    } bad[] = {
        {Start(), 0, "SetTimeNextXhours: WK_RULE_TIME_TYPE_HOURS Hours must be between 1 and 744"},
        {Start(), 745, "SetTimeNextXhours: WK_RULE_TIME_TYPE_HOURS Hours must be between 1 and 744"},
        {wk_time{}, 5, "SetTimeNextXhours: invalid start time"},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.text);
        WkLogCapture log;
        std::string text;
        // Each refusal throws status 1 with the same text that is logged.
        EXPECT_EQ(ThrownStatus([&] { rule.SetTimeNextXhours(c.start, c.hours); }, &text), 1);
        EXPECT_EQ(text, c.text);
        EXPECT_TRUE(log.contains(c.text));
        // The refused call left the rule alone.
        EXPECT_EQ(rule.GetHours(), 744);
        EXPECT_EQ(rule.GetTimeRange().GetStart().ticks, Start().ticks);
    }
}

TEST(Rule, SetTimeRange)
{
    CAlarmSuspensionRule rule(1, "R");
    rule.SetTimeNextXhours(Start(), 5);
    const wk_time end = AddMinutes(Start(), 90);
    // Switching to a time range changes the type but keeps the stored hours.
    rule.SetTimeRange(Start(), end);
    EXPECT_EQ(rule.GetTimeType(), WK_RULE_TIME_TYPE_TIME_RANGE);
    EXPECT_EQ(rule.GetHours(), 5); // the hours stay
    EXPECT_EQ(rule.GetTimeRange().GetEnd().ticks, end.ticks);
    std::string text;
    // The end must be strictly later than the start: a reversed range and an empty range are both
    // refused.
    EXPECT_EQ(ThrownStatus([&] { rule.SetTimeRange(end, Start()); }, &text), 1);
    EXPECT_EQ(text, "SetTimeRange: bad time range");
    EXPECT_EQ(ThrownStatus([&] { rule.SetTimeRange(Start(), Start()); }, &text), 1);
    EXPECT_EQ(ThrownStatus([&] { rule.SetTimeRange(wk_time{}, end); }, &text), 1);
    EXPECT_EQ(text, "SetTimeRange: invalid start time");
    // The refused calls left the earlier valid end in place.
    EXPECT_EQ(rule.GetTimeRange().GetEnd().ticks, end.ticks);
}

TEST(Rule, CamerasAreKeys)
{
    CAlarmSuspensionRule rule(1, "R");
    rule.AddCamera(1, 5);
    rule.AddCamera(2, 5);
    WkLogCapture log;
    std::string text;
    // A camera is keyed by server and channel together, so channel 5 on server 2 was a new key,
    // while repeating (1, 5) throws status 34.
    EXPECT_EQ(ThrownStatus([&] { rule.AddCamera(1, 5); }, &text), 34);
    EXPECT_EQ(text, "CAlarmSuspensionRule::AddCamera camera already in list");
    EXPECT_EQ(rule.GetCameraCount(), 2);
    EXPECT_TRUE(rule.ReferencesServer(2));
    EXPECT_FALSE(rule.ReferencesServer(3));
    // Server 0 is not referenced by any camera of this rule.
    EXPECT_FALSE(rule.ReferencesServer(0));
}

// A rule set up one way, and the text SetRuleState(enabled) must refuse it with.
struct EnableCase {
    const char *what;
    std::function<void(CAlarmSuspensionRule &, CWKSchedule &, CHolidayExceptionList &)> setup;
    const char *text; // null: accepted
};

TEST(Rule, EnableChecksCompleteness)
{
    const auto withCamera = [](CAlarmSuspensionRule &r) { r.AddCamera(1, 1); };
    // Cameras are checked first, then the fields of the current type. Each case adds only what is
    // needed to reach the failure it names.
    const EnableCase cases[] = {
        {"no camera", [](auto &r, auto &, auto &) { r.SetTimeNextXhours(Start(), 2); },
         "SetRuleState: Need at least 1 camera/server"},
        {"hours never set", [&](auto &r, auto &, auto &) { withCamera(r); },
         "SetRuleState: WK_RULE_TIME_TYPE_HOURS Hours must be between 1 and 744"},
        {"hours ok",
         [&](auto &r, auto &, auto &) {
             withCamera(r);
             r.SetTimeNextXhours(Start(), 2);
         },
         nullptr},
        {"time range never set",
         [&](auto &r, auto &, auto &) {
             withCamera(r);
             // SetTimeType alone sets no range, so the time range check fails.
             r.SetTimeType(WK_RULE_TIME_TYPE_TIME_RANGE);
         },
         "SetRuleState: WK_RULE_TIME_TYPE_TIME_RANGE bad time range"},
        {"schedule missing",
         [&](auto &r, auto &, auto &) {
             withCamera(r);
             r.SetTimeType(WK_RULE_TIME_TYPE_SCHEDULE);
         },
         "SetRuleState: WK_RULE_TIME_TYPE_SCHEDULE null schedule pointer"},
        {"schedule ok",
         [&](auto &r, auto &s, auto &) {
             withCamera(r);
             r.SetSchedule(&s, nullptr);
         },
         nullptr},
        {"exception list missing",
         [&](auto &r, auto &, auto &) {
             withCamera(r);
             // SetExceptionDateList switches the type to exception even when it is given a null
             // list.
             r.SetExceptionDateList(nullptr);
         },
         "SetRuleState: WK_RULE_TIME_TYPE_EXCEPTION null date list pointer"},
        {"exception ranges missing",
         [&](auto &r, auto &, auto &l) {
             withCamera(r);
             r.SetExceptionDateList(&l);
         },
         "SetRuleState: WK_RULE_TIME_TYPE_EXCEPTION no time ranges"},
        {"exception ok",
         [&](auto &r, auto &, auto &l) {
             withCamera(r);
             r.SetExceptionDateList(&l);
             r.AddExceptionTimeRange({0, 9, 0, 10, 0});
         },
         nullptr},
        {"unknown type",
         [&](auto &r, auto &, auto &) {
             withCamera(r);
             // An unknown type number is accepted by SetTimeType but refused when enabling.
             r.SetTimeType(9);
         },
         "SetRuleState: invalid rule time type"},
        {"name emptied directly",
         [&](auto &r, auto &, auto &) {
             withCamera(r);
             r.SetTimeNextXhours(Start(), 2);
             // SetName does not check the length, but enabling does.
             r.SetName("");
         },
         "CAlarmSuspensionRule::SetRuleState invalid rule name length"},
    };
    for (const EnableCase &c : cases) {
        SCOPED_TRACE(c.what);
        CWKSchedule schedule(1, "S");
        CHolidayExceptionList list(1, "L", false);
        CAlarmSuspensionRule rule(1, "R");
        c.setup(rule, schedule, list);
        WkLogCapture log;
        std::string text;
        // The status is 1 for a refusal and -1 when the enable goes through.
        EXPECT_EQ(ThrownStatus([&] { rule.SetRuleState(WK_RULE_STATE_ENABLED); }, &text), c.text ? 1 : -1);
        if (c.text) {
            EXPECT_EQ(text, c.text);
            EXPECT_TRUE(log.contains(c.text));
            // A refused enable leaves the rule disabled.
            EXPECT_EQ(rule.GetState(), WK_RULE_STATE_DISABLED);
        } else {
            EXPECT_EQ(rule.GetState(), WK_RULE_STATE_ENABLED);
        }
    }
}

TEST(Rule, DisableAndExpireNeedOnlyAName)
{
    CAlarmSuspensionRule rule(1, "R");
    // Expired and disabled need no camera or times; only the name is checked.
    rule.SetRuleState(WK_RULE_STATE_EXPIRED);
    EXPECT_EQ(rule.GetState(), WK_RULE_STATE_EXPIRED);
    rule.SetRuleState(WK_RULE_STATE_DISABLED);
    // State 0 is not a valid state and is refused.
    EXPECT_EQ(ThrownStatus([&] { rule.SetRuleState(0); }), 1);
    rule.SetName(std::string(129, 'x'));
    // An over-long name set through SetName makes even disabling fail.
    EXPECT_EQ(ThrownStatus([&] { rule.SetRuleState(WK_RULE_STATE_DISABLED); }), 1);
}

// A rule holds one use on each schedule and date list it refers to. Copies, assignment, setters,
// type changes, Clear and destruction must each add or release exactly those uses.
TEST(Rule, UseCountsFollowReferences)
{
    CWKSchedule s1(1, "S1"), s2(2, "S2");
    CHolidayExceptionList h1(1, "H1", true), h2(2, "H2", true);
    const auto counts = [&] {
        return std::vector<int>{s1.GetUseCount(), s2.GetUseCount(), h1.GetUseCount(), h2.GetUseCount()};
    };
    using V = std::vector<int>;
    {
        CAlarmSuspensionRule rule(1, "R");
        rule.SetSchedule(&s1, &h1);
        EXPECT_EQ(counts(), (V{1, 0, 1, 0}));
        {
            CAlarmSuspensionRule copy(rule);
            // The copy constructor takes its own use on s1 and h1.
            EXPECT_EQ(counts(), (V{2, 0, 2, 0}));
            CAlarmSuspensionRule other(2, "O");
            other.SetSchedule(&s2, nullptr);
            EXPECT_EQ(counts(), (V{2, 1, 2, 0}));
            // The assignment releases the copy's s1 and h1 (2 → 1 each) and takes s2 (1 → 2).
            copy = other; // releases s1 and h1, takes s2
            EXPECT_EQ(counts(), (V{1, 2, 1, 0}));
            // Self-assignment must not release the uses it is about to keep.
            copy = copy;
            EXPECT_EQ(counts(), (V{1, 2, 1, 0}));
        }
        EXPECT_EQ(counts(), (V{1, 0, 1, 0}));
        rule.SetSchedule(&s2, &h2); // both swapped
        EXPECT_EQ(counts(), (V{0, 1, 0, 1}));
        // Setting the same pair again leaves the counts unchanged.
        rule.SetSchedule(&s2, &h2); // same again: nothing changes
        EXPECT_EQ(counts(), (V{0, 1, 0, 1}));
        rule.SetSchedule(&s1, nullptr);
        EXPECT_EQ(counts(), (V{1, 0, 0, 0}));
        // Switching to the exception type releases the schedule and the old holiday list, and
        // takes the new list.
        rule.SetExceptionDateList(&h1);
        EXPECT_EQ(counts(), (V{0, 0, 1, 0}));
        // An hours rule refers to nothing, so every use is released.
        rule.SetTimeNextXhours(Start(), 3);
        EXPECT_EQ(counts(), (V{0, 0, 0, 0}));
        rule.SetSchedule(&s1, &h1);
        // A null schedule is refused with status 1 before any count changes.
        EXPECT_EQ(ThrownStatus([&] { rule.SetSchedule(nullptr, &h2); }), 1);
        EXPECT_EQ(counts(), (V{1, 0, 1, 0}));
        auto owned = std::make_unique<CAlarmSuspensionRule>(rule);
        EXPECT_EQ(counts(), (V{2, 0, 2, 0}));
        owned.reset();
        EXPECT_EQ(counts(), (V{1, 0, 1, 0}));
        // Clear drops both references.
        rule.Clear();
        EXPECT_EQ(counts(), (V{0, 0, 0, 0}));
        // The rule is destroyed still holding s2 and h2, so the destructor must release them.
        rule.SetSchedule(&s2, &h2);
    }
    // Destroying the rule released what it still held.
    EXPECT_EQ(counts(), (V{0, 0, 0, 0}));
}

TEST(Rule, ExceptionTimeRanges)
{
    CHolidayExceptionList l1(1, "L1", false), l2(2, "L2", false);
    CAlarmSuspensionRule rule(1, "R");
    std::string text;
    // Exception ranges are only accepted once the rule is of exception type.
    EXPECT_EQ(ThrownStatus([&] { rule.AddExceptionTimeRange({0, 9, 0, 10, 0}); }, &text), 1);
    EXPECT_EQ(text, "AddExceptionTimeRange: rule time type not WK_RULE_TIME_TYPE_EXCEPTION");

    rule.SetExceptionDateList(&l1);
    rule.AddExceptionTimeRange({5, 9, 0, 10, 0}); // the day becomes 0
    // Both ends are inclusive, so 10:00–11:00 overlaps 09:00–10:00 at 10:00 and is refused with
    // status 43. A start of 10:01 is accepted.
    EXPECT_EQ(ThrownStatus([&] { rule.AddExceptionTimeRange({0, 10, 0, 11, 0}); }, &text), 43);
    EXPECT_EQ(text, "AddExceptionTimeRange range overlaps another in rule");
    // A range that ends before it starts is refused with status 1.
    EXPECT_EQ(ThrownStatus([&] { rule.AddExceptionTimeRange({0, 11, 0, 10, 0}); }), 1);
    rule.AddExceptionTimeRange({3, 10, 1, 11, 0});
    ASSERT_EQ(rule.GetExceptionTimeRanges().size(), 2u);
    EXPECT_EQ(rule.GetExceptionTimeRanges().begin()->GetDayOfWeek(), 0);

    rule.SetExceptionDateList(&l1); // the same list keeps the ranges
    EXPECT_EQ(rule.GetExceptionTimeRanges().size(), 2u);
    rule.SetExceptionDateList(&l2); // another list drops them
    EXPECT_TRUE(rule.GetExceptionTimeRanges().empty());
}

TEST(Rule, ToXmlByType)
{
    CWKSchedule schedule(12, "S");
    CHolidayExceptionList holidays(21, "H", true), exceptions(22, "E", false);
    struct Case {
        const char *what;
        std::function<void(CAlarmSuspensionRule &)> setup;
        const char *timeSpec;
    } cases[] = {
        {"hours", [](auto &r) { r.SetTimeNextXhours(Start(), 26); },
         "timeSpec{type=Hours;tzSel=AMS;hours=26;startTime=2024-03-11T08:00:00.000;endTime=2024-03-12T10:00:00.000}"},
        {"time range",
         [](auto &r) {
             r.SetTimeRange(Start(), AddMinutes(Start(), 30));
             r.SetTimeZoneSelection(WK_RULE_TZ_GMT);
         },
         "timeSpec{type=TimeRange;tzSel=GMT;startTime=2024-03-11T08:00:00.000;endTime=2024-03-11T08:30:00.000}"},
        {"schedule without holidays",
         [&](auto &r) {
             r.SetSchedule(&schedule, nullptr);
             r.SetTimeZoneSelection(WK_RULE_TZ_CAMERA);
         },
         "timeSpec{type=Schedule;tzSel=Camera;scheduleId=12}"},
        {"schedule with holidays", [&](auto &r) { r.SetSchedule(&schedule, &holidays); },
         "timeSpec{type=Schedule;tzSel=AMS;scheduleId=12;dateListId=21}"},
        {"exception",
         [&](auto &r) {
             r.SetExceptionDateList(&exceptions);
             r.AddExceptionTimeRange({0, 13, 0, 14, 30});
             r.AddExceptionTimeRange({0, 8, 0, 8, 0});
         },
         "timeSpec{type=Exception;tzSel=AMS;dateListId=22;"
         "exceptionTime{startTime=08:00;endTime=08:00};exceptionTime{startTime=13:00;endTime=14:30}}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CAlarmSuspensionRule rule(4, "Règle <1>");
        rule.AddCamera(2, 1);
        rule.AddCamera(1, 7);
        c.setup(rule);
        // Each case is complete enough to enable, so the state written is Enabled.
        rule.SetRuleState(WK_RULE_STATE_ENABLED);
        XmlParent xml;
        rule.ToXml(xml.root, "rule");
        // Cameras are written sorted by server and then channel, whatever the order they were
        // added in.
        EXPECT_EQ(XmlShape(xml.root), std::string("req{rule{id=4;name=Règle <1>;state=Enabled;") + c.timeSpec +
                                          ";camera{serverId=1;channelId=7};camera{serverId=2;channelId=1}}}");
    }

    CAlarmSuspensionRule bare(3, "B");
    bare.SetTimeType(WK_RULE_TIME_TYPE_SCHEDULE);
    XmlParent xml;
    std::string text;
    // A schedule rule with no schedule fails with status 7 at the scheduleId node.
    EXPECT_EQ(ThrownStatus([&] { bare.ToXml(xml.root, nullptr); }, &text), 7);
    EXPECT_EQ(text, "CAlarmSuspensionRule::ToXml Failed to add scheduleId node.");
    bare.SetTimeType(WK_RULE_TIME_TYPE_HOURS); // never given times: no time text can be written
    // A rule never given times has no start text to write, so it fails with status 7 at startTime.
    EXPECT_EQ(ThrownStatus([&] { bare.ToXml(xml.root, nullptr); }, &text), 7);
    EXPECT_EQ(text, "CAlarmSuspensionRule::ToXml Failed to add startTime node.");
}

TEST(Rule, ShownStateFollowsTheZoneClock)
{
    CWKSchedule schedule(1, "S"); // outlives the rule that refers to it
    CAmsAlarmSuspensionRule rule(1, "R");
    rule.AddCamera(1, 1);
    const wk_time end = AddMinutes(Start(), 60);
    rule.SetTimeRange(Start(), end);
    rule.SetRuleState(WK_RULE_STATE_ENABLED);
    // The shown state compares the end with the clock minus the offset in seconds. One minute
    // before the end the rule still runs.
    CWkFixedClock clock(AddMinutes(end, -1));
    EXPECT_EQ(rule.GetRuleState(0, clock), WK_RULE_STATE_ENABLED);
    clock.Set(end); // the end is no longer strictly later
    EXPECT_EQ(rule.GetRuleState(0, clock), WK_RULE_STATE_EXPIRED);
    // A zone one hour behind UTC (offset +3600) still sees it running.
    EXPECT_EQ(rule.GetRuleState(3600, clock), WK_RULE_STATE_ENABLED);
    // With offset -3600 and the clock at end - 60 minutes, the zone time is exactly the end, so
    // the rule is shown expired. One minute earlier it is shown enabled.
    EXPECT_EQ(rule.GetRuleState(-3600, CWkFixedClock(AddMinutes(end, -60))), WK_RULE_STATE_EXPIRED);
    EXPECT_EQ(rule.GetRuleState(-3600, CWkFixedClock(AddMinutes(end, -61))), WK_RULE_STATE_ENABLED);

    // Toggling a rule shown expired enables it again; toggling enabled disables it.
    rule.ToggleRuleState(0, clock);
    EXPECT_EQ(rule.GetState(), WK_RULE_STATE_ENABLED);
    rule.ToggleRuleState(3600, clock);
    EXPECT_EQ(rule.GetState(), WK_RULE_STATE_DISABLED);
    EXPECT_EQ(rule.GetRuleState(0, clock), WK_RULE_STATE_DISABLED);

    // A schedule rule has no end to pass, so even in 2030 it is shown enabled.
    rule.SetSchedule(&schedule, nullptr);
    rule.SetRuleState(WK_RULE_STATE_ENABLED);
    clock.Set(MakeTime(2030, 1, 1));
    EXPECT_EQ(rule.GetRuleState(0, clock), WK_RULE_STATE_ENABLED);

    CAmsAlarmSuspensionRule incomplete(2, "I");
    // Toggling an incomplete rule runs the enable checks, throws status 1 and leaves it disabled.
    EXPECT_EQ(ThrownStatus([&] { incomplete.ToggleRuleState(0, clock); }), 1);
    EXPECT_EQ(incomplete.GetState(), WK_RULE_STATE_DISABLED);
}

TEST(Rule, ListTexts)
{
    CWKSchedule schedule(1, "Semaine");
    CHolidayExceptionList holidays(2, "Fériés", true);
    CAmsAlarmSuspensionRule rule(1, "R");
    EXPECT_EQ(rule.TimeZoneText(), "AMS Server");
    rule.SetTimeZoneSelection(WK_RULE_TZ_CAMERA);
    EXPECT_EQ(rule.TimeZoneText(), "IZO Server");
    rule.SetTimeZoneSelection(WK_RULE_TZ_GMT);
    EXPECT_EQ(rule.TimeZoneText(), "GMT");
    rule.SetTimeZoneSelection(5);
    EXPECT_EQ(rule.TimeZoneText(), "UNKNOWN TIME ZONE");

    rule.SetTimeType(WK_RULE_TIME_TYPE_SCHEDULE);
    // A schedule type with no schedule set gives an empty description.
    EXPECT_EQ(rule.DescriptionText(), "");
    rule.SetSchedule(&schedule, nullptr);
    EXPECT_EQ(rule.DescriptionText(), "Schedule: Semaine, Holidays: None");
    rule.SetSchedule(&schedule, &holidays);
    EXPECT_EQ(rule.DescriptionText(), "Schedule: Semaine, Holidays: Fériés");
    rule.SetExceptionDateList(nullptr);
    EXPECT_EQ(rule.DescriptionText(), "Exceptions: None");
    rule.SetExceptionDateList(&holidays);
    EXPECT_EQ(rule.DescriptionText(), "Exceptions: Fériés");
    // An unknown type also gives an empty description.
    rule.SetTimeType(7);
    EXPECT_EQ(rule.DescriptionText(), "");

    // 50 hours = 2 days 2 hours. r refers to the rule's own range, so its texts follow every later
    // setter.
    rule.SetTimeNextXhours(Start(), 50);
    const CWKTimeRange &r = rule.GetTimeRange();
    EXPECT_EQ(rule.DescriptionText(), "2 Days 2 Hours (Starts " + r.StartDateText() + " at " + r.StartTimeText() +
                                          ", Ends " + r.EndDateText() + " at " + r.EndTimeText() + ")");
    rule.SetTimeRange(Start(), AddMinutes(Start(), 5));
    EXPECT_EQ(rule.DescriptionText(), "From " + r.StartDateText() + " at " + r.StartTimeText() + " to " +
                                          r.EndDateText() + " at " + r.EndTimeText());

    CWkFixedClock clock(Start());
    EXPECT_EQ(rule.StateText(0, clock), "Disabled");
    rule.AddCamera(1, 1);
    rule.SetRuleState(WK_RULE_STATE_ENABLED);
    EXPECT_EQ(rule.StateText(0, clock), "Enabled");
    clock.Set(MakeTime(2024, 3, 12));
    // The range ended at 08:05 on March 11, so by March 12 it is shown expired.
    EXPECT_EQ(rule.StateText(0, clock), "Expired");
    // SetState stores the value unchecked. A state with no name gives an empty text.
    rule.SetState(9);
    EXPECT_EQ(rule.StateText(0, clock), "");
}

} // namespace
