/*
 * Builds a snapshot of the enabled suspension rules and answers, for a time window, when cameras
 * are suspended and by which rules. The constructor copies each enabled rule under the rule set's
 * lock into a compiled form, sharing one minute table per schedule and one sorted day list per
 * date list, gathers the cameras per server and the zone records, and only then loads the zones
 * outside the lock. Each query builds a Query for its window, which works out a rule's UTC spans
 * once per zone it depends on and caches them. Camera sweeps the spans of a camera's rules into
 * intervals with the responsible ids, and the server and system views merge those per-camera
 * intervals into one union.
 */
#include "CSuspensionTimeline.h"

#include "wk_civil_time.h"
#include "wk_scheduling_util.h"
#include "wk_status.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <map>
#include <unordered_map>

using namespace wk_civil;

namespace {

// A rule of type Hours or TimeRange expires this long after its end, and one
// day later still when a camera-zone rule is judged by GMT.
constexpr int64_t kExpiryGraceTicks = 15 * kTicksPerMinute;
constexpr int64_t kUnknownZoneTicks = kTicksPerDay;
// One second beyond the largest offset a zone may have; first_later searches only within this
// distance of its limit.
constexpr int64_t kMaxOffsetTicks = (CWkTimeZoneRules::kMaxOffsetSeconds + 1) * kTicksPerSecond;
// Time values hold whole milliseconds: every instant the evaluation can be
// asked about lies on this grid, and so do the interval boundaries.
constexpr int64_t kInstant = static_cast<int64_t>(WK_TICKS_PER_MS);

// FloorDiv rounds toward minus infinity, so negative tick values also go down to the grid rather
// than toward zero.
int64_t floor_instant(int64_t ticks)
{
    return FloorDiv(ticks, kInstant) * kInstant;
}

// Rounding up is rounding down of the negated value: on a grid of step 10, 15 becomes -floor(-15)
// = -(-20) = 20, while 20 stays 20.
int64_t ceil_instant(int64_t ticks)
{
    return -floor_instant(-ticks);
}

bool is_timed(int type)
{
    return type == WK_RULE_TIME_TYPE_HOURS || type == WK_RULE_TIME_TYPE_TIME_RANGE;
}

// Server id in the high 32 bits and channel in the low 32, so each camera key maps to one distinct
// number in byCamera.
uint64_t pack(const WkCameraKey &key)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(key.serverId)) << 32) | static_cast<uint32_t>(key.channelId);
}

wk_time from_ticks(int64_t ticks)
{
    wk_time t{};
    wk_time_from_int64(&t, static_cast<uint64_t>(ticks));
    return t;
}

struct Span {
    int64_t begin;
    int64_t end;
};

struct TickInterval {
    int64_t begin;
    int64_t end;
    std::vector<int> ids;
};

struct TickGroupInterval {
    int64_t begin;
    int64_t end;
    std::vector<int> ids;
    int cameras;
};

// Appends [begin, end), joining it to the last span when they meet.
void append_span(std::vector<Span> &out, int64_t begin, int64_t end)
{
    // Empty or reversed spans, such as a range clipped away entirely by the window, are dropped.
    if (begin >= end)
        return;
    // Spans must arrive with ascending begin; touching or overlapping ones merge, so the list
    // stays ascending with a gap between any two spans.
    if (!out.empty() && out.back().end >= begin) {
        out.back().end = std::max(out.back().end, end);
        return;
    }
    out.push_back({begin, end});
}

// The minutes of one day that a set of ranges of that day covers, exactly as
// the lookup of the evaluation finds them: a minute belongs to the range with
// the latest start not after it, when it is not past that range's end.
std::vector<std::pair<int, int>> effective_minutes(const std::vector<std::pair<int, int>> &ranges)
{
    std::vector<std::pair<int, int>> out;
    for (size_t i = 0; i < ranges.size(); ++i) {
        int last = ranges[i].second;
        // Needs ranges sorted by start: each range is cut one minute before the next range's
        // start, so (60,180) then (120,150) give (60,119) and (120,150), and minute 160 stays
        // uncovered because the range with the latest start is (120,150).
        if (i + 1 < ranges.size())
            last = std::min(last, ranges[i + 1].first - 1);
        // A range cut to nothing, such as one sharing its start with a later range, is left out.
        if (last >= ranges[i].first)
            out.emplace_back(ranges[i].first, last);
    }
    return out;
}

int minute_of(int hour, int minute)
{
    return hour * 60 + minute;
}

} // namespace

// ---- The snapshot -------------------------------------------------------------

namespace {

// Covered minutes (first, last) per schedule day: 0..6, 7 holiday; an
// exception rule's times of day are day 0.
using DayTable = std::array<std::vector<std::pair<int, int>>, 8>;
// Day numbers of a date list's calendar dates, ascending.
using DayList = std::vector<int64_t>;

// Everything evaluation needs from a rule, copied under the lock so that queries never read the
// live rules.
struct CompiledRule {
    int id = 0;
    int type = 0;
    int selection = 0;
    int64_t start = 0;
    int64_t end = 0;
    // The rule's own number of cameras (the expiry looks at it).
    size_t ownCameraCount = 0;
    // The cameras under which the rule is indexed and which it still names.
    std::vector<WkCameraKey> cameras;
    // Shared with the other rules of the same schedule or list; null for none.
    const DayTable *days = nullptr;
    const DayList *dates = nullptr;
};

} // namespace

// Nothing in it changes after the constructor; queries read it through a const reference, and a
// CWindow takes its own handle on it.
struct CSuspensionTimeline::Impl {
    Options options;
    // Compiled schedules, lists and exception times, owned here for the rules.
    std::vector<std::unique_ptr<DayTable>> dayTables;
    std::vector<std::unique_ptr<DayList>> dayLists;
    wk_time now{};
    std::vector<CompiledRule> rules; // ascending id
    std::unordered_map<uint64_t, std::vector<int>> byCamera; // camera -> rule indexes, ascending
    std::vector<std::shared_ptr<const CWkTimeZoneRules>> zones;
    // After the constructor this is always a valid index into zones, falling back to a fixed GMT
    // zone.
    int amsZone = 0;
    std::unordered_map<int, int> serverZone; // server id -> zone index; absent: unknown
    // Filled from the server map and from every camera a compiled rule names, then sorted and
    // de-duplicated.
    std::map<int, std::vector<int>> serverChannels; // server id -> channel ids, ascending
    // Messages about zone records that could not be loaded as named or could not be used at all.
    std::vector<std::string> notes;

    const CompiledRule *FindRule(int id) const
    {
        // Binary search, valid because rules is filled in ascending id order.
        auto it = std::lower_bound(rules.begin(), rules.end(), id,
                                   [](const CompiledRule &r, int value) { return r.id < value; });
        return it != rules.end() && it->id == id ? &*it : nullptr;
    }
};

namespace {

// Whether the index files the rule under this camera, looking in the list that matches the rule's
// type.
bool indexed_under(const CSuspensionRuleIndex &index, const CAlarmSuspensionRule *rule, const WkCameraKey &camera)
{
    const CSuspensionRuleIndex::CameraRules *entry = index.FindCamera(camera);
    if (!entry)
        return false;
    if (is_timed(rule->GetTimeType()))
        return std::any_of(entry->timed.begin(), entry->timed.end(),
                           [rule](const CSuspensionRuleIndex::TimedRule &t) { return t.second == rule; });
    const auto &list = rule->GetTimeType() == WK_RULE_TIME_TYPE_EXCEPTION ? entry->exception : entry->schedule;
    return std::find(list.begin(), list.end(), rule) != list.end();
}

// Calendar dates as day numbers, sorted for the binary searches in local_spans.
DayList date_days(const CHolidayExceptionList &list)
{
    DayList days;
    days.reserve(list.GetDates().size());
    for (const auto &[date, description] : list.GetDates()) {
        // A date that is no calendar day matches no time, as in the evaluation.
        const int y = date.GetYear(), m = date.GetMonth(), d = date.GetDay();
        if (m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m))
            continue;
        days.push_back(DaysFromCivil(y, m, d));
    }
    std::sort(days.begin(), days.end());
    return days;
}

// Sorts each day's ranges before effective_minutes, which depends on start order; with allDayZero
// every range lands on day 0 whatever its weekday.
template <class Ranges>
DayTable day_minutes(const Ranges &ranges, bool allDayZero)
{
    DayTable raw;
    for (const CWKTimeOfDayRange &r : ranges) {
        const int day = allDayZero ? 0 : r.GetDayOfWeek();
        // Days outside 0..7 have no slot in the table and are dropped.
        if (day < 0 || day > 7)
            continue;
        // The end minute is inclusive; local_spans adds one minute to it.
        raw[day].emplace_back(minute_of(r.GetStartHour(), r.GetStartMinute()),
                              minute_of(r.GetEndHour(), r.GetEndMinute()));
    }
    DayTable out;
    for (int day = 0; day < 8; ++day) {
        std::sort(raw[day].begin(), raw[day].end());
        out[day] = effective_minutes(raw[day]);
    }
    return out;
}

// Compiles rules, sharing what their schedules and lists give.
class CCompiler {
public:
    // Used only inside the constructor, under the rule set's lock; its maps last as long as it
    // does, while the tables it builds are owned by impl.
    CCompiler(CSuspensionTimeline::Impl &impl, const CSuspensionRuleIndex &index) : m_impl(impl), m_index(index) {}

    CompiledRule Compile(const CAlarmSuspensionRule &rule)
    {
        CompiledRule c;
        c.id = rule.GetId();
        c.type = rule.GetTimeType();
        c.selection = rule.GetTimeZoneSelection();
        c.start = static_cast<int64_t>(rule.GetTimeRange().GetStart().ticks);
        c.end = static_cast<int64_t>(rule.GetTimeRange().GetEnd().ticks);
        c.ownCameraCount = rule.GetCameras().size();
        // Only cameras the index lists the rule under are kept, so cameras can be fewer than
        // ownCameraCount.
        for (const WkCameraKey &camera : rule.GetCameras())
            if (indexed_under(m_index, &rule, camera))
                c.cameras.push_back(camera);
        if (c.type == WK_RULE_TIME_TYPE_SCHEDULE) {
            // A schedule rule without a schedule keeps days null, and local_spans yields nothing
            // for it.
            if (const CWKSchedule *schedule = rule.GetSchedule())
                c.days = Schedule(*schedule);
        } else if (c.type == WK_RULE_TIME_TYPE_EXCEPTION) {
            // Exception times are built per rule and not shared; every range goes to day 0.
            m_impl.dayTables.push_back(std::make_unique<DayTable>(day_minutes(rule.GetExceptionTimeRanges(), true)));
            c.days = m_impl.dayTables.back().get();
        }
        // Only schedule and exception rules read their date list; other types keep dates null.
        if (c.type == WK_RULE_TIME_TYPE_SCHEDULE || c.type == WK_RULE_TIME_TYPE_EXCEPTION)
            if (const CHolidayExceptionList *list = rule.GetDateList())
                c.dates = List(*list);
        return c;
    }

private:
    const DayTable *Schedule(const CWKSchedule &schedule)
    {
        // Keyed by the schedule's address: rules pointing to the same schedule share one table,
        // built on first use and filled in over the null placeholder.
        auto [it, inserted] = m_schedules.emplace(&schedule, nullptr);
        if (inserted) {
            m_impl.dayTables.push_back(std::make_unique<DayTable>(day_minutes(schedule.GetTimeRanges(), false)));
            it->second = m_impl.dayTables.back().get();
        }
        return it->second;
    }

    const DayList *List(const CHolidayExceptionList &list)
    {
        auto [it, inserted] = m_lists.emplace(&list, nullptr);
        if (inserted) {
            m_impl.dayLists.push_back(std::make_unique<DayList>(date_days(list)));
            it->second = m_impl.dayLists.back().get();
        }
        return it->second;
    }

    CSuspensionTimeline::Impl &m_impl;
    const CSuspensionRuleIndex &m_index;
    std::unordered_map<const CWKSchedule *, const DayTable *> m_schedules;
    std::unordered_map<const CHolidayExceptionList *, const DayList *> m_lists;
};

// The zone of a record the AMS reported, or null when it cannot be used.
std::shared_ptr<const CWkTimeZoneRules> resolve_zone(const wk_time_zone &zone, const std::string &who,
                                                     std::vector<std::string> &notes)
{
    // The name may fill its whole array with no terminator; strnlen bounds the read.
    const std::string name(zone.name, strnlen(zone.name, sizeof zone.name));
    if (!name.empty()) {
        std::string why;
        // A name found in the database wins; otherwise the reported bias is used as a fixed
        // offset.
        if (auto rules = CWkTimeZoneRules::Load(name, &why))
            return rules;
        notes.push_back(who + ": zone \"" + name + "\" is not in the time zone database (" + why +
                        "); its reported offset is used without daylight saving changes");
    }
    std::string why;
    // The bias is negated to give the offset; when even that fails, the record yields null and a
    // note.
    auto fixed = CWkTimeZoneRules::Fixed(-zone.bias, &why);
    if (!fixed)
        notes.push_back(who + ": reported offset unusable (" + why + ")");
    return fixed;
}

} // namespace

CSuspensionTimeline::CSuspensionTimeline(CAmsAlarmSuspensionRules &rules, const CWkClock &clock)
    : CSuspensionTimeline(rules, clock, Options{})
{
}

CSuspensionTimeline::CSuspensionTimeline(CAmsAlarmSuspensionRules &rules, const CWkClock &clock,
                                         const Options &options)
{
    // The snapshot is filled in full and stored only at the end, so a throw from the lock check
    // leaves nothing half built.
    auto impl = std::make_shared<Impl>();
    impl->options = options;
    // The clock is read once; Now() returns this value for the life of the snapshot.
    impl->now = clock.NowUtc();

    wk_time_zone amsZone{};
    std::map<int, wk_time_zone> serverZones;
    {
        // Everything read from the rule set happens inside this block, while the lock is held.
        CWkMutexLock lock(rules.GetLock());
        if (lock.status() != WK_OK)
            WK_SCHED_THROW(WK_BAD_PARAMETER, "CSuspensionTimeline: unable to lock the rule set");

        const CSuspensionRuleIndex &index = rules.GetIndex();
        std::vector<const CAlarmSuspensionRule *> enabled;
        // The three index maps together hold the indexed rules; merged and sorted by id, they make
        // rules ascend by id, which FindRule relies on.
        for (const auto &[key, rule] : index.TimedRules())
            enabled.push_back(rule);
        for (const auto &[id, rule] : index.ExceptionRules())
            enabled.push_back(rule);
        for (const auto &[id, rule] : index.ScheduleRules())
            enabled.push_back(rule);
        std::sort(enabled.begin(), enabled.end(),
                  [](const CAlarmSuspensionRule *a, const CAlarmSuspensionRule *b) { return a->GetId() < b->GetId(); });
        impl->rules.reserve(enabled.size());
        CCompiler compiler(*impl, index);
        for (const CAlarmSuspensionRule *rule : enabled) {
            // An indexed rule whose stored state changed behind the set's back is not evaluated.
            if (rule->GetState() != WK_RULE_STATE_ENABLED)
                continue;
            impl->rules.push_back(compiler.Compile(*rule));
        }

        // Cameras come both from the server map and from the rules, so a rule's camera absent from
        // the server map still appears in the server and system views.
        std::map<int, std::vector<int>> &channels = impl->serverChannels;
        {
            CAmsAlarmSuspensionRuleServerMapIterator servers(rules.GetServerMap());
            for (CAmsAlarmSuspensionRuleServer *server = servers.First(); server; server = servers.Next()) {
                std::vector<int> &list = channels[server->GetServerId()];
                for (const auto &[channel, camera] : server->GetCameras())
                    list.push_back(channel);
            }
        }
        for (const CompiledRule &rule : impl->rules)
            for (const WkCameraKey &camera : rule.cameras)
                channels[camera.serverId].push_back(camera.channelId);

        // Only the zone records are copied under the lock; loading them from the database waits
        // until after it.
        amsZone = rules.GetAmsTimeZone();
        // Only servers that appear in channels get their zone record looked up.
        for (const auto &[serverId, list] : channels)
            if (auto zone = rules.GetServerTimeZone(serverId))
                serverZones[serverId] = *zone;
    }

    // Sorting and de-duplicating make ServerCameras and SystemCameras ascending with no repeats.
    for (auto &[serverId, list] : impl->serverChannels) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    // Walking rules in order makes each camera's list of rule indexes ascending.
    for (size_t i = 0; i < impl->rules.size(); ++i)
        for (const WkCameraKey &camera : impl->rules[i].cameras)
            impl->byCamera[pack(camera)].push_back(static_cast<int>(i));

    // Zones, read from the database outside the lock; equal records share one entry.
    std::map<std::pair<std::string, int>, int> known;
    const auto zoneIndex = [&](const wk_time_zone &zone, const std::string &who) -> int {
        const std::pair<std::string, int> key(std::string(zone.name, strnlen(zone.name, sizeof zone.name)), zone.bias);
        auto it = known.find(key);
        if (it != known.end())
            return it->second;
        auto rules = resolve_zone(zone, who, impl->notes);
        int index = -1;
        if (rules) {
            index = static_cast<int>(impl->zones.size());
            impl->zones.push_back(std::move(rules));
        }
        known.emplace(key, index);
        return index;
    };
    impl->amsZone = zoneIndex(amsZone, "AMS");
    if (impl->amsZone < 0) {
        // The evaluation needs an AMS time: without a usable zone, the AMS keeps GMT.
        impl->amsZone = static_cast<int>(impl->zones.size());
        impl->zones.push_back(CWkTimeZoneRules::Fixed(0));
    }
    // A server whose zone cannot be used gets no entry here; its camera-zone rules then take the
    // -2 path in Query and are laid out in GMT.
    for (const auto &[serverId, zone] : serverZones) {
        const int index = zoneIndex(zone, "Izo server " + std::to_string(serverId));
        if (index >= 0)
            impl->serverZone[serverId] = index;
    }
    m_impl = std::move(impl);
}

CSuspensionTimeline::~CSuspensionTimeline() = default;

const wk_time &CSuspensionTimeline::Now() const
{
    return m_impl->now;
}

const std::vector<std::string> &CSuspensionTimeline::ZoneNotes() const
{
    return m_impl->notes;
}

std::vector<int> CSuspensionTimeline::EnabledRuleIds() const
{
    std::vector<int> ids;
    for (const CompiledRule &rule : m_impl->rules)
        ids.push_back(rule.id);
    return ids;
}

// Empty for an id that is not an enabled rule of the snapshot.
std::vector<WkCameraKey> CSuspensionTimeline::RuleCameras(int ruleId) const
{
    const CompiledRule *rule = m_impl->FindRule(ruleId);
    return rule ? rule->cameras : std::vector<WkCameraKey>{};
}

std::vector<WkCameraKey> CSuspensionTimeline::ServerCameras(int serverId) const
{
    std::vector<WkCameraKey> out;
    auto it = m_impl->serverChannels.find(serverId);
    if (it != m_impl->serverChannels.end())
        for (int channel : it->second)
            out.push_back({serverId, channel});
    return out;
}

std::vector<WkCameraKey> CSuspensionTimeline::SystemCameras() const
{
    std::vector<WkCameraKey> out;
    for (const auto &[serverId, channels] : m_impl->serverChannels)
        for (int channel : channels)
            out.push_back({serverId, channel});
    return out;
}

// ---- Queries ------------------------------------------------------------------

namespace {

using Impl = CSuspensionTimeline::Impl;

// Calls f(begin, end, offsetTicks) for each span of [from, to) over which the
// zone's offset stays the same; a null zone is GMT.
template <class F>
void for_each_offset_span(const CWkTimeZoneRules *zone, int64_t from, int64_t to, F &&f)
{
    if (!zone || zone->IsFixed()) {
        f(from, to, zone ? zone->OffsetAt(0) * kTicksPerSecond : 0);
        return;
    }
    // Offsets are asked per whole second since 1970; a change falling at or after the second that
    // follows to cannot matter, so that span is closed at to.
    const int64_t lastSecond = FloorDiv(to - kTicks1970, kTicksPerSecond) + 1;
    int64_t t = from;
    while (t < to) {
        const int64_t second = FloorDiv(t - kTicks1970, kTicksPerSecond);
        const int64_t offset = zone->OffsetAt(second) * kTicksPerSecond;
        const int64_t next = zone->NextChange(second);
        const int64_t end = next >= lastSecond ? to : std::min(to, kTicks1970 + next * kTicksPerSecond);
        f(t, end, offset);
        // Taking the max with t + 1 guarantees the loop advances even when end does not lie beyond
        // t.
        t = std::max(end, t + 1);
    }
}

// The first instant at which the zone's time is later than limit.
int64_t first_later(const CWkTimeZoneRules *zone, int64_t limit)
{
    // A zone time t + offset is later than limit from the first grid instant above limit - offset:
    // with limit - offset at 30 on a grid of 10 the answer is 40, since at 30 the zone time only
    // equals limit.
    if (!zone || zone->IsFixed())
        return floor_instant(limit - (zone ? zone->OffsetAt(0) * kTicksPerSecond : 0)) + kInstant;
    // Before this no zone time can be later than limit; after `bound` every one is.
    int64_t t = limit - kMaxOffsetTicks;
    const int64_t bound = limit + kMaxOffsetTicks;
    while (t < bound) {
        const int64_t second = FloorDiv(t - kTicks1970, kTicksPerSecond);
        const int64_t offset = zone->OffsetAt(second) * kTicksPerSecond;
        const int64_t next = zone->NextChange(second);
        const int64_t end = next >= FloorDiv(bound - kTicks1970, kTicksPerSecond) + 1
                                ? bound
                                : kTicks1970 + next * kTicksPerSecond;
        // Within a span of constant offset the answer is the fixed-zone one, but not before the
        // span starts; if it falls past the span's end, the next span is tried.
        const int64_t candidate = std::max(t, floor_instant(limit - offset) + kInstant);
        if (candidate < end)
            return candidate;
        t = std::max(end, t + 1);
    }
    // Reached only when no span yields a candidate; past the bound every zone time is later than
    // limit.
    return bound;
}

// The instants of the local range [a, b) at which the rule's own test holds,
// moved back to UTC by the offset.
void local_spans(const CompiledRule &rule, int64_t a, int64_t b, int64_t offset, std::vector<Span> &out)
{
    // a and b are local ticks (UTC plus offset); the matching local instants are moved back to UTC
    // by subtracting the offset.
    switch (rule.type) {
    case WK_RULE_TIME_TYPE_HOURS:
    case WK_RULE_TIME_TYPE_TIME_RANGE: {
        // start <= t <= end, both included.
        const int64_t lo = std::max(a, ceil_instant(rule.start)), hi = std::min(b, floor_instant(rule.end) + kInstant);
        append_span(out, lo - offset, hi - offset);
        break;
    }
    case WK_RULE_TIME_TYPE_SCHEDULE: {
        if (!rule.days)
            break;
        // b is exclusive, so the last day is the one holding b - 1.
        const int64_t first = DayOfTicks(a), last = DayOfTicks(b - 1);
        for (int64_t day = first; day <= last; ++day) {
            // A date of the list makes that day use the holiday slot 7 instead of its weekday's
            // minutes.
            const bool holiday = rule.dates && std::binary_search(rule.dates->begin(), rule.dates->end(), day);
            const auto &minutes = (*rule.days)[holiday ? 7 : WeekdayFromDays(day)];
            const int64_t midnight = TicksOfDay(day);
            for (const auto &[m1, m2] : minutes) {
                const int64_t lo = std::max(a, midnight + m1 * kTicksPerMinute);
                // One minute past the inclusive last minute: 08:00 to 08:59 (480 to 539) covers
                // [midnight + 480 min, midnight + 540 min).
                const int64_t hi = std::min(b, midnight + (m2 + 1) * kTicksPerMinute);
                append_span(out, lo - offset, hi - offset);
            }
        }
        break;
    }
    case WK_RULE_TIME_TYPE_EXCEPTION: {
        if (!rule.dates || !rule.days)
            break;
        const int64_t first = DayOfTicks(a), last = DayOfTicks(b - 1);
        // Only listed dates within the local days count, each with the day-0 times.
        for (auto it = std::lower_bound(rule.dates->begin(), rule.dates->end(), first);
             it != rule.dates->end() && *it <= last; ++it) {
            const int64_t midnight = TicksOfDay(*it);
            for (const auto &[m1, m2] : (*rule.days)[0]) {
                const int64_t lo = std::max(a, midnight + m1 * kTicksPerMinute);
                const int64_t hi = std::min(b, midnight + (m2 + 1) * kTicksPerMinute);
                append_span(out, lo - offset, hi - offset);
            }
        }
        break;
    }
    // Any other type yields no spans.
    default:
        break;
    }
}

} // namespace

// One query over a window: the spans of each rule are worked out once per
// zone they depend on and kept for the other cameras.
class CSuspensionTimeline::Query {
public:
    // One slot per zone key plus 2, so -2 (camera zone not known), -1 (no camera dependence) and
    // each loaded zone each get a slot per rule.
    Query(const Impl &impl, int64_t from, int64_t to)
        : m_impl(impl), m_from(from), m_to(to), m_zoneSlots(impl.zones.size() + 2)
    {
    }

    // The spans of a rule for a camera, ascending and apart.
    const std::vector<Span> &RuleSpans(int ruleIndex, const WkCameraKey &camera)
    {
        const CompiledRule &rule = m_impl.rules[ruleIndex];
        // -1 for a rule that does not depend on the camera, -2 for an unknown camera zone.
        int zoneKey = -1;
        if (rule.selection == WK_RULE_TZ_CAMERA) {
            auto it = m_impl.serverZone.find(camera.serverId);
            zoneKey = it == m_impl.serverZone.end() ? -2 : it->second;
        }
        // With 3 zones there are 5 slots: rule 4 under zone 1 gets 4 * 5 + 3 = 23, distinct for
        // each rule and zone.
        const uint64_t key = static_cast<uint64_t>(ruleIndex) * m_zoneSlots + static_cast<uint64_t>(zoneKey + 2);
        auto it = m_cache.find(key);
        if (it == m_cache.end())
            it = m_cache.emplace(key, Compute(rule, zoneKey)).first;
        return it->second;
    }

    // The intervals of a camera with the rules responsible.
    std::vector<TickInterval> Camera(const WkCameraKey &camera)
    {
        std::vector<TickInterval> out;
        auto it = m_impl.byCamera.find(pack(camera));
        if (it == m_impl.byCamera.end())
            return out;
        const std::vector<int> &indexes = it->second;
        // One rule needs no sweep: its spans are already ascending and apart.
        if (indexes.size() == 1) {
            const int id = m_impl.rules[indexes[0]].id;
            for (const Span &s : RuleSpans(indexes[0], camera))
                out.push_back({s.begin, s.end, {id}});
            return out;
        }
        // Buffers kept from camera to camera.
        std::vector<Event> &events = m_events;
        std::vector<int> &active = m_active;
        events.clear();
        active.clear();
        for (int index : indexes) {
            const int id = m_impl.rules[index].id;
            for (const Span &s : RuleSpans(index, camera)) {
                events.push_back({s.begin, +1, id});
                events.push_back({s.end, -1, id});
            }
        }
        // Sorting by time alone is enough, because all events at one time are applied before any
        // interval is emitted.
        std::sort(events.begin(), events.end(), [](const Event &a, const Event &b) { return a.when < b.when; });
        for (size_t i = 0; i < events.size();) {
            const int64_t when = events[i].when;
            for (; i < events.size() && events[i].when == when; ++i) {
                const Event &e = events[i];
                // active stays sorted by id, so each interval lists its rules in ascending id.
                auto pos = std::lower_bound(active.begin(), active.end(), e.id);
                if (e.delta > 0)
                    active.insert(pos, e.id);
                else if (pos != active.end() && *pos == e.id)
                    active.erase(pos);
            }
            // The interval runs to the next event time; nothing follows the last group, and time
            // with no active rule emits nothing.
            if (i < events.size() && !active.empty())
                Emit(out, when, events[i].when, active);
        }
        return out;
    }

private:
    struct Event {
        int64_t when;
        int delta;
        int id;
    };

    static void Emit(std::vector<TickInterval> &out, int64_t begin, int64_t end, const std::vector<int> &ids)
    {
        if (begin >= end)
            return;
        // Neighbouring intervals with the same rules merge into one.
        if (!out.empty() && out.back().end == begin && out.back().ids == ids) {
            out.back().end = end;
            return;
        }
        out.push_back({begin, end, ids});
    }

    const CWkTimeZoneRules *Zone(int index) const
    {
        // Negative keys (-1, -2) give no zone, which for_each_offset_span and first_later treat as
        // GMT.
        return index >= 0 ? m_impl.zones[static_cast<size_t>(index)].get() : nullptr;
    }

    std::vector<Span> Compute(const CompiledRule &rule, int zoneKey) const
    {
        const CWkTimeZoneRules *zone = nullptr;
        // A GMT rule, and a camera-zone rule whose camera zone is not known, are both laid out in
        // GMT.
        if (rule.selection == WK_RULE_TZ_AMS)
            zone = Zone(m_impl.amsZone);
        else if (rule.selection == WK_RULE_TZ_CAMERA)
            zone = Zone(zoneKey);
        std::vector<Span> spans;
        // Each constant-offset piece of the window is converted to local time for the rule's own
        // test.
        for_each_offset_span(zone, m_from, m_to, [&](int64_t begin, int64_t end, int64_t offset) {
            local_spans(rule, begin + offset, end + offset, offset, spans);
        });
        if (m_impl.options.expire && is_timed(rule.type)) {
            // The expiry judges the AMS rule by the AMS's time, the GMT rule
            // by GMT, the camera rule by the camera's time when its zone is
            // known and the rule has this one camera, otherwise by GMT one day
            // later.
            const CWkTimeZoneRules *expiryZone = nullptr;
            int64_t limit = rule.end + kExpiryGraceTicks;
            if (rule.selection == WK_RULE_TZ_AMS) {
                expiryZone = Zone(m_impl.amsZone);
            } else if (rule.selection == WK_RULE_TZ_CAMERA) {
                // The same choice as the index's expiry: a known zone and exactly one own camera
                // use the camera's time, any other camera-zone rule uses GMT one day later.
                if (zoneKey >= 0 && rule.ownCameraCount == 1)
                    expiryZone = Zone(zoneKey);
                else
                    limit += kUnknownZoneTicks;
            }
            // expired is the first UTC instant at which the chosen time passes end plus grace; for
            // a GMT rule ending 10:00 that is the first grid instant after 10:15.
            const int64_t expired = first_later(expiryZone, limit);
            // Spans starting at or after expired are removed and the last one kept is cut there,
            // so a rule never shows as suspending once it would be expired.
            while (!spans.empty() && spans.back().begin >= expired)
                spans.pop_back();
            if (!spans.empty())
                spans.back().end = std::min(spans.back().end, expired);
        }
        return spans;
    }

    const Impl &m_impl;
    int64_t m_from;
    int64_t m_to;
    uint64_t m_zoneSlots;
    // Node-based, so the spans handed out stay where they are.
    std::unordered_map<uint64_t, std::vector<Span>> m_cache;
    std::vector<Event> m_events;
    std::vector<int> m_active;
};

namespace {

void check_window(const wk_time &from, const wk_time &to)
{
    // Rejects invalid times, an empty or reversed window, a window over kMaxWindowDays days and an
    // end beyond the year 9998.
    if (!wk_time_is_valid(&from) || !wk_time_is_valid(&to))
        WK_SCHED_THROW(WK_BAD_PARAMETER, "CSuspensionTimeline: invalid window time");
    if (from.ticks >= to.ticks)
        WK_SCHED_THROW(WK_BAD_PARAMETER, "CSuspensionTimeline: window start not before its end");
    if (to.ticks - from.ticks > static_cast<uint64_t>(CSuspensionTimeline::kMaxWindowDays) * WK_TICKS_PER_DAY)
        WK_SCHED_THROW(WK_BAD_PARAMETER, "CSuspensionTimeline: window longer than 366 days");
    if (to.year > 9998)
        WK_SCHED_THROW(WK_BAD_PARAMETER, "CSuspensionTimeline: window beyond the year 9998");
}

// Moves the rule ids out, so the input must not be read afterwards.
std::vector<WkSuspensionInterval> to_public(std::vector<TickInterval> &&in)
{
    std::vector<WkSuspensionInterval> out;
    out.reserve(in.size());
    for (TickInterval &i : in)
        out.push_back({from_ticks(i.begin), from_ticks(i.end), std::move(i.ids)});
    return out;
}

// The union over cameras: where at least one is suspended, with every rule
// responsible for one of them and the number of cameras suspended.
std::vector<TickGroupInterval> group_union(const std::vector<std::vector<TickInterval>> &cameras, bool rules)
{
    struct Event {
        int64_t when;
        int delta;
        const std::vector<int> *ids;
    };
    // One camera's intervals never overlap, so the number of open intervals at a time is the
    // number of cameras suspended then.
    std::vector<Event> events;
    for (const auto &intervals : cameras)
        for (const TickInterval &i : intervals) {
            events.push_back({i.begin, +1, &i.ids});
            events.push_back({i.end, -1, &i.ids});
        }
    std::sort(events.begin(), events.end(), [](const Event &a, const Event &b) { return a.when < b.when; });

    std::vector<TickGroupInterval> out;
    std::map<int, int> ruleCounts;
    int suspended = 0;
    for (size_t i = 0; i < events.size();) {
        const int64_t when = events[i].when;
        for (; i < events.size() && events[i].when == when; ++i) {
            const Event &e = events[i];
            suspended += e.delta;
            // Without rules only the camera count is kept, and every interval's ids stay empty.
            if (!rules)
                continue;
            // A rule stays in ruleCounts while any open camera interval names it; its entry goes
            // when the count returns to zero.
            for (int id : *e.ids) {
                int &count = ruleCounts[id];
                count += e.delta;
                if (count == 0)
                    ruleCounts.erase(id);
            }
        }
        // No interval follows the last event time, and none is emitted where no camera is
        // suspended.
        if (i == events.size() || suspended == 0)
            continue;
        const int64_t end = events[i].when;
        std::vector<int> ids;
        ids.reserve(ruleCounts.size());
        for (const auto &[id, count] : ruleCounts)
            ids.push_back(id);
        // Adjacent intervals merge only when both the camera count and the rules match.
        if (!out.empty() && out.back().end == when && out.back().cameras == suspended && out.back().ids == ids)
            out.back().end = end;
        else
            out.push_back({when, end, std::move(ids), suspended});
    }
    return out;
}

// cameras is taken by value and moved into the result last, after the detail has read it.
WkGroupTimeline group_timeline(const Impl &impl, std::vector<WkCameraKey> cameras, int64_t from, int64_t to,
                               bool detail, bool rules)
{
    // One Query serves all cameras, so a rule's spans are computed once per zone and reused.
    CSuspensionTimeline::Query query(impl, from, to);
    std::vector<std::vector<TickInterval>> perCamera;
    perCamera.reserve(cameras.size());
    for (const WkCameraKey &camera : cameras)
        perCamera.push_back(query.Camera(camera));

    WkGroupTimeline out;
    for (const TickGroupInterval &i : group_union(perCamera, rules))
        out.intervals.push_back({from_ticks(i.begin), from_ticks(i.end), i.ids, i.cameras});
    // The detail lists only cameras with at least one interval.
    if (detail)
        for (size_t n = 0; n < cameras.size(); ++n)
            if (!perCamera[n].empty())
                out.detail.push_back({cameras[n], to_public(std::move(perCamera[n]))});
    out.cameras = std::move(cameras);
    return out;
}

} // namespace

std::vector<WkSuspensionInterval> CSuspensionTimeline::ForCamera(const WkCameraKey &camera, const wk_time &from,
                                                                 const wk_time &to) const
{
    check_window(from, to);
    Query query(*m_impl, static_cast<int64_t>(from.ticks), static_cast<int64_t>(to.ticks));
    return to_public(query.Camera(camera));
}

std::vector<WkCameraTimeline> CSuspensionTimeline::ForCameras(const std::vector<WkCameraKey> &cameras,
                                                              const wk_time &from, const wk_time &to) const
{
    check_window(from, to);
    Query query(*m_impl, static_cast<int64_t>(from.ticks), static_cast<int64_t>(to.ticks));
    std::vector<WkCameraTimeline> out;
    out.reserve(cameras.size());
    for (const WkCameraKey &camera : cameras)
        out.push_back({camera, to_public(query.Camera(camera))});
    return out;
}

WkGroupTimeline CSuspensionTimeline::ForServer(int serverId, const wk_time &from, const wk_time &to, bool detail,
                                               bool rules) const
{
    check_window(from, to);
    // A server is known when the server map holds it or a rule names one of its cameras, even with
    // no channels; any other throws WK_NOT_FOUND.
    if (!m_impl->serverChannels.count(serverId))
        WK_SCHED_THROW(WK_NOT_FOUND, "CSuspensionTimeline::ForServer: unknown Izo server");
    return group_timeline(*m_impl, ServerCameras(serverId), static_cast<int64_t>(from.ticks),
                          static_cast<int64_t>(to.ticks), detail, rules);
}

WkGroupTimeline CSuspensionTimeline::ForSystem(const wk_time &from, const wk_time &to, bool detail, bool rules) const
{
    check_window(from, to);
    return group_timeline(*m_impl, SystemCameras(), static_cast<int64_t>(from.ticks), static_cast<int64_t>(to.ticks),
                          detail, rules);
}

std::vector<WkSuspensionInterval> CSuspensionTimeline::ForRule(int ruleId, const WkCameraKey &camera,
                                                               const wk_time &from, const wk_time &to) const
{
    check_window(from, to);
    const CompiledRule *rule = m_impl->FindRule(ruleId);
    // Empty when the id is not an enabled rule of the snapshot or the camera is not one the rule
    // is indexed under.
    if (!rule || !std::binary_search(rule->cameras.begin(), rule->cameras.end(), camera))
        return {};
    Query query(*m_impl, static_cast<int64_t>(from.ticks), static_cast<int64_t>(to.ticks));
    std::vector<WkSuspensionInterval> out;
    // The rule's position in rules, taken from its address, is the index under which the Query
    // caches.
    for (const Span &s : query.RuleSpans(static_cast<int>(rule - m_impl->rules.data()), camera))
        out.push_back({from_ticks(s.begin), from_ticks(s.end), {ruleId}});
    return out;
}

// Checks the window once and keeps one Query, so its span cache carries over between calls on this
// window.
CSuspensionTimeline::CWindow::CWindow(const CSuspensionTimeline &timeline, const wk_time &from, const wk_time &to)
    : m_impl(timeline.m_impl)
{
    check_window(from, to);
    m_query = std::make_unique<Query>(*m_impl, static_cast<int64_t>(from.ticks), static_cast<int64_t>(to.ticks));
}

CSuspensionTimeline::CWindow::~CWindow() = default;

std::vector<WkSuspensionInterval> CSuspensionTimeline::CWindow::Camera(const WkCameraKey &camera)
{
    return to_public(m_query->Camera(camera));
}

// The same spans ForRule gives, as raw ticks, with the same empty result for an unknown rule or
// camera.
std::vector<std::pair<uint64_t, uint64_t>> CSuspensionTimeline::CWindow::RuleSpans(int ruleId,
                                                                                   const WkCameraKey &camera)
{
    std::vector<std::pair<uint64_t, uint64_t>> out;
    const CompiledRule *rule = m_impl->FindRule(ruleId);
    if (!rule || !std::binary_search(rule->cameras.begin(), rule->cameras.end(), camera))
        return out;
    for (const Span &s : m_query->RuleSpans(static_cast<int>(rule - m_impl->rules.data()), camera))
        out.emplace_back(static_cast<uint64_t>(s.begin), static_cast<uint64_t>(s.end));
    return out;
}
