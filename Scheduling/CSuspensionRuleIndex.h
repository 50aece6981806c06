// The indexes of the enabled rules that evaluation reads: rules of types Hours
// and TimeRange by start time, rules of type Exception and of type Schedule by
// id, and, to answer for one camera without walking every rule, the rules by
// camera and the timed rules by end time per time zone (for expiry).
//
// The index copies what it needs from a rule when the rule enters, so that
// taking it out again never depends on the rule's later content. It has no
// lock: the rule set's lock guards it.
#pragma once

#include "CAlarmSuspensionRule.h"

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class CSuspensionRuleIndex {
public:
    // Order of the timed rules: start time, then rule id.
    struct TimeKey {
        uint64_t start = 0;
        int id = 0;
        auto operator<=>(const TimeKey &) const = default;
    };
    using TimedRule = std::pair<TimeKey, CAlarmSuspensionRule *>;

    // The enabled rules that name one camera.
    struct CameraRules {
        std::vector<TimedRule> timed;
        std::vector<CAlarmSuspensionRule *> exception;
        std::vector<CAlarmSuspensionRule *> schedule;
    };

    CSuspensionRuleIndex() = default;
    CSuspensionRuleIndex(const CSuspensionRuleIndex &) = delete;
    CSuspensionRuleIndex &operator=(const CSuspensionRuleIndex &) = delete;

    // Enters a rule under its current type (a rule of an unknown type enters
    // nothing). A rule already in the index is first taken out.
    void Insert(CAlarmSuspensionRule *rule);
    // Takes the rule out of every index; false when it was in none.
    bool Remove(const CAlarmSuspensionRule *rule);
    bool Contains(const CAlarmSuspensionRule *rule) const { return m_entries.count(rule) != 0; }
    // The rule is in the index under that key (it was not replaced meanwhile).
    bool Contains(const CAlarmSuspensionRule *rule, const TimeKey &key) const;
    void Clear();

    const std::map<TimeKey, CAlarmSuspensionRule *> &TimedRules() const { return m_timed; }
    const std::map<int, CAlarmSuspensionRule *> &ExceptionRules() const { return m_exception; }
    const std::map<int, CAlarmSuspensionRule *> &ScheduleRules() const { return m_schedule; }

    // The enabled rules naming the camera, or null when there are none.
    const CameraRules *FindCamera(const WkCameraKey &camera) const;

    // The timed rules that are expired at these times for this camera
    // (CAlarmSuspensionRule::IsExpired), start not after latest, ordered by
    // key and all before the key before (when given).
    std::vector<TimedRule> CollectExpired(const WkSuspensionTimes &times, const WkCameraKey &camera,
                                          const std::optional<TimeKey> &before, uint64_t latest) const;

private:
    struct Entry {
        int type = 0;
        int selection = 0;
        TimeKey key;
        uint64_t end = 0;
        WkCameraKeySet cameras;
    };
    // A timed rule in an end-time index.
    struct EndValue {
        CAlarmSuspensionRule *rule = nullptr;
        bool single = false; // exactly one camera
        int server = 0;      // that camera's server
    };
    using EndKey = std::pair<uint64_t, TimeKey>;
    using EndIndex = std::map<EndKey, EndValue>;

    struct CameraKeyHash {
        size_t operator()(const WkCameraKey &k) const
        {
            return std::hash<uint64_t>()((static_cast<uint64_t>(static_cast<uint32_t>(k.serverId)) << 32) |
                                         static_cast<uint32_t>(k.channelId));
        }
    };

    static void TakeExpired(const EndIndex &index, int64_t now, int64_t extra, const std::optional<TimeKey> &before,
                            uint64_t latest, const std::optional<int> &skipSingleServer,
                            std::vector<TimedRule> &out);

    std::unordered_map<const CAlarmSuspensionRule *, Entry> m_entries;
    std::map<TimeKey, CAlarmSuspensionRule *> m_timed;
    std::map<int, CAlarmSuspensionRule *> m_exception;
    std::map<int, CAlarmSuspensionRule *> m_schedule;
    std::unordered_map<WkCameraKey, CameraRules, CameraKeyHash> m_byCamera;
    // Timed rules by end time: zone GMT (and any unknown selection), zone AMS,
    // every camera-zone rule, and the one-camera camera-zone rules per server.
    EndIndex m_endGmt;
    EndIndex m_endAms;
    EndIndex m_endCameraAll;
    std::unordered_map<int, EndIndex> m_endCameraSingle;
};
