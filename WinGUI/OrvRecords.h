// Records of the administration tabs, as the AMS lists them and as the
// console sends them back: Izo servers, users with their permissions,
// alarm acknowledgement states and the database properties.
//
// Texts are held in UTF-8, as the AMS sends them. Ids given by the AMS are
// positive; a record added in the console carries a negative temporary id
// until the AMS answers with its own.
#pragma once

#include <string>
#include <vector>

// One Izo server (video analytics server) that the AMS polls.
struct CIzoServerParams {
    int id = 0;
    std::string name;     // display name
    std::string hostname; // host name or address
    unsigned int port = 18081;
    std::string username; // in clear here; encrypted only on the wire
    std::string password; // may be empty
    bool deleted = false; // the AMS has the server marked deleted
    // The display name cut into text and number pieces for the natural order.
    std::vector<std::string> sortKey;

    // Rebuilds sortKey from the name: alternately the longest run of
    // non-digits (possibly empty) and the longest run of digits without its
    // leading zeros, starting with a text piece.
    void BuildSortKey();

    // Active servers before deleted ones, then the natural order of the keys.
    bool operator<(const CIzoServerParams &other) const;
};

// Natural comparison of two sort keys: text pieces ignoring case, number
// pieces by length first and then as texts; a key that runs out first is
// smaller. Negative, 0 or positive.
int wk_orv_compare_sort_keys(const std::vector<std::string> &a, const std::vector<std::string> &b);

// The seven permissions of the AMS, in table order.
enum OrvPermissionIndex {
    ORV_PERM_ADMIN = 0,
    ORV_PERM_READ_CONFIG = 1,
    ORV_PERM_WRITE_CONFIG = 2,
    ORV_PERM_LIVE_VIEW = 3,
    ORV_PERM_SEARCH = 4,
    ORV_PERM_CHANGE_OWN_PASSWORD = 5,
    ORV_PERM_MODIFY_ALARM_DATA = 6,
    ORV_PERM_COUNT = 7
};

struct OrvPermission {
    unsigned value;      // bit value
    const char *xmlName; // name on the wire, matched exactly
    bool shown;          // read and written by this console
};

inline constexpr OrvPermission kOrvPermissions[ORV_PERM_COUNT] = {
    {1, "ADMIN", true},       {2, "READ_CONFIG", false},          {4, "WRITE_CONFIG", false},
    {8, "LIVE_VIEW", true},   {16, "SEARCH", true},               {32, "CHANGE_OWN_PASSWORD", false},
    {64, "MODIFY_ALARM_DATA", true}};

// Index of the permission with exactly that XML name, or -1.
int wk_orv_permission_index(const char *xmlName);

// One AMS user account.
struct COrvUserParams {
    int id = 0;               // userID on the wire
    std::string username;     // the name the AMS knows
    std::string newUsername;  // a new name to send with a change; empty: unchanged
    std::string password;     // a new password to send; empty: unchanged
    bool enabled = true;
    bool admin = false;           // ADMIN
    bool liveView = false;        // LIVE_VIEW
    bool search = false;          // SEARCH
    bool modifyAlarmData = false; // MODIFY_ALARM_DATA

    // Of the four shown permissions (other indexes: false, ignored).
    bool HasPermission(int index) const;
    void SetPermission(int index, bool held);

    // User names ignoring case.
    bool operator<(const COrvUserParams &other) const;
};

// One alarm acknowledgement state.
struct CAlarmStateParams {
    int id = 0;
    std::string name;
    bool enabled = true;
};

// The three database properties the console edits, with the values it
// holds until the AMS has answered.
struct COrvDatabaseProperties {
    int freeSpaceMB = 1000;  // minimum free disk space
    int keepDays = 60;       // days the AMS keeps records
    int maintenanceHour = 0; // hour of the daily maintenance, 0 to 23
};

// Compares without regard to letter case in every alphabet, whatever the
// process locale (wk_utf8_compare_nocase); negative, 0 or positive.
int wk_orv_compare_no_case(const std::string &a, const std::string &b);
