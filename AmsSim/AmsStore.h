// amsim's store: every administered object of the AMS in one SQLite database.
//
// The schema is created on first open. Every write is one transaction that
// commits whole or not at all; a refusal (unknown id 24, duplicate name 34,
// user name in use 23, object still used by a rule 41, overlapping ranges 43,
// bad value 1) is thrown as AmsError and leaves the database unchanged.
// All methods are safe to call from several threads: one mutex serialises
// them.
#pragma once

#include "AmsData.h"
#include "AmsSqlite.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class AmsStore {
public:
    // Opens (and creates) the database; ":memory:" keeps it in memory.
    explicit AmsStore(const std::string &path);
    AmsStore(const AmsStore &) = delete;
    AmsStore &operator=(const AmsStore &) = delete;

    // True until one of the seeds below has run on this database.
    bool isEmpty();
    // Demo data: Izo servers in several time zones (one unreachable, one
    // deleted), users, acknowledgement states, date lists, schedules and
    // rules of every time type, relative to nowMs (UTC ms since 1970).
    void seedDemo(const std::string &adminUser, const std::string &adminPassword, int64_t nowMs);
    // Load data: serverCount servers of 32 cameras, about five rules per
    // server, schedules and lists to match; users as in the demo.
    void seedLarge(int serverCount, const std::string &adminUser, const std::string &adminPassword,
                   int64_t nowMs);
    // Makes sure the account exists, is enabled, holds every permission and
    // has this password.
    void ensureAdmin(const std::string &user, const std::string &password);

    // ---- reads ------------------------------------------------------------
    std::vector<AmsIzoServer> servers();
    std::optional<AmsIzoServer> server(int id);
    std::optional<AmsUser> findUser(const std::string &name); // name without regard to case
    std::optional<AmsUser> user(int id);
    std::vector<AmsUser> users();
    std::vector<AmsAckState> ackStates();
    AmsDbProperties dbProperties();
    AmsTimeZone amsTimeZone();
    std::vector<AmsDateList> dateLists();
    std::vector<AmsSchedule> schedules();
    std::vector<AmsRule> rules();
    std::optional<AmsRule> rule(int id);

    // ---- Izo servers --------------------------------------------------------
    // A new server gets the AMS's time zone and eight cameras.
    int addServer(const AmsIzoServer &server);
    // password: nothing keeps the stored one.
    void changeServer(const AmsIzoServer &server, const std::optional<std::string> &password);
    void deleteServer(int id, int64_t nowMs);
    void restoreServer(int id);
    void setConnectFailed(int id, bool failed);
    void setServerTimeZone(int id, const std::optional<AmsTimeZone> &zone);
    void setCameras(int id, const std::vector<AmsCamera> &cameras);
    void setAmsTimeZone(const AmsTimeZone &zone);

    // ---- users ----------------------------------------------------------
    int addUser(const AmsUser &user);
    struct UserChange {
        int id = 0;
        std::string username; // the name the AMS knows now
        bool enabled = true;
        std::optional<std::string> newUsername;
        std::optional<std::string> password;
        unsigned addPermissions = 0;
        unsigned removePermissions = 0;
    };
    void changeUser(const UserChange &change);

    // ---- acknowledgement states and database properties -------------------
    int addAckState(const AmsAckState &state);
    void changeAckState(const AmsAckState &state);
    struct DbPropertiesChange {
        std::optional<int> minFreeDiskSpace, keepRecordsDays, dbMaintenanceTime;
    };
    void setDbProperties(const DbPropertiesChange &change);

    // ---- date lists, schedules, rules --------------------------------------
    int createDateList(const AmsDateList &list);
    // Items are applied one by one inside one transaction; each item's
    // refusal is reported in the result and does not stop the others. An
    // unknown list is refused as a whole (24).
    AmsDateListChangeResult changeDateList(const AmsDateListChange &change);
    void deleteDateList(int id);
    int createSchedule(const AmsSchedule &schedule);
    void changeSchedule(const AmsSchedule &schedule);
    void deleteSchedule(int id);
    // Returns the rule as stored: its new id, the end computed from the
    // hours, and the state Expired for an enabled rule that has already ended
    // in its time zone.
    AmsRule createRule(const AmsRule &rule, int64_t nowMs);
    AmsRule changeRule(const AmsRule &rule, int64_t nowMs);
    void deleteRule(int id);

private:
    void createSchema();
    AmsIzoServer readServer(AmsSqlStatement &row);
    std::vector<AmsCamera> readCameras(int serverId);
    AmsRule readRule(AmsSqlStatement &row);
    void readRuleDetails(AmsRule &rule);
    std::optional<AmsDateList> readDateList(int id);
    bool exists(const char *sql, long long id);
    void insertUser(const AmsUser &user);
    void insertDemoCameras(int serverId, int count, const char *prefix);
    AmsRule checkedRule(const AmsRule &rule, int64_t nowMs);
    void writeRuleDetails(const AmsRule &rule);
    void checkScheduleEntries(const std::vector<AmsScheduleEntry> &entries, bool exception);
    void writeScheduleEntries(int id, const std::vector<AmsScheduleEntry> &entries);
    void checkDateListName(const std::string &name, int selfId);
    int zoneOffset(const AmsRule &rule);
    void markSeeded();

    std::recursive_mutex m_mutex;
    AmsSqlDb m_db;
};
