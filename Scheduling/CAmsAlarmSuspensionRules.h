// The console's rule set: the rule set plus the server and camera directory,
// the AMS's time zone and the time zone of each Izo server, all guarded by
// the set lock (the directory's own lock is taken after it).
#pragma once

#include "CAlarmSuspensionRules.h"
#include "CAmsAlarmSuspensionRule.h"
#include "CAmsAlarmSuspensionRuleServerMap.h"
#include "wk_time.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CAmsAlarmSuspensionRules : public CAlarmSuspensionRules {
public:
    CAmsAlarmSuspensionRules();

    // A new, disabled rule with the next free rule id (not yet in the set).
    std::unique_ptr<CAmsAlarmSuspensionRule> NewRule(const std::string &name) const;

    // Id of the first item whose name equals the given one ignoring letter
    // case, or -1.
    int GetRuleIdByName(const std::string &name) const;
    int GetScheduleIdByName(const std::string &name) const;
    int GetDateListIdByName(const std::string &name) const;

    // Append every rule in id order / fill the caller's maps by id.
    void CollectRules(std::vector<CAlarmSuspensionRule *> &rules) const;
    void CollectSchedules(std::map<int, CWKSchedule *> &schedules) const;
    void CollectDateLists(std::map<int, CHolidayExceptionList *> &lists) const;

    // Seconds to subtract from UTC for the local time in which a rule with
    // this selection and these cameras is judged expired: the AMS's offset;
    // 0 for GMT; for the camera zone the largest of 0 and the offsets of the
    // cameras' servers with a known zone, or one day when there are no cameras.
    int ZoneOffset(int timeZoneSelection, const WkCameraKeySet &cameras) const;
    int RuleZoneOffset(const CAlarmSuspensionRule &rule) const;

    // The directory. Hold the set lock while using what it returns.
    CAmsAlarmSuspensionRuleServerMap &GetServerMap() { return m_servers; }
    const CAmsAlarmSuspensionRuleServerMap &GetServerMap() const { return m_servers; }
    // The rule's "Scope" message, under the set lock.
    int ScopeText(const CAlarmSuspensionRule &rule) const;

    // The AMS's time zone (all zero while the AMS reports none).
    wk_time_zone GetAmsTimeZone() const;
    void SetAmsTimeZone(const wk_time_zone &zone);
    // Zeroes the AMS's zone and forgets every server's zone.
    void ClearTimeZones();
    // The zone of one Izo server, replacing an earlier one.
    void SetServerTimeZone(int serverId, const wk_time_zone &zone);
    std::optional<wk_time_zone> GetServerTimeZone(int serverId) const;

private:
    CAmsAlarmSuspensionRuleServerMap m_servers;
    wk_time_zone m_amsTimeZone{};
    std::map<int, wk_time_zone> m_serverTimeZones;
};
