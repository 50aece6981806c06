// "What is suspended when": for a camera, an Izo server or the whole system and
// a window of UTC time, the intervals during which alarms are suspended, each
// with the rules responsible.
//
// The intervals mean exactly what the rule set's evaluation
// (CAlarmSuspensionRules::IsCameraSuspended) answers minute by minute, with
// each rule's times read in its zone: GMT; the AMS's zone; or the zone of the
// camera's Izo server, and GMT while that zone is unknown. A zone that the
// AMS names ("Europe/Paris") follows that zone's rules of the system's time
// zone database, daylight saving changes included; a zone the database does
// not know keeps the fixed offset the AMS reported. Only enabled rules count
// (those in the set's indexes), with the cameras under which they are
// indexed. Schedule rules use the holiday day on the dates of their holiday
// list; exception rules suspend inside their times of day on the dates of
// their list; Hours and TimeRange rules from their start to their end,
// inclusive. With the expire switch of the evaluation modelled (the default),
// an Hours or TimeRange rule suspends nothing from the first instant at which
// the evaluation counts it as expired for that camera (CAlarmSuspensionRule::
// IsExpired), since the evaluation expires it for good then; this only
// matters when a zone's clock goes back right after the rule's end.
//
// Everything is computed from the rule definitions: per day of a schedule or
// per listed date, and per span of constant zone offset, never minute by minute.
//
// The object is a snapshot: construction copies what it needs from the rule
// set, its directory and its time zones under the set lock (and the directory
// lock after it), so that queries run without any lock and can be made from
// several threads at once. Take a new snapshot after the rule set changes.
// The injected clock stamps the snapshot (Now(), where a "from now" window
// or the checker's horizon starts); the intervals of a window do not depend
// on it, since the expiry follows from each rule's own end.
//
// Interval choice: the intervals of a result are sorted, never overlap, and
// are half-open [begin, end) in UTC, on the whole milliseconds that time
// values hold (an inclusive end at 12:00:00.000 gives an interval ending at
// 12:00:00.001). Two intervals that meet are merged when the same rules (and,
// for a group, the same number of cameras) are responsible on both sides, so
// every boundary is a moment at which something visible changes: suspension
// starts or stops, or a rule joins or leaves.
#pragma once

#include "CAmsAlarmSuspensionRules.h"
#include "CWkClock.h"
#include "CWkTimeZoneRules.h"
#include "wk_rule_types.h"

#include <memory>
#include <string>
#include <vector>

struct WkSuspensionInterval {
    wk_time begin{}; // UTC, first instant of the interval
    wk_time end{};   // UTC, first instant after it
    std::vector<int> ruleIds; // the rules that suspend throughout, ascending
};

struct WkCameraTimeline {
    WkCameraKey camera;
    std::vector<WkSuspensionInterval> intervals;
};

// An interval of a server or of the system: at least one camera is suspended.
struct WkGroupSuspensionInterval {
    wk_time begin{};
    wk_time end{};
    // Every rule that suspends one of the cameras throughout, ascending (left
    // empty when the rules were not asked for).
    std::vector<int> ruleIds;
    int cameras = 0; // number of cameras suspended throughout
};

struct WkGroupTimeline {
    std::vector<WkCameraKey> cameras; // the cameras of the group, in key order
    std::vector<WkGroupSuspensionInterval> intervals;
    // When asked for: one entry per camera of the group that has an interval, in key order.
    std::vector<WkCameraTimeline> detail;
};

class CSuspensionTimeline {
public:
    struct Options {
        // Model the evaluation's expire switch (see above).
        bool expire = true;
    };

    struct Impl;
    class Query;

    // Longest window a query accepts.
    static constexpr int kMaxWindowDays = 366;

    // Takes the snapshot. Throws CWK_StatusMsg (1) when the set lock cannot be taken.
    explicit CSuspensionTimeline(CAmsAlarmSuspensionRules &rules, const CWkClock &clock = CWkClock::System());
    CSuspensionTimeline(CAmsAlarmSuspensionRules &rules, const CWkClock &clock, const Options &options);
    ~CSuspensionTimeline();
    CSuspensionTimeline(const CSuspensionTimeline &) = default;
    CSuspensionTimeline &operator=(const CSuspensionTimeline &) = default;

    // Every query throws CWK_StatusMsg (1) for a bad window: a time that is
    // not valid, from not before to, a window longer than kMaxWindowDays, or
    // an end after the year 9998.

    // One camera. A camera that no enabled rule names has no interval.
    std::vector<WkSuspensionInterval> ForCamera(const WkCameraKey &camera, const wk_time &from,
                                                const wk_time &to) const;
    // Several cameras at once (cheaper than one by one: rules are worked out
    // once per zone), in the order given.
    std::vector<WkCameraTimeline> ForCameras(const std::vector<WkCameraKey> &cameras, const wk_time &from,
                                             const wk_time &to) const;
    // An Izo server: the union over its cameras (ServerCameras). Throws
    // CWK_StatusMsg (24) for a server that neither the directory nor any
    // enabled rule knows. With rules false the intervals carry no rule ids
    // and are cut only where the number of cameras suspended changes: with
    // thousands of rules acting at once over a whole system, the ids of
    // every interval add up to tens of millions.
    WkGroupTimeline ForServer(int serverId, const wk_time &from, const wk_time &to, bool detail = true,
                              bool rules = true) const;
    // Every camera of the system (SystemCameras).
    WkGroupTimeline ForSystem(const wk_time &from, const wk_time &to, bool detail = false, bool rules = true) const;
    // One rule alone for one camera: what it contributes, even where other
    // rules suspend too. Empty when the rule is not enabled or not indexed
    // under the camera.
    std::vector<WkSuspensionInterval> ForRule(int ruleId, const WkCameraKey &camera, const wk_time &from,
                                              const wk_time &to) const;

    // The cameras of a server: those the directory lists and those enabled
    // rules name (the directory lists none for an unreachable server).
    std::vector<WkCameraKey> ServerCameras(int serverId) const;
    // The cameras of every server, the same way.
    std::vector<WkCameraKey> SystemCameras() const;
    // The ids of the enabled rules, ascending.
    std::vector<int> EnabledRuleIds() const;
    // The cameras under which an enabled rule is indexed, in key order.
    std::vector<WkCameraKey> RuleCameras(int ruleId) const;

    // One window of queries that keeps the work done per rule and zone for
    // the next camera. Use one per thread; the snapshot stays alive with it.
    class CWindow {
    public:
        // Throws CWK_StatusMsg (1) for a bad window, as the queries above.
        CWindow(const CSuspensionTimeline &timeline, const wk_time &from, const wk_time &to);
        ~CWindow();
        CWindow(const CWindow &) = delete;
        CWindow &operator=(const CWindow &) = delete;

        std::vector<WkSuspensionInterval> Camera(const WkCameraKey &camera);
        // One rule alone for one camera, as ForRule, in UTC ticks: [begin, end) pairs, ascending.
        std::vector<std::pair<uint64_t, uint64_t>> RuleSpans(int ruleId, const WkCameraKey &camera);

    private:
        std::shared_ptr<const Impl> m_impl;
        std::unique_ptr<Query> m_query;
    };

    // The clock's time when the snapshot was taken.
    const wk_time &Now() const;
    // Zones that could not be used as the AMS reported them (English, for the
    // log or a view). A zone the database lacks keeps its reported offset; an
    // offset beyond CWkTimeZoneRules::kMaxOffsetSeconds makes a server's zone
    // unknown (its camera-zone rules run on GMT, as the evaluation does when
    // it has no camera time) and the AMS's zone GMT.
    const std::vector<std::string> &ZoneNotes() const;

private:
    std::shared_ptr<const Impl> m_impl;
};
