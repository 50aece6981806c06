// A rule as plain values: everything a CAlarmSuspensionRule holds, with its
// schedule and date list named by id instead of held by counted reference.
// It can cross threads and outlive a reload of the rule set; the rule it
// stands for is made again under the set lock where it is used.
#pragma once

#include "CAmsAlarmSuspensionRule.h"

#include <memory>
#include <set>
#include <string>

class CAlarmSuspensionRules;

struct OrvRuleValue {
    int id = 0;
    std::string name;
    int state = WK_RULE_STATE_DISABLED;
    int timeType = WK_RULE_TIME_TYPE_HOURS;
    int timeZoneSelection = WK_RULE_TZ_AMS;
    int hours = 0;
    CWKTimeRange timeRange;
    WkCameraKeySet cameras;
    std::set<CWKTimeOfDayRange> exceptionRanges;
    int scheduleId = 0; // 0: none
    int dateListId = 0; // 0: none

    // The values of a rule; hold the lock of the set the rule belongs to.
    static OrvRuleValue Of(const CAlarmSuspensionRule &rule);

    // A new rule with these values, its schedule and date list looked up in
    // the set (hold its lock). Throws CWK_StatusMsg when the values do not
    // make a valid rule or name a schedule or list the set does not hold.
    std::unique_ptr<CAmsAlarmSuspensionRule> MakeRule(const CAlarmSuspensionRules &set) const;
};
