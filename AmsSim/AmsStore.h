// amsim's store: every administered object of the AMS in one SQLite database.
//
// The schema is created on first open. Every write is one transaction that
// commits whole or not at all; a refusal (unknown id 24, duplicate name 34,
// user name in use 23, object still used by a rule 41, overlapping ranges 43,
// bad value 1) is thrown as AmsError and leaves the database unchanged.
// All methods are safe to call from several threads. Writes are serialised
// by one mutex on the writer's connection. Reads of a database file go
// through reader connections of their own, each read one read transaction:
// they see the last committed state and never wait for a writer's commit.
#pragma once

#include "AmsData.h"
#include "AmsSqlite.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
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
    // Replaces all data of this store by a copy of the image's (SQLite's
    // online backup), so that tests and fuzzers can start every case from
    // one seeded state without seeding again. Throws AmsError.
    void restoreFrom(AmsStore &image);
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
    // Every server in id order; without withCameras their camera lists stay empty.
    std::vector<AmsIzoServer> servers(bool withCameras = true);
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
    // The connection of one read, held while the Reader lives: a free reader
    // connection (inside a read transaction), or the writer's connection
    // under the writers' mutex when the database is in memory.
    class Reader {
    public:
        explicit Reader(AmsStore &store);
        ~Reader();
        Reader(const Reader &) = delete;
        Reader &operator=(const Reader &) = delete;
        AmsSqlDb &db() const { return *m_db; }

    private:
        AmsStore &m_store;
        AmsSqlDb *m_db = nullptr;
        size_t m_slot = 0;
        std::unique_lock<std::recursive_mutex> m_writerLock;
    };

    void createSchema();
    static AmsIzoServer readServer(AmsSqlStatement &row);
    static std::vector<AmsCamera> readCameras(AmsSqlDb &db, int serverId);
    static AmsRule readRule(AmsSqlStatement &row);
    static void readRuleDetails(AmsSqlDb &db, AmsRule &rule);
    static std::optional<AmsDateList> readDateList(AmsSqlDb &db, int id);
    static AmsTimeZone readAmsTimeZone(AmsSqlDb &db);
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

    std::recursive_mutex m_mutex; // the writer's connection
    AmsSqlDb m_db;
    static constexpr size_t READER_CONNECTIONS = 4;
    std::vector<std::unique_ptr<AmsSqlDb>> m_readers; // none for an in-memory database
    std::vector<bool> m_readerBusy;
    std::mutex m_readersMutex;
    std::condition_variable m_readerFreed;
};
