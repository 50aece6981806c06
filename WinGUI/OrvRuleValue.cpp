/*
 * Converts between a rule and its plain values. Of copies a rule's fields and replaces its
 * schedule and date list by their ids, with 0 when the rule has none. MakeRule builds a new
 * CAmsAlarmSuspensionRule from the values and looks those ids up in the given set. When a lookup
 * fails, it throws through Missing.
 */
#include "OrvRuleValue.h"

#include "CAlarmSuspensionRules.h"
#include "CWK_StatusMsg.h"
#include "wk_log.h"
#include "wk_status.h"

OrvRuleValue OrvRuleValue::Of(const CAlarmSuspensionRule &rule)
{
    OrvRuleValue value;
    value.id = rule.GetId();
    value.name = rule.GetName();
    value.state = rule.GetState();
    value.timeType = rule.GetTimeType();
    value.timeZoneSelection = rule.GetTimeZoneSelection();
    value.hours = rule.GetHours();
    value.timeRange = rule.GetTimeRange();
    value.cameras = rule.GetCameras();
    value.exceptionRanges = rule.GetExceptionTimeRanges();
    // 0 stands for no schedule here, and the same holds for the date list on the next line.
    value.scheduleId = rule.GetSchedule() ? rule.GetSchedule()->GetId() : 0;
    value.dateListId = rule.GetDateList() ? rule.GetDateList()->GetId() : 0;
    return value;
}

namespace {

// Logs the text, then throws it as a CWK_StatusMsg with WK_NOT_FOUND; it never returns.
[[noreturn]] void Missing(const char *what)
{
    WK_LOG_ERROR_AT("%s", what);
    throw CWK_StatusMsg(WK_NOT_FOUND, what);
}

} // namespace

std::unique_ptr<CAmsAlarmSuspensionRule> OrvRuleValue::MakeRule(const CAlarmSuspensionRules &set) const
{
    auto rule = std::make_unique<CAmsAlarmSuspensionRule>(id, name);
    rule->SetTimeZoneSelection(timeZoneSelection);
    // The time type decides which fields are used: the hours type takes only the range's start and
    // hours, and its end is ignored.
    switch (timeType) {
    case WK_RULE_TIME_TYPE_HOURS:
        rule->SetTimeNextXhours(timeRange.GetStart(), hours);
        break;
    case WK_RULE_TIME_TYPE_TIME_RANGE:
        rule->SetTimeRange(timeRange.GetStart(), timeRange.GetEnd());
        break;
    case WK_RULE_TIME_TYPE_SCHEDULE: {
        CWKSchedule *schedule = set.GetSchedule(scheduleId);
        if (!schedule)
            Missing("OrvRuleValue: the rule's schedule is no longer in the rule set");
        CHolidayExceptionList *list = nullptr;
        // A dateListId of 0 lets a schedule rule go without a holiday list; a nonzero id that the
        // set does not hold throws.
        if (dateListId != 0 && !(list = set.GetDateList(dateListId)))
            Missing("OrvRuleValue: the rule's holiday list is no longer in the rule set");
        rule->SetSchedule(schedule, list);
        break;
    }
    default: {
        // No 0 shortcut here: every other time type looks up dateListId and throws when the set
        // gives null.
        CHolidayExceptionList *list = set.GetDateList(dateListId);
        if (!list)
            Missing("OrvRuleValue: the rule's exception list is no longer in the rule set");
        rule->SetExceptionDateList(list);
        for (const CWKTimeOfDayRange &range : exceptionRanges)
            rule->AddExceptionTimeRange(range);
        break;
    }
    }
    for (const WkCameraKey &camera : cameras)
        rule->AddCamera(camera.serverId, camera.channelId);
    rule->SetRuleState(state);
    return rule;
}
