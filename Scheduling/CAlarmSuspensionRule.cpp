/*
 * Implements the alarm suspension rule: setters that validate input and switch the rule between
 * its four time types, the XML writer, and the checks for whether a camera's alarms are suspended
 * or the rule has expired. Each time setter checks its input before touching any member. It then
 * releases the references the new type does not read, so the rule holds only the schedule and date
 * list its type uses. SetRuleState enforces completeness only on enabling; the plain SetState and
 * SetTimeType setters check nothing. Evaluate and IsExpired both pick their clock through
 * ZoneTime, where a camera time of zero ticks means unknown.
 */
#include "CAlarmSuspensionRule.h"

#include "CWK_StatusMsg.h"
#include "wk_log.h"
#include "wk_scheduling_util.h"
#include "wk_status.h"
#include "wk_xml.h"

namespace {

// A rule of type Hours or TimeRange expires this long after its end.
constexpr int64_t kExpiryGraceTicks = 15 * WK_TICKS_PER_MINUTE;
// When a camera-zone rule is judged by GMT, the limit moves one day further out.
constexpr int64_t kUnknownZoneTicks = static_cast<int64_t>(WK_TICKS_PER_DAY);

// Hours and TimeRange rules both keep their times in m_timeRange; the other two types do not read
// it.
bool is_timed(int type)
{
    return type == WK_RULE_TIME_TYPE_HOURS || type == WK_RULE_TIME_TYPE_TIME_RANGE;
}

// Strictly later: a time equal to the limit does not yet count as past it.
bool tick_later(const wk_time &t, int64_t limit)
{
    return static_cast<int64_t>(t.ticks) > limit;
}

} // namespace

// Only the name is checked; the id is stored as given, and every other member starts at its
// default.
CAlarmSuspensionRule::CAlarmSuspensionRule(int id, const std::string &name) : m_name(name), m_id(id)
{
    if (!wk_sched_name_length_ok(name))
        WK_SCHED_THROW(WK_BAD_PARAMETER, "CAlarmSuspensionRule::CAlarmSuspensionRule invalid rule name length");
}

void CAlarmSuspensionRule::Clear()
{
    // The time type, zone, hours and time range are kept; only the state, the references and the
    // cameras are reset.
    m_state = WK_RULE_STATE_DISABLED;
    ReleaseDateList();
    m_schedule.Reset(nullptr);
    m_cameras.clear();
}

void CAlarmSuspensionRule::ReleaseDateList()
{
    // Exception ranges belong to the date list they were added with, so they are dropped together.
    m_dateList.Reset(nullptr);
    m_exceptionRanges.clear();
}

void CAlarmSuspensionRule::SetRuleState(int state)
{
    // SetName stores a name without checking it, so the name is checked again here before any
    // state is stored.
    if (!wk_sched_name_length_ok(m_name))
        WK_SCHED_THROW(WK_BAD_PARAMETER, "CAlarmSuspensionRule::SetRuleState invalid rule name length");
    if (state != WK_RULE_STATE_ENABLED && state != WK_RULE_STATE_DISABLED && state != WK_RULE_STATE_EXPIRED)
        WK_SCHED_THROW(WK_BAD_PARAMETER, "CAlarmSuspensionRule::SetRuleState invalid rule state");

    // Disabling or expiring needs no check; enabling requires cameras and everything the time type
    // reads in Evaluate.
    if (state == WK_RULE_STATE_ENABLED) {
        if (m_cameras.empty())
            WK_SCHED_THROW(WK_BAD_PARAMETER, "SetRuleState: Need at least 1 camera/server");
        switch (m_timeType) {
        case WK_RULE_TIME_TYPE_HOURS:
            // A new rule is of type Hours with hours 0, so it cannot be enabled until
            // SetTimeNextXhours has set its hours.
            if (m_hours < 1 || m_hours > WK_RULE_MAX_HOURS)
                WK_SCHED_THROW(WK_BAD_PARAMETER,
                               "SetRuleState: WK_RULE_TIME_TYPE_HOURS Hours must be between 1 and 744");
            // A nonzero status from Validate means the range is rejected.
            if (m_timeRange.Validate())
                WK_SCHED_THROW(WK_BAD_PARAMETER, "SetRuleState: WK_RULE_TIME_TYPE_HOURS bad time range");
            break;
        case WK_RULE_TIME_TYPE_TIME_RANGE:
            if (m_timeRange.Validate())
                WK_SCHED_THROW(WK_BAD_PARAMETER, "SetRuleState: WK_RULE_TIME_TYPE_TIME_RANGE bad time range");
            break;
        case WK_RULE_TIME_TYPE_SCHEDULE:
            if (!m_schedule.Get())
                WK_SCHED_THROW(WK_BAD_PARAMETER, "SetRuleState: WK_RULE_TIME_TYPE_SCHEDULE null schedule pointer");
            break;
        case WK_RULE_TIME_TYPE_EXCEPTION:
            if (!m_dateList.Get())
                WK_SCHED_THROW(WK_BAD_PARAMETER,
                               "SetRuleState: WK_RULE_TIME_TYPE_EXCEPTION null date list pointer");
            // An exception rule with no time of day would never suspend in Evaluate, so at least
            // one range is required.
            if (m_exceptionRanges.empty())
                WK_SCHED_THROW(WK_BAD_PARAMETER, "SetRuleState: WK_RULE_TIME_TYPE_EXCEPTION no time ranges");
            break;
        default:
            // Only the four known types can be evaluated; anything else came from a bad caller.
            WK_SCHED_THROW(WK_BAD_PARAMETER, "SetRuleState: invalid rule time type");
        }
    }
    // Reached only when every check passed, so a failed call leaves the old state.
    m_state = state;
}

void CAlarmSuspensionRule::AddCamera(int serverId, int channelId)
{
    // The second member of insert's result reports whether the key was new; a camera already
    // listed is rejected rather than ignored.
    if (!m_cameras.insert(WkCameraKey{serverId, channelId}).second)
        WK_SCHED_THROW(WK_DUPLICATE_ENTRY, "CAlarmSuspensionRule::AddCamera camera already in list");
}

bool CAlarmSuspensionRule::ReferencesServer(int serverId) const
{
    // Relies on keys sorting by serverId before channelId. The first key not below (serverId,
    // INT32_MIN) is then that server's first camera, or another server's camera when it has none.
    auto it = m_cameras.lower_bound(WkCameraKey{serverId, INT32_MIN});
    return it != m_cameras.end() && it->serverId == serverId;
}

void CAlarmSuspensionRule::SetTimeNextXhours(const wk_time &start, int hours)
{
    if (!wk_time_is_valid(&start))
        WK_SCHED_THROW(WK_BAD_PARAMETER, "SetTimeNextXhours: invalid start time");
    if (hours < 1 || hours > WK_RULE_MAX_HOURS)
        WK_SCHED_THROW(WK_BAD_PARAMETER, "SetTimeNextXhours: WK_RULE_TIME_TYPE_HOURS Hours must be between 1 and 744");
    wk_time end{};
    // The hours are widened before multiplying: 744 hours is 2,678,400,000 ms, beyond a 32-bit
    // int. For example, 24 hours puts the end 86,400,000 ms after the start.
    int status = wk_time_add_ms(&end, &start, static_cast<int64_t>(hours) * 3600000LL);
    if (status) {
        WK_TRACE();
        WK_SCHED_THROW(status, "SetTimeNextXhours: bad time range");
    }
    CWKTimeRange range(start, end);
    // The computed range must still pass Validate before any member changes.
    if (range.Validate())
        WK_SCHED_THROW(WK_BAD_PARAMETER, "SetTimeNextXhours: bad time range");
    // Everything is checked: only now does the rule change.
    ReleaseDateList();
    // An Hours rule uses neither a schedule nor a date list, so both references are released.
    m_schedule.Reset(nullptr);
    m_hours = hours;
    m_timeRange = range;
    m_timeType = WK_RULE_TIME_TYPE_HOURS;
}

void CAlarmSuspensionRule::SetTimeRange(const wk_time &start, const wk_time &end)
{
    if (!wk_time_is_valid(&start))
        WK_SCHED_THROW(WK_BAD_PARAMETER, "SetTimeRange: invalid start time");
    if (!wk_time_is_valid(&end))
        WK_SCHED_THROW(WK_BAD_PARAMETER, "SetTimeRange: invalid end time");
    CWKTimeRange range(start, end);
    if (range.Validate())
        WK_SCHED_THROW(WK_BAD_PARAMETER, "SetTimeRange: bad time range");
    ReleaseDateList();
    m_schedule.Reset(nullptr);
    // The hours are left as they were; they are read only when the type is Hours.
    m_timeRange = range;
    m_timeType = WK_RULE_TIME_TYPE_TIME_RANGE;
}

void CAlarmSuspensionRule::SetSchedule(CWKSchedule *schedule, CHolidayExceptionList *holidayList)
{
    if (!schedule)
        WK_SCHED_THROW(WK_BAD_PARAMETER, "CAlarmSuspensionRule::SetSchedule null schedule pointer");
    // A null holiday list is accepted, and the schedule then applies alone. Setting the same list
    // again keeps its exception ranges; a different list, or null, drops them with the old
    // reference.
    if (holidayList != m_dateList.Get()) {
        ReleaseDateList();
        m_dateList.Reset(holidayList);
    }
    m_schedule.Reset(schedule);
    m_timeType = WK_RULE_TIME_TYPE_SCHEDULE;
}

void CAlarmSuspensionRule::SetExceptionDateList(CHolidayExceptionList *list)
{
    if (list != m_dateList.Get()) {
        ReleaseDateList();
        m_dateList.Reset(list);
    }
    // An exception rule never uses a schedule; a reference kept here would
    // block deleting that schedule for no visible reason.
    m_schedule.Reset(nullptr);
    m_timeType = WK_RULE_TIME_TYPE_EXCEPTION;
}

void CAlarmSuspensionRule::AddExceptionTimeRange(const CWKTimeOfDayRange &range)
{
    // Ranges belong to an exception rule, so SetExceptionDateList must have set the type first.
    if (m_timeType != WK_RULE_TIME_TYPE_EXCEPTION)
        WK_SCHED_THROW(WK_BAD_PARAMETER, "AddExceptionTimeRange: rule time type not WK_RULE_TIME_TYPE_EXCEPTION");
    CWKTimeOfDayRange r = range;
    // The day is forced to 0, so every exception range is compared here, and looked up in
    // Evaluate, on the same day whatever day the caller gave.
    r.SetDayOfWeek(0);
    int status = r.Validate();
    if (status) {
        WK_TRACE();
        // The status from Validate is thrown as it is rather than as a bad-parameter code.
        throw CWK_StatusMsg(status, "");
    }
    // Checked before the insert, so an overlapping range leaves the set unchanged.
    if (wk_sched_range_overlaps(m_exceptionRanges, r))
        WK_SCHED_THROW(WK_OVERLAPS, "AddExceptionTimeRange range overlaps another in rule");
    m_exceptionRanges.insert(r);
}

const char *CAlarmSuspensionRule::TimeTypeWord(int type)
{
    switch (type) {
    case WK_RULE_TIME_TYPE_HOURS: return "Hours";
    case WK_RULE_TIME_TYPE_TIME_RANGE: return "TimeRange";
    case WK_RULE_TIME_TYPE_SCHEDULE: return "Schedule";
    case WK_RULE_TIME_TYPE_EXCEPTION: return "Exception";
    default: return nullptr;
    }
}

const char *CAlarmSuspensionRule::StateWord(int state)
{
    switch (state) {
    case WK_RULE_STATE_ENABLED: return "Enabled";
    case WK_RULE_STATE_DISABLED: return "Disabled";
    case WK_RULE_STATE_EXPIRED: return "Expired";
    default: return nullptr;
    }
}

const char *CAlarmSuspensionRule::TimeZoneWord(int selection)
{
    switch (selection) {
    case WK_RULE_TZ_CAMERA: return "Camera";
    case WK_RULE_TZ_AMS: return "AMS";
    case WK_RULE_TZ_GMT: return "GMT";
    default: return nullptr;
    }
}

xmlNodePtr CAlarmSuspensionRule::ToXml(xmlNodePtr parent, const char *elementName) const
{
    // With no element name the members go straight into parent, which is then returned.
    xmlNodePtr node = parent;
    if (elementName) {
        node = wk_sched_new_element(parent, elementName);
        if (!node)
            WK_SCHED_THROW(WK_SYSTEM, "CAlarmSuspensionRule::ToXml Failed to create node.");
    }
    if (!xmlNewChildInt(node, nullptr, "id", m_id))
        WK_SCHED_THROW(WK_SYSTEM, "CAlarmSuspensionRule::ToXml Failed to add id node.");
    if (!xmlNewChildChar(node, nullptr, "name", m_name.c_str()))
        WK_SCHED_THROW(WK_SYSTEM, "CAlarmSuspensionRule::ToXml Failed to add name node.");
    if (!xmlNewChildChar(node, nullptr, "state", StateWord(m_state)))
        WK_SCHED_THROW(WK_SYSTEM, "CAlarmSuspensionRule::ToXml Failed to add state node.");

    // Id, name and state come first, then the timeSpec element, then one camera element per camera
    // in the set's order.
    xmlNodePtr timeSpec = wk_sched_new_element(node, "timeSpec");
    if (!timeSpec)
        WK_SCHED_THROW(WK_SYSTEM, "CAlarmSuspensionRule::ToXml Failed to create timeSpec node.");
    if (!xmlNewChildChar(timeSpec, nullptr, "type", TimeTypeWord(m_timeType)))
        WK_SCHED_THROW(WK_SYSTEM, "CAlarmSuspensionRule::ToXml Failed to add type node.");
    if (!xmlNewChildChar(timeSpec, nullptr, "tzSel", TimeZoneWord(m_timeZoneSelection)))
        WK_SCHED_THROW(WK_SYSTEM, "CAlarmSuspensionRule::ToXml Failed to add tzSel node.");
    // Hours are written only for the Hours type; the start and end times for both timed types.
    if (m_timeType == WK_RULE_TIME_TYPE_HOURS && !xmlNewChildInt(timeSpec, nullptr, "hours", m_hours))
        WK_SCHED_THROW(WK_SYSTEM, "CAlarmSuspensionRule::ToXml Failed to add hours node.");
    if (is_timed(m_timeType)) {
        if (!xmlNewChildTime(timeSpec, &m_timeRange.GetStart(), "startTime"))
            WK_SCHED_THROW(WK_SYSTEM, "CAlarmSuspensionRule::ToXml Failed to add startTime node.");
        if (!xmlNewChildTime(timeSpec, &m_timeRange.GetEnd(), "endTime"))
            WK_SCHED_THROW(WK_SYSTEM, "CAlarmSuspensionRule::ToXml Failed to add endTime node.");
    }
    if (m_timeType == WK_RULE_TIME_TYPE_SCHEDULE) {
        // A schedule rule without a schedule cannot be described to the AMS.
        if (!m_schedule.Get() || !xmlNewChildInt(timeSpec, nullptr, "scheduleId", m_schedule.Get()->GetId()))
            WK_SCHED_THROW(WK_SYSTEM, "CAlarmSuspensionRule::ToXml Failed to add scheduleId node.");
    }
    // The date list id is written only when a list is held; a schedule rule may have none.
    if ((m_timeType == WK_RULE_TIME_TYPE_SCHEDULE || m_timeType == WK_RULE_TIME_TYPE_EXCEPTION) &&
        m_dateList.Get() && !xmlNewChildInt(timeSpec, nullptr, "dateListId", m_dateList.Get()->GetId()))
        WK_SCHED_THROW(WK_SYSTEM, "CAlarmSuspensionRule::ToXml Failed to add dateListId node.");
    if (m_timeType == WK_RULE_TIME_TYPE_EXCEPTION) {
        for (const CWKTimeOfDayRange &range : m_exceptionRanges)
            TimeRangeToXml(timeSpec, range);
    }

    for (const WkCameraKey &camera : m_cameras)
        CameraToXml(node, camera);
    return node;
}

void CAlarmSuspensionRule::TimeRangeToXml(xmlNodePtr parent, const CWKTimeOfDayRange &range) const
{
    xmlNodePtr node = wk_sched_new_element(parent, "exceptionTime");
    if (!node)
        WK_SCHED_THROW(WK_SYSTEM, "CAlarmSuspensionRule::TimeRangeToXml Failed to create exceptionTime node.");
    if (!xmlNewChildChar(node, nullptr, "startTime", range.StartText().c_str()))
        WK_SCHED_THROW(WK_SYSTEM, "CAlarmSuspensionRule::TimeRangeToXml Failed to add startTime node.");
    if (!xmlNewChildChar(node, nullptr, "endTime", range.EndText().c_str()))
        WK_SCHED_THROW(WK_SYSTEM, "CAlarmSuspensionRule::TimeRangeToXml Failed to add endTime node.");
}

void CAlarmSuspensionRule::CameraToXml(xmlNodePtr parent, const WkCameraKey &camera) const
{
    xmlNodePtr node = wk_sched_new_element(parent, "camera");
    if (!node)
        WK_SCHED_THROW(WK_SYSTEM, "CAlarmSuspensionRule::CameraToXml Failed to create node.");
    if (!xmlNewChildInt(node, nullptr, "serverId", camera.serverId))
        WK_SCHED_THROW(WK_SYSTEM, "CAlarmSuspensionRule::CameraToXml Failed to add serverId node.");
    if (!xmlNewChildInt(node, nullptr, "channelId", camera.channelId))
        WK_SCHED_THROW(WK_SYSTEM, "CAlarmSuspensionRule::CameraToXml Failed to add camera node.");
}

const wk_time &CAlarmSuspensionRule::ZoneTime(const WkSuspensionTimes &times) const
{
    switch (m_timeZoneSelection) {
    // Zero ticks stands for an unknown camera clock, in which case GMT is used.
    case WK_RULE_TZ_CAMERA: return times.camera.ticks != 0 ? times.camera : times.gmt;
    case WK_RULE_TZ_AMS: return times.ams;
    // Any selection other than camera or AMS, GMT included, reads GMT.
    default: return times.gmt;
    }
}

WkRuleCoverage CAlarmSuspensionRule::Evaluate(const WkSuspensionTimes &times, const WkCameraKey &camera) const
{
    // A camera the rule does not list is reported as not covered before the state is checked,
    // which keeps it apart from a listed camera of an inactive rule.
    if (!HasCameraKey(camera))
        return WkRuleCoverage::NotCovered;
    if (m_state != WK_RULE_STATE_ENABLED)
        return WkRuleCoverage::NotSuspended;
    const wk_time &t = ZoneTime(times);
    bool suspended = false;
    switch (m_timeType) {
    case WK_RULE_TIME_TYPE_HOURS:
    case WK_RULE_TIME_TYPE_TIME_RANGE:
        // Both ends are inclusive, and the ticks are compared in whatever zone ZoneTime picked.
        suspended = m_timeRange.GetStart().ticks <= t.ticks && t.ticks <= m_timeRange.GetEnd().ticks;
        break;
    case WK_RULE_TIME_TYPE_SCHEDULE:
        if (const CWKSchedule *schedule = m_schedule.Get()) {
            const CHolidayExceptionList *holidays = m_dateList.Get();
            // The schedule is told whether the day is in the attached holiday list; with no list
            // it never is.
            suspended = schedule->IsInSchedule(t, holidays && holidays->IsDateInList(t));
        }
        break;
    case WK_RULE_TIME_TYPE_EXCEPTION:
        if (const CHolidayExceptionList *list = m_dateList.Get(); list && list->IsDateInList(t)) {
            // All exception ranges have day 0, so the range at this time of day is looked up on
            // that day and must also contain the time.
            const CWKTimeOfDayRange *range = wk_sched_range_at(m_exceptionRanges, 0, t.hour, t.minute);
            suspended = range && range->Contains(t.hour, t.minute);
        }
        break;
    default:
        break;
    }
    return suspended ? WkRuleCoverage::Suspended : WkRuleCoverage::NotSuspended;
}

bool CAlarmSuspensionRule::IsExpired(const WkSuspensionTimes &times, const WkCameraKey &camera) const
{
    // Schedule and Exception rules never expire here.
    if (!is_timed(m_timeType))
        return false;
    // The limit is the range's end plus 15 minutes of ticks.
    const int64_t limit = static_cast<int64_t>(m_timeRange.GetEnd().ticks) + kExpiryGraceTicks;
    if (m_timeZoneSelection != WK_RULE_TZ_CAMERA)
        return tick_later(ZoneTime(times), limit);
    // The camera's own clock is used only when it is known and the rule has a single camera, on
    // the same server as the camera asked about.
    if (times.camera.ticks != 0 && m_cameras.size() == 1 && m_cameras.begin()->serverId == camera.serverId)
        return tick_later(times.camera, limit);
    // Otherwise GMT is compared with a limit one day later: a range ending at midnight expires at
    // 00:15 of the day after next in GMT ticks, not at 00:15 of the next day.
    return tick_later(times.gmt, limit + kUnknownZoneTicks);
}
