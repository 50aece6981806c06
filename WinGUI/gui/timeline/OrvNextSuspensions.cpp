/*
 * Builds the rule wizard's preview by running the rule's own evaluation at chosen UTC instants.
 * While the set's lock is held, a completeness check decides whether to go on; then an enabled
 * copy of the rule is probed from now. CRuleProbe::Change walks the alternating suspended and
 * unsuspended stretches up to the horizon, and only the suspended ones are kept. After the lock is
 * released, the kept UTC intervals are moved onto the chosen display zone's clock and formatted as
 * text lines.
 */
#include "OrvNextSuspensions.h"

#include "CAmsAlarmSuspensionRules.h"
#include "CWkClock.h"
#include "OrvGuiText.h"
#include "OrvTimelineText.h"
#include "OrvTimelineZone.h"
#include "wk_status.h"

#include <climits>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr int64_t kMinuteMs = 60000;

// A start before the end, both valid (checked quietly: the wizard asks on every change).
bool RangeComplete(const CWKTimeRange &range)
{
    return wk_time_is_valid(&range.GetStart()) && wk_time_is_valid(&range.GetEnd()) &&
           range.GetStart().ticks < range.GetEnd().ticks;
}

// The rule's time is given in full (what an enabled rule needs, cameras apart).
bool TimeComplete(const CAlarmSuspensionRule &rule)
{
    // An hours rule needs an hour count from 1 to WK_RULE_MAX_HOURS and also a complete range.
    // Unknown time types never count as complete.
    switch (rule.GetTimeType()) {
    case WK_RULE_TIME_TYPE_HOURS:
        return rule.GetHours() >= 1 && rule.GetHours() <= WK_RULE_MAX_HOURS && RangeComplete(rule.GetTimeRange());
    case WK_RULE_TIME_TYPE_TIME_RANGE: return RangeComplete(rule.GetTimeRange());
    case WK_RULE_TIME_TYPE_SCHEDULE: return rule.GetSchedule() != nullptr;
    case WK_RULE_TIME_TYPE_EXCEPTION: return rule.GetDateList() != nullptr && !rule.GetExceptionTimeRanges().empty();
    default: return false;
    }
}

// Evaluates one rule at UTC instants, on the clocks of its zones.
class CRuleProbe {
public:
    // Holds the rule by reference, so the rule must outlive the probe. Here it is the copy made
    // inside the locked block.
    CRuleProbe(const CAlarmSuspensionRule &rule, const WkCameraKey &camera, OrvDisplayZone ams,
               std::optional<OrvDisplayZone> server)
        : m_rule(rule), m_camera(camera), m_ams(std::move(ams)), m_server(std::move(server))
    {
    }

    // The camera clock is filled only when the server's zone is known.
    bool At(int64_t utcMs) const
    {
        WkSuspensionTimes times;
        times.gmt = OrvTimeOfMs(utcMs);
        times.ams = OrvTimeOfMs(m_ams.WallMs(utcMs));
        if (m_server)
            times.camera = OrvTimeOfMs(m_server->WallMs(utcMs));
        return m_rule.Evaluate(times, m_camera) == WkRuleCoverage::Suspended;
    }

    // The first instant after `from` (where the answer is `state`) at which
    // it changes, looking no further than `to`; to when it does not.
    int64_t Change(int64_t from, int64_t to, bool state) const
    {
        int64_t at = from;
        while (at < to) {
            const int64_t next = std::min(to, (at / kMinuteMs + 1) * kMinuteMs);
            if (At(next) != state || next == to) {
                // Reaching `to` with the answer unchanged means there was no change before the
                // horizon.
                if (next == to && At(next) == state)
                    return to;
                // The change lies in (at, next]: halve down to the millisecond.
                int64_t low = at, high = next;
                // The loop keeps At(low) == state and At(high) != state. It ends with high at the
                // first millisecond of the new state.
                while (high - low > 1) {
                    const int64_t mid = low + (high - low) / 2;
                    (At(mid) == state ? low : high) = mid;
                }
                return high;
            }
            at = next;
        }
        return to;
    }

private:
    const CAlarmSuspensionRule &m_rule;
    WkCameraKey m_camera;
    OrvDisplayZone m_ams;
    std::optional<OrvDisplayZone> m_server;
};

} // namespace

QStringList OrvNextSuspensions(const CAlarmSuspensionRule &rule, CAmsAlarmSuspensionRules &set, int count)
{
    // Uses the system clock; the other overload takes any clock.
    return OrvNextSuspensions(rule, set, count, CWkClock::System());
}

QStringList OrvNextSuspensions(const CAlarmSuspensionRule &rule, CAmsAlarmSuspensionRules &set, int count,
                               const CWkClock &clock)
{
    const int64_t now = OrvMsOfTime(clock.NowUtc());
    // kOrvNextSuspensionDays days ahead: 28 days, or 2,419,200,000 ms.
    const int64_t horizon = now + kOrvNextSuspensionDays * 24 * 3600000LL;
    std::vector<std::pair<int64_t, int64_t>> found;
    OrvDisplayZone shown = OrvGmtZone();
    {
        // The rule shares its schedule and list with the set.
        CWkMutexLock lock(set.GetLock());
        // A failed lock and an incomplete rule both give the single "incomplete" line.
        if (lock.status() != WK_OK || !TimeComplete(rule))
            return {OrvMessage(WK_MSG_NS_INCOMPLETE)};
        // A copy read as enabled, with a camera to stand for the rule's cameras.
        CAlarmSuspensionRule probeRule(rule);
        probeRule.SetState(WK_RULE_STATE_ENABLED);
        // With no cameras, the placeholder key is added to the copy, so the copy covers the one
        // camera it is evaluated for.
        WkCameraKey camera{INT32_MIN, INT32_MIN};
        if (!probeRule.GetCameras().empty())
            camera = *probeRule.GetCameras().begin();
        else
            probeRule.AddCamera(camera.serverId, camera.channelId);
        const OrvDisplayZone ams = OrvReportedZone(set.GetAmsTimeZone());
        std::optional<OrvDisplayZone> server;
        if (std::optional<wk_time_zone> reported = set.GetServerTimeZone(camera.serverId)) {
            OrvDisplayZone zone = OrvReportedZone(*reported);
            if (!zone.unknown)
                server = std::move(zone);
        }
        // A camera-zone rule falls back to GMT when the server's zone is missing or unknown. Any
        // other selection keeps GMT.
        switch (rule.GetTimeZoneSelection()) {
        case WK_RULE_TZ_CAMERA: shown = server ? *server : OrvGmtZone(); break;
        case WK_RULE_TZ_AMS: shown = ams; break;
        default: break;
        }
        const CRuleProbe probe(probeRule, camera, ams, server);
        int64_t at = now;
        bool state = probe.At(at);
        // Each pass moves to the next change and flips the state, keeping only suspended
        // stretches. When the rule suspends at `now`, the first kept interval begins at `now`.
        while (at < horizon && int(found.size()) < count) {
            const int64_t change = probe.Change(at, horizon, state);
            if (state)
                found.emplace_back(at, change);
            at = change;
            state = !state;
        }
    }
    QStringList lines;
    for (const auto &[begin, end] : found) {
        // The end is exclusive. Converting the last suspended millisecond and adding one keeps the
        // end on the clock that was in force during the interval, even when the offset changes
        // right at the end.
        const int64_t wallEnd = shown.WallMs(end - 1) + 1;
        // Only a first interval that began at `now` can meet this test, and it reads "Now, until".
        if (begin <= now) {
            const std::string until = CStringToUtf8(OrvWallDayTimeText(wallEnd));
            lines << OrvMessage(WK_MSG_NS_NOW_UNTIL, {wk_arg_string("end", until.c_str())});
        } else {
            lines << OrvWallSpanText(shown.WallMs(begin), wallEnd);
        }
    }
    if (lines.isEmpty())
        lines << OrvMessage(WK_MSG_NS_NONE, {wk_arg_int("days", kOrvNextSuspensionDays)});
    return lines;
}

QString OrvNextSuspensionsText(const QStringList &lines)
{
    return OrvMessage(WK_MSG_NS_HEADING) + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}
