// Evaluation of the rule set against a reference written here from the rules'
// meaning alone: every rule, every camera, no index.
#include "CAmsAlarmSuspensionRules.h"
#include "CAmsHolidayExceptionList.h"
#include "CAmsSchedule.h"
#include "sched_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

namespace {

// A tick is a ten-millionth of a second, since seconds are multiplied by 10,000,000 below, so a
// minute is 60 × 10,000,000 = 600,000,000 ticks and a day is 1440 of those.
constexpr int64_t kMinute = 600000000LL;
constexpr int64_t kDay = 1440 * kMinute;

wk_time FromTicks(int64_t ticks)
{
    wk_time t{};
    // The tick count is passed unsigned. Every query time built here lies near 2024, so its tick
    // value is positive.
    wk_time_from_int64(&t, static_cast<uint64_t>(ticks));
    return t;
}

// ---- The reference ----------------------------------------------------------

using Date = std::tuple<int, int, int>;

// The day index runs from 0 to 7. Day 7 stands for any date found in the rule's holiday list and
// replaces the weekday (see RefSuspends).
struct RefSchedule {
    std::vector<std::tuple<int, int, int>> ranges; // day, first minute, last minute
};

struct RefList {
    std::set<Date> dates;
};

// A plain copy of what one rule was built with, read by the reference functions below. The state
// field is overwritten with expired by RefEvaluate, just as the real rule set changes its rule.
struct RefRule {
    int id = 0;
    int type = 0;
    int selection = 0;
    int state = 0;
    int64_t start = 0, end = 0;
    WkCameraKeySet cameras;
    const RefSchedule *schedule = nullptr;
    const RefList *list = nullptr;
    std::vector<std::pair<int, int>> exceptions; // first and last minute
};

struct RefQuery {
    WkSuspensionTimes times;
    WkCameraKey camera;
    bool expire;
};

Date DateOf(const wk_time &t)
{
    return {t.year, t.month, t.day};
}

int MinuteOf(const wk_time &t)
{
    return t.hour * 60 + t.minute;
}

// AMS selection uses the AMS time. Camera selection uses the camera time only when it is known
// (nonzero ticks) and otherwise falls back to GMT. Any other selection uses GMT.
const wk_time &RefZoneTime(const RefRule &r, const WkSuspensionTimes &times)
{
    if (r.selection == WK_RULE_TZ_AMS)
        return times.ams;
    if (r.selection == WK_RULE_TZ_CAMERA && times.camera.ticks != 0)
        return times.camera;
    return times.gmt;
}

// The grace is 15 minutes after the end. A camera-zone rule trusts the camera clock only when that
// clock is known and the rule has exactly one camera, on the querying camera's server. Otherwise
// GMT must pass the end by a day plus 15 minutes. For an end of 09:00, that is 09:15 on the camera
// clock, or 09:15 GMT the next day.
bool RefExpired(const RefRule &r, const RefQuery &q)
{
    const int64_t limit = r.end + 15 * kMinute;
    if (r.selection != WK_RULE_TZ_CAMERA)
        return static_cast<int64_t>(RefZoneTime(r, q.times).ticks) > limit;
    if (q.times.camera.ticks != 0 && r.cameras.size() == 1 && r.cameras.begin()->serverId == q.camera.serverId)
        return static_cast<int64_t>(q.times.camera.ticks) > limit;
    return static_cast<int64_t>(q.times.gmt.ticks) > limit + kDay;
}

bool RefSuspends(const RefRule &r, const RefQuery &q)
{
    // A disabled or expired rule, or a camera not on the rule, never suspends, whatever the time.
    if (r.state != WK_RULE_STATE_ENABLED || !r.cameras.count(q.camera))
        return false;
    const wk_time &t = RefZoneTime(r, q.times);
    const int minute = MinuteOf(t);
    switch (r.type) {
    case WK_RULE_TIME_TYPE_HOURS:
    case WK_RULE_TIME_TYPE_TIME_RANGE:
        // Both bounds are inclusive, in ticks of the chosen zone's clock.
        return r.start <= static_cast<int64_t>(t.ticks) && static_cast<int64_t>(t.ticks) <= r.end;
    case WK_RULE_TIME_TYPE_SCHEDULE: {
        // On a date in the attached list only day-7 ranges apply. Without a list or on other dates
        // the weekday of the zone time is used.
        const int day = r.list && r.list->dates.count(DateOf(t)) ? 7 : t.weekday;
        for (const auto &[d, first, last] : r.schedule->ranges)
            if (d == day && first <= minute && minute <= last)
                return true;
        return false;
    }
    case WK_RULE_TIME_TYPE_EXCEPTION:
        // An exception rule suspends only on its listed dates, and then only inside one of its
        // minute ranges, with both ends inclusive.
        if (!r.list->dates.count(DateOf(t)))
            return false;
        for (const auto &[first, last] : r.exceptions)
            if (first <= minute && minute <= last)
                return true;
        return false;
    }
    return false;
}

// The walk over the enabled rules: timed rules in start order (stopping past the
// latest input time), expiring on the way; then exception rules, then schedule rules.
bool RefEvaluate(std::vector<RefRule> &rules, const RefQuery &q, std::vector<int> &expired)
{
    // A camera time of zero means unknown and must not raise or lower the latest time.
    int64_t latest = std::max(q.times.gmt.ticks, q.times.ams.ticks);
    if (q.times.camera.ticks != 0)
        latest = std::max<int64_t>(latest, q.times.camera.ticks);
    std::vector<RefRule *> timed;
    for (RefRule &r : rules)
        if (r.state == WK_RULE_STATE_ENABLED &&
            (r.type == WK_RULE_TIME_TYPE_HOURS || r.type == WK_RULE_TIME_TYPE_TIME_RANGE))
            timed.push_back(&r);
    // Sorting by start and then id fixes the order in which expired rules are reported. That order
    // is compared element by element with the real callbacks.
    std::sort(timed.begin(), timed.end(),
              [](const RefRule *a, const RefRule *b) { return std::tie(a->start, a->id) < std::tie(b->start, b->id); });
    for (RefRule *r : timed) {
        // Rules are in start order, so once one starts after every input time none of the rest can
        // suspend. They are also not checked for expiry.
        if (r->start > latest)
            break;
        // Expiry is judged before suspension and only when asked for. The expired rule is then
        // skipped for this query and drops out of the enabled filter on later ones.
        if (q.expire && RefExpired(*r, q)) {
            expired.push_back(r->id);
            r->state = WK_RULE_STATE_EXPIRED;
            continue;
        }
        if (RefSuspends(*r, q))
            return true;
    }
    // Exception rules are tried before schedule rules. Neither kind expires here, and RefSuspends
    // skips any that are disabled.
    for (int type : {WK_RULE_TIME_TYPE_EXCEPTION, WK_RULE_TIME_TYPE_SCHEDULE})
        for (const RefRule &r : rules)
            if (r.type == type && RefSuspends(r, q))
                return true;
    return false;
}

// ---- Random rule sets -------------------------------------------------------

class RandomRuleSet {
public:
    explicit RandomRuleSet(unsigned seed) : m_rng(seed) { Build(); }

    CAmsAlarmSuspensionRules set;
    std::vector<RefRule> rules;
    std::vector<RefSchedule> schedules;
    std::vector<RefList> lists;
    std::map<int, int> serverOffset; // seconds
    // All random times are drawn around midnight of 2024-03-10 in tick units.
    int64_t base = static_cast<int64_t>(MakeTime(2024, 3, 10).ticks);

    RefQuery RandomQuery()
    {
        RefQuery q;
        // GMT falls from one day before the base to eight days after it, plus up to 59 whole
        // seconds.
        const int64_t gmt = base + Pick(-1440, 8 * 1440) * kMinute + Pick(0, 59) * 10000000LL;
        // Servers 1 to 5 are drawn, but rules use only servers 1 to 4. Server 5 is never covered,
        // and it has a camera clock only in the far-off case.
        q.camera = {Pick(1, 5), Pick(1, 5)};
        q.times.gmt = FromTicks(gmt);
        // 18000 seconds puts AMS time five hours behind GMT.
        q.times.ams = FromTicks(gmt - 18000 * 10000000LL);
        // About one query in ten gets a camera clock up to three days behind GMT. Of the rest,
        // four in five with a known server use that server's fixed offset, and the others leave
        // the camera time unset.
        if (Pick(0, 9) == 0) // a camera clock far off, as a misbehaving server may report
            q.times.camera = FromTicks(gmt - Pick(0, 3 * 1440) * kMinute);
        else if (Pick(0, 4) != 0 && serverOffset.count(q.camera.serverId))
            q.times.camera = FromTicks(gmt - serverOffset[q.camera.serverId] * 10000000LL);
        q.expire = Pick(0, 1) == 1;
        return q;
    }

private:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }

    void Build()
    {
        // Per-server clock offsets in seconds, subtracted from GMT to give the camera time.
        const int offsets[] = {-3600, 0, 18000, 36000};
        for (int server = 1; server <= 4; ++server)
            serverOffset[server] = offsets[Pick(0, 3)];

        schedules.resize(3);
        for (int i = 0; i < 3; ++i) {
            auto schedule = std::make_unique<CAmsSchedule>(i + 1, "S" + std::to_string(i));
            for (int n = 0; n < 12; ++n) {
                // Day 0 to 7, with 7 exercising the holiday replacement. The last minute is capped
                // at 1439, that is 23:59.
                const int day = Pick(0, 7), first = Pick(0, 1439), last = std::min(1439, first + Pick(0, 300));
                // Only ranges the schedule accepts (status 0) enter the reference, so both sides
                // hold the same ranges.
                if (schedule->AddTimeRange({day, first / 60, first % 60, last / 60, last % 60}) == 0)
                    schedules[i].ranges.emplace_back(day, first, last);
            }
            set.AddSchedule(std::move(schedule));
        }
        lists.resize(4);
        for (int i = 0; i < 4; ++i) {
            // Lists 0 and 1 are holiday lists, used by schedule rules. Lists 2 and 3 are not, and
            // they are used by exception rules.
            auto list = std::make_unique<CAmsHolidayExceptionList>(i + 1, "L" + std::to_string(i), i < 2);
            for (int n = 0; n < 5; ++n) {
                // Dates fall between March 8 and 20, 2024, overlapping the query window. A refused
                // duplicate is left out of the reference as well.
                const Date date{2024, 3, Pick(8, 20)};
                if (list->AddDate({std::get<0>(date), std::get<1>(date), std::get<2>(date)}) == 0)
                    lists[i].dates.insert(date);
            }
            set.AddDateList(std::move(list));
        }

        for (int id = 1; id <= 60; ++id)
            AddRandomRule(id);
    }

    void AddRandomRule(int id)
    {
        RefRule ref;
        ref.id = id;
        // Types 1 to 4 and selections 0 to 2 are compared against the WK_RULE constants in the
        // reference.
        ref.type = Pick(1, 4);
        ref.selection = Pick(0, 2);
        auto rule = std::make_unique<CAmsAlarmSuspensionRule>(id, "R" + std::to_string(id));
        // A third of the rules get a single camera, which makes the camera-clock expiry reachable.
        // Drawing repeats until the set reaches the count, because duplicate keys do not grow it.
        const int cameraCount = Pick(0, 2) == 0 ? 1 : Pick(1, 4);
        while (static_cast<int>(ref.cameras.size()) < cameraCount)
            ref.cameras.insert({Pick(1, 4), Pick(1, 5)});
        for (const WkCameraKey &c : ref.cameras)
            rule->AddCamera(c.serverId, c.channelId);
        rule->SetTimeZoneSelection(ref.selection);

        const wk_time start = FromTicks(base + Pick(-1440, 6 * 1440) * kMinute);
        switch (ref.type) {
        case WK_RULE_TIME_TYPE_HOURS:
            rule->SetTimeNextXhours(start, Pick(1, 72));
            break;
        case WK_RULE_TIME_TYPE_TIME_RANGE:
            rule->SetTimeRange(start, FromTicks(static_cast<int64_t>(start.ticks) + Pick(1, 4000) * kMinute));
            break;
        case WK_RULE_TIME_TYPE_SCHEDULE: {
            // l == -1 gives a schedule rule with no holiday list.
            const int s = Pick(0, 2), l = Pick(-1, 1);
            rule->SetSchedule(set.GetSchedule(s + 1), l < 0 ? nullptr : set.GetDateList(l + 1));
            ref.schedule = &schedules[s];
            ref.list = l < 0 ? nullptr : &lists[l];
            break;
        }
        case WK_RULE_TIME_TYPE_EXCEPTION: {
            const int l = Pick(2, 3);
            rule->SetExceptionDateList(set.GetDateList(l + 1));
            ref.list = &lists[l];
            for (int n = Pick(1, 4); n > 0; --n) {
                const int first = Pick(0, 1439), last = std::min(1439, first + Pick(0, 240));
                try {
                    // The day field is passed as 0. A range overlapping an earlier one is refused
                    // with status 43 and kept out of the reference.
                    rule->AddExceptionTimeRange({0, first / 60, first % 60, last / 60, last % 60});
                    ref.exceptions.emplace_back(first, last);
                } catch (const CWK_StatusMsg &e) {
                    ASSERT_EQ(e.GetStatus(), 43);
                }
            }
            break;
        }
        }
        // The reference takes the start and end the rule itself stored. For an hours rule the end
        // is therefore whatever SetTimeNextXhours computed.
        ref.start = static_cast<int64_t>(rule->GetTimeRange().GetStart().ticks);
        ref.end = static_cast<int64_t>(rule->GetTimeRange().GetEnd().ticks);
        // About one rule in seven is disabled.
        ref.state = Pick(0, 6) == 0 ? WK_RULE_STATE_DISABLED : WK_RULE_STATE_ENABLED;
        rule->SetRuleState(ref.state);
        set.AddRule(std::move(rule));
        rules.push_back(ref);
    }

    std::mt19937 m_rng;
};

TEST(Evaluation, MatchesTheReferenceOnRandomRuleSets)
{
    // Four fixed seeds keep the runs repeatable. The last seed only varies the data.
    for (unsigned seed : {1u, 2u, 3u, 20240311u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        RandomRuleSet data(seed);
        int suspended = 0, expiredCalls = 0;
        for (int n = 0; n < 3000; ++n) {
            const RefQuery q = data.RandomQuery();
            std::vector<int> expected, actual;
            const bool want = RefEvaluate(data.rules, q, expected);
            // The callback records each rule the set expires, in order, for comparison with the
            // reference list.
            const bool got = data.set.IsCameraSuspended(
                q.times, q.camera, q.expire, [&](CAlarmSuspensionRule &rule) { actual.push_back(rule.GetId()); });
            ASSERT_EQ(got, want) << "query " << n;
            ASSERT_EQ(actual, expected) << "query " << n;
            suspended += got;
            expiredCalls += static_cast<int>(actual.size());
        }
        // The data must exercise both answers and the expiry.
        EXPECT_GT(suspended, 100);
        EXPECT_LT(suspended, 2900);
        EXPECT_GT(expiredCalls, 5);
        // Expiry changes state in both the set and the reference, so after 3000 queries every
        // rule's state must still agree.
        for (const RefRule &r : data.rules)
            EXPECT_EQ(data.set.GetRule(r.id)->GetState(), r.state) << "rule " << r.id;
    }
}

TEST(Evaluation, CoverageOfOneRule)
{
    CAlarmSuspensionRule rule(1, "R");
    rule.AddCamera(1, 1);
    const wk_time start = MakeTime(2024, 3, 11, 8, 0);
    rule.SetTimeRange(start, AddMinutes(start, 60));
    WkSuspensionTimes times;
    times.gmt = times.ams = AddMinutes(start, 30);
    // A new rule is disabled, so even a time inside its range gives NotSuspended rather than
    // Suspended.
    EXPECT_EQ(rule.Evaluate(times, {1, 1}), WkRuleCoverage::NotSuspended); // disabled
    rule.SetRuleState(WK_RULE_STATE_ENABLED);
    EXPECT_EQ(rule.Evaluate(times, {1, 1}), WkRuleCoverage::Suspended);
    // A camera the rule does not name is NotCovered, which is distinct from NotSuspended.
    EXPECT_EQ(rule.Evaluate(times, {1, 2}), WkRuleCoverage::NotCovered);
    // The default zone is AMS, so moving only the AMS time past the end (61 > 60 minutes) ends the
    // suspension while GMT is still in range.
    times.ams = AddMinutes(start, 61);
    EXPECT_EQ(rule.Evaluate(times, {1, 1}), WkRuleCoverage::NotSuspended);
}

TEST(Evaluation, CameraZoneExpiry)
{
    const wk_time start = MakeTime(2024, 3, 11, 8, 0);
    const wk_time end = AddMinutes(start, 60);
    const auto rule = [&](std::initializer_list<WkCameraKey> cameras) {
        CAlarmSuspensionRule r(1, "R");
        for (const WkCameraKey &c : cameras)
            r.AddCamera(c.serverId, c.channelId);
        r.SetTimeRange(start, end);
        r.SetTimeZoneSelection(WK_RULE_TZ_CAMERA);
        return r;
    };
    WkSuspensionTimes times;
    times.gmt = AddMinutes(end, 16);
    times.camera = AddMinutes(end, 16);
    // One camera on the given server: the camera's time, 15 minutes after the end.
    EXPECT_TRUE(rule({{1, 1}}).IsExpired(times, {1, 1}));
    times.camera = AddMinutes(end, 15);
    // The comparison is strict: exactly end + 15 is not yet expired.
    EXPECT_FALSE(rule({{1, 1}}).IsExpired(times, {1, 1}));
    // Two cameras, another server, or an unknown camera time: GMT one day later.
    times.camera = AddMinutes(end, 16);
    // The GMT limit is end + 15 minutes + one day, far beyond end + 16, so neither rule is expired
    // here.
    EXPECT_FALSE(rule({{1, 1}, {1, 2}}).IsExpired(times, {1, 1}));
    EXPECT_FALSE(rule({{2, 1}}).IsExpired(times, {1, 1}));
    times.gmt = AddMinutes(end, 24 * 60 + 16);
    times.camera = wk_time{};
    // With the camera time unknown, GMT at end + 1 day + 16 minutes passes the limit for both one
    // and two cameras.
    EXPECT_TRUE(rule({{1, 1}}).IsExpired(times, {1, 1}));
    EXPECT_TRUE(rule({{1, 1}, {1, 2}}).IsExpired(times, {1, 1}));
}

TEST(Evaluation, CallbackMayDeleteRules)
{
    CAmsAlarmSuspensionRules set;
    const wk_time start = MakeTime(2024, 3, 11, 8, 0);
    for (int id = 1; id <= 3; ++id) {
        auto rule = std::make_unique<CAmsAlarmSuspensionRule>(id, "R");
        rule->AddCamera(1, 1);
        // Starts at 08:01, 08:02 and 08:03 give a fixed visiting order, rule 1 first.
        rule->SetTimeRange(AddMinutes(start, id), AddMinutes(start, 60));
        rule->SetTimeZoneSelection(WK_RULE_TZ_GMT);
        rule->SetRuleState(WK_RULE_STATE_ENABLED);
        set.AddRule(std::move(rule));
    }
    WkSuspensionTimes times;
    // A day later every rule is past its end plus 15 minutes, so each one visited is expired.
    times.gmt = times.ams = AddMinutes(start, 24 * 60);
    std::vector<int> seen;
    const bool suspended = set.IsCameraSuspended(times, {1, 1}, true, [&](CAlarmSuspensionRule &rule) {
        seen.push_back(rule.GetId());
        if (rule.GetId() == 1) {
            // The callback deletes the rule being reported and the next one. The walk must then
            // skip rule 2 and go on to rule 3.
            set.DeleteRule(&rule);
            set.DeleteRule(set.GetRule(2));
        }
    });
    EXPECT_FALSE(suspended);
    EXPECT_EQ(seen, (std::vector<int>{1, 3}));
    EXPECT_EQ(set.GetRule(1), nullptr);
    EXPECT_EQ(set.GetRule(3)->GetState(), WK_RULE_STATE_EXPIRED);
    // Expired and deleted rules both leave the timed index, so it ends up empty.
    EXPECT_TRUE(set.GetIndex().TimedRules().empty());
}

} // namespace

namespace {

// A camera clock two days behind GMT: the rule still runs by the camera's time,
// but it is expired by GMT plus a day. Expiry is judged first.
TEST(Evaluation, ExpiryIsJudgedBeforeSuspension)
{
    const wk_time start = MakeTime(2024, 3, 11, 8, 0);
    const auto build = [&](CAmsAlarmSuspensionRules &set) {
        auto rule = std::make_unique<CAmsAlarmSuspensionRule>(1, "R");
        rule->AddCamera(1, 1);
        // Two cameras make expiry use GMT plus one day, even though suspension runs by the camera
        // clock.
        rule->AddCamera(1, 2);
        rule->SetTimeRange(start, AddMinutes(start, 120));
        rule->SetTimeZoneSelection(WK_RULE_TZ_CAMERA);
        rule->SetRuleState(WK_RULE_STATE_ENABLED);
        set.AddRule(std::move(rule));
    };
    WkSuspensionTimes times;
    // The camera clock at 09:00 lies inside 08:00–10:00, while GMT, two days on, is past 10:15 on
    // the following day.
    times.camera = AddMinutes(start, 60);
    times.gmt = times.ams = AddMinutes(start, 2 * 1440 + 60);

    CAmsAlarmSuspensionRules keep;
    build(keep);
    // Without expiry the camera time alone decides, and it is inside the range.
    EXPECT_TRUE(keep.IsCameraSuspended(times, {1, 1}, false));

    CAmsAlarmSuspensionRules expire;
    build(expire);
    int calls = 0;
    EXPECT_FALSE(expire.IsCameraSuspended(times, {1, 1}, true, [&](CAlarmSuspensionRule &) { ++calls; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(expire.GetRule(1)->GetState(), WK_RULE_STATE_EXPIRED);
    // Once expired, the rule no longer suspends, even when expiry is not requested.
    EXPECT_FALSE(expire.IsCameraSuspended(times, {1, 1}, false));
}

} // namespace
