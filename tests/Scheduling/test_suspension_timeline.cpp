// Suspension intervals against a minute-by-minute walk that asks the rule
// set's own evaluation, with local times from the C library's reading of
// each zone; then hand-made cases for what the walk cannot show well.
#include "CAmsAlarmSuspensionRules.h"
#include "CAmsHolidayExceptionList.h"
#include "CAmsSchedule.h"
#include "CSuspensionTimeline.h"
#include "sched_test_util.h"
#include "tz_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <thread>

namespace {

// One second is 10,000,000 ticks. Every duration below is built from this unit.
constexpr int64_t kSecond = 10000000LL;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

// Converts a raw tick count to a wk_time through the library call.
wk_time FromTicks(int64_t ticks)
{
    wk_time t{};
    wk_time_from_int64(&t, static_cast<uint64_t>(ticks));
    return t;
}

// Tick count of a UTC date and time, as MakeTime builds it.
int64_t Ticks(int year, int month, int day, int hour = 0, int minute = 0)
{
    return static_cast<int64_t>(MakeTime(year, month, day, hour, minute).ticks);
}

// Unix seconds for the reference's Offset: subtract WK_TICKS_1970, then divide by kSecond.
int64_t SecondsOf(int64_t ticks)
{
    return (ticks - static_cast<int64_t>(WK_TICKS_1970)) / kSecond;
}

// Name and abbreviation get the same text, and snprintf cuts either at its field size. Bias is
// minus the east offset: Paris's -3600 means one hour east.
wk_time_zone Zone(const char *name, int bias)
{
    wk_time_zone zone{};
    std::snprintf(zone.name, sizeof zone.name, "%s", name);
    std::snprintf(zone.abbreviation, sizeof zone.abbreviation, "%s", name);
    zone.bias = bias;
    return zone;
}

// A zone as the AMS reports it, and how the reference reads it: by the C
// library for a database zone, by its fixed offset otherwise.
struct ZoneCase {
    const char *name;
    int bias;
    // True when the C library's zone database should be asked for this name.
    bool database;
};

const ZoneCase kParis{"Europe/Paris", -3600, true};
const ZoneCase kMontreal{"America/Montreal", 18000, true};
const ZoneCase kSydney{"Australia/Sydney", -39600, true};
const ZoneCase kFixed{"Site local time", -19800, false}; // unknown to the database: +05:30 fixed

// Offsets (seconds east) of a zone at each minute from `first`.
std::vector<int> MinuteOffsets(const ZoneCase &zone, int64_t first, size_t count)
{
    // Without the database, every minute gets the fixed offset -bias, 19800 s for the fixed zone.
    // For a database zone, the reference object lives across the loop because the static Offset
    // call names no zone itself.
    std::vector<int> out(count, -zone.bias);
    if (!zone.database)
        return out;
    TzReference reference(std::string(":") + zone.name);
    for (size_t k = 0; k < count; ++k)
        out[k] = TzReference::Offset(SecondsOf(first + static_cast<int64_t>(k) * kMinute));
    return out;
}

// ---- Random rule sets around an instant ---------------------------------------

constexpr int kServers = 5; // server 5 has no known zone
constexpr int kChannels = 3;

// Builds a rule set from a seed around an anchor instant: five servers of three channels each,
// zones for servers 1 to 4, three schedules, four date lists and 45 random rules. The world
// depends only on the seed, because mt19937 is deterministic and the draws happen in a fixed
// order. Adding, removing or reordering any Pick call changes every world.
class RandomWorld {
public:
    RandomWorld(unsigned seed, int64_t anchor, const ZoneCase &ams) : m_rng(seed), m_anchor(anchor)
    {
        zones = {&kParis, &kMontreal, &kSydney, &kFixed};
        amsZone = &ams;
        set.SetAmsTimeZone(Zone(ams.name, ams.bias));
        // Server n takes zones[n-1], so server 5 gets no zone at all.
        for (int server = 1; server <= 4; ++server)
            set.SetServerTimeZone(server, Zone(zones[server - 1]->name, zones[server - 1]->bias));
        for (int server = 1; server <= kServers; ++server) {
            auto entry = std::make_unique<CAmsAlarmSuspensionRuleServer>(server, "S" + std::to_string(server), false);
            for (int channel = 1; channel <= kChannels; ++channel)
                entry->SetCamera(std::make_unique<CAmsAlarmSuspensionRuleCamera>(channel, "C"));
            set.GetServerMap().SetServer(std::move(entry));
        }
        Build();
    }

    // A rule that ends a few minutes into the hour a zone's clock repeats,
    // so that the evaluation expires it before that hour comes round again.
    void AddFoldRule(int id, int selection, const WkCameraKey &camera, int64_t localEnd)
    {
        auto rule = std::make_unique<CAmsAlarmSuspensionRule>(id, "F" + std::to_string(id));
        rule->AddCamera(camera.serverId, camera.channelId);
        rule->SetTimeZoneSelection(selection);
        // The range starts 60 to 180 minutes before localEnd. localEnd is a clock time in the
        // rule's zone, written as ticks.
        rule->SetTimeRange(FromTicks(localEnd - Pick(60, 180) * kMinute), FromTicks(localEnd));
        rule->SetRuleState(WK_RULE_STATE_ENABLED);
        set.AddRule(std::move(rule));
    }
    // Both bounds are inclusive.
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }

    CAmsAlarmSuspensionRules set;
    std::vector<const ZoneCase *> zones; // servers 1 to 4
    const ZoneCase *amsZone;

private:
    // Times of day near midnight and near the usual changes of clocks come often.
    int PickMinute()
    {
        // Two draws in four fall in the first four hours or the last two hours of the day. The
        // rest fall anywhere.
        switch (Pick(0, 3)) {
        case 0: return Pick(0, 240);
        case 1: return Pick(1320, 1439);
        default: return Pick(0, 1439);
        }
    }

    // The date part of the anchor shifted by whole days, taken from the time's own fields.
    CWKDate DateNear(int days)
    {
        const wk_time t = FromTicks(m_anchor + days * kDay);
        return CWKDate(t);
    }

    void Build()
    {
        // Each schedule gets 14 random ranges on days 0 to 7, with ends clamped at 23:59.
        // AddTimeRange's status is ignored, so a range that overlaps an earlier one is simply left
        // out.
        for (int i = 1; i <= 3; ++i) {
            auto schedule = std::make_unique<CAmsSchedule>(i, "S" + std::to_string(i));
            for (int n = 0; n < 14; ++n) {
                const int first = PickMinute(), last = std::min(1439, first + Pick(0, 200));
                schedule->AddTimeRange({Pick(0, 7), first / 60, first % 60, last / 60, last % 60});
            }
            // Whole days, to meet the ranges of the next day at midnight.
            schedule->AddTimeRange({Pick(0, 7), 0, 0, 23, 59});
            set.AddSchedule(std::move(schedule));
        }
        // Lists 1 and 2 are holiday lists, and 3 and 4 are exception lists. Each gets four dates
        // within three days of the anchor, and the same date can be drawn twice.
        for (int i = 1; i <= 4; ++i) {
            auto list = std::make_unique<CAmsHolidayExceptionList>(i, "L" + std::to_string(i), i <= 2);
            for (int n = 0; n < 4; ++n)
                list->AddDate(DateNear(Pick(-3, 3)));
            set.AddDateList(std::move(list));
        }
        // Ids 1 to 45 are random rules. Fold rules start at 100, so the ids never clash.
        for (int id = 1; id <= 45; ++id)
            AddRule(id);
    }

    void AddRule(int id)
    {
        auto rule = std::make_unique<CAmsAlarmSuspensionRule>(id, "R" + std::to_string(id));
        // One draw in three gives a single camera, otherwise 2 to 4 draws. Keys drawn twice are
        // skipped, so a rule can end with fewer cameras.
        const int cameras = Pick(0, 2) == 0 ? 1 : Pick(2, 4);
        for (int n = 0; n < cameras; ++n) {
            const int server = Pick(1, kServers), channel = Pick(1, kChannels);
            if (!rule->HasCamera(server, channel))
                rule->AddCamera(server, channel);
        }
        rule->SetTimeZoneSelection(Pick(0, 2));
        // Starts from two days before the anchor to a day after, some with seconds.
        const int64_t seconds = Pick(0, 3) == 0 ? Pick(1, 59) * kSecond : 0;
        // Starts fall from 2880 minutes before the anchor to 1440 after. One draw in four adds 1
        // to 59 seconds, so starts off the minute grid occur.
        const int64_t start = m_anchor + Pick(-2 * 1440, 1440) * kMinute + seconds;
        switch (Pick(1, 4)) {
        case WK_RULE_TIME_TYPE_HOURS:
            rule->SetTimeNextXhours(FromTicks(start), Pick(1, 60));
            break;
        case WK_RULE_TIME_TYPE_TIME_RANGE:
            rule->SetTimeRange(FromTicks(start), FromTicks(start + Pick(1, 3000) * kMinute));
            break;
        case WK_RULE_TIME_TYPE_SCHEDULE:
            // Two draws in three attach holiday list 1 or 2.
            rule->SetSchedule(set.GetSchedule(Pick(1, 3)), Pick(0, 2) ? set.GetDateList(Pick(1, 2)) : nullptr);
            break;
        // Any draw the named time types do not match makes an exception rule on list 3 or 4.
        default:
            rule->SetExceptionDateList(set.GetDateList(Pick(3, 4)));
            for (int n = Pick(1, 3); n > 0; --n) {
                const int first = PickMinute(), last = std::min(1439, first + Pick(0, 300));
                try {
                    // Unlike AddTimeRange, this call throws CWK_StatusMsg when a range is refused.
                    rule->AddExceptionTimeRange({0, first / 60, first % 60, last / 60, last % 60});
                } catch (const CWK_StatusMsg &) {
                    // overlapping range: left out
                }
            }
            break;
        }
        // One rule in eight is disabled.
        rule->SetRuleState(Pick(0, 7) == 0 ? WK_RULE_STATE_DISABLED : WK_RULE_STATE_ENABLED);
        set.AddRule(std::move(rule));
    }

    std::mt19937 m_rng;
    int64_t m_anchor;
};

// The interval of a sorted list that holds the instant, or null.
const WkSuspensionInterval *At(const std::vector<WkSuspensionInterval> &intervals, size_t &cursor, int64_t t)
{
    while (cursor < intervals.size() && static_cast<int64_t>(intervals[cursor].end.ticks) <= t)
        ++cursor;
    if (cursor < intervals.size() && static_cast<int64_t>(intervals[cursor].begin.ticks) <= t)
        return &intervals[cursor];
    return nullptr;
}

// Checks each interval is non-empty and names at least one rule, with ids sorted. It also checks
// the intervals are ordered and do not overlap. A failed ASSERT returns only from this helper, and
// the test goes on.
void ExpectWellFormed(const std::vector<WkSuspensionInterval> &intervals)
{
    for (size_t i = 0; i < intervals.size(); ++i) {
        ASSERT_LT(intervals[i].begin.ticks, intervals[i].end.ticks);
        ASSERT_FALSE(intervals[i].ruleIds.empty());
        ASSERT_TRUE(std::is_sorted(intervals[i].ruleIds.begin(), intervals[i].ruleIds.end()));
        if (i > 0) {
            ASSERT_LE(intervals[i - 1].end.ticks, intervals[i].begin.ticks);
            // Intervals that meet differ in their rules.
            if (intervals[i - 1].end.ticks == intervals[i].begin.ticks) {
                ASSERT_NE(intervals[i - 1].ruleIds, intervals[i].ruleIds);
            }
        }
    }
}

struct Anchor {
    const char *what;
    // UTC instant at the middle of the two-day window.
    int64_t at;
    // The AMS zone given to this anchor's world.
    const ZoneCase *ams;
};

// Windows of two days around changes of clocks in each zone, year ends, the
// end of 32-bit time, and changes that only the zones' closing rules give.
const Anchor kAnchors[] = {
    {"Paris spring 2024", Ticks(2024, 3, 31, 1), &kParis},
    {"Paris autumn 2024", Ticks(2024, 10, 27, 1), &kMontreal},
    {"Montreal spring 2024", Ticks(2024, 3, 10, 7), &kSydney},
    {"Montreal autumn 2024", Ticks(2024, 11, 3, 6), &kFixed},
    {"Sydney autumn 2024", Ticks(2024, 4, 6, 16), &kParis},
    {"Sydney spring 2024", Ticks(2024, 10, 5, 16), &kSydney},
    {"year end 2037", Ticks(2038, 1, 1, 0), &kParis},
    {"32-bit time ends", Ticks(2038, 1, 19, 3, 14), &kMontreal},
    {"Paris spring 2038", Ticks(2038, 3, 28, 1), &kParis},
    {"Montreal autumn 2038", Ticks(2038, 11, 7, 6), &kMontreal},
    {"year end 2099", Ticks(2100, 1, 1, 0), &kSydney},
    {"2100 is no leap year", Ticks(2100, 3, 1, 0), &kFixed},
    {"Paris spring 2100", Ticks(2100, 3, 28, 1), &kParis},
    {"Sydney spring 2100", Ticks(2100, 10, 2, 16), &kMontreal},
};

// For each anchor, a seeded world is checked minute by minute for every camera. The timeline's
// intervals, with expiry and without, are compared against the rules' own Evaluate and IsExpired,
// and against the set's IsCameraSuspended.
TEST(SuspensionTimeline, EqualsTheEvaluationMinuteByMinute)
{
    int samples = 0, suspendedSamples = 0, expiredByWalk = 0, zoneChanges = 0;
    // Seeds follow the order of kAnchors, so reordering the anchors changes every world.
    unsigned seed = 1;
    for (const Anchor &anchor : kAnchors) {
        SCOPED_TRACE(anchor.what);
        RandomWorld world(seed++, anchor.at, *anchor.ams);
        const int64_t from = anchor.at - kDay, to = anchor.at + kDay;
        // The walk starts a day early: no rule ends before that, so every rule
        // that has expired before the window is expired by the walk as the
        // evaluation would.
        const int64_t first = from - kDay;
        // Three days of minutes from first to to: 4320 samples.
        const size_t count = static_cast<size_t>((to - first) / kMinute);

        // Offsets per minute for servers 1 to 4. Entry k belongs to the instant first + k minutes.
        std::vector<std::vector<int>> serverOffsets;
        for (const ZoneCase *zone : world.zones)
            serverOffsets.push_back(MinuteOffsets(*zone, first, count));
        const std::vector<int> amsOffsets = MinuteOffsets(*world.amsZone, first, count);
        // Where a clock goes back inside the window, rules that end just after.
        int foldId = 100;
        // Server 0 stands for the AMS zone. A forward change, or any change before the window,
        // only counts toward zoneChanges. Only a backward change inside the window gets a fold
        // rule. For example, Paris on 2024-10-27 at 01:00 UTC drops from 7200 to 3600, so localEnd
        // is 02:00 plus 1 to 40 minutes: a clock time that happens twice.
        for (int server = 0; server <= 4; ++server) {
            const std::vector<int> &offsets = server == 0 ? amsOffsets : serverOffsets[server - 1];
            for (size_t k = 1; k < count; ++k) {
                if (offsets[k] == offsets[k - 1])
                    continue;
                ++zoneChanges;
                const int64_t at = first + static_cast<int64_t>(k) * kMinute;
                if (offsets[k] > offsets[k - 1] || at < from)
                    continue;
                const int64_t localEnd = at + offsets[k] * kSecond + world.Pick(1, 40) * kMinute;
                // An AMS-zone fold rule goes on channel 1 of a random server. A camera-zone rule
                // goes on channel 1 of the server whose clock changed.
                const WkCameraKey camera{server == 0 ? world.Pick(1, kServers) : server, 1};
                world.AddFoldRule(foldId++, server == 0 ? WK_RULE_TZ_AMS : WK_RULE_TZ_CAMERA, camera, localEnd);
            }
        }

        // The clock is fixed at the window's start. Options{false} turns expiry off, as the expire
        // flag in Small::Text does.
        CWkFixedClock clock(FromTicks(from));
        const CSuspensionTimeline expiring(world.set, clock);
        const CSuspensionTimeline keeping(world.set, clock, CSuspensionTimeline::Options{false});
        CSuspensionTimeline::CWindow expiringWindow(expiring, FromTicks(from), FromTicks(to));
        CSuspensionTimeline::CWindow keepingWindow(keeping, FromTicks(from), FromTicks(to));
        std::vector<CAlarmSuspensionRule *> all;
        // Fold rules are in the set by now, so they are collected with the rest.
        world.set.CollectRules(all);

        for (int server = 1; server <= kServers; ++server) {
            for (int channel = 1; channel <= kChannels; ++channel) {
                const WkCameraKey camera{server, channel};
                SCOPED_TRACE(testing::Message() << "camera " << server << "/" << channel);
                std::vector<CAlarmSuspensionRule *> rules;
                for (CAlarmSuspensionRule *rule : all)
                    if (rule->HasCameraKey(camera))
                        rules.push_back(rule);
                const auto withExpiry = expiringWindow.Camera(camera);
                const auto withoutExpiry = keepingWindow.Camera(camera);
                ExpectWellFormed(withExpiry);
                ExpectWellFormed(withoutExpiry);

                std::map<const CAlarmSuspensionRule *, bool> expired;
                size_t cursorA = 0, cursorB = 0;
                // Expiry is tracked from the walk's first minute, a day early. Samples are
                // compared only from the window's start.
                for (size_t k = 0; k < count; ++k) {
                    const int64_t u = first + static_cast<int64_t>(k) * kMinute;
                    WkSuspensionTimes times;
                    times.gmt = FromTicks(u);
                    // Server 5 has no zone, so its camera time stays as WkSuspensionTimes leaves
                    // it.
                    times.ams = FromTicks(u + amsOffsets[k] * kSecond);
                    if (server <= 4)
                        times.camera = FromTicks(u + serverOffsets[server - 1][k] * kSecond);

                    std::vector<int> keep, expire;
                    for (const CAlarmSuspensionRule *rule : rules) {
                        // The expire switch takes a rule out for good the first time it is expired.
                        bool &gone = expired[rule];
                        // Only an enabled rule can be marked expired, and the mark is never
                        // cleared. Rules are visited in CollectRules order, and keep and expire
                        // are compared with the timeline's sorted ids, so that order must be
                        // ascending by id.
                        if (rule->GetState() == WK_RULE_STATE_ENABLED && rule->IsExpired(times, camera))
                            gone = true;
                        if (rule->Evaluate(times, camera) != WkRuleCoverage::Suspended)
                            continue;
                        keep.push_back(rule->GetId());
                        if (!gone)
                            expire.push_back(rule->GetId());
                    }
                    if (u < from)
                        continue;
                    // Compared with keep, so this call counts every suspending rule, whatever its
                    // expiry.
                    ASSERT_EQ(!keep.empty(), world.set.IsCameraSuspended(times, camera, false)) << "minute " << k;
                    const WkSuspensionInterval *a = At(withExpiry, cursorA, u);
                    const WkSuspensionInterval *b = At(withoutExpiry, cursorB, u);
                    ASSERT_EQ(a ? a->ruleIds : std::vector<int>{}, expire) << "minute " << k;
                    ASSERT_EQ(b ? b->ruleIds : std::vector<int>{}, keep) << "minute " << k;
                    ++samples;
                    suspendedSamples += !keep.empty();
                    // Counts minutes where expiry removed at least one suspending rule.
                    expiredByWalk += keep.size() != expire.size();
                }
            }
        }
    }
    // The data must show both answers, changes of clocks, and rules cut by expiry.
    EXPECT_GT(suspendedSamples, samples / 10);
    // Between a tenth and nine tenths of all samples must be suspended.
    EXPECT_LT(suspendedSamples, samples * 9 / 10);
    EXPECT_GT(zoneChanges, 5);
    EXPECT_GT(expiredByWalk, 0);
}

// Group timelines are checked against per-camera ones minute by minute. The loop covers server -1
// for the count-only system view, server 0 for the full system view, and servers 1 to 5 through
// ForServer. Each group's camera count must equal the number of its cameras suspended. Its rule
// ids must be the union of theirs, except in the count-only view.
TEST(SuspensionTimeline, ServerAndSystemAreTheUnionOfTheirCameras)
{
    const int64_t anchor = Ticks(2024, 10, 27, 1);
    RandomWorld world(99, anchor, kParis);
    CWkFixedClock clock(FromTicks(anchor));
    const CSuspensionTimeline timeline(world.set, clock);
    const wk_time from = FromTicks(anchor - kDay), to = FromTicks(anchor + kDay);

    const WkGroupTimeline system = timeline.ForSystem(from, to, true);
    // Every camera of the directory: 5 servers times 3 channels gives 15.
    ASSERT_EQ(system.cameras.size(), static_cast<size_t>(kServers * kChannels));
    // Without the rules: the same counts, cut only where they change.
    const WkGroupTimeline counts = timeline.ForSystem(from, to, false, false);
    for (size_t i = 0; i < counts.intervals.size(); ++i) {
        EXPECT_TRUE(counts.intervals[i].ruleIds.empty());
        if (i > 0 && counts.intervals[i - 1].end.ticks == counts.intervals[i].begin.ticks) {
            EXPECT_NE(counts.intervals[i - 1].cameras, counts.intervals[i].cameras);
        }
    }
    for (int server = -1; server <= kServers; ++server) {
        const WkGroupTimeline group = server == 0 ? system : server < 0 ? counts : timeline.ForServer(server, from, to);
        const auto cameras = group.cameras;
        const auto perCamera = timeline.ForCameras(cameras, from, to);
        // Detail lists exactly the cameras with intervals, as ForCameras gives them.
        size_t detail = 0;
        for (const WkCameraTimeline &c : perCamera) {
            // For the count-only view every camera is skipped, so its detail list must be empty.
            if (c.intervals.empty() || server < 0)
                continue;
            ASSERT_LT(detail, group.detail.size());
            EXPECT_EQ(group.detail[detail].camera, c.camera);
            EXPECT_EQ(group.detail[detail].intervals.size(), c.intervals.size());
            ++detail;
        }
        EXPECT_EQ(detail, group.detail.size());

        std::vector<size_t> cursors(perCamera.size(), 0);
        size_t groupCursor = 0;
        // A separate cursor per camera list keeps each At call moving forward only.
        for (int64_t u = anchor - kDay; u < anchor + kDay; u += kMinute) {
            std::set<int> ids;
            int suspended = 0;
            for (size_t n = 0; n < perCamera.size(); ++n)
                if (const WkSuspensionInterval *i = At(perCamera[n].intervals, cursors[n], u)) {
                    ++suspended;
                    ids.insert(i->ruleIds.begin(), i->ruleIds.end());
                }
            while (groupCursor < group.intervals.size() &&
                   static_cast<int64_t>(group.intervals[groupCursor].end.ticks) <= u)
                ++groupCursor;
            const WkGroupSuspensionInterval *g =
                groupCursor < group.intervals.size() &&
                        static_cast<int64_t>(group.intervals[groupCursor].begin.ticks) <= u
                    ? &group.intervals[groupCursor]
                    : nullptr;
            ASSERT_EQ(g ? g->cameras : 0, suspended) << "server " << server;
            if (server >= 0) {
                ASSERT_EQ(g ? std::set<int>(g->ruleIds.begin(), g->ruleIds.end()) : std::set<int>{}, ids);
            }
        }
    }
}

// ---- Hand-made cases ------------------------------------------------------------

// A rule set with one camera (1, 1) on a server in the given zone.
struct Small {
    // Sets the AMS zone, which defaults to an empty name with bias 0. Server 1 gets a zone only
    // when one is given.
    explicit Small(const wk_time_zone *serverZone = nullptr, const wk_time_zone &ams = Zone("", 0))
    {
        set.SetAmsTimeZone(ams);
        if (serverZone)
            set.SetServerTimeZone(1, *serverZone);
    }

    // The rule is enabled after setUp runs. The returned reference is the set's own copy, so later
    // changes reach the indexed rule.
    CAmsAlarmSuspensionRule &Add(int id, int selection, const std::function<void(CAmsAlarmSuspensionRule &)> &setUp,
                                 std::initializer_list<WkCameraKey> cameras = {{1, 1}})
    {
        auto rule = std::make_unique<CAmsAlarmSuspensionRule>(id, "R" + std::to_string(id));
        for (const WkCameraKey &c : cameras)
            rule->AddCamera(c.serverId, c.channelId);
        rule->SetTimeZoneSelection(selection);
        setUp(*rule);
        rule->SetRuleState(WK_RULE_STATE_ENABLED);
        return *set.AddRule(std::move(rule));
    }

    CWKSchedule *Schedule(int id, std::initializer_list<CWKTimeOfDayRange> ranges)
    {
        auto schedule = std::make_unique<CAmsSchedule>(id, "S" + std::to_string(id));
        for (const CWKTimeOfDayRange &r : ranges)
            EXPECT_EQ(schedule->AddTimeRange(r), 0);
        return set.AddSchedule(std::move(schedule));
    }

    CHolidayExceptionList *List(int id, bool holiday, std::initializer_list<CWKDate> dates)
    {
        auto list = std::make_unique<CAmsHolidayExceptionList>(id, "L" + std::to_string(id), holiday);
        for (const CWKDate &d : dates)
            list->AddDate(d);
        return set.AddDateList(std::move(list));
    }

    // "HH:MM-HH:MM [ids]" per interval, in UTC, dates left out.
    std::string Text(int64_t from, int64_t to, bool expire = true, WkCameraKey camera = {1, 1})
    {
        // The clock is fixed at from. Times are printed to the minute only, so seconds and dates
        // do not show, and an interval across midnight reads as 23:30-06:00.
        CWkFixedClock clock(FromTicks(from));
        const CSuspensionTimeline timeline(set, clock, CSuspensionTimeline::Options{expire});
        std::string out;
        for (const WkSuspensionInterval &i : timeline.ForCamera(camera, FromTicks(from), FromTicks(to))) {
            char text[64];
            std::snprintf(text, sizeof text, "%s%02d:%02d-%02d:%02d", out.empty() ? "" : " ", i.begin.hour,
                          i.begin.minute, i.end.hour, i.end.minute);
            out += text;
            for (size_t n = 0; n < i.ruleIds.size(); ++n)
                out += (n ? "," : " [") + std::to_string(i.ruleIds[n]);
            out += "]";
        }
        return out;
    }

    CAmsAlarmSuspensionRules set;
};

TEST(SuspensionTimeline, SchedulesHolidaysAndExceptions)
{
    // 2024-05-06 is a Monday.
    const int64_t monday = Ticks(2024, 5, 6);
    Small s;
    CWKSchedule *nights = s.Schedule(1, {{1, 22, 0, 23, 59}, {2, 0, 0, 5, 59}, {7, 10, 0, 10, 29}});
    // Tuesday is a holiday: its own ranges give way to the holiday's.
    CHolidayExceptionList *holidays = s.List(1, true, {{2024, 5, 7}});
    s.Add(1, WK_RULE_TZ_GMT, [&](CAmsAlarmSuspensionRule &r) { r.SetSchedule(nights, holidays); });
    // Monday 22:00 to 23:59 ends at midnight. Tuesday is a holiday, so its 00:00 to 05:59 is
    // dropped and the holiday's 10:00 to 10:29 applies instead.
    EXPECT_EQ(s.Text(monday, monday + 2 * kDay), "22:00-00:00 [1] 10:00-10:30 [1]");

    // Without the list, Monday night runs on into Tuesday morning as one interval.
    Small plain;
    CWKSchedule *again = plain.Schedule(1, {{1, 22, 0, 23, 59}, {2, 0, 0, 5, 59}});
    plain.Add(1, WK_RULE_TZ_GMT, [&](CAmsAlarmSuspensionRule &r) { r.SetSchedule(again, nullptr); });
    plain.Add(2, WK_RULE_TZ_GMT, [&](CAmsAlarmSuspensionRule &r) {
        r.SetTimeRange(FromTicks(monday + 23 * kHour), FromTicks(monday + 23 * kHour + 30 * kMinute));
    });
    // The timed rule ends at 23:30:00 inclusive: it still holds during that minute's first tick.
    const std::string text = plain.Text(monday, monday + 2 * kDay);
    // Rule 2 splits the schedule's interval at 23:00 and 23:30. Monday 23:59 meets Tuesday 00:00,
    // so rule 1 runs on as one interval to 06:00.
    EXPECT_EQ(text, "22:00-23:00 [1] 23:00-23:30 [1,2] 23:30-06:00 [1]");

    // An exception rule only on its dates, inside its times of day.
    Small ex;
    // The list holds 2024-02-30, a day the calendar lacks. It gives nothing in this window.
    CHolidayExceptionList *dates = ex.List(2, false, {{2024, 5, 7}, {2024, 2, 30}});
    ex.Add(3, WK_RULE_TZ_GMT, [&](CAmsAlarmSuspensionRule &r) {
        r.SetExceptionDateList(dates);
        r.AddExceptionTimeRange({0, 8, 0, 8, 14});
        r.AddExceptionTimeRange({0, 8, 15, 8, 29}); // meets the first: one interval
    });
    // Only 7 May matches, so Monday the 6th and Wednesday the 8th give nothing.
    EXPECT_EQ(ex.Text(monday, monday + 3 * kDay), "08:00-08:30 [3]");
}

TEST(SuspensionTimeline, ZonesAndChangesOfClocks)
{
    const wk_time_zone paris = Zone("Europe/Paris", -3600);
    // 2024-03-31: Paris clocks go from 02:00 to 03:00 (01:00 UTC); 2024-10-27 from 03:00 back to 02:00.
    struct Case {
        const char *what;
        int selection;
        bool serverZone;
        int64_t day;
        const char *expected;
    };
    // On 2024-03-31, Paris Sunday 00:00 is 23:00 UTC the day before, 02:15 never happens, and
    // Monday 00:00 is 22:00 UTC. On 2024-10-27, 02:15 happens at 00:15 and again at 01:15 UTC.
    // With no server zone, or with GMT chosen, the times are taken as UTC, and Monday 00:00 lands
    // exactly on the window's end, so it is left out.
    const Case cases[] = {
        {"a local time that never happens", WK_RULE_TZ_CAMERA, true, Ticks(2024, 3, 31),
         "23:00-23:30 [1] 22:00-22:30 [1]"},
        {"a local time that happens twice", WK_RULE_TZ_CAMERA, true, Ticks(2024, 10, 27),
         "22:00-22:30 [1] 00:15-00:30 [1] 01:15-01:30 [1] 23:00-23:30 [1]"},
        {"an unknown camera zone is GMT", WK_RULE_TZ_CAMERA, false, Ticks(2024, 10, 27),
         "00:00-00:30 [1] 02:15-02:30 [1]"},
        {"the AMS zone", WK_RULE_TZ_AMS, false, Ticks(2024, 10, 27),
         "22:00-22:30 [1] 00:15-00:30 [1] 01:15-01:30 [1] 23:00-23:30 [1]"},
        {"GMT", WK_RULE_TZ_GMT, true, Ticks(2024, 10, 27), "00:00-00:30 [1] 02:15-02:30 [1]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Small s(c.serverZone ? &paris : nullptr, paris);
        // Sundays 02:15 to 02:29 and midnight to 00:29, in the rule's zone.
        CWKSchedule *schedule = s.Schedule(1, {{0, 2, 15, 2, 29}, {0, 0, 0, 0, 29}, {1, 0, 0, 0, 29}});
        s.Add(1, c.selection, [&](CAmsAlarmSuspensionRule &r) { r.SetSchedule(schedule, nullptr); });
        EXPECT_EQ(s.Text(c.day - 2 * kHour, c.day + 24 * kHour), c.expected);
    }
}

TEST(SuspensionTimeline, ExpiryWhenTheClockGoesBack)
{
    // A rule in the camera's zone that ends at 02:10 Paris time on 2024-10-27:
    // at 02:26 summer time the evaluation expires it, and it does not come
    // back when 02:00 to 02:10 comes round again in winter time.
    const wk_time_zone paris = Zone("Europe/Paris", -3600);
    const auto build = [&](Small &s, std::initializer_list<WkCameraKey> cameras) {
        s.Add(1, WK_RULE_TZ_CAMERA,
              [](CAmsAlarmSuspensionRule &r) {
                  r.SetTimeRange(MakeTime(2024, 10, 27, 1, 0), MakeTime(2024, 10, 27, 2, 10));
              },
              cameras);
    };
    const int64_t from = Ticks(2024, 10, 26, 20), to = Ticks(2024, 10, 27, 6);
    Small one(&paris);
    build(one, {{1, 1}});
    // Local 01:00 to 02:10 in summer time is 23:00 to 00:10 UTC. Once expired, the rule stays out.
    EXPECT_EQ(one.Text(from, to, true), "23:00-00:10 [1]");
    // Without expiry, the second 02:00 to 02:10, in winter time, adds 01:00 to 01:10 UTC.
    EXPECT_EQ(one.Text(from, to, false), "23:00-00:10 [1] 01:00-01:10 [1]");
    // With two cameras the rule is judged by GMT a day later: the second pass counts.
    Small two(&paris);
    build(two, {{1, 1}, {1, 2}});
    EXPECT_EQ(two.Text(from, to, true), "23:00-00:10 [1] 01:00-01:10 [1]");
}

TEST(SuspensionTimeline, OnlyIndexedEnabledRulesCount)
{
    const int64_t day = Ticks(2024, 5, 6);
    Small s;
    const auto range = [&](CAmsAlarmSuspensionRule &r) {
        r.SetTimeRange(FromTicks(day + kHour), FromTicks(day + 2 * kHour));
    };
    s.Add(1, WK_RULE_TZ_GMT, range);
    CAmsAlarmSuspensionRule &disabled = s.Add(2, WK_RULE_TZ_GMT, range);
    // Deactivating takes rule 2 out, although Add had enabled it.
    s.set.DeactivateRule(&disabled);
    // A camera added after the rule was indexed is not evaluated for it.
    CAmsAlarmSuspensionRule &late = s.Add(3, WK_RULE_TZ_GMT, range, {{1, 2}});
    late.AddCamera(1, 1);
    // Camera 1/1 sees only rule 1, and rule 3 only on 1/2, where it was indexed.
    EXPECT_EQ(s.Text(day, day + kDay), "01:00-02:00 [1]");
    EXPECT_EQ(s.Text(day, day + kDay, true, {1, 2}), "01:00-02:00 [3]");
    EXPECT_EQ(s.Text(day, day + kDay, true, {9, 9}), "");
}

TEST(SuspensionTimeline, BadWindowsAndUnknownServers)
{
    Small s;
    s.Add(1, WK_RULE_TZ_GMT, [](CAmsAlarmSuspensionRule &r) {
        r.SetTimeRange(MakeTime(2024, 5, 6), MakeTime(2024, 5, 7));
    });
    const CSuspensionTimeline timeline(s.set);
    const wk_time day = MakeTime(2024, 5, 6);
    struct Case {
        const char *what;
        wk_time from, to;
    };
    // Each of these windows is refused with status 1. From 2024-05-06 to 2025-05-08 is 367 days.
    const Case cases[] = {
        {"unset start", wk_time{}, day},
        {"end before start", day, MakeTime(2024, 5, 5)},
        {"empty window", day, day},
        {"over 366 days", day, MakeTime(2025, 5, 8)},
        {"past the year 9998", MakeTime(9999, 1, 1), MakeTime(9999, 1, 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ThrownStatus([&] { timeline.ForCamera({1, 1}, c.from, c.to); }), 1);
        EXPECT_EQ(ThrownStatus([&] { timeline.ForSystem(c.from, c.to); }), 1);
    }
    // An unknown server throws status 24.
    EXPECT_EQ(ThrownStatus([&] { timeline.ForServer(7, day, MakeTime(2024, 5, 7)); }), 24);
    // The server of a rule's camera is known even when the directory lacks it.
    EXPECT_EQ(timeline.ForServer(1, day, MakeTime(2024, 5, 7)).intervals.size(), 1u);
}

TEST(SuspensionTimeline, ZonesTheDatabaseLacksOrThatMakeNoSense)
{
    const int64_t day = Ticks(2024, 5, 6);
    struct Case {
        const char *what;
        wk_time_zone zone;
        const char *expected;
        bool noted;
    };
    // The window runs from Monday noon to Tuesday noon UTC, so only Tuesday 00:00 local shows. In
    // May, Paris is UTC+2, so that is 22:00 UTC, and bias -7200 gives the same. The path name
    // falls back to its bias, UTC-1, giving 01:00. The offset beyond a day leaves the camera time
    // unknown, and the result equals a UTC reading. ZoneNotes is empty only for the known name.
    const Case cases[] = {
        {"a known name wins over the reported offset", Zone("Europe/Paris", 0), "22:00-23:00 [1]", false},
        {"an unknown name keeps the reported offset", Zone("Somewhere", -7200), "22:00-23:00 [1]", true},
        {"a path is no zone name", Zone("../../../etc/passwd", 3600), "01:00-02:00 [1]", true},
        {"an offset beyond a day: the camera's time is unknown", Zone("", -200000), "00:00-01:00 [1]", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Small s(&c.zone);
        CWKSchedule *schedule = s.Schedule(1, {{1, 0, 0, 0, 59}, {2, 0, 0, 0, 59}});
        s.Add(1, WK_RULE_TZ_CAMERA, [&](CAmsAlarmSuspensionRule &r) { r.SetSchedule(schedule, nullptr); });
        EXPECT_EQ(s.Text(day + 12 * kHour, day + 36 * kHour), c.expected);
        EXPECT_EQ(!CSuspensionTimeline(s.set).ZoneNotes().empty(), c.noted);
    }
}

// A snapshot is read by several threads while the rule set changes.
TEST(SuspensionTimeline, SnapshotsServeSeveralThreads)
{
    RandomWorld world(5, Ticks(2024, 3, 31, 1), kParis);
    const CSuspensionTimeline timeline(world.set);
    const wk_time from = MakeTime(2024, 3, 30), to = MakeTime(2024, 4, 1);
    const WkGroupTimeline expected = timeline.ForSystem(from, to, true);

    std::vector<std::thread> readers;
    std::vector<int> equal(3, 0);
    for (int n = 0; n < 3; ++n)
        readers.emplace_back([&, n] {
            for (int k = 0; k < 5; ++k) {
                const WkGroupTimeline got = timeline.ForSystem(from, to, true);
                // Each thread writes only its own element of equal, so the counters are not shared
                // between threads.
                equal[static_cast<size_t>(n)] += got.intervals.size() == expected.intervals.size() &&
                                                 got.detail.size() == expected.detail.size();
            }
        });
    // Meanwhile the set loses its rules and gets a new snapshot.
    world.set.DeleteAllRules();
    EXPECT_TRUE(CSuspensionTimeline(world.set).ForSystem(from, to).intervals.empty());
    for (std::thread &t : readers)
        t.join();
    // Every reader must have matched on all five of its passes.
    EXPECT_EQ(equal, std::vector<int>(3, 5));
}

} // namespace
