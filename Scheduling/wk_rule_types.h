// Values shared by schedules, date lists, rules and the rule set: the rule
// enumerations, the camera key, the times an evaluation looks at, and the
// catalogue messages of the rule list.
#pragma once

#include "wk_time.h"

#include <compare>
#include <cstdint>
#include <set>

// Time types of a rule (the numbers travel in no message, but stay fixed).
enum WkRuleTimeType : int {
    WK_RULE_TIME_TYPE_HOURS = 1,      // "Hours": a number of hours from a start time
    WK_RULE_TIME_TYPE_TIME_RANGE = 2, // "TimeRange": from a start time to an end time
    WK_RULE_TIME_TYPE_SCHEDULE = 3,   // "Schedule": a weekly schedule, optional holiday list
    WK_RULE_TIME_TYPE_EXCEPTION = 4   // "Exception": the dates of a list, inside own times of day
};

// Rule states.
enum WkRuleState : int {
    WK_RULE_STATE_ENABLED = 1,  // "Enabled"
    WK_RULE_STATE_DISABLED = 2, // "Disabled"
    WK_RULE_STATE_EXPIRED = 3   // "Expired"
};

// The time zone in which a rule's times are meant.
enum WkRuleTimeZoneSelection : int {
    WK_RULE_TZ_CAMERA = 0, // "Camera": the zone of the camera's Izo server
    WK_RULE_TZ_AMS = 1,    // "AMS": the zone of the AMS
    WK_RULE_TZ_GMT = 2     // "GMT"
};

// Longest name of a schedule, date list or rule, and longest date description, in bytes.
enum { WK_RULE_MAX_NAME_BYTES = 128 };

// Longest number of hours of a rule of type Hours (31 days).
enum { WK_RULE_MAX_HOURS = 744 };

// A camera: Izo server id and channel id, ordered by server id, then channel id.
struct WkCameraKey {
    int32_t serverId = 0;
    int32_t channelId = 0;
    auto operator<=>(const WkCameraKey &) const = default;
};

using WkCameraKeySet = std::set<WkCameraKey>;

// The times one evaluation looks at. A rule takes the one its time-zone
// selection names. The camera's time is unknown when its tick count is 0.
struct WkSuspensionTimes {
    wk_time gmt{};    // current UTC time
    wk_time ams{};    // current local time of the AMS
    wk_time camera{}; // current local time of the camera's Izo server, or unset
};

// What one rule says about one camera.
enum class WkRuleCoverage {
    NotCovered,   // the camera is not among the rule's cameras
    NotSuspended, // covered, but the rule does not suspend it now
    Suspended     // covered and suspended now
};

// Catalogue messages of the rule list and the server directory.
namespace WkRuleMsg {
constexpr int None = 288;                // "None"
constexpr int Gmt = 356;                 // "GMT"
constexpr int Enabled = 499;             // "Enabled"
constexpr int System = 757;              // "System"
constexpr int SelectedCameras = 758;     // "Selected Cameras"
constexpr int AmsServer = 764;           // "AMS Server"
constexpr int IzoServer = 765;           // "IZO Server"
constexpr int TimeRangeText = 837;       // "From %startDate% at %startTime% to %endDate% at %endTime%"
constexpr int ScheduleText = 840;        // "Schedule: %schedule%, Holidays: %holiday%"
constexpr int ExceptionsText = 841;      // "Exceptions: %exceptions%"
constexpr int HoursText = 938;           // "%days% Days %hours% Hours (Starts ..., Ends ...)"
constexpr int Disabled = 939;            // "Disabled"
constexpr int Expired = 940;             // "Expired"
constexpr int SomeServersDeleted = 941;  // "Some Servers Deleted"
constexpr int AllServersDeleted = 942;   // "All Servers Deleted"
constexpr int ServerUnreachable = 948;   // "%servername% (Unreachable)"
} // namespace WkRuleMsg
