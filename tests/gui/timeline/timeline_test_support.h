// Small hand-made rule sets for the timeline and checker tests: servers with
// cameras and zones, schedules and rules entered straight into a set.
#pragma once

#include "CAmsAlarmSuspensionRule.h"
#include "CAmsAlarmSuspensionRuleServerMap.h"
#include "CAmsAlarmSuspensionRules.h"
#include "CAmsSchedule.h"
#include "CWkClock.h"
#include "OrvTimelineZone.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstring>
#include <memory>
#include <string>

// UTC milliseconds of a date and time.
inline int64_t UtcMs(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC).toMSecsSinceEpoch();
}

// Wall milliseconds of a date and time (as the timeline keeps wall readings).
inline int64_t WallMs(int year, int month, int day, int hour = 0, int minute = 0)
{
    return UtcMs(year, month, day, hour, minute);
}

inline wk_time_zone NamedZone(const char *name, int bias)
{
    wk_time_zone zone{};
    strncpy(zone.name, name, sizeof zone.name - 1);
    zone.bias = bias;
    zone.inDST = 0;
    return zone;
}

// Adds a reachable server with cameras 1..count named "Cam n", in the zone.
inline void AddServer(CAmsAlarmSuspensionRules &set, int id, const std::string &name, int count,
                      const wk_time_zone &zone, bool unreachable = false)
{
    auto server = std::make_unique<CAmsAlarmSuspensionRuleServer>(id, name, unreachable);
    for (int channel = 1; channel <= count; ++channel)
        server->SetCamera(std::make_unique<CAmsAlarmSuspensionRuleCamera>(channel, "Cam " + std::to_string(channel)));
    set.GetServerMap().SetServer(std::move(server));
    set.SetServerTimeZone(id, zone);
}

// A schedule with one range a day on the listed days (0 Sunday .. 6 Saturday).
inline CWKSchedule *AddSchedule(CAmsAlarmSuspensionRules &set, int id, const std::string &name,
                                std::initializer_list<int> days, int startHour, int endHour)
{
    auto schedule = std::make_unique<CAmsSchedule>(id, name);
    for (int day : days)
        schedule->AddTimeRange(CWKTimeOfDayRange(day, startHour, 0, endHour, 0));
    return set.AddSchedule(std::move(schedule), id);
}

// An enabled schedule rule on the cameras.
inline CAlarmSuspensionRule *AddScheduleRule(CAmsAlarmSuspensionRules &set, int id, const std::string &name,
                                             CWKSchedule *schedule, int zoneSelection,
                                             std::initializer_list<WkCameraKey> cameras)
{
    auto rule = std::make_unique<CAmsAlarmSuspensionRule>(id, name);
    rule->SetTimeZoneSelection(zoneSelection);
    rule->SetSchedule(schedule, nullptr);
    for (const WkCameraKey &camera : cameras)
        rule->AddCamera(camera.serverId, camera.channelId);
    rule->SetRuleState(WK_RULE_STATE_ENABLED);
    return set.AddRule(std::move(rule), id);
}

inline wk_time TimeOfUtcMs(int64_t ms) { return OrvTimeOfMs(ms); }
