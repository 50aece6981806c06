/*
 * Gives a console rule its displayed state, its toggle and its localized texts. GetRuleState turns
 * an enabled hours or time-range rule into expired once its end is not after the current time in
 * the rule's zone. ToggleRuleState and StateText build on that state, and the rule-set overload of
 * StateText gets the zone offset from CAmsAlarmSuspensionRules::RuleZoneOffset.
 * CopyExceptionTimeRangesTo copies the exception ranges while an iterator holds the set lock.
 */
#include "CAmsAlarmSuspensionRule.h"

#include "CAmsAlarmSuspensionRules.h"
#include "wk_gui.h"
#include "wk_log.h"

// Only enabled rules of the hours or time-range type can be shown as expired. Every other case
// returns the stored state unchanged.
int CAmsAlarmSuspensionRule::GetRuleState(int zoneOffset, const CWkClock &clock) const
{
    const int state = GetState();
    if (state != WK_RULE_STATE_ENABLED)
        return state;
    const int type = GetTimeType();
    if (type != WK_RULE_TIME_TYPE_HOURS && type != WK_RULE_TIME_TYPE_TIME_RANGE)
        return state;
    // The local time of the rule's zone is UTC minus the offset.
    const int64_t zoneNow = static_cast<int64_t>(clock.NowUtc().ticks) -
                            static_cast<int64_t>(zoneOffset) * 10000000LL;
    // zoneOffset is scaled by 10,000,000 to reach tick units: an offset of 2 moves zoneNow back by
    // 20,000,000 ticks.
    const int64_t end = static_cast<int64_t>(GetTimeRange().GetEnd().ticks);
    // An end equal to the zone time already counts as expired.
    return end > zoneNow ? WK_RULE_STATE_ENABLED : WK_RULE_STATE_EXPIRED;
}

void CAmsAlarmSuspensionRule::ToggleRuleState(int zoneOffset, const CWkClock &clock)
{
    // The toggle works on the displayed state, so an expired rule is set back to enabled. If its
    // end is still past, it will show as expired again.
    switch (GetRuleState(zoneOffset, clock)) {
    case WK_RULE_STATE_ENABLED:
        SetRuleState(WK_RULE_STATE_DISABLED);
        break;
    case WK_RULE_STATE_DISABLED:
    case WK_RULE_STATE_EXPIRED:
        SetRuleState(WK_RULE_STATE_ENABLED);
        break;
    default:
        wk_log_message(WK_LOG_WARNING,
                       "CAmsAlarmSuspensionRule::ToggleRuleState(): GetRuleState did not return a valid rule state");
        break;
    }
}

std::string CAmsAlarmSuspensionRule::DescriptionText() const
{
    const CWKTimeRange &range = GetTimeRange();
    switch (GetTimeType()) {
    case WK_RULE_TIME_TYPE_HOURS: {
        const std::string startDate = range.StartDateText(), startTime = range.StartTimeText();
        const std::string endDate = range.EndDateText(), endTime = range.EndTimeText();
        // The hour count is split into days and hours: 50 becomes 2 days and 2 hours.
        return wk_gui_format(WkRuleMsg::HoursText,
                             {wk_arg_int("days", GetHours() / 24), wk_arg_int("hours", GetHours() % 24),
                              wk_arg_string("startDate", startDate.c_str()),
                              wk_arg_string("startTime", startTime.c_str()),
                              wk_arg_string("endDate", endDate.c_str()), wk_arg_string("endTime", endTime.c_str())});
    }
    case WK_RULE_TIME_TYPE_TIME_RANGE: {
        const std::string startDate = range.StartDateText(), startTime = range.StartTimeText();
        const std::string endDate = range.EndDateText(), endTime = range.EndTimeText();
        return wk_gui_format(WkRuleMsg::TimeRangeText,
                             {wk_arg_string("startDate", startDate.c_str()),
                              wk_arg_string("startTime", startTime.c_str()),
                              wk_arg_string("endDate", endDate.c_str()), wk_arg_string("endTime", endTime.c_str())});
    }
    case WK_RULE_TIME_TYPE_SCHEDULE: {
        const CWKSchedule *schedule = GetSchedule();
        // A schedule rule that has no schedule gets an empty description.
        if (!schedule)
            return std::string();
        const CHolidayExceptionList *holidays = GetDateList();
        // A missing list shows the localized None text instead of a name.
        const std::string holidayName = holidays ? holidays->GetName() : wk_gui_format(WkRuleMsg::None);
        return wk_gui_format(WkRuleMsg::ScheduleText, {wk_arg_string("schedule", schedule->GetName().c_str()),
                                                       wk_arg_string("holiday", holidayName.c_str())});
    }
    case WK_RULE_TIME_TYPE_EXCEPTION: {
        const CHolidayExceptionList *list = GetDateList();
        const std::string listName = list ? list->GetName() : wk_gui_format(WkRuleMsg::None);
        return wk_gui_format(WkRuleMsg::ExceptionsText, {wk_arg_string("exceptions", listName.c_str())});
    }
    default:
        return std::string();
    }
}

std::string CAmsAlarmSuspensionRule::TimeZoneText() const
{
    switch (GetTimeZoneSelection()) {
    case WK_RULE_TZ_CAMERA: return wk_gui_format(WkRuleMsg::IzoServer);
    case WK_RULE_TZ_AMS: return wk_gui_format(WkRuleMsg::AmsServer);
    case WK_RULE_TZ_GMT: return wk_gui_format(WkRuleMsg::Gmt);
    // An unknown selection gets this fixed, untranslated text.
    default: return "UNKNOWN TIME ZONE";
    }
}

std::string CAmsAlarmSuspensionRule::StateText(int zoneOffset, const CWkClock &clock) const
{
    switch (GetRuleState(zoneOffset, clock)) {
    case WK_RULE_STATE_ENABLED: return wk_gui_format(WkRuleMsg::Enabled);
    case WK_RULE_STATE_DISABLED: return wk_gui_format(WkRuleMsg::Disabled);
    case WK_RULE_STATE_EXPIRED: return wk_gui_format(WkRuleMsg::Expired);
    default: return std::string();
    }
}

std::string CAmsAlarmSuspensionRule::StateText(const CAmsAlarmSuspensionRules &rules, const CWkClock &clock) const
{
    // The zone offset comes from the rule set, which decides which time zone applies to this rule.
    return StateText(rules.RuleZoneOffset(*this), clock);
}

void CAmsAlarmSuspensionRule::CopyExceptionTimeRangesTo(RangeSet &ranges, CAlarmSuspensionRules &lockHolder) const
{
    // The output is cleared first. The iterator holds lockHolder's lock for the whole copy and
    // releases it when it is destroyed on return.
    ranges.clear();
    CWKExceptionTimeOfDayRangeIterator it(lockHolder, *this);
    for (const CWKTimeOfDayRange *range = it.First(); range; range = it.Next())
        ranges.insert(*range);
}
