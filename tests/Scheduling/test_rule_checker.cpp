// The rule checker on small hand-made rule sets, one finding at a time.
#include "CAmsHolidayExceptionList.h"
#include "CAmsSchedule.h"
#include "CRuleChecker.h"
#include "sched_test_util.h"

#include <gtest/gtest.h>

#include <clocale>
#include <tuple>

namespace {

using Found = std::tuple<WkFindingKind, int, int>; // kind, id, other id

// A rule set with a directory of server 1 (cameras 1 to 3) and the
// unreachable server 2, checked at Monday 2024-05-06 12:00 UTC.
class Checker : public testing::Test {
protected:
    // Server 2 differs from server 1 only by its last constructor argument and gets no cameras, so
    // any camera a rule names on server 2 cannot be found in the directory. The tests below rely
    // on this to tell an absent camera from one on an unreachable server.
    Checker() : clock(MakeTime(2024, 5, 6, 12, 0))
    {
        auto reachable = std::make_unique<CAmsAlarmSuspensionRuleServer>(1, "Lyon", false);
        for (int channel = 1; channel <= 3; ++channel)
            reachable->SetCamera(std::make_unique<CAmsAlarmSuspensionRuleCamera>(channel, "C"));
        set.GetServerMap().SetServer(std::move(reachable));
        set.GetServerMap().SetServer(std::make_unique<CAmsAlarmSuspensionRuleServer>(2, "Quai", true));
    }

    // Names the schedule S<id> unless a name is given. Each range must return 0 from AddTimeRange,
    // so a refused range fails the test where it was built. Returns the pointer the set hands
    // back, which the tests pass on to SetSchedule.
    CWKSchedule *Schedule(int id, std::initializer_list<CWKTimeOfDayRange> ranges, const char *name = nullptr)
    {
        auto schedule = std::make_unique<CAmsSchedule>(id, name ? std::string(name) : "S" + std::to_string(id));
        for (const CWKTimeOfDayRange &r : ranges)
            EXPECT_EQ(schedule->AddTimeRange(r), 0);
        return set.AddSchedule(std::move(schedule));
    }

    // Names the list L<id> unless a name is given. The holiday flag goes to the constructor: true
    // here builds the lists used with schedules, false the exception lists. Dates are added
    // without checking a result.
    CHolidayExceptionList *List(int id, bool holiday, std::initializer_list<CWKDate> dates, const char *name = nullptr)
    {
        const std::string text = name ? std::string(name) : "L" + std::to_string(id);
        auto list = std::make_unique<CAmsHolidayExceptionList>(id, text, holiday);
        for (const CWKDate &d : dates)
            list->AddDate(d);
        return set.AddDateList(std::move(list));
    }

    // Cameras and zone selection are set before setUp gives the rule its time, and the state comes
    // last. SetRuleState is where a rule is checked for completeness (test_rule_set shows it
    // throwing without a camera), so it must see the finished rule. Defaults: camera 1 of server
    // 1, enabled, GMT, name R<id>.
    void Rule(int id, const std::function<void(CAmsAlarmSuspensionRule &)> &setUp,
              std::initializer_list<WkCameraKey> cameras = {{1, 1}}, int state = WK_RULE_STATE_ENABLED,
              int selection = WK_RULE_TZ_GMT, const std::string &name = "")
    {
        auto rule = std::make_unique<CAmsAlarmSuspensionRule>(id, name.empty() ? "R" + std::to_string(id) : name);
        for (const WkCameraKey &c : cameras)
            rule->AddCamera(c.serverId, c.channelId);
        rule->SetTimeZoneSelection(selection);
        setUp(*rule);
        rule->SetRuleState(state);
        set.AddRule(std::move(rule));
    }

    // The findings of the given kinds.
    std::vector<Found> Findings(std::initializer_list<WkFindingKind> kinds)
    {
        // A new checker runs on every call, so changes made between calls, such as clearing the
        // server map, are seen. The checker's order is kept and only kinds are filtered, so each
        // expected vector also fixes the order of the findings.
        std::vector<Found> out;
        for (const WkRuleFinding &f : CRuleChecker(set, clock).Check())
            if (std::find(kinds.begin(), kinds.end(), f.kind) != kinds.end())
                out.emplace_back(f.kind, f.id, f.otherId);
        return out;
    }

    static std::function<void(CAmsAlarmSuspensionRule &)> Range(const wk_time &start, const wk_time &end)
    {
        // Start and end are captured by value, so the returned setter does not depend on the
        // caller's temporaries.
        return [=](CAmsAlarmSuspensionRule &r) { r.SetTimeRange(start, end); };
    }

    CWkFixedClock clock;
    CAmsAlarmSuspensionRules set;
};

TEST_F(Checker, ExpiredAndExpiringRules)
{
    // Against the 12:00 clock: rule 1 ended an hour ago and is expired. Rule 2 ends in 18 hours
    // and rule 6 in exactly 24, and both count as expiring soon. Rule 3 ends in 36 hours and is
    // not reported. Rule 4 ended like rule 1 but is disabled, so it gives no expiry finding.
    Rule(1, Range(MakeTime(2024, 5, 1), MakeTime(2024, 5, 6, 11, 0)));
    Rule(2, Range(MakeTime(2024, 5, 1), MakeTime(2024, 5, 7, 6, 0)));
    Rule(3, Range(MakeTime(2024, 5, 1), MakeTime(2024, 5, 8)));
    Rule(4, Range(MakeTime(2024, 5, 1), MakeTime(2024, 5, 6, 11, 0)), {{1, 1}}, WK_RULE_STATE_DISABLED);
    // Ends at 13:30 AMS time, two hours east: 14:00 there already.
    wk_time_zone ams{};
    ams.bias = -7200;
    set.SetAmsTimeZone(ams);
    Rule(5, Range(MakeTime(2024, 5, 1), MakeTime(2024, 5, 6, 13, 30)), {{1, 1}}, WK_RULE_STATE_ENABLED,
         WK_RULE_TZ_AMS);
    // An Hours rule that ends in 24 hours exactly.
    Rule(6, [](CAmsAlarmSuspensionRule &r) { r.SetTimeNextXhours(MakeTime(2024, 5, 6, 12, 0), 24); });

    // Expired findings precede expiring ones, and each kind is ordered by rule id.
    EXPECT_EQ(Findings({WkFindingKind::RuleExpired, WkFindingKind::RuleExpiresSoon}),
              (std::vector<Found>{{WkFindingKind::RuleExpired, 1, 0},
                                  {WkFindingKind::RuleExpired, 5, 0},
                                  {WkFindingKind::RuleExpiresSoon, 2, 0},
                                  {WkFindingKind::RuleExpiresSoon, 6, 0}}));
    // Unfiltered, the first finding is rule 1's expiry. The message is filled in with the name and
    // end time, while text keeps the %rule% placeholder.
    const WkRuleFinding first = CRuleChecker(set, clock).Check().front();
    EXPECT_EQ(first.severity, WkFindingSeverity::Warning);
    EXPECT_EQ(first.code, "rule-expired");
    EXPECT_EQ(first.message,
              "Rule \"R1\" is enabled but its time ended on 2024-05-06 11:00: it suspends nothing any more.");
    EXPECT_NE(first.text.find("%rule%"), std::string::npos);
}

TEST_F(Checker, RulesThatCanNeverSuspend)
{
    CWKSchedule *empty = Schedule(1, {});
    // The only range of this schedule is on day 7, and the checker reports such a schedule as
    // HolidayOnlySchedule. This holds with no holiday list (rule 2) or with a list whose dates are
    // all before the 2024-05-06 clock (rule 3). A list that still holds today's date keeps it
    // quiet (rule 4).
    CWKSchedule *holidaysOnly = Schedule(2, {{7, 0, 0, 23, 59}});
    CHolidayExceptionList *past = List(1, true, {{2024, 1, 1}, {2024, 5, 5}});
    CHolidayExceptionList *today = List(2, true, {{2024, 1, 1}, {2024, 5, 6}});
    CHolidayExceptionList *pastExceptions = List(3, false, {{2024, 5, 5}});
    CHolidayExceptionList *emptyExceptions = List(4, false, {});
    const auto schedule = [](CWKSchedule *s, CHolidayExceptionList *l) {
        return [=](CAmsAlarmSuspensionRule &r) { r.SetSchedule(s, l); };
    };
    const auto exceptions = [](CHolidayExceptionList *l) {
        // An exception rule gets its date list and one fixed time range, so only the list differs
        // between rules 5 to 8. A list with only past dates (rule 5) or no dates (rule 6) is
        // reported. One holding today (rule 7) is not.
        return [=](CAmsAlarmSuspensionRule &r) {
            r.SetExceptionDateList(l);
            r.AddExceptionTimeRange({0, 8, 0, 9, 0});
        };
    };
    Rule(1, [&](CAmsAlarmSuspensionRule &r) { r.SetSchedule(empty, nullptr); }, {{1, 1}}, WK_RULE_STATE_DISABLED);
    Rule(2, schedule(holidaysOnly, nullptr));
    Rule(3, schedule(holidaysOnly, past));
    Rule(4, schedule(holidaysOnly, today));
    Rule(5, exceptions(pastExceptions));
    Rule(6, exceptions(emptyExceptions));
    Rule(7, exceptions(today));
    // Expired by the AMS: done with, not reported.
    Rule(8, exceptions(pastExceptions), {{1, 1}}, WK_RULE_STATE_EXPIRED);

    EXPECT_EQ(Findings({WkFindingKind::EmptySchedule, WkFindingKind::HolidayOnlySchedule,
                        WkFindingKind::ExceptionDatesPast}),
              (std::vector<Found>{{WkFindingKind::HolidayOnlySchedule, 2, 0},
                                  {WkFindingKind::HolidayOnlySchedule, 3, 0},
                                  {WkFindingKind::ExceptionDatesPast, 5, 0},
                                  {WkFindingKind::ExceptionDatesPast, 6, 0},
                                  // Rule 1 is disabled: its error is information, listed last.
                                  {WkFindingKind::EmptySchedule, 1, 0}}));
}

TEST_F(Checker, FindingsOfADisabledRuleAreInformation)
{
    // Rules 1 and 2 share the empty schedule, and their names differ only by case and a trailing
    // space. Rule 3 is disabled and names a camera on the unreachable server 2.
    CWKSchedule *empty = Schedule(1, {});
    const auto emptySchedule = [&](CAmsAlarmSuspensionRule &r) { r.SetSchedule(empty, nullptr); };
    Rule(1, emptySchedule, {{1, 1}}, WK_RULE_STATE_DISABLED, WK_RULE_TZ_GMT, "Travaux");
    Rule(2, emptySchedule, {{1, 1}}, WK_RULE_STATE_ENABLED, WK_RULE_TZ_GMT, "travaux ");
    Rule(3, Range(MakeTime(2024, 5, 1), MakeTime(2024, 6, 1)), {{2, 1}}, WK_RULE_STATE_DISABLED);

    std::vector<std::tuple<WkFindingKind, int, WkFindingSeverity>> found;
    // Only findings about rules are kept, so findings about schedules or lists cannot change the
    // expected vector.
    for (const WkRuleFinding &f : CRuleChecker(set, clock).Check())
        if (f.object == WkFindingObject::Rule)
            found.emplace_back(f.kind, f.id, f.severity);
    // The enabled rule keeps its error and warnings; every finding of a
    // disabled one, whatever its kind, is information.
    EXPECT_EQ(found, (std::vector<std::tuple<WkFindingKind, int, WkFindingSeverity>>{
                         {WkFindingKind::EmptySchedule, 2, WkFindingSeverity::Error},
                         {WkFindingKind::SimilarRuleNames, 2, WkFindingSeverity::Warning},
                         {WkFindingKind::EmptySchedule, 1, WkFindingSeverity::Info},
                         {WkFindingKind::UnreachableServer, 3, WkFindingSeverity::Info}}));
}

TEST_F(Checker, CamerasAgainstTheDirectory)
{
    const auto range = Range(MakeTime(2024, 5, 1), MakeTime(2024, 6, 1));
    // Rule 1: server 3 is not in the directory and server 1 has no channel 9, so every camera is
    // absent. Rule 2 has one of two absent. Rule 3's cameras on server 2 give UnreachableServer
    // with the server id as the other id, and its camera on server 1 exists. Rule 4 gives nothing.
    Rule(1, range, {{3, 1}, {1, 9}}); // an unknown server and an unknown camera
    Rule(2, range, {{1, 1}, {3, 1}});
    Rule(3, range, {{2, 1}, {2, 2}, {1, 2}}); // cameras of an unreachable server are not absent
    Rule(4, range, {{1, 1}, {1, 2}});
    // The order follows the kind, not the rule id: rule 3's finding falls between those of rules 1
    // and 2.
    EXPECT_EQ(Findings({WkFindingKind::CamerasAbsent, WkFindingKind::SomeCamerasAbsent,
                        WkFindingKind::UnreachableServer}),
              (std::vector<Found>{{WkFindingKind::CamerasAbsent, 1, 0},
                                  {WkFindingKind::UnreachableServer, 3, 2},
                                  {WkFindingKind::SomeCamerasAbsent, 2, 0}}));

    // Before the directory has been read nothing can be told.
    set.GetServerMap().Clear();
    EXPECT_TRUE(Findings({WkFindingKind::CamerasAbsent, WkFindingKind::SomeCamerasAbsent,
                          WkFindingKind::UnreachableServer})
                    .empty());
}

TEST_F(Checker, DuplicateRules)
{
    // Duplicates need the same schedule object: rule 3 has equal ranges in schedule 2 and is not
    // one. They also need the same holiday list, the same camera set in any order, the same state
    // and the same zone selection. A finding goes to the later id, with the earlier one as the
    // other id.
    CWKSchedule *office = Schedule(1, {{1, 8, 0, 18, 0}});
    CWKSchedule *sameRanges = Schedule(2, {{1, 8, 0, 18, 0}});
    CWKSchedule *other = Schedule(3, {{1, 8, 0, 17, 59}});
    CHolidayExceptionList *holidays = List(1, true, {{2024, 5, 8}});
    const auto schedule = [](CWKSchedule *s, CHolidayExceptionList *l) {
        return [=](CAmsAlarmSuspensionRule &r) { r.SetSchedule(s, l); };
    };
    Rule(1, schedule(office, holidays), {{1, 1}, {1, 2}});
    Rule(2, schedule(office, holidays), {{1, 2}, {1, 1}});     // same
    Rule(3, schedule(sameRanges, holidays), {{1, 1}, {1, 2}}); // same ranges in another schedule
    Rule(4, schedule(office, nullptr), {{1, 1}, {1, 2}});      // no holidays
    Rule(5, schedule(other, holidays), {{1, 1}, {1, 2}});      // a minute less
    Rule(6, schedule(office, holidays), {{1, 1}});             // fewer cameras
    Rule(7, schedule(office, holidays), {{1, 1}, {1, 2}}, WK_RULE_STATE_DISABLED);
    Rule(8, schedule(office, holidays), {{1, 1}, {1, 2}}, WK_RULE_STATE_ENABLED, WK_RULE_TZ_AMS); // another zone
    // Timed rules: same start and end, and an Hours rule of the same span.
    Rule(9, Range(MakeTime(2024, 5, 7), MakeTime(2024, 5, 8)));
    Rule(10, Range(MakeTime(2024, 5, 7), MakeTime(2024, 5, 8)));
    EXPECT_EQ(Findings({WkFindingKind::DuplicateRule}),
              (std::vector<Found>{{WkFindingKind::DuplicateRule, 2, 1},
                                  {WkFindingKind::DuplicateRule, 3, 1},
                                  {WkFindingKind::DuplicateRule, 10, 9}}));
}

TEST_F(Checker, RulesCoveredByAnother)
{
    // Rule 1 runs on day 1 from 8:00 to 8:59 on camera 1. It lies inside rule 2's 7:00 to 9:59 on
    // the same camera, so it is covered by 2. Rule 3 runs on to 10:59 and is not. Rule 4 also
    // names camera 3, which rule 2 lacks.
    CWKSchedule *morning = Schedule(1, {{1, 8, 0, 8, 59}});
    CWKSchedule *wide = Schedule(2, {{1, 7, 0, 9, 59}, {3, 7, 0, 9, 59}});
    CWKSchedule *longer = Schedule(3, {{1, 8, 0, 10, 59}});
    const auto schedule = [](CWKSchedule *s) { return [=](CAmsAlarmSuspensionRule &r) { r.SetSchedule(s, nullptr); }; };
    Rule(1, schedule(morning), {{1, 1}});
    Rule(2, schedule(wide), {{1, 1}, {1, 2}});
    Rule(3, schedule(longer), {{1, 1}});         // runs past the wide one on Mondays
    Rule(4, schedule(morning), {{1, 1}, {1, 3}}); // camera 3 has no wide rule
    // The same span given two ways: the later rule is the redundant one.
    Rule(5, Range(MakeTime(2024, 5, 7), MakeTime(2024, 5, 8)), {{1, 3}});
    // Rule 6 starts its 24 hours at rule 5's start, giving the same span as rule 5's range, so
    // rule 6 is reported as covered by rule 5.
    Rule(6, [](CAmsAlarmSuspensionRule &r) { r.SetTimeNextXhours(MakeTime(2024, 5, 7), 24); }, {{1, 3}});
    // A rule that suspends nothing in the horizon is not "covered".
    Rule(7, Range(MakeTime(2025, 1, 1), MakeTime(2025, 1, 2)), {{1, 1}});
    // Rule 8 spans all of rule 7, yet rule 7 is not reported: coverage is judged in a horizon from
    // the clock that does not reach 2025-01-01.
    Rule(8, Range(MakeTime(2024, 12, 1), MakeTime(2025, 2, 1)), {{1, 1}});
    EXPECT_EQ(Findings({WkFindingKind::CoveredRule}),
              (std::vector<Found>{{WkFindingKind::CoveredRule, 1, 2}, {WkFindingKind::CoveredRule, 6, 5}}));
}

TEST_F(Checker, SchedulesAndListsNoRuleUses)
{
    CWKSchedule *used = Schedule(1, {{1, 8, 0, 9, 0}});
    Schedule(2, {{1, 8, 0, 9, 0}});
    CHolidayExceptionList *holidays = List(1, true, {{2024, 5, 8}});
    // Schedule 2 and list 2 are never referenced. List 3 is referenced only by a disabled rule,
    // and the expected findings show that this still counts as use.
    List(2, false, {{2024, 5, 8}});
    CHolidayExceptionList *byDisabled = List(3, false, {{2024, 5, 8}});
    Rule(1, [&](CAmsAlarmSuspensionRule &r) { r.SetSchedule(used, holidays); });
    Rule(2, [&](CAmsAlarmSuspensionRule &r) {
        r.SetExceptionDateList(byDisabled);
        r.AddExceptionTimeRange({0, 1, 0, 2, 0});
    }, {{1, 1}}, WK_RULE_STATE_DISABLED);
    EXPECT_EQ(Findings({WkFindingKind::UnusedSchedule, WkFindingKind::UnusedDateList}),
              (std::vector<Found>{{WkFindingKind::UnusedSchedule, 2, 0}, {WkFindingKind::UnusedDateList, 2, 0}}));
    // A clock that tells no time leaves out the coverage, not the rest.
    CWkFixedClock unset(wk_time{});
    // This set has no coverage findings at the real clock, so equal counts show that no other
    // finding is lost when the clock gives a zeroed time.
    EXPECT_EQ(CRuleChecker(set, unset).Check().size(), CRuleChecker(set, clock).Check().size());
}

TEST_F(Checker, NamesThatDifferOnlyByCaseOrSpaces)
{
    // The two Greek names differ by case and accented capitals. The list names differ by case,
    // accented capitals and a trailing no-break space, and they match even though one list is a
    // holiday list and the other an exception list.
    Schedule(1, {}, "Σχέδιο Δευτέρας");
    Schedule(2, {}, "ΣΧΈΔΙΟ ΔΕΥΤΈΡΑς");
    Schedule(3, {}, "Bureaux");
    List(1, true, {}, "Jours fériés");
    List(2, false, {}, "JOURS FÉRIÉS\xc2\xa0"); // upper case accents and a no-break space
    List(3, true, {}, "Jours f\xe9ri\xe9s");    // Latin-1, not UTF-8: no match, no failure
    const auto range = Range(MakeTime(2024, 5, 7), MakeTime(2024, 5, 8));
    // Rule names ignore leading, doubled and missing spaces as well as case: " night  shift" and
    // "NightShift" both match "Night Shift". "Night Shifts" does not. Each match is reported on
    // the later id.
    Rule(1, range, {{1, 1}}, WK_RULE_STATE_ENABLED, WK_RULE_TZ_GMT, "Night Shift");
    Rule(2, range, {{1, 2}}, WK_RULE_STATE_ENABLED, WK_RULE_TZ_GMT, " night  shift");
    Rule(3, range, {{1, 3}}, WK_RULE_STATE_ENABLED, WK_RULE_TZ_GMT, "NightShift");
    Rule(4, range, {{1, 3}}, WK_RULE_STATE_ENABLED, WK_RULE_TZ_GMT, "Night Shifts");
    // The same in every process locale.
    const std::string saved = setlocale(LC_ALL, nullptr);
    // The same expected findings in both locales show the name comparison does not depend on the
    // process locale.
    for (const char *locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        ASSERT_NE(setlocale(LC_ALL, locale), nullptr);
        EXPECT_EQ(Findings({WkFindingKind::SimilarRuleNames, WkFindingKind::SimilarScheduleNames,
                            WkFindingKind::SimilarDateListNames}),
                  (std::vector<Found>{{WkFindingKind::SimilarRuleNames, 2, 1},
                                      {WkFindingKind::SimilarRuleNames, 3, 1},
                                      {WkFindingKind::SimilarScheduleNames, 2, 1},
                                      {WkFindingKind::SimilarDateListNames, 2, 1}}));
    }
    setlocale(LC_ALL, saved.c_str());
}

} // namespace
