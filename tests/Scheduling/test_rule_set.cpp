/*
 * Tests the rule set as the owner of rules, schedules and date lists. They cover free-id
 * allocation, the per-type index that holds only enabled rules, name lookups that ignore case, and
 * the refusal to delete schedules or lists that rules still reference. They also cover the zone
 * offset chosen for each zone selection, and iterators that walk in id order while rules are
 * deleted. Failures are checked through ThrownStatus, which returns the thrown status and fills in
 * the message text.
 */
#include "CAmsAlarmSuspensionRules.h"
#include "CAmsHolidayExceptionList.h"
#include "CAmsSchedule.h"
#include "sched_test_util.h"
#include "wk_log_capture.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

wk_time Start()
{
    // The shared start lets TimedRule and the expiry test compute ends with AddMinutes.
    return MakeTime(2024, 3, 11, 8, 0);
}

// An enabled rule of type TimeRange, one hour from Start(), on the given cameras.
std::unique_ptr<CAmsAlarmSuspensionRule> TimedRule(int id, const std::string &name,
                                                  std::initializer_list<WkCameraKey> cameras = {{1, 1}})
{
    auto rule = std::make_unique<CAmsAlarmSuspensionRule>(id, name);
    for (const WkCameraKey &c : cameras)
        rule->AddCamera(c.serverId, c.channelId);
    rule->SetTimeRange(Start(), AddMinutes(Start(), 60));
    // The state is set last, once cameras and time are in place, because SetRuleState refuses a
    // rule without a camera.
    rule->SetRuleState(WK_RULE_STATE_ENABLED);
    return rule;
}

TEST(RuleSet, NextFreeIds)
{
    CAmsAlarmSuspensionRules set;
    EXPECT_EQ(set.GetNextRuleId(), 1);
    EXPECT_EQ(set.GetNextScheduleId(), 1);
    EXPECT_EQ(set.GetNextDateListId(), 1);
    set.AddRule(TimedRule(3, "a"));
    set.AddRule(TimedRule(7, "b"));
    // The next id is one past the largest taken: with 3 and 7 taken it is 8, and 1 for an empty
    // set. NewRule, NewSchedule and NewList each take that id.
    EXPECT_EQ(set.GetNextRuleId(), 8);
    EXPECT_EQ(set.NewRule("NEW")->GetId(), 8);
    set.AddSchedule(std::make_unique<CAmsSchedule>(4, "S"));
    EXPECT_EQ(CAmsSchedule::NewSchedule(set, "NEW")->GetId(), 5);
    set.AddDateList(std::make_unique<CAmsHolidayExceptionList>(2, "L", true));
    auto list = CAmsHolidayExceptionList::NewList(set, "NEW", false);
    EXPECT_EQ(list->GetId(), 3);
    EXPECT_FALSE(list->IsHoliday());
    // The largest id taken: the smallest free one instead of an overflow.
    set.AddRule(TimedRule(INT_MAX, "max"));
    set.AddRule(TimedRule(1, "one"));
    EXPECT_EQ(set.GetNextRuleId(), 2);
}

TEST(RuleSet, AddRuleTakesIdAndActivates)
{
    CAmsAlarmSuspensionRules set;
    // The second argument replaces the rule's own id: built as 1, the rule is stored and found as
    // 12.
    CAlarmSuspensionRule *stored = set.AddRule(TimedRule(1, "a"), 12);
    EXPECT_EQ(stored->GetId(), 12);
    EXPECT_EQ(set.GetRule(12), stored);
    EXPECT_EQ(set.GetIndex().TimedRules().size(), 1u);

    auto duplicate = TimedRule(5, "dup");
    std::string text;
    // The rule is refused with status 34, and the unique_ptr is left with the caller, still
    // holding id 5.
    EXPECT_EQ(ThrownStatus([&] { set.AddRule(std::move(duplicate), 12); }, &text), 34);
    EXPECT_EQ(text, "AddRule:: Rule ID already in rule set");
    ASSERT_NE(duplicate, nullptr); // the caller keeps a refused rule
    EXPECT_EQ(duplicate->GetId(), 5);

    // A rule stored enabled but incomplete stays in the set, disabled and unindexed.
    auto incomplete = std::make_unique<CAmsAlarmSuspensionRule>(2, "i");
    // SetState skips the completeness check that SetRuleState makes, so AddRule meets an enabled
    // rule with no camera. It throws status 1 but keeps the rule, disabled and outside the index,
    // so raw stays valid.
    incomplete->SetState(WK_RULE_STATE_ENABLED);
    CAlarmSuspensionRule *raw = incomplete.get();
    EXPECT_EQ(ThrownStatus([&] { set.AddRule(std::move(incomplete)); }, &text), 1);
    EXPECT_EQ(text, "SetRuleState: Need at least 1 camera/server");
    EXPECT_EQ(set.GetRule(2), raw);
    EXPECT_EQ(raw->GetState(), WK_RULE_STATE_DISABLED);
    EXPECT_FALSE(set.GetIndex().Contains(raw));

    // Disabled rules never enter an index.
    auto disabled = TimedRule(3, "d");
    disabled->SetRuleState(WK_RULE_STATE_DISABLED);
    set.AddRule(std::move(disabled));
    EXPECT_EQ(set.GetIndex().TimedRules().size(), 1u);

    // Deactivating both disables the rule and removes it from the timed index.
    set.DeactivateRule(stored);
    EXPECT_EQ(stored->GetState(), WK_RULE_STATE_DISABLED);
    EXPECT_TRUE(set.GetIndex().TimedRules().empty());
}

TEST(RuleSet, EachTypeEntersItsIndex)
{
    CAmsAlarmSuspensionRules set;
    CWKSchedule *schedule = set.AddSchedule(std::make_unique<CAmsSchedule>(1, "S"));
    CHolidayExceptionList *list = set.AddDateList(std::make_unique<CAmsHolidayExceptionList>(1, "L", false));
    auto r3 = std::make_unique<CAmsAlarmSuspensionRule>(3, "schedule");
    r3->AddCamera(1, 1);
    r3->SetSchedule(schedule, nullptr);
    r3->SetRuleState(WK_RULE_STATE_ENABLED);
    auto r4 = std::make_unique<CAmsAlarmSuspensionRule>(4, "exception");
    r4->AddCamera(1, 1);
    r4->SetExceptionDateList(list);
    r4->AddExceptionTimeRange({0, 1, 0, 2, 0});
    r4->SetRuleState(WK_RULE_STATE_ENABLED);
    set.AddRule(std::move(r3));
    set.AddRule(std::move(r4));
    set.AddRule(TimedRule(1, "timed"));
    EXPECT_EQ(set.GetIndex().TimedRules().size(), 1u);
    // Schedule rules and exception rules are kept by id, while timed rules form a list.
    EXPECT_EQ(set.GetIndex().ScheduleRules().count(3), 1u);
    EXPECT_EQ(set.GetIndex().ExceptionRules().count(4), 1u);
    set.DeleteAllRules();
    EXPECT_TRUE(set.GetIndex().TimedRules().empty());
    EXPECT_TRUE(set.GetIndex().ScheduleRules().empty());
    EXPECT_TRUE(set.GetIndex().ExceptionRules().empty());
    // Deleting all rules drops the schedule's and the list's use counts back to 0, so rules hold a
    // count on what they reference.
    EXPECT_EQ(schedule->GetUseCount(), 0);
    EXPECT_EQ(list->GetUseCount(), 0);
}

TEST(RuleSet, FindByNameIgnoresCase)
{
    CAmsAlarmSuspensionRules set;
    set.AddRule(TimedRule(4, "Été Nuit"));
    set.AddRule(TimedRule(2, "été nuit"));
    set.AddRule(TimedRule(3, "Other"));
    set.AddSchedule(std::make_unique<CAmsSchedule>(5, "Weekdays"));
    set.AddDateList(std::make_unique<CAmsHolidayExceptionList>(6, "Noël", true));
    // Both "Été Nuit" (id 4) and "été nuit" (id 2) match. Id 2 is returned although it was added
    // second.
    EXPECT_EQ(set.FindRuleByName("ÉTÉ NUIT")->GetId(), 2); // first in id order
    EXPECT_EQ(set.GetRuleIdByName("other"), 3);
    // Names must match whole: a prefix gives -1, and "Noel" does not match "Noël", so accents
    // count.
    EXPECT_EQ(set.GetRuleIdByName("Othe"), -1);
    EXPECT_EQ(set.GetScheduleIdByName("WEEKDAYS"), 5);
    EXPECT_EQ(set.GetDateListIdByName("NOËL"), 6);
    EXPECT_EQ(set.GetDateListIdByName("Noel"), -1);
    EXPECT_EQ(set.FindScheduleByName("x"), nullptr);
}

TEST(RuleSet, ReferencedSchedulesAndListsAreKept)
{
    CAmsAlarmSuspensionRules set;
    CWKSchedule *schedule = set.AddSchedule(std::make_unique<CAmsSchedule>(1, "S"));
    CHolidayExceptionList *holidays = set.AddDateList(std::make_unique<CAmsHolidayExceptionList>(1, "H", true));
    auto rule = std::make_unique<CAmsAlarmSuspensionRule>(1, "R");
    rule->AddCamera(1, 1);
    rule->SetSchedule(schedule, holidays);
    rule->SetRuleState(WK_RULE_STATE_ENABLED);
    CAlarmSuspensionRule *stored = set.AddRule(std::move(rule));

    {
        // The capture lasts only for this block, so the checks below it log freely.
        WkLogCapture log;
        std::string text;
        // Without force, a schedule still referenced is kept: the call throws status 41 and logs
        // one warning line with the same text.
        EXPECT_EQ(ThrownStatus([&] { set.DeleteSchedule(schedule, false); }, &text), 41);
        EXPECT_EQ(text, "DeleteSchedule: Still referenced by rules");
        ASSERT_EQ(log.count("DeleteSchedule: Still referenced by rules"), 1) << log.dump();
        EXPECT_NE(log.lines()[0].find("WARNING"), std::string::npos) << log.lines()[0];
        EXPECT_EQ(ThrownStatus([&] { set.DeleteDateList(holidays); }, &text), 41);
        EXPECT_EQ(text, "DeleteDateList: Still referenced by rules");
        // Deleting all schedules or lists is refused with status 1 while any rule is present.
        EXPECT_EQ(ThrownStatus([&] { set.DeleteAllSchedules(); }, &text), 1);
        EXPECT_EQ(text, "DeleteAllSchedules: Must delete rules first");
        EXPECT_EQ(ThrownStatus([&] { set.DeleteAllDateLists(); }, &text), 1);
        EXPECT_EQ(text, "DeleteAllDateLists: Must delete rules first");
    }
    EXPECT_EQ(set.GetSchedule(1), schedule);

    // A forced delete leaves no rule pointing at the destroyed schedule.
    set.DeleteSchedule(schedule, true);
    EXPECT_EQ(set.GetSchedule(1), nullptr);
    EXPECT_EQ(stored->GetSchedule(), nullptr);
    EXPECT_EQ(stored->GetState(), WK_RULE_STATE_DISABLED);
    EXPECT_FALSE(set.GetIndex().Contains(stored));

    // Deleting the rule releases its count on the holiday list, and only then does DeleteDateList
    // succeed.
    set.DeleteRule(stored);
    EXPECT_EQ(holidays->GetUseCount(), 0);
    set.DeleteDateList(holidays);
    EXPECT_EQ(set.GetDateList(1), nullptr);

    CWKSchedule outsider(9, "X");
    // Objects that were never added to the set are refused with status 24, whether schedules or
    // rules.
    EXPECT_EQ(ThrownStatus([&] { set.DeleteSchedule(&outsider, false); }), 24);
    CAlarmSuspensionRule stranger(1, "Y");
    EXPECT_EQ(ThrownStatus([&] { set.DeleteRule(&stranger); }), 24);
}

TEST(RuleSet, DuplicateSchedulesAndLists)
{
    CAmsAlarmSuspensionRules set;
    set.AddSchedule(std::make_unique<CAmsSchedule>(1, "S"));
    set.AddDateList(std::make_unique<CAmsHolidayExceptionList>(1, "L", true));
    std::string text;
    // The id argument 1 replaces the schedule's own 9 and collides with schedule 1.
    EXPECT_EQ(ThrownStatus([&] { set.AddSchedule(std::make_unique<CAmsSchedule>(9, "T"), 1); }, &text), 34);
    EXPECT_EQ(text, "AddSchedule:: Schedule ID already in rule set");
    EXPECT_EQ(ThrownStatus([&] { set.AddDateList(std::make_unique<CAmsHolidayExceptionList>(1, "M", true)); }, &text),
              34);
    EXPECT_EQ(text, "AddDateList:: List ID already in rule set");
    set.DeleteAllSchedules();
    set.DeleteAllDateLists();
    // Once all schedules are gone, the next schedule id starts again at 1.
    EXPECT_EQ(set.GetNextScheduleId(), 1);
}

TEST(RuleSet, ServerReferences)
{
    CAmsAlarmSuspensionRules set;
    set.AddRule(TimedRule(1, "a", {{4, 1}, {6, 2}}));
    // A server counts as referenced when any camera of any rule is on it.
    EXPECT_TRUE(set.IsServerReferenced(4));
    EXPECT_TRUE(set.IsServerReferenced(6));
    EXPECT_FALSE(set.IsServerReferenced(5));
}

TEST(RuleSet, ZoneOffsets)
{
    CAmsAlarmSuspensionRules set;
    wk_time_zone ams{};
    ams.bias = 18000;
    set.SetAmsTimeZone(ams);
    wk_time_zone east{}, west{};
    east.bias = -3600;
    west.bias = 25200;
    set.SetServerTimeZone(1, east);
    set.SetServerTimeZone(2, west);
    struct {
        int selection;
        WkCameraKeySet cameras;
        int expected;
    } cases[] = {
        {WK_RULE_TZ_AMS, {}, 18000},
        {WK_RULE_TZ_GMT, {{2, 1}}, 0},
        {WK_RULE_TZ_CAMERA, {}, 86400},
        {WK_RULE_TZ_CAMERA, {{1, 1}}, 0}, // never below 0
        {WK_RULE_TZ_CAMERA, {{1, 1}, {2, 5}}, 25200},
        {WK_RULE_TZ_CAMERA, {{3, 1}}, 0}, // a server without a known zone does not count
        {7, {{2, 1}}, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(set.ZoneOffset(c.selection, c.cameras), c.expected) << c.selection;

    // After clearing, the AMS offset falls back to 0 and stored server zones are gone.
    set.ClearTimeZones();
    EXPECT_EQ(set.ZoneOffset(WK_RULE_TZ_AMS, {}), 0);
    EXPECT_FALSE(set.GetServerTimeZone(2).has_value());
}

TEST(RuleSet, CameraZoneRuleWithoutCamerasExpiresADayLate)
{
    CAmsAlarmSuspensionRules set;
    CAmsAlarmSuspensionRule rule(1, "R");
    const wk_time end = AddMinutes(Start(), 60);
    rule.SetTimeRange(Start(), end);
    rule.SetTimeZoneSelection(WK_RULE_TZ_CAMERA);
    rule.SetState(WK_RULE_STATE_ENABLED); // as read from the AMS
    // With no camera, the camera-zone offset is 86400 seconds, which moves the expiry a day past
    // the end. One minute short of that the rule still reads Enabled, and at exactly 24 hours it
    // reads Expired.
    EXPECT_EQ(set.RuleZoneOffset(rule), 86400);
    CWkFixedClock clock(AddMinutes(end, 24 * 60 - 1));
    EXPECT_EQ(rule.StateText(set, clock), "Enabled");
    clock.Set(AddMinutes(end, 24 * 60));
    EXPECT_EQ(rule.StateText(set, clock), "Expired");
}

TEST(RuleSet, IteratorsWalkInOrderAndSurviveDeletes)
{
    CAmsAlarmSuspensionRules set;
    for (int id : {5, 2, 9, 7})
        set.AddRule(TimedRule(id, "r" + std::to_string(id)));
    std::vector<int> seen;
    {
        CAlarmSuspensionRuleIterator it(set);
        // Rules added as 5, 2, 9, 7 are walked in id order. Deleting the current rule 5 and the
        // coming rule 7 inside the loop does not break the walk, which moves on to 9.
        for (CAlarmSuspensionRule *rule = it.First(); rule; rule = it.Next()) {
            seen.push_back(rule->GetId());
            if (rule->GetId() == 5) {
                set.DeleteRule(rule); // the current one
                set.DeleteRule(set.GetRule(7));
            }
        }
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 5, 9}));

    CWKSchedule *schedule = set.AddSchedule(std::make_unique<CAmsSchedule>(3, "S"));
    set.AddSchedule(std::make_unique<CAmsSchedule>(1, "T"));
    ASSERT_EQ(schedule->AddTimeRange({2, 8, 0, 9, 0}), 0);
    ASSERT_EQ(schedule->AddTimeRange({1, 8, 0, 9, 0}), 0);
    std::map<int, CWKSchedule *> schedules;
    set.CollectSchedules(schedules);
    EXPECT_EQ(schedules.size(), 2u);
    std::vector<int> days;
    // Ranges come back ordered by day, 1 then 2, although day 2 was added first.
    CWKTimeOfDayRangeIterator ranges(set, *schedule);
    for (const CWKTimeOfDayRange *r = ranges.First(); r; r = ranges.Next())
        days.push_back(r->GetDayOfWeek());
    EXPECT_EQ(days, (std::vector<int>{1, 2}));

    CAmsAlarmSuspensionRule rule(1, "E");
    rule.SetExceptionDateList(nullptr);
    rule.AddExceptionTimeRange({0, 13, 0, 14, 0});
    rule.AddExceptionTimeRange({0, 1, 0, 2, 0});
    CAlarmSuspensionRule::RangeSet copied{{0, 20, 0, 21, 0}};
    // The copy replaces what copied held: its 20:00 range is gone and copied equals the rule's two
    // ranges.
    rule.CopyExceptionTimeRangesTo(copied, set);
    EXPECT_EQ(copied, rule.GetExceptionTimeRanges());
}

} // namespace
