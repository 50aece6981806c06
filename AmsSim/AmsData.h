// Plain records of the data amsim serves: Izo servers with their cameras and
// time zones, users, acknowledgement states, database properties, date lists,
// weekly schedules and alarm suspension rules. The store fills them; the page
// handlers turn them into answers; tests compare them with what a client
// loaded.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Time zone as the AMS reports it. The local time of the zone is UTC minus
// gmtOffset seconds (so zones west of Greenwich have positive offsets).
struct AmsTimeZone {
    std::string name;
    int gmtOffset = 0;
    bool inDst = false;

    bool operator==(const AmsTimeZone &) const = default;
};

struct AmsCamera {
    int channelId = 0;
    std::string name;

    bool operator==(const AmsCamera &) const = default;
};

struct AmsIzoServer {
    int id = 0;
    std::string name;
    std::string hostname;
    int port = 18081;
    std::string username; // in clear; encrypted only on the wire
    std::string password;
    std::string deletedTime; // empty while the server is active
    bool connectFailed = false;
    std::optional<AmsTimeZone> timeZone; // unknown for some servers
    std::vector<AmsCamera> cameras;      // channel order

    bool deleted() const { return !deletedTime.empty(); }
    bool operator==(const AmsIzoServer &) const = default;
};

// Permission bits and their names on the wire, in table order.
enum AmsPermission : unsigned {
    AMS_PERM_ADMIN = 1,
    AMS_PERM_READ_CONFIG = 2,
    AMS_PERM_WRITE_CONFIG = 4,
    AMS_PERM_LIVE_VIEW = 8,
    AMS_PERM_SEARCH = 16,
    AMS_PERM_CHANGE_OWN_PASSWORD = 32,
    AMS_PERM_MODIFY_ALARM_DATA = 64,
    AMS_PERM_ALL = 127
};
inline constexpr const char *AMS_PERMISSION_NAMES[7] = {
    "ADMIN", "READ_CONFIG", "WRITE_CONFIG", "LIVE_VIEW", "SEARCH", "CHANGE_OWN_PASSWORD",
    "MODIFY_ALARM_DATA"};

struct AmsUser {
    int id = 0;
    std::string username;
    std::string password;
    bool enabled = true;
    unsigned permissions = 0;

    bool operator==(const AmsUser &) const = default;
};

struct AmsAckState {
    int id = 0;
    std::string name;
    bool enabled = true;

    bool operator==(const AmsAckState &) const = default;
};

struct AmsDbProperties {
    std::string hostname = "localhost";
    int port = 3306;
    int minFreeDiskSpace = 10000;
    int keepRecordsDays = 60;
    int dbMaintenanceTime = 0;

    bool operator==(const AmsDbProperties &) const = default;
};

struct AmsDateEntry {
    std::string date; // "YYYY-MM-DD"
    std::string description;

    bool operator==(const AmsDateEntry &) const = default;
};

struct AmsDateList {
    int id = 0;
    std::string name;
    bool isHoliday = true;
    std::vector<AmsDateEntry> dates; // date order

    bool operator==(const AmsDateList &) const = default;
};

// One range of a weekly schedule; day 0 Sunday .. 6 Saturday, 7 holiday.
// Both ends are inclusive minutes.
struct AmsScheduleEntry {
    int day = 0;
    int startHour = 0, startMinute = 0, endHour = 0, endMinute = 0;

    int startKey() const { return startHour * 60 + startMinute; }
    int endKey() const { return endHour * 60 + endMinute; }
    bool operator==(const AmsScheduleEntry &) const = default;
};

struct AmsSchedule {
    int id = 0;
    std::string name;
    std::vector<AmsScheduleEntry> entries; // (day, start) order

    bool operator==(const AmsSchedule &) const = default;
};

enum AmsRuleState { AMS_RULE_ENABLED = 1, AMS_RULE_DISABLED = 2, AMS_RULE_EXPIRED = 3 };
enum AmsRuleType {
    AMS_RULE_HOURS = 1,
    AMS_RULE_TIME_RANGE = 2,
    AMS_RULE_SCHEDULE = 3,
    AMS_RULE_EXCEPTION = 4
};
enum AmsRuleZone { AMS_ZONE_CAMERA = 0, AMS_ZONE_AMS = 1, AMS_ZONE_GMT = 2 };

struct AmsRule {
    int id = 0;
    std::string name;
    int state = AMS_RULE_DISABLED;
    int type = AMS_RULE_HOURS;
    int tzSel = AMS_ZONE_AMS;
    int hours = 0;             // type Hours
    std::string startTime;     // types Hours and TimeRange, "%d-%02d-%02dT%02d:%02d:%02d.%03d"
    std::string endTime;       // computed from the hours for type Hours
    int scheduleId = 0;        // type Schedule
    int dateListId = 0;        // holiday list (Schedule, optional) or exception list (Exception)
    std::vector<AmsScheduleEntry> exceptionTimes; // type Exception; day is always 0
    std::vector<std::pair<int, int>> cameras;     // (server id, channel id), key order

    bool operator==(const AmsRule &) const = default;
};

// The change of a date list against its previous version, as a client sends it.
struct AmsDateListChange {
    int id = 0;
    bool hasChangeParams = false;
    std::optional<std::string> newName;
    std::optional<bool> newIsHoliday;
    std::vector<AmsDateEntry> changeDates; // date = the old date
    std::vector<AmsDateEntry> addDates;
    std::vector<std::string> deleteDates;
};

// Outcome of one item of a list change: status 0 or the refusal.
struct AmsItemResult {
    int status = 0;
    std::string detail;
};

struct AmsDateListChangeResult {
    std::optional<AmsItemResult> changeParams;
    std::vector<AmsItemResult> changeDates, addDates, deleteDates; // same order as the request
    bool haveFailures() const;
};
