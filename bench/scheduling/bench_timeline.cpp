// Suspension intervals for seven days of every camera of a large system,
// against the minute-by-minute evaluation in the same run, and the rule
// checker over the same data.
//
// The "large" data is built the way `amsim --large 1000` seeds its store:
// 1,000 Izo servers of 32 cameras in six zones (every 50th unreachable, so
// the directory lists 31,360 cameras), 50 date lists, 100 schedules and
// 5,000 rules (per server one Hours, one TimeRange, one camera-zone
// schedule, one exception and one disabled schedule rule on 4 cameras each).
// The "dense" data is the random set of bench_evaluation: 10,000 enabled
// rules of mixed types and zones over 32,000 cameras, several per camera.
//
// The minute-by-minute walk is run on a sample of cameras spread over the
// system; its figure per camera is what every camera would cost. Compare the
// items_per_second (cameras per second) of the two.
//
//   bench_timeline --benchmark_counters_tabular=true
#include "CAmsHolidayExceptionList.h"
#include "CAmsSchedule.h"
#include "CRuleChecker.h"
#include "CSuspensionTimeline.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

namespace {

// kSecond is 10,000,000 ticks, so kDay is 864,000,000,000 ticks and the week walked below is seven
// times that.
constexpr int64_t kSecond = 10000000LL;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;
// The number of cameras the minute-by-minute walk is run on.
constexpr int kSampleCameras = 32;

wk_time FromTicks(int64_t ticks)
{
    wk_time t{};
    wk_time_from_int64(&t, static_cast<uint64_t>(ticks));
    return t;
}

// "S12": built this way, GCC 12 sees no false overlap in std::string's operator+.
std::string Label(const char *prefix, int n)
{
    // Text longer than the 63 characters the buffer holds is cut off.
    char text[64];
    std::snprintf(text, sizeof text, "%s%d", prefix, n);
    return text;
}

// Copies the name into both the name and abbreviation fields, each cut to its field's size. The
// bias is stored as given, and the callers pass negative biases for zones east of GMT.
wk_time_zone Zone(const char *name, int bias)
{
    wk_time_zone zone{};
    std::snprintf(zone.name, sizeof zone.name, "%s", name);
    std::snprintf(zone.abbreviation, sizeof zone.abbreviation, "%s", name);
    zone.bias = bias;
    return zone;
}

// One data set with its fixed clock. After construction, call BuildLarge or BuildDense once. Each
// ends in Finish, which loads the zones BruteForce uses, lists the cameras, picks the sample and
// checks the timeline against the minute walk.
class Data {
public:
    // Monday 2024-03-25, 00:00 UTC: the week holds the change to summer time in Europe.
    Data() : now(FromTicks(static_cast<int64_t>(Time(2024, 3, 25).ticks))), clock(now) {}

    // Whole hour only: minutes, seconds and fractions are zero.
    static wk_time Time(int year, int month, int day, int hour = 0)
    {
        wk_time t{};
        wk_time_init_full(&t, year, month, day, hour, 0, 0, 0);
        return t;
    }

    void BuildLarge()
    {
        // Server i takes zones[i % 6], so server 6 shares zones[0] with the AMS.
        const wk_time_zone zones[] = {
            Zone("Europe/Paris", -3600), Zone("America/New_York", 18000), Zone("Asia/Tokyo", -32400),
            Zone("Australia/Sydney", -39600), Zone("GMT", 0), Zone("America/Los_Angeles", 28800),
        };
        set.SetAmsTimeZone(zones[0]);
        for (int i = 1; i <= 1000; ++i) {
            // Every 50th server, 20 in all, is unreachable and gets no cameras, which leaves 980 ×
            // 32 = 31,360 cameras listed.
            const bool unreachable = i % 50 == 0;
            auto server = std::make_unique<CAmsAlarmSuspensionRuleServer>(i, Label("Izo ", i), unreachable);
            if (!unreachable)
                for (int channel = 1; channel <= 32; ++channel)
                    server->SetCamera(std::make_unique<CAmsAlarmSuspensionRuleCamera>(channel, "Camera"));
            set.GetServerMap().SetServer(std::move(server));
            set.SetServerTimeZone(i, zones[i % 6]);
        }
        std::vector<CHolidayExceptionList *> holidays, exceptions;
        for (int i = 1; i <= 50; ++i) {
            // Odd ids are holiday lists and even ids are exception lists, 25 of each. List i holds
            // day 1 + i % 28 of every month, so list 27 holds the 28th and list 28 the 1st.
            const bool holiday = i % 2 == 1;
            auto list = std::make_unique<CAmsHolidayExceptionList>(i, Label("List ", i), holiday);
            for (int month = 1; month <= 12; ++month)
                list->AddDate({2024, month, 1 + i % 28});
            (holiday ? holidays : exceptions).push_back(set.AddDateList(std::move(list)));
        }
        std::vector<CWKSchedule *> schedules;
        for (int i = 1; i <= 100; ++i) {
            auto schedule = std::make_unique<CAmsSchedule>(i, Label("Schedule ", i));
            // In minutes of the day, the start runs from 6:00 to 13:00 and the range lasts eight
            // hours, ending a minute before the hour. For example, i = 3 gives 540 to 1019, which
            // is 9:00 to 16:59.
            const int start = (6 + i % 8) * 60, end = start + 8 * 60 - 1;
            for (int day = 1; day <= 5; ++day)
                schedule->AddTimeRange({day, start / 60, start % 60, end / 60, end % 60});
            schedule->AddTimeRange({7, 0, 0, 23, 59});
            schedules.push_back(set.AddSchedule(std::move(schedule)));
        }
        // Rule times are anchored twelve hours into the week.
        const int64_t t = static_cast<int64_t>(now.ticks) + 12 * kHour;
        int id = 0;
        for (int s = 0; s < 1000; ++s) {
            for (int k = 0; k < 5; ++k) {
                ++id;
                auto rule = std::make_unique<CAmsAlarmSuspensionRule>(id, Label("Rule ", id));
                // Five kinds of rule per server, with ids 5s+1 to 5s+5; only the fifth is
                // disabled.
                switch (k) {
                case 0:
                    rule->SetTimeZoneSelection(WK_RULE_TZ_GMT);
                    rule->SetTimeNextXhours(FromTicks(t), 24);
                    break;
                case 1:
                    rule->SetTimeZoneSelection(WK_RULE_TZ_AMS);
                    // Runs from twelve hours before the week starts to well past its end, so it
                    // covers the whole week.
                    rule->SetTimeRange(FromTicks(t - kDay), FromTicks(t + 30 * kDay));
                    break;
                case 2:
                    rule->SetTimeZoneSelection(WK_RULE_TZ_CAMERA);
                    rule->SetSchedule(schedules[s % schedules.size()], holidays[s % holidays.size()]);
                    break;
                case 3:
                    rule->SetTimeZoneSelection(WK_RULE_TZ_AMS);
                    rule->SetExceptionDateList(exceptions[s % exceptions.size()]);
                    rule->AddExceptionTimeRange({0, 1, 0, 1, 59});
                    break;
                default:
                    rule->SetTimeZoneSelection(WK_RULE_TZ_AMS);
                    rule->SetSchedule(schedules[(s + 1) % schedules.size()], nullptr);
                    break;
                }
                // Rule k takes channels 4k+1 to 4k+4, so the five rules of a server cover channels
                // 1 to 20 without overlap. Rules of unreachable servers name cameras that the
                // directory does not list.
                for (int j = 0; j < 4; ++j)
                    rule->AddCamera(s + 1, 1 + (k * 4 + j) % 32);
                rule->SetRuleState(k == 4 ? WK_RULE_STATE_DISABLED : WK_RULE_STATE_ENABLED);
                set.AddRule(std::move(rule));
            }
        }
        Finish();
    }

    void BuildDense()
    {
        std::mt19937 rng(20240311);
        const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
        const wk_time_zone zones[] = {Zone("Europe/Paris", -3600), Zone("America/Montreal", 18000),
                                      Zone("Australia/Sydney", -39600), Zone("Asia/Kolkata", -19800)};
        set.SetAmsTimeZone(zones[0]);
        for (int server = 1; server <= 320; ++server) {
            auto entry = std::make_unique<CAmsAlarmSuspensionRuleServer>(server, "S", false);
            for (int channel = 1; channel <= 100; ++channel)
                entry->SetCamera(std::make_unique<CAmsAlarmSuspensionRuleCamera>(channel, "C"));
            set.GetServerMap().SetServer(std::move(entry));
            // The zone is drawn inside the server loop, so changing this loop shifts every later
            // random value.
            set.SetServerTimeZone(server, zones[pick(0, 3)]);
        }
        for (int i = 1; i <= 40; ++i) {
            auto schedule = std::make_unique<CAmsSchedule>(i, Label("S", i));
            for (int n = 0; n < 30; ++n) {
                const int first = pick(0, 1439), last = std::min(1439, first + pick(0, 240));
                schedule->AddTimeRange({pick(0, 7), first / 60, first % 60, last / 60, last % 60});
            }
            set.AddSchedule(std::move(schedule));
        }
        for (int i = 1; i <= 20; ++i) {
            auto list = std::make_unique<CAmsHolidayExceptionList>(i, Label("L", i), i <= 10);
            for (int n = 0; n < 15; ++n) {
                // Duplicate dates are skipped, so a list can hold fewer than 15 dates.
                const CWKDate date(2024, 3, pick(20, 31));
                if (!list->FindDate(date))
                    list->AddDate(date);
            }
            set.AddDateList(std::move(list));
        }
        const int64_t t = static_cast<int64_t>(now.ticks);
        for (int id = 1; id <= 10000; ++id) {
            auto rule = std::make_unique<CAmsAlarmSuspensionRule>(id, Label("R", id));
            if (pick(0, 49) == 0) {
                const int server = pick(1, 320);
                for (int channel = 1; channel <= 100; ++channel)
                    rule->AddCamera(server, channel);
            } else {
                for (int n = pick(1, 8); n > 0; --n) {
                    const WkCameraKey camera{pick(1, 320), pick(1, 100)};
                    if (!rule->HasCameraKey(camera))
                        rule->AddCamera(camera.serverId, camera.channelId);
                }
            }
            rule->SetTimeZoneSelection(pick(0, 2));
            // Starts run from three days before to seven days after the week's start, in whole
            // minutes.
            const wk_time start = FromTicks(t + pick(-3 * 1440, 7 * 1440) * kMinute);
            switch (pick(1, 4)) {
            case 1:
                rule->SetTimeNextXhours(start, pick(1, 72));
                break;
            case 2:
                rule->SetTimeRange(start, FromTicks(static_cast<int64_t>(start.ticks) + pick(1, 4000) * kMinute));
                break;
            case 3:
                rule->SetSchedule(set.GetSchedule(pick(1, 40)), pick(0, 1) ? set.GetDateList(pick(1, 10)) : nullptr);
                break;
            default:
                rule->SetExceptionDateList(set.GetDateList(pick(11, 20)));
                rule->AddExceptionTimeRange({0, pick(0, 11), 0, pick(12, 23), 59});
                break;
            }
            rule->SetRuleState(WK_RULE_STATE_ENABLED);
            set.AddRule(std::move(rule));
        }
        Finish();
    }

    // Minute by minute over the week: the evaluation's answer, as intervals.
    std::vector<std::pair<int64_t, int64_t>> BruteForce(const WkCameraKey &camera)
    {
        std::vector<std::pair<int64_t, int64_t>> out;
        auto found = m_serverZones.find(camera.serverId);
        const CWkTimeZoneRules *cameraZone = found == m_serverZones.end() ? nullptr : found->second.get();
        const CWkTimeZoneRules *amsZone = m_amsZone.get();
        // 10,080 steps, each a full indexed evaluation; this is the cost the timeline is compared
        // with.
        const int64_t from = static_cast<int64_t>(now.ticks);
        for (int64_t u = from; u < from + 7 * kDay; u += kMinute) {
            // Seconds since 1970, the argument OffsetAt takes. The returned offset is added to the
            // GMT ticks to give local time, for example +3600 seconds.
            const int64_t seconds = (u - static_cast<int64_t>(WK_TICKS_1970)) / kSecond;
            WkSuspensionTimes times;
            times.gmt = FromTicks(u);
            times.ams = FromTicks(u + amsZone->OffsetAt(seconds) * kSecond);
            // For a server with no zone loaded, camera time is left at its default.
            if (cameraZone)
                times.camera = FromTicks(u + cameraZone->OffsetAt(seconds) * kSecond);
            if (!set.IsCameraSuspended(times, camera, false))
                continue;
            // A suspended minute right after the last interval extends that interval; otherwise a
            // new interval starts. For example, suspended minutes at 10:00 and 10:01 give one
            // interval from 10:00 to 10:02.
            if (!out.empty() && out.back().second == u)
                out.back().second = u + kMinute;
            else
                out.emplace_back(u, u + kMinute);
        }
        return out;
    }

    // The timeline's answer at whole minutes, as intervals.
    std::vector<std::pair<int64_t, int64_t>> Sampled(const std::vector<WkSuspensionInterval> &intervals) const
    {
        std::vector<std::pair<int64_t, int64_t>> out;
        const int64_t from = static_cast<int64_t>(now.ticks);
        size_t i = 0;
        for (int64_t u = from; u < from + 7 * kDay; u += kMinute) {
            // Skips intervals that end at or before this minute. Because i only moves forward, the
            // intervals must come in ascending order. An interval covers u when begin ≤ u < end.
            while (i < intervals.size() && static_cast<int64_t>(intervals[i].end.ticks) <= u)
                ++i;
            if (i == intervals.size() || static_cast<int64_t>(intervals[i].begin.ticks) > u)
                continue;
            // Merged the same way as in BruteForce, so the two vectors can be compared with ==.
            if (!out.empty() && out.back().second == u)
                out.back().second = u + kMinute;
            else
                out.emplace_back(u, u + kMinute);
        }
        return out;
    }

    wk_time WeekEnd() const { return FromTicks(static_cast<int64_t>(now.ticks) + 7 * kDay); }

    // now is declared before clock, so it is already set when clock(now) runs. Reordering these
    // two members would hand clock an unset time.
    wk_time now;
    CWkFixedClock clock;
    CAmsAlarmSuspensionRules set;
    std::vector<WkCameraKey> cameras; // every camera the directory lists
    std::vector<WkCameraKey> sample;  // spread over the system

private:
    static std::shared_ptr<const CWkTimeZoneRules> ZoneOf(const wk_time_zone &zone)
    {
        auto rules = CWkTimeZoneRules::Load(zone.name);
        // A zone whose name does not load falls back to a fixed offset with the bias negated, so a
        // bias of -3600 becomes +3600 seconds.
        return rules ? rules : CWkTimeZoneRules::Fixed(-zone.bias);
    }

    void Finish()
    {
        m_amsZone = ZoneOf(set.GetAmsTimeZone());
        // Servers 1 to 1000 are asked for a zone. A server for which none comes back gets no
        // entry, so BruteForce has no camera zone for it.
        for (int server = 1; server <= 1000; ++server)
            if (auto zone = set.GetServerTimeZone(server))
                m_serverZones[server] = ZoneOf(*zone);

        CAmsAlarmSuspensionRuleServerMapIterator servers(set.GetServerMap());
        for (CAmsAlarmSuspensionRuleServer *server = servers.First(); server; server = servers.Next())
            for (const auto &[channel, camera] : server->GetCameras())
                cameras.push_back({server->GetServerId(), channel});
        // Indexes are spaced evenly over the list, plus n % 7. For 31,360 cameras, n = 31 picks
        // 31,360 × 31 / 32 + 3 = 30,383, which is still in range.
        for (int n = 0; n < kSampleCameras; ++n)
            sample.push_back(cameras[cameras.size() * static_cast<size_t>(n) / kSampleCameras +
                                     static_cast<size_t>(n % 7)]);

        // Both ways must agree on the sample before anything is timed.
        const CSuspensionTimeline timeline(set, clock, CSuspensionTimeline::Options{false});
        int suspended = 0;
        for (const WkCameraKey &camera : sample) {
            const auto intervals = timeline.ForCamera(camera, now, WeekEnd());
            if (Sampled(intervals) != BruteForce(camera)) {
                std::fprintf(stderr, "timeline and minute-by-minute evaluation disagree on %d/%d\n", camera.serverId,
                             camera.channelId);
                std::abort();
            }
            // Counts the cameras with at least one interval in the week.
            suspended += !intervals.empty();
        }
        std::fprintf(stderr, "%zu cameras; %d of %d sample cameras suspended in the week\n", cameras.size(), suspended,
                     kSampleCameras);
    }

    std::shared_ptr<const CWkTimeZoneRules> m_amsZone;
    std::map<int, std::shared_ptr<const CWkTimeZoneRules>> m_serverZones;
};

Data &Large()
{
    // Built on first use and never freed. Large and Dense are built separately, so a filter that
    // runs only one argument builds only that set.
    static Data *data = [] {
        auto *d = new Data;
        d->BuildLarge();
        return d;
    }();
    return *data;
}

Data &Dense()
{
    static Data *data = [] {
        auto *d = new Data;
        d->BuildDense();
        return d;
    }();
    return *data;
}

Data &Pick(const benchmark::State &state)
{
    // Argument 0 picks the large set; any other value picks the dense one.
    return state.range(0) == 0 ? Large() : Dense();
}

// Snapshot and seven days of every camera.
void BM_TimelineEveryCamera(benchmark::State &state)
{
    Data &data = Pick(state);
    size_t intervals = 0;
    for (auto _ : state) {
        // The snapshot is rebuilt on every iteration, so its cost is part of each camera's share.
        const CSuspensionTimeline timeline(data.set, data.clock);
        const auto all = timeline.ForCameras(data.cameras, data.now, data.WeekEnd());
        intervals = 0;
        for (const WkCameraTimeline &c : all)
            intervals += c.intervals.size();
        benchmark::DoNotOptimize(intervals);
    }
    state.counters["cameras"] = static_cast<double>(data.cameras.size());
    state.counters["intervals"] = static_cast<double>(intervals);
    // Gives cameras per second, the same unit as BM_MinuteByMinuteSample reports.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.cameras.size()));
}

// The snapshot alone.
void BM_TimelineSnapshot(benchmark::State &state)
{
    Data &data = Pick(state);
    for (auto _ : state) {
        const CSuspensionTimeline timeline(data.set, data.clock);
        benchmark::DoNotOptimize(&timeline);
    }
}

// The union over the whole system, from a snapshot taken once; argument 2
// is 1 with the rules of every interval, 0 with the number of cameras only.
void BM_TimelineSystemUnion(benchmark::State &state)
{
    Data &data = Pick(state);
    // The snapshot is built once, outside the loop, so only ForSystem is timed.
    const CSuspensionTimeline timeline(data.set, data.clock);
    size_t intervals = 0, ruleIds = 0;
    for (auto _ : state) {
        const WkGroupTimeline system = timeline.ForSystem(data.now, data.WeekEnd(), false, state.range(1) != 0);
        intervals = system.intervals.size();
        ruleIds = 0;
        for (const WkGroupSuspensionInterval &i : system.intervals)
            ruleIds += i.ruleIds.size();
        benchmark::DoNotOptimize(ruleIds);
    }
    state.counters["intervals"] = static_cast<double>(intervals);
    state.counters["rule_ids"] = static_cast<double>(ruleIds);
}

// The minute-by-minute evaluation of the sample cameras.
void BM_MinuteByMinuteSample(benchmark::State &state)
{
    Data &data = Pick(state);
    for (auto _ : state)
        for (const WkCameraKey &camera : data.sample)
            benchmark::DoNotOptimize(data.BruteForce(camera).size());
    state.counters["cameras"] = kSampleCameras;
    // Items are sample cameras, so items per second is in the same unit as BM_TimelineEveryCamera.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSampleCameras));
}

void BM_RuleChecker(benchmark::State &state)
{
    Data &data = Pick(state);
    size_t findings = 0;
    for (auto _ : state) {
        // A fresh checker runs on each iteration; findings keeps the count from the last one.
        findings = CRuleChecker(data.set, data.clock).Check().size();
        benchmark::DoNotOptimize(findings);
    }
    state.counters["findings"] = static_cast<double>(findings);
}

// Argument 0: the amsim --large 1000 data; 1: the dense random data.
BENCHMARK(BM_TimelineEveryCamera)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineSnapshot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Three cases: the large set with rule ids, and the dense set both with and without them.
BENCHMARK(BM_TimelineSystemUnion)->Args({0, 1})->Args({1, 1})->Args({1, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinuteByMinuteSample)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RuleChecker)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
