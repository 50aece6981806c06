/*
 * Keeps several views of the enabled rules in step. Insert copies a rule's type, zone selection,
 * start and end ticks and cameras into an Entry kept by rule pointer, then files the rule in the
 * start-ordered map (Hours and TimeRange), the id maps (Exception, Schedule), the per-camera lists
 * and, for timed rules, one end-ordered map per zone selection. Remove finds every place through
 * that Entry, so it undoes exactly what Insert did even if the rule changed meanwhile.
 * CollectExpired reads the end-ordered maps, in each of which the expired rules form a prefix.
 */
#include "CSuspensionRuleIndex.h"

#include "wk_scheduling_util.h"

#include <algorithm>

namespace {

// A timed rule counts as expired only once now is past its end by more than these 15 minutes, plus
// any extra the caller adds.
constexpr int64_t kExpiryGraceTicks = 15 * WK_TICKS_PER_MINUTE;

bool is_timed(int type)
{
    return type == WK_RULE_TIME_TYPE_HOURS || type == WK_RULE_TIME_TYPE_TIME_RANGE;
}

// One helper serves both per-camera list shapes: plain rule pointers are compared directly,
// (TimeKey, rule) pairs by their rule.
template <class T>
void erase_value(std::vector<T> &v, const CAlarmSuspensionRule *rule)
{
    if constexpr (std::is_pointer_v<T>)
        v.erase(std::remove(v.begin(), v.end(), rule), v.end());
    else
        v.erase(std::remove_if(v.begin(), v.end(), [rule](const T &e) { return e.second == rule; }), v.end());
}

} // namespace

void CSuspensionRuleIndex::Insert(CAlarmSuspensionRule *rule)
{
    // Taking the rule out first means a second Insert after a change of type, time or cameras
    // leaves no stale entry behind.
    Remove(rule);
    const int type = rule->GetTimeType();
    // Other types get no Entry at all, so the one-argument Contains is false for them and Remove
    // returns false.
    if (!is_timed(type) && type != WK_RULE_TIME_TYPE_EXCEPTION && type != WK_RULE_TIME_TYPE_SCHEDULE)
        return;

    Entry entry;
    entry.type = type;
    entry.selection = rule->GetTimeZoneSelection();
    // The id breaks ties between rules with the same start, so each key in m_timed and in the end
    // maps is unique.
    entry.key = TimeKey{rule->GetTimeRange().GetStart().ticks, rule->GetId()};
    entry.end = rule->GetTimeRange().GetEnd().ticks;
    entry.cameras = rule->GetCameras();

    if (is_timed(type)) {
        m_timed.emplace(entry.key, rule);
        const bool single = entry.cameras.size() == 1;
        // Server 0 here means no single camera; it is only read where single is true.
        const int server = single ? entry.cameras.begin()->serverId : 0;
        const EndKey endKey{entry.end, entry.key};
        const EndValue value{rule, single, server};
        // Every camera-zone rule goes into m_endCameraAll; a one-camera rule also goes into its
        // server's map so that CollectExpired can judge it by that camera's local time.
        if (entry.selection == WK_RULE_TZ_CAMERA) {
            m_endCameraAll.emplace(endKey, value);
            if (single)
                m_endCameraSingle[server].emplace(endKey, value);
        } else if (entry.selection == WK_RULE_TZ_AMS) {
            m_endAms.emplace(endKey, value);
        } else {
            // Any selection other than camera or AMS is filed with GMT, and Remove takes the same
            // branch for it.
            m_endGmt.emplace(endKey, value);
        }
        for (const WkCameraKey &camera : entry.cameras)
            m_byCamera[camera].timed.emplace_back(entry.key, rule);
    } else if (type == WK_RULE_TIME_TYPE_EXCEPTION) {
        m_exception.emplace(entry.key.id, rule);
        for (const WkCameraKey &camera : entry.cameras)
            m_byCamera[camera].exception.push_back(rule);
    } else {
        m_schedule.emplace(entry.key.id, rule);
        for (const WkCameraKey &camera : entry.cameras)
            m_byCamera[camera].schedule.push_back(rule);
    }
    // Stored after all the views are filled; Remove relies on this Entry to find every place the
    // rule went.
    m_entries.emplace(rule, std::move(entry));
}

bool CSuspensionRuleIndex::Remove(const CAlarmSuspensionRule *rule)
{
    auto found = m_entries.find(rule);
    if (found == m_entries.end())
        return false;
    const Entry &entry = found->second;

    if (is_timed(entry.type)) {
        m_timed.erase(entry.key);
        const EndKey endKey{entry.end, entry.key};
        if (entry.selection == WK_RULE_TZ_CAMERA) {
            m_endCameraAll.erase(endKey);
            // Uses the copied camera set, so the per-server map it looks in is the one Insert
            // chose.
            if (entry.cameras.size() == 1) {
                auto single = m_endCameraSingle.find(entry.cameras.begin()->serverId);
                if (single != m_endCameraSingle.end()) {
                    single->second.erase(endKey);
                    // An emptied per-server map is dropped, so CollectExpired's find misses it
                    // instead of walking an empty map.
                    if (single->second.empty())
                        m_endCameraSingle.erase(single);
                }
            }
        } else if (entry.selection == WK_RULE_TZ_AMS) {
            m_endAms.erase(endKey);
        } else {
            m_endGmt.erase(endKey);
        }
    } else if (entry.type == WK_RULE_TIME_TYPE_EXCEPTION) {
        m_exception.erase(entry.key.id);
    } else {
        m_schedule.erase(entry.key.id);
    }

    for (const WkCameraKey &camera : entry.cameras) {
        auto it = m_byCamera.find(camera);
        if (it == m_byCamera.end())
            continue;
        CameraRules &rules = it->second;
        // All three lists are purged whatever the type; the two that never held the rule are left
        // unchanged.
        erase_value(rules.timed, rule);
        erase_value(rules.exception, rule);
        erase_value(rules.schedule, rule);
        // A camera with no rules left is erased, which makes FindCamera return null for it.
        if (rules.timed.empty() && rules.exception.empty() && rules.schedule.empty())
            m_byCamera.erase(it);
    }
    m_entries.erase(found);
    return true;
}

bool CSuspensionRuleIndex::Contains(const CAlarmSuspensionRule *rule, const TimeKey &key) const
{
    auto found = m_entries.find(rule);
    // False when the rule was re-inserted with a different start or id, because the stored key
    // changed.
    return found != m_entries.end() && found->second.key == key;
}

void CSuspensionRuleIndex::Clear()
{
    m_entries.clear();
    m_timed.clear();
    m_exception.clear();
    m_schedule.clear();
    m_byCamera.clear();
    m_endGmt.clear();
    m_endAms.clear();
    m_endCameraAll.clear();
    m_endCameraSingle.clear();
}

const CSuspensionRuleIndex::CameraRules *CSuspensionRuleIndex::FindCamera(const WkCameraKey &camera) const
{
    auto it = m_byCamera.find(camera);
    return it == m_byCamera.end() ? nullptr : &it->second;
}

void CSuspensionRuleIndex::TakeExpired(const EndIndex &index, int64_t now, int64_t extra,
                                       const std::optional<TimeKey> &before, uint64_t latest,
                                       const std::optional<int> &skipSingleServer, std::vector<TimedRule> &out)
{
    // Ordered by end: the expired rules are a prefix.
    for (const auto &[key, value] : index) {
        // key.first is the end: with end 10:00 and no extra, a now of exactly 10:15 is not expired
        // and one tick later is; since every later end fails as well, the loop stops.
        if (!(now > static_cast<int64_t>(key.first) + kExpiryGraceTicks + extra))
            break;
        const TimeKey &timeKey = key.second;
        // Start and before do not follow end order, so these filters skip rather than stop.
        if (timeKey.start > latest || (before && !(timeKey < *before)))
            continue;
        // One-camera rules of the camera's own server are judged by the camera's time instead.
        if (skipSingleServer && value.single && value.server == *skipSingleServer)
            continue;
        out.emplace_back(timeKey, value.rule);
    }
}

std::vector<CSuspensionRuleIndex::TimedRule>
CSuspensionRuleIndex::CollectExpired(const WkSuspensionTimes &times, const WkCameraKey &camera,
                                     const std::optional<TimeKey> &before, uint64_t latest) const
{
    std::vector<TimedRule> out;
    // A camera time of zero ticks means the camera's local time is not known.
    const bool cameraKnown = times.camera.ticks != 0;
    const std::optional<int> none;
    TakeExpired(m_endGmt, static_cast<int64_t>(times.gmt.ticks), 0, before, latest, none, out);
    TakeExpired(m_endAms, static_cast<int64_t>(times.ams.ticks), 0, before, latest, none, out);
    // With the camera's time known, the one-camera rules of its server are judged against that
    // local time.
    if (cameraKnown) {
        auto single = m_endCameraSingle.find(camera.serverId);
        if (single != m_endCameraSingle.end())
            TakeExpired(single->second, static_cast<int64_t>(times.camera.ticks), 0, before, latest, none, out);
    }
    // Every other camera-zone rule is judged by GMT with one extra day; the one-camera rules of
    // this camera's server are skipped here only when they were judged above, so no rule is
    // collected twice.
    TakeExpired(m_endCameraAll, static_cast<int64_t>(times.gmt.ticks), static_cast<int64_t>(WK_TICKS_PER_DAY),
                before, latest, cameraKnown ? std::optional<int>(camera.serverId) : none, out);
    // Each map yields end order; sorting by TimeKey gives the start-then-id order the callers
    // read.
    std::sort(out.begin(), out.end(),
              [](const TimedRule &a, const TimedRule &b) { return a.first < b.first; });
    return out;
}
