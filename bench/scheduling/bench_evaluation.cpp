// The rule set's evaluation on 10,000 enabled rules of mixed types over 32,000
// cameras, against a brute-force walk over every rule in the same run.
//
//   bench_scheduling --benchmark_counters_tabular=true
#include "CAmsAlarmSuspensionRules.h"
#include "CAmsHolidayExceptionList.h"
#include "CAmsSchedule.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

constexpr int kServers = 320;
constexpr int kChannels = 100; // 32,000 cameras
constexpr int kRules = 10000;
// Time is counted in ticks. kSecond is 10,000,000 ticks, so kMinute is 60 of them, 600,000,000
// ticks.
constexpr int64_t kMinute = 600000000LL;
constexpr int64_t kSecond = 10000000LL;

// Takes a signed tick count so that offsets before the base time can be added as negative numbers.
// The sum is cast to unsigned for wk_time_from_int64, so it must stay non-negative.
wk_time FromTicks(int64_t ticks)
{
    wk_time t{};
    wk_time_from_int64(&t, static_cast<uint64_t>(ticks));
    return t;
}

// One evaluation input: the same instant in GMT, AMS and camera time, and the camera asked about.
struct Query {
    WkSuspensionTimes times;
    WkCameraKey camera;
};

// Holds one random rule set and 4096 queries, built in the constructor from a fixed seed, so every
// run and every benchmark sees the same data. The set is public so the benchmarks can call its
// indexed evaluation directly. Reference and StartOrderWalk are two slower ways to reach the same
// answer.
class Fixture {
public:
    Fixture() : m_rng(20240311)
    {
        wk_time base{};
        wk_time_init_full(&base, 2024, 3, 11, 12, 0, 0, 0);
        m_now = static_cast<int64_t>(base.ticks);
        // Server ids run from 1 to kServers and each bias is pushed in that order, so m_offsets[id
        // - 1] is that server's bias in seconds. The bias is a whole number of hours from -5 to 9,
        // that is -18000 to 32400.
        for (int server = 1; server <= kServers; ++server) {
            wk_time_zone zone{};
            zone.bias = 3600 * Pick(-5, 9);
            m_offsets.push_back(zone.bias);
            set.SetServerTimeZone(server, zone);
        }
        for (int i = 1; i <= 40; ++i) {
            auto schedule = std::make_unique<CAmsSchedule>(i, "S" + std::to_string(i));
            for (int n = 0; n < 30; ++n) {
                // Minutes of the day run from 0 to 1439, and the end is capped at 1439 so a range
                // never crosses midnight. For example, first 1300 plus 240 gives 1540, which is
                // capped to 1439, giving 21:40 to 23:59.
                const int first = Pick(0, 1439), last = std::min(1439, first + Pick(0, 240));
                schedule->AddTimeRange({Pick(0, 7), first / 60, first % 60, last / 60, last % 60});
            }
            set.AddSchedule(std::move(schedule));
        }
        // Lists 1 to 10 pass true as the constructor's third argument and are the ones schedule
        // rules pair with in AddRule. Lists 11 to 20 go to the exception rules.
        for (int i = 1; i <= 20; ++i) {
            auto list = std::make_unique<CAmsHolidayExceptionList>(i, "L" + std::to_string(i), i <= 10);
            for (int n = 0; n < 15; ++n)
                list->AddDate({2024, 3, Pick(1, 31)});
            set.AddDateList(std::move(list));
        }
        for (int id = 1; id <= kRules; ++id)
            AddRule(id);
        for (int n = 0; n < 4096; ++n)
            m_queries.push_back(RandomQuery());
        // Collected once, after every rule has been added, so Reference walks a fixed vector of
        // pointers instead of collecting the rules on each query.
        set.CollectRules(m_rules);
    }

    // Every rule, no index.
    bool Reference(const Query &q)
    {
        CWkMutexLock lock(set.GetLock());
        for (const CAlarmSuspensionRule *rule : m_rules)
            if (rule->Evaluate(q.times, q.camera) == WkRuleCoverage::Suspended)
                return true;
        return false;
    }

    // The walk over the three indexes of enabled rules alone: timed rules in
    // start order up to the latest input time, then every exception rule and
    // every schedule rule.
    bool StartOrderWalk(const Query &q)
    {
        CWkMutexLock lock(set.GetLock());
        // The largest of the three times bounds the walk. With a bias of -18000, camera time is
        // GMT plus five hours, which is later than both GMT and AMS time (GMT minus five hours),
        // so it is the time compared with each start.
        const uint64_t latest = std::max({q.times.gmt.ticks, q.times.ams.ticks, q.times.camera.ticks});
        const CSuspensionRuleIndex &index = set.GetIndex();
        for (const auto &[key, rule] : index.TimedRules()) {
            // Timed keys come in start order, so the first start past latest ends the timed part.
            // Exception and schedule rules have no start key and are all evaluated.
            if (key.start > latest)
                break;
            if (rule->Evaluate(q.times, q.camera) == WkRuleCoverage::Suspended)
                return true;
        }
        for (const auto *rules : {&index.ExceptionRules(), &index.ScheduleRules()})
            for (const auto &[id, rule] : *rules)
                if (rule->Evaluate(q.times, q.camera) == WkRuleCoverage::Suspended)
                    return true;
        return false;
    }

    // Cycles through the 4096 queries, one per call, so consecutive iterations spread over cameras
    // and times. The counter is shared by every benchmark.
    const Query &NextQuery() { return m_queries[m_next++ % m_queries.size()]; }
    const std::vector<Query> &Queries() const { return m_queries; }

    CAmsAlarmSuspensionRules set;

private:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }

    void AddRule(int id)
    {
        auto rule = std::make_unique<CAmsAlarmSuspensionRule>(id, "R" + std::to_string(id));
        // One rule in fifty covers all 100 channels of one server. The others draw one to eight
        // random cameras with duplicates skipped, so some end up with fewer.
        if (Pick(0, 49) == 0) {
            const int server = Pick(1, kServers); // a whole server
            for (int channel = 1; channel <= kChannels; ++channel)
                rule->AddCamera(server, channel);
        } else {
            for (int n = Pick(1, 8); n > 0; --n) {
                const WkCameraKey camera{Pick(1, kServers), Pick(1, kChannels)};
                if (!rule->HasCameraKey(camera))
                    rule->AddCamera(camera.serverId, camera.channelId);
            }
        }
        rule->SetTimeZoneSelection(Pick(0, 2));
        // Starts fall within three days either side of the base time, in whole minutes:
        // Pick(-4320, 4320) minutes.
        const wk_time start = FromTicks(m_now + Pick(-3 * 1440, 3 * 1440) * kMinute);
        // Four rule types in equal shares: a number of hours from the start, a range of 1 to 4000
        // minutes, a schedule with or without one of the first ten lists, or an exception list
        // with one exception time range.
        switch (Pick(1, 4)) {
        case 1:
            rule->SetTimeNextXhours(start, Pick(1, 72));
            break;
        case 2:
            rule->SetTimeRange(start, FromTicks(static_cast<int64_t>(start.ticks) + Pick(1, 4000) * kMinute));
            break;
        case 3:
            rule->SetSchedule(set.GetSchedule(Pick(1, 40)), Pick(0, 1) ? set.GetDateList(Pick(1, 10)) : nullptr);
            break;
        default:
            rule->SetExceptionDateList(set.GetDateList(Pick(11, 20)));
            rule->AddExceptionTimeRange({0, Pick(0, 11), 0, Pick(12, 23), 59});
            break;
        }
        // Every rule is enabled, so every rule is in the indexes that StartOrderWalk reads.
        rule->SetRuleState(WK_RULE_STATE_ENABLED);
        set.AddRule(std::move(rule));
    }

    Query RandomQuery()
    {
        Query q;
        q.camera = {Pick(1, kServers), Pick(1, kChannels)};
        // Query instants lie within the hour after the base time. AMS time is always five hours
        // behind GMT, and camera time is GMT minus the server's bias.
        const int64_t gmt = m_now + Pick(0, 3600) * kSecond;
        q.times.gmt = FromTicks(gmt);
        q.times.ams = FromTicks(gmt - 18000 * kSecond);
        q.times.camera = FromTicks(gmt - m_offsets[q.camera.serverId - 1] * kSecond);
        return q;
    }

    std::mt19937 m_rng;
    int64_t m_now = 0;
    std::vector<int> m_offsets;
    std::vector<Query> m_queries;
    std::vector<CAlarmSuspensionRule *> m_rules;
    size_t m_next = 0;
};

Fixture &Data()
{
    // Built once, by whichever benchmark asks first, and never freed. Before it is returned, each
    // of the 4096 queries must get the same answer from the indexed call, Reference and
    // StartOrderWalk, or the process aborts.
    static Fixture *fixture = [] {
        auto *f = new Fixture;
        // Both ways must give the same answers before anything is timed.
        int suspended = 0;
        for (const Query &q : f->Queries()) {
            const bool indexed = f->set.IsCameraSuspended(q.times, q.camera, false);
            if (indexed != f->Reference(q) || indexed != f->StartOrderWalk(q)) {
                std::fprintf(stderr, "indexed and reference evaluation disagree\n");
                std::abort();
            }
            suspended += indexed;
        }
        std::fprintf(stderr, "%d of %zu sample queries suspended\n", suspended, f->Queries().size());
        return f;
    }();
    return *fixture;
}

void BM_EvaluateIndexed(benchmark::State &state)
{
    Fixture &data = Data();
    for (auto _ : state) {
        const Query &q = data.NextQuery();
        // DoNotOptimize keeps the answer alive so the call is not dropped. The last argument,
        // false, is the only difference from the next benchmark.
        benchmark::DoNotOptimize(data.set.IsCameraSuspended(q.times, q.camera, false));
    }
    // One query per iteration, so items per second reads as queries per second.
    state.SetItemsProcessed(state.iterations());
}

void BM_EvaluateIndexedWithExpiry(benchmark::State &state)
{
    Fixture &data = Data();
    for (auto _ : state) {
        const Query &q = data.NextQuery();
        benchmark::DoNotOptimize(data.set.IsCameraSuspended(q.times, q.camera, true));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EvaluateStartOrderWalk(benchmark::State &state)
{
    Fixture &data = Data();
    for (auto _ : state) {
        const Query &q = data.NextQuery();
        benchmark::DoNotOptimize(data.StartOrderWalk(q));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EvaluateReference(benchmark::State &state)
{
    Fixture &data = Data();
    for (auto _ : state) {
        const Query &q = data.NextQuery();
        benchmark::DoNotOptimize(data.Reference(q));
    }
    state.SetItemsProcessed(state.iterations());
}

// All four benchmarks share one Fixture, so the setup and the agreement check are paid once.
BENCHMARK(BM_EvaluateReference);
BENCHMARK(BM_EvaluateStartOrderWalk);
BENCHMARK(BM_EvaluateIndexed);
BENCHMARK(BM_EvaluateIndexedWithExpiry);

} // namespace

BENCHMARK_MAIN();
