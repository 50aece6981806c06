/*
 * Implements the console's lookups and time zone state. Each method takes the set lock through
 * CLock, naming itself, for its own duration. The directory's ScopeText runs under it, so the set
 * lock always comes before the directory lock. The zone offsets decide in which local time a rule
 * counts as expired.
 */
#include "CAmsAlarmSuspensionRules.h"

#include <algorithm>
#include <limits>

CAmsAlarmSuspensionRules::CAmsAlarmSuspensionRules() = default;

std::unique_ptr<CAmsAlarmSuspensionRule> CAmsAlarmSuspensionRules::NewRule(const std::string &name) const
{
    CLock lock(this, "NewRule");
    return std::make_unique<CAmsAlarmSuspensionRule>(GetNextRuleId(), name);
}

int CAmsAlarmSuspensionRules::GetRuleIdByName(const std::string &name) const
{
    CLock lock(this, "GetRuleIdByName");
    const CAlarmSuspensionRule *rule = FindRuleByName(name);
    return rule ? rule->GetId() : -1;
}

int CAmsAlarmSuspensionRules::GetScheduleIdByName(const std::string &name) const
{
    CLock lock(this, "GetScheduleIdByName");
    const CWKSchedule *schedule = FindScheduleByName(name);
    return schedule ? schedule->GetId() : -1;
}

int CAmsAlarmSuspensionRules::GetDateListIdByName(const std::string &name) const
{
    CLock lock(this, "GetDateListIdByName");
    const CHolidayExceptionList *list = FindDateListByName(name);
    return list ? list->GetId() : -1;
}

// Appends without clearing the caller's vector; the pointers stay owned by the set and are used
// after the lock is released.
void CAmsAlarmSuspensionRules::CollectRules(std::vector<CAlarmSuspensionRule *> &rules) const
{
    CLock lock(this, "CollectRules");
    for (const auto &[id, rule] : Rules())
        rules.push_back(rule.get());
}

// Entries of the caller's map under other ids are kept; equal ids are overwritten.
void CAmsAlarmSuspensionRules::CollectSchedules(std::map<int, CWKSchedule *> &schedules) const
{
    CLock lock(this, "CollectSchedules");
    for (const auto &[id, schedule] : Schedules())
        schedules[id] = schedule.get();
}

void CAmsAlarmSuspensionRules::CollectDateLists(std::map<int, CHolidayExceptionList *> &lists) const
{
    CLock lock(this, "CollectDateLists");
    for (const auto &[id, list] : DateLists())
        lists[id] = list.get();
}

int CAmsAlarmSuspensionRules::ZoneOffset(int timeZoneSelection, const WkCameraKeySet &cameras) const
{
    CLock lock(this, "ZoneOffset");
    switch (timeZoneSelection) {
    case WK_RULE_TZ_AMS:
        return m_amsTimeZone.bias;
    case WK_RULE_TZ_CAMERA: {
        if (cameras.empty())
            return 86400;
        // The largest offset gives the earliest local time: the rule has ended
        // in every zone it covers only once it has ended there.
        // The keys are ordered by server: one look-up per server, then on
        // past the server's other cameras (a rule may name tens of thousands).
        int offset = 0;
        // Example: cameras (2,1), (2,7) and (5,3), with a bias of 3600 for server 2 and no zone
        // for server 5. Server 2 raises the offset to 3600, lower_bound(3, INT_MIN) jumps to
        // (5,3), server 5 adds nothing, and 3600 is returned. Negative biases never bring the
        // result below the starting 0.
        for (auto camera = cameras.begin(); camera != cameras.end();) {
            const int serverId = camera->serverId;
            auto zone = m_serverTimeZones.find(serverId);
            if (zone != m_serverTimeZones.end())
                offset = std::max(offset, zone->second.bias);
            // Stops at the largest possible server id, where serverId + 1 would overflow.
            if (serverId == std::numeric_limits<int>::max())
                break;
            camera = cameras.lower_bound(WkCameraKey{serverId + 1, std::numeric_limits<int>::min()});
        }
        return offset;
    }
    // Any selection other than the AMS and camera zones gives 0.
    default:
        return 0;
    }
}

int CAmsAlarmSuspensionRules::RuleZoneOffset(const CAlarmSuspensionRule &rule) const
{
    return ZoneOffset(rule.GetTimeZoneSelection(), rule.GetCameras());
}

int CAmsAlarmSuspensionRules::ScopeText(const CAlarmSuspensionRule &rule) const
{
    // The set lock is taken first, then the directory's own lock inside its ScopeText.
    CLock lock(this, "ScopeText");
    return m_servers.ScopeText(rule);
}

wk_time_zone CAmsAlarmSuspensionRules::GetAmsTimeZone() const
{
    CLock lock(this, "GetAmsTimeZone");
    return m_amsTimeZone;
}

void CAmsAlarmSuspensionRules::SetAmsTimeZone(const wk_time_zone &zone)
{
    CLock lock(this, "SetAmsTimeZone");
    m_amsTimeZone = zone;
}

void CAmsAlarmSuspensionRules::ClearTimeZones()
{
    CLock lock(this, "ClearTimeZones");
    // Value-initializing gives the all-zero zone that GetAmsTimeZone reports while the AMS reports
    // none.
    m_amsTimeZone = wk_time_zone{};
    m_serverTimeZones.clear();
}

void CAmsAlarmSuspensionRules::SetServerTimeZone(int serverId, const wk_time_zone &zone)
{
    CLock lock(this, "SetServerTimeZone");
    m_serverTimeZones[serverId] = zone;
}

std::optional<wk_time_zone> CAmsAlarmSuspensionRules::GetServerTimeZone(int serverId) const
{
    CLock lock(this, "GetServerTimeZone");
    // An unknown server gives nullopt, just as ZoneOffset skips servers without a zone.
    auto it = m_serverTimeZones.find(serverId);
    if (it == m_serverTimeZones.end())
        return std::nullopt;
    return it->second;
}
