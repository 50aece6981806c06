// The console's rule: a CAlarmSuspensionRule with the id the AMS answered for
// a new rule, a mark for rules not yet stored, the state as the rule list
// shows it (an enabled rule whose end has passed in its zone shows as
// expired), and the texts of the rule list.
#pragma once

#include "CAlarmSuspensionRule.h"
#include "CWkClock.h"

#include <string>

class CAlarmSuspensionRules;
class CAmsAlarmSuspensionRules;

class CAmsAlarmSuspensionRule : public CAlarmSuspensionRule {
public:
    CAmsAlarmSuspensionRule(int id, const std::string &name) : CAlarmSuspensionRule(id, name) {}
    CAmsAlarmSuspensionRule(const CAmsAlarmSuspensionRule &other) = default;
    CAmsAlarmSuspensionRule &operator=(const CAmsAlarmSuspensionRule &other) = default;

    // The stored state, except that an enabled rule of type Hours or TimeRange
    // is expired once its end is not later than the current UTC time minus
    // the zone offset (seconds).
    int GetRuleState(int zoneOffset, const CWkClock &clock = CWkClock::System()) const;
    // Enabled becomes disabled; disabled or expired becomes enabled, which
    // throws CWK_StatusMsg (1) when the rule is incomplete.
    void ToggleRuleState(int zoneOffset, const CWkClock &clock = CWkClock::System());

    // The rule list's "Description", "Time zone" and "State" texts (UTF-8).
    std::string DescriptionText() const;
    std::string TimeZoneText() const;
    std::string StateText(int zoneOffset, const CWkClock &clock = CWkClock::System()) const;
    // The state text with the rule's zone offset in the given rule set.
    std::string StateText(const CAmsAlarmSuspensionRules &rules, const CWkClock &clock = CWkClock::System()) const;

    bool HasCamera(int serverId, int channelId) const { return HasCameraKey(WkCameraKey{serverId, channelId}); }
    bool HasServer(int serverId) const { return ReferencesServer(serverId); }
    // Replaces the set's content with this rule's cameras.
    void CopyCamerasTo(WkCameraKeySet &cameras) const { cameras = GetCameras(); }
    // Replaces the set's content with this rule's exception time ranges, read
    // under the lock of the rule set that holds the rule.
    void CopyExceptionTimeRangesTo(RangeSet &ranges, CAlarmSuspensionRules &lockHolder) const;

    int GetAssignedId() const { return m_assignedId; }
    void SetAssignedId(int id) { m_assignedId = id; }
    bool IsNewRule() const { return m_isNewRule; }
    void SetNewRule(bool isNew) { m_isNewRule = isNew; }

private:
    int m_assignedId = 0;
    bool m_isNewRule = false;
};
