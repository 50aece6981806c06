// An alarm suspension rule: the cameras whose alarms it suspends, how its time
// is given (hours from a start, a time range, a weekly schedule with an
// optional holiday list, or the dates of an exception list inside the rule's
// own times of day), the zone its times are meant in, and its state.
#pragma once

#include "CHolidayExceptionList.h"
#include "CUseCountRef.h"
#include "CWKSchedule.h"
#include "wk_date.h"
#include "wk_rule_types.h"

#include <libxml/tree.h>

#include <set>
#include <string>

class CAlarmSuspensionRule {
public:
    using RangeSet = std::set<CWKTimeOfDayRange>;

    // A disabled rule of type Hours in the AMS zone, without cameras or times.
    // Throws CWK_StatusMsg (1) for an empty name or one longer than 128 bytes.
    CAlarmSuspensionRule(int id, const std::string &name);
    // Copies everything and takes references of its own to the other rule's
    // schedule and date list.
    CAlarmSuspensionRule(const CAlarmSuspensionRule &other) = default;
    CAlarmSuspensionRule &operator=(const CAlarmSuspensionRule &other) = default;
    // Releases the schedule and date list references.
    virtual ~CAlarmSuspensionRule() = default;

    // Disabled, no date list (and so no exception ranges), no schedule, no cameras.
    void Clear();

    // Stores the state after checking the name and, for enabled, that the rule
    // is complete. Throws CWK_StatusMsg (1) and keeps the old state otherwise.
    void SetRuleState(int state);

    // Throws CWK_StatusMsg (34) when the camera is already listed.
    void AddCamera(int serverId, int channelId);
    void ClearCameras() { m_cameras.clear(); }
    int GetCameraCount() const { return static_cast<int>(m_cameras.size()); }
    const WkCameraKeySet &GetCameras() const { return m_cameras; }
    bool HasCameraKey(const WkCameraKey &key) const { return m_cameras.count(key) != 0; }
    // Some camera of that Izo server is listed.
    bool ReferencesServer(int serverId) const;

    // Type Hours: start plus hours (1 to 744). Releases the schedule and the
    // date list. Throws CWK_StatusMsg (1) and leaves the rule as it was on a
    // bad start, bad hours or a bad range.
    void SetTimeNextXhours(const wk_time &start, int hours);
    // Type TimeRange: start to end (start strictly earlier). Releases the
    // schedule and the date list; the hours stay. Throws as above.
    void SetTimeRange(const wk_time &start, const wk_time &end);
    // Type Schedule: the schedule (required) and an optional holiday list.
    void SetSchedule(CWKSchedule *schedule, CHolidayExceptionList *holidayList);
    // Type Exception: the exception date list. A different list drops the
    // exception time ranges; the schedule is released.
    void SetExceptionDateList(CHolidayExceptionList *list);
    // Adds an exception time of day (its day is set to 0). Throws CWK_StatusMsg:
    // 1 when the rule is not of type Exception or the range is invalid, 43 when
    // it overlaps (or touches) another exception range.
    void AddExceptionTimeRange(const CWKTimeOfDayRange &range);
    void ClearExceptionTimeRanges() { m_exceptionRanges.clear(); }
    // Stops referring to the schedule (the type stays).
    void ReleaseSchedule() { m_schedule.Reset(nullptr); }
    const RangeSet &GetExceptionTimeRanges() const { return m_exceptionRanges; }

    // Writes the rule into a new child called elementName, or straight into
    // parent when elementName is null. Returns the element written into.
    // Throws CWK_StatusMsg (7).
    xmlNodePtr ToXml(xmlNodePtr parent, const char *elementName) const;

    // The time of the zone the rule's selection names: the camera's server
    // time when it is known, otherwise GMT; the AMS time; or GMT.
    const wk_time &ZoneTime(const WkSuspensionTimes &times) const;
    // Whether the rule suspends the camera at the given times (the camera's
    // time is that of its own server). Reads only this rule.
    WkRuleCoverage Evaluate(const WkSuspensionTimes &times, const WkCameraKey &camera) const;
    // For an enabled rule of type Hours or TimeRange: its zone's time is later
    // than its end plus 15 minutes. A camera-zone rule uses the camera's time
    // only when that is known and the camera is the rule's one camera's
    // server; otherwise GMT, with the limit one day further out.
    bool IsExpired(const WkSuspensionTimes &times, const WkCameraKey &camera) const;

    const std::string &GetName() const { return m_name; }
    void SetName(const std::string &name) { m_name = name; }
    // The stored state; SetState stores it without any check.
    int GetState() const { return m_state; }
    void SetState(int state) { m_state = state; }
    int GetTimeType() const { return m_timeType; }
    void SetTimeType(int type) { m_timeType = type; }
    int GetTimeZoneSelection() const { return m_timeZoneSelection; }
    void SetTimeZoneSelection(int selection) { m_timeZoneSelection = selection; }
    int GetHours() const { return m_hours; }
    const CWKTimeRange &GetTimeRange() const { return m_timeRange; }
    int GetId() const { return m_id; }
    void SetId(int id) { m_id = id; }
    CHolidayExceptionList *GetDateList() const { return m_dateList.Get(); }
    CWKSchedule *GetSchedule() const { return m_schedule.Get(); }

    // XML words of the enumerations, or null for values outside them.
    static const char *TimeTypeWord(int type);
    static const char *StateWord(int state);
    static const char *TimeZoneWord(int selection);

private:
    void ReleaseDateList();
    void TimeRangeToXml(xmlNodePtr parent, const CWKTimeOfDayRange &range) const;
    void CameraToXml(xmlNodePtr parent, const WkCameraKey &camera) const;

    std::string m_name;
    int m_state = WK_RULE_STATE_DISABLED;
    int m_timeType = WK_RULE_TIME_TYPE_HOURS;
    int m_timeZoneSelection = WK_RULE_TZ_AMS;
    int m_hours = 0;
    CWKTimeRange m_timeRange;
    WkCameraKeySet m_cameras;
    RangeSet m_exceptionRanges;
    int m_id = 0;
    CUseCountRef<CHolidayExceptionList> m_dateList;
    CUseCountRef<CWKSchedule> m_schedule;
};
