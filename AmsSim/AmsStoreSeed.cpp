// The data a new database starts with: the demo set, or the load set of
// --large. Both are written in one transaction with prepared statements.
#include "AmsStore.h"

#include "AmsText.h"

#include <cstdio>
#include <ctime>
#include <strings.h>

namespace {

// The name and the two values are written unchanged into a server's tz_name, tz_offset and tz_dst
// columns, or into the meta rows that hold the AMS's own zone.
struct Zone {
    const char *name;
    int gmtOffset;
    bool inDst;
};

// seedCommon stores this zone in the meta table as three text rows.
const Zone AMS_ZONE = {"Europe/Paris", -3600, false};

// seedLarge picks an entry by server number modulo the six entries. Server 1 gets
// America/New_York, server 6 gets Europe/Paris and server 7 gets America/New_York again.
const Zone LOAD_ZONES[] = {
    {"Europe/Paris", -3600, false},      {"America/New_York", 18000, false},
    {"Asia/Tokyo", -32400, false},       {"Australia/Sydney", -39600, true},
    {"GMT", 0, false},                   {"America/Los_Angeles", 28800, false},
};

// Gives the calendar year of nowMs in UTC, so the seeded date lists follow the UTC year rather
// than a local one. For example, nowMs = 0 gives 1970.
int yearOf(int64_t nowMs)
{
    time_t seconds = static_cast<time_t>(nowMs / 1000);
    // gmtime_r fills this local struct rather than a shared static buffer, which matters because
    // the store's methods may run on several threads.
    struct tm parts {};
    gmtime_r(&seconds, &parts);
    return parts.tm_year + 1900;
}

const int64_t HOUR_MS = 3600000;
const int64_t DAY_MS = 24 * HOUR_MS;

// Prepared inserts shared by both seeds.
struct Inserts {
    // Each statement is prepared once per seed and rebound for every row. The new ids come from
    // lastInsertId on the same connection, so an Inserts must be built on the connection that
    // holds the seed's transaction.
    explicit Inserts(AmsSqlDb &db)
        : server(db, "INSERT INTO izo_servers(name, hostname, port, username, password, deleted_time, "
                     "connect_failed, tz_name, tz_offset, tz_dst) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          camera(db, "INSERT INTO cameras(server_id, channel_id, name) VALUES(?, ?, ?)"),
          user(db, "INSERT OR IGNORE INTO users(username, password, enabled, permissions) "
                   "VALUES(?, ?, ?, ?)"),
          ackState(db, "INSERT INTO ack_states(name, enabled) VALUES(?, ?)"),
          list(db, "INSERT INTO date_lists(name, is_holiday) VALUES(?, ?)"),
          date(db, "INSERT INTO date_entries(list_id, date, description) VALUES(?, ?, ?)"),
          schedule(db, "INSERT INTO schedules(name) VALUES(?)"),
          scheduleEntry(db, "INSERT INTO schedule_entries(schedule_id, day, start_minute, end_minute) "
                            "VALUES(?, ?, ?, ?)"),
          rule(db, "INSERT INTO rules(name, state, type, tz_sel, hours, start_time, end_time, "
                   "schedule_id, date_list_id) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          exceptionTime(db, "INSERT INTO rule_exception_times(rule_id, start_minute, end_minute) "
                            "VALUES(?, ?, ?)"),
          ruleCamera(db, "INSERT INTO rule_cameras(rule_id, server_id, channel_id) VALUES(?, ?, ?)"),
          m_db(db)
    {
    }

    // Returns the new server's row id. A null zone binds NULL to all three zone columns, as for
    // the unreachable demo server.
    int addServer(const std::string &name, const std::string &host, int port, const std::string &user,
                  const std::string &password, const std::string &deletedTime, bool connectFailed,
                  const Zone *zone)
    {
        server.bind(1, name).bind(2, host).bind(3, port).bind(4, user).bind(5, password);
        server.bind(6, deletedTime).bind(7, connectFailed);
        if (zone)
            server.bind(8, zone->name).bind(9, zone->gmtOffset).bind(10, zone->inDst);
        else
            server.bindNull(8).bindNull(9).bindNull(10);
        server.run();
        return static_cast<int>(m_db.lastInsertId());
    }
    void addCamera(int serverId, int channel, const std::string &name)
    {
        camera.bind(1, serverId).bind(2, channel).bind(3, name);
        camera.run();
    }
    // OR IGNORE drops a row that conflicts with an existing one instead of failing. This is how
    // seedCommon skips a demo account whose name the administrator already holds.
    void addUser(const std::string &name, const std::string &password, bool enabled, unsigned perms)
    {
        user.bind(1, name).bind(2, password).bind(3, enabled).bind(4, static_cast<long long>(perms));
        user.run();
    }
    void addAckState(const char *name, bool enabled)
    {
        ackState.bind(1, name).bind(2, enabled);
        ackState.run();
    }
    int addList(const std::string &name, bool holiday)
    {
        list.bind(1, name).bind(2, holiday);
        list.run();
        return static_cast<int>(m_db.lastInsertId());
    }
    // The date text from ams_format_date also stands in for an empty description, so every seeded
    // entry has a description.
    void addDate(int listId, int year, int month, int day, const std::string &description)
    {
        std::string text = ams_format_date(year, month, day);
        date.bind(1, listId).bind(2, text).bind(3, description.empty() ? text : description);
        date.run();
    }
    int addSchedule(const std::string &name)
    {
        schedule.bind(1, name);
        schedule.run();
        return static_cast<int>(m_db.lastInsertId());
    }
    void addRange(int scheduleId, int day, int startMinute, int endMinute)
    {
        scheduleEntry.bind(1, scheduleId).bind(2, day).bind(3, startMinute).bind(4, endMinute);
        scheduleEntry.run();
    }
    // A zero scheduleId or listId means the rule has none, and the column is bound to NULL.
    int addRule(const std::string &name, int state, int type, int zone, int hours,
                const std::string &start, const std::string &end, int scheduleId, int listId)
    {
        rule.bind(1, name).bind(2, state).bind(3, type).bind(4, zone).bind(5, hours);
        rule.bind(6, start).bind(7, end);
        if (scheduleId)
            rule.bind(8, scheduleId);
        else
            rule.bindNull(8);
        if (listId)
            rule.bind(9, listId);
        else
            rule.bindNull(9);
        rule.run();
        return static_cast<int>(m_db.lastInsertId());
    }
    void addExceptionTime(int ruleId, int startMinute, int endMinute)
    {
        exceptionTime.bind(1, ruleId).bind(2, startMinute).bind(3, endMinute);
        exceptionTime.run();
    }
    void addRuleCamera(int ruleId, int serverId, int channel)
    {
        ruleCamera.bind(1, ruleId).bind(2, serverId).bind(3, channel);
        ruleCamera.run();
    }

    AmsSqlStatement server, camera, user, ackState, list, date, schedule, scheduleEntry, rule,
        exceptionTime, ruleCamera;

private:
    AmsSqlDb &m_db;
};

// Writes the part both seeds share. The administrator is inserted first so that it keeps its
// password and AMS_PERM_ALL when a demo account has the same name. Then come the other users, five
// acknowledgement states (the last one disabled), the database properties and the AMS time zone.
void seedCommon(AmsSqlDb &db, Inserts &insert, const std::string &adminUser,
                const std::string &adminPassword)
{
    insert.addUser(adminUser, adminPassword, true, AMS_PERM_ALL);
    // The other accounts: an operator, a second administrator without the
    // configuration rights, and a disabled account (skipped when the
    // administrator took one of their names).
    insert.addUser("m.durand", "durand1", true,
                   AMS_PERM_READ_CONFIG | AMS_PERM_LIVE_VIEW | AMS_PERM_SEARCH |
                       AMS_PERM_CHANGE_OWN_PASSWORD | AMS_PERM_MODIFY_ALARM_DATA);
    insert.addUser("c.lefevre", "lefevre1", true,
                   AMS_PERM_ADMIN | AMS_PERM_READ_CONFIG | AMS_PERM_WRITE_CONFIG | AMS_PERM_LIVE_VIEW);
    insert.addUser("stagiaire", "stagiaire1", false, AMS_PERM_LIVE_VIEW);
    insert.addAckState("Nouvelle", true);
    insert.addAckState("En cours", true);
    insert.addAckState("Fausse alarme", true);
    insert.addAckState("Traitée", true);
    insert.addAckState("Obsolète", false);
    // Only the row with id 1 is changed; if the schema has not created that row, the UPDATE
    // changes nothing.
    db.exec("UPDATE db_properties SET hostname = 'localhost', port = 3306, min_free_disk_space = 10000, "
            "keep_records_days = 60, db_maintenance_time = 2 WHERE id = 1");
    // OR REPLACE overwrites keys that already exist. Every value is stored as text, so the offset
    // -3600 becomes "-3600" and inDst becomes "0" or "1".
    AmsSqlStatement zone(db, "INSERT OR REPLACE INTO meta VALUES(?, ?)");
    zone.bind(1, "ams_tz_name").bind(2, AMS_ZONE.name);
    zone.run();
    zone.bind(1, "ams_tz_offset").bind(2, std::to_string(AMS_ZONE.gmtOffset));
    zone.run();
    zone.bind(1, "ams_tz_dst").bind(2, AMS_ZONE.inDst ? "1" : "0");
    zone.run();
}

} // namespace

// The writer's mutex is held for the whole seed, and everything goes through one transaction on
// the writer's connection. Commit is the last step, so the data and the seeded mark become visible
// together.
void AmsStore::seedDemo(const std::string &adminUser, const std::string &adminPassword, int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    AmsSqlTransaction transaction(m_db);
    Inserts insert(m_db);
    seedCommon(m_db, insert, adminUser, adminPassword);

    const Zone paris = {"Europe/Paris", -3600, false};
    const Zone montreal = {"America/Montreal", 18000, false};
    const Zone tokyo = {"Asia/Tokyo", -32400, false};
    const Zone gmt = {"GMT", 0, false};

    // The returned server ids are kept so that the rules below can name these servers' cameras.
    int lobby = insert.addServer("Paris Siège", "izo-paris.demo.lan", 18081, "izoadmin", "Siège#2024",
                                 "", false, &paris);
    const char *lobbyCameras[] = {"Entrée principale", "Accueil", "Ascenseurs", "Escalier nord",
                                  "Escalier sud", "Parking"};
    for (int i = 0; i < 6; ++i)
        insert.addCamera(lobby, i + 1, lobbyCameras[i]);
    int warehouse = insert.addServer("Montréal Entrepôt", "izo-montreal.demo.lan", 18081, "izo",
                                     "Entrepôt&Quai", "", false, &montreal);
    const char *warehouseCameras[] = {"Quai 1", "Quai 2", "Quai 3", "Quai 4",
                                      "Allée A", "Allée B", "Allée C", "Allée D"};
    for (int i = 0; i < 8; ++i)
        insert.addCamera(warehouse, i + 1, warehouseCameras[i]);
    // This server uses port 18082, unlike the others.
    int depot = insert.addServer("Tokyo Dépôt", "izo-tokyo.demo.lan", 18082, "depot", "<Tokyo>",
                                 "", false, &tokyo);
    for (int i = 1; i <= 4; ++i)
        insert.addCamera(depot, i, "Portail " + std::to_string(i));
    // Unreachable: its cameras are known but not listed, its zone unknown.
    int harbour = insert.addServer("Sydney Port", "izo-sydney.demo.lan", 18081, "harbour",
                                   "Ponton-7", "", true, nullptr);
    // The server is flagged connect_failed, yet its three cameras are stored so that rules can
    // still point at them.
    for (int i = 1; i <= 3; ++i)
        insert.addCamera(harbour, i, "Ponton " + std::to_string(i));
    // A non-empty deletedTime, 30 days before nowMs, puts this server among the deleted ones.
    int archive = insert.addServer("Ancienne archive", "izo-archive.demo.lan", 18081, "archive",
                                   "archive", ams_format_timestamp(nowMs - 30 * DAY_MS), false, &gmt);
    insert.addCamera(archive, 1, "Chambre forte");
    insert.addCamera(archive, 2, "Couloir");

    int year = yearOf(nowMs);
    // The fixed-date public holidays of this year and the next.
    int publicHolidays = insert.addList("Jours fériés", true);
    // Fills both this year and the next, so the list still has dates after the year turns.
    for (int y : {year, year + 1}) {
        insert.addDate(publicHolidays, y, 1, 1, "Jour de l'An");
        insert.addDate(publicHolidays, y, 5, 1, "Fête du Travail");
        insert.addDate(publicHolidays, y, 5, 8, "Victoire 1945");
        insert.addDate(publicHolidays, y, 7, 14, "Fête nationale");
        insert.addDate(publicHolidays, y, 8, 15, "Assomption");
        insert.addDate(publicHolidays, y, 11, 1, "Toussaint");
        insert.addDate(publicHolidays, y, 11, 11, "Armistice 1918");
        insert.addDate(publicHolidays, y, 12, 25, "Noël");
    }
    int closures = insert.addList("Fermetures annuelles", true);
    // August 10 to 14 inclusive gives five entries.
    for (int day = 10; day <= 14; ++day)
        insert.addDate(closures, year, 8, day, "Fermeture estivale");
    insert.addDate(closures, year, 12, 24, "Réveillon de Noël");
    // The empty description is stored as the date text itself.
    insert.addDate(closures, year, 12, 31, "");
    int maintenance = insert.addList("Fenêtres de maintenance", false);
    // Months 3, 6, 9 and 12 give four quarterly dates, all on the 15th.
    for (int month = 3; month <= 12; month += 3)
        insert.addDate(maintenance, year, month, 15, "Maintenance trimestrielle");
    int inventory = insert.addList("Jours d'inventaire", false);
    insert.addDate(inventory, year, 1, 31, "");
    insert.addDate(inventory, year, 7, 31, "");

    // Ranges are minutes of the day. The office hours are 480 to 1080 on days 1 to 5.
    int office = insert.addSchedule("Heures de bureau");
    for (int day = 1; day <= 5; ++day)
        insert.addRange(office, day, 8 * 60, 18 * 60);
    int nights = insert.addSchedule("Nuits et week-ends");
    // The night ranges stop at 479 and restart at 1081, so minutes 480 to 1080 stay out of this
    // schedule, exactly where the office schedule lies.
    for (int day = 1; day <= 5; ++day) {
        insert.addRange(nights, day, 0, 7 * 60 + 59);
        insert.addRange(nights, day, 18 * 60 + 1, 23 * 60 + 59);
    }
    // Days 0, 6 and 7 are covered whole, from 0 to 1439. Day 7 is also the only day of holidayOnly
    // below.
    for (int day : {0, 6, 7})
        insert.addRange(nights, day, 0, 23 * 60 + 59);
    int holidayOnly = insert.addSchedule("Fermeture jours fériés");
    insert.addRange(holidayOnly, 7, 0, 23 * 60 + 59);
    int cleaning = insert.addSchedule("Équipe de ménage");
    insert.addRange(cleaning, 2, 19 * 60, 21 * 60);
    insert.addRange(cleaning, 4, 19 * 60, 21 * 60);
    insert.addRange(cleaning, 7, 6 * 60, 10 * 60);

    // Whole minutes keep the demo times readable.
    int64_t now = nowMs / 60000 * 60000;
    // The start is two hours before and the end 46 hours after the rounded now, which spans the 48
    // hours bound as the rule's hours. With now at 10:00, the rule runs from 08:00 today to 08:00
    // two days later.
    int rule = insert.addRule("Maintenance accueil Paris", AMS_RULE_ENABLED, AMS_RULE_HOURS, AMS_ZONE_GMT,
                              48, ams_format_timestamp(now - 2 * HOUR_MS),
                              ams_format_timestamp(now + 46 * HOUR_MS), 0, 0);
    insert.addRuleCamera(rule, lobby, 1);
    insert.addRuleCamera(rule, lobby, 2);
    // Starts one day ahead and ends 15 days ahead, a 14-day range.
    rule = insert.addRule("Rénovation entrepôt", AMS_RULE_ENABLED, AMS_RULE_TIME_RANGE, AMS_ZONE_AMS,
                          0, ams_format_timestamp(now + DAY_MS), ams_format_timestamp(now + 15 * DAY_MS),
                          0, 0);
    for (int channel = 1; channel <= 4; ++channel)
        insert.addRuleCamera(rule, warehouse, channel);
    // Stored directly with the state Expired, with both ends in the past (60 and 30 days ago).
    rule = insert.addRule("Audit annuel terminé", AMS_RULE_EXPIRED, AMS_RULE_TIME_RANGE, AMS_ZONE_GMT, 0,
                          ams_format_timestamp(now - 60 * DAY_MS),
                          ams_format_timestamp(now - 30 * DAY_MS), 0, 0);
    insert.addRuleCamera(rule, warehouse, 5);
    // Schedule rules store empty start and end texts; the schedule and the date list carry the
    // time instead.
    rule = insert.addRule("Suspension heures de bureau", AMS_RULE_ENABLED, AMS_RULE_SCHEDULE,
                          AMS_ZONE_CAMERA, 0, "", "", office, publicHolidays);
    for (int channel = 1; channel <= 6; ++channel)
        insert.addRuleCamera(rule, lobby, channel);
    for (int channel = 1; channel <= 4; ++channel)
        insert.addRuleCamera(rule, depot, channel);
    rule = insert.addRule("Week-end calme", AMS_RULE_DISABLED, AMS_RULE_SCHEDULE, AMS_ZONE_AMS, 0, "",
                          "", nights, 0);
    for (int channel = 1; channel <= 8; ++channel)
        insert.addRuleCamera(rule, warehouse, channel);
    // The exception times are minutes 120 to 240 and 780 to 810 on the maintenance list's dates.
    rule = insert.addRule("Exceptions de maintenance", AMS_RULE_ENABLED, AMS_RULE_EXCEPTION, AMS_ZONE_AMS,
                          0, "", "", 0, maintenance);
    insert.addExceptionTime(rule, 2 * 60, 4 * 60);
    insert.addExceptionTime(rule, 13 * 60, 13 * 60 + 30);
    insert.addRuleCamera(rule, lobby, 3);
    insert.addRuleCamera(rule, depot, 2);
    // Its cameras belong to the unreachable server, and its zone is the camera's, which for that
    // server is NULL.
    rule = insert.addRule("Panne Sydney", AMS_RULE_ENABLED, AMS_RULE_SCHEDULE, AMS_ZONE_CAMERA, 0, "",
                          "", holidayOnly, closures);
    insert.addRuleCamera(rule, harbour, 1);
    insert.addRuleCamera(rule, harbour, 2);
    rule = insert.addRule("Caméras archive", AMS_RULE_DISABLED, AMS_RULE_HOURS, AMS_ZONE_GMT, 24,
                          ams_format_timestamp(now), ams_format_timestamp(now + DAY_MS), 0, 0);
    insert.addRuleCamera(rule, archive, 1);
    // The exception time 0 to 1439 covers every minute of each inventory date.
    rule = insert.addRule("Gel inventaire", AMS_RULE_DISABLED, AMS_RULE_EXCEPTION, AMS_ZONE_GMT, 0,
                          "", "", 0, inventory);
    insert.addExceptionTime(rule, 0, 23 * 60 + 59);
    insert.addRuleCamera(rule, warehouse, 6);
    (void)cleaning;

    // Runs inside the transaction, so isEmpty turns false only when the seed commits.
    markSeeded();
    transaction.commit();
}

// With serverCount zero or less, no servers or rules are written, but the two date lists and the
// one schedule still are.
void AmsStore::seedLarge(int serverCount, const std::string &adminUser,
                         const std::string &adminPassword, int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    AmsSqlTransaction transaction(m_db);
    Inserts insert(m_db);
    seedCommon(m_db, insert, adminUser, adminPassword);
    // One 64-byte buffer is reused for every generated name; snprintf cuts anything longer.
    char text[64];

    std::vector<int> servers;
    for (int i = 1; i <= serverCount; ++i) {
        // Server 7 becomes "Izo 0007" on host "izo-0007.load.lan". Numbers above 9999 simply print
        // wider.
        snprintf(text, sizeof text, "Izo %04d", i);
        std::string name = text;
        snprintf(text, sizeof text, "izo-%04d.load.lan", i);
        std::string host = text;
        const Zone &zone = LOAD_ZONES[i % (sizeof LOAD_ZONES / sizeof LOAD_ZONES[0])];
        // Every fiftieth server (50, 100, …) is marked connect_failed. Server 7's password is
        // "izo-7".
        int id = insert.addServer(name, host, 18081, "izo", "izo-" + std::to_string(i), "",
                                  i % 50 == 0, &zone);
        servers.push_back(id);
        for (int channel = 1; channel <= 32; ++channel) {
            snprintf(text, sizeof text, "Camera %02d", channel);
            insert.addCamera(id, channel, text);
        }
    }

    int year = yearOf(nowMs);
    // At least two lists, with odd numbers becoming holiday lists and even numbers exception
    // lists, so neither vector is empty when the rules index them modulo their size. For example,
    // 100 servers give five lists: three holiday and two exception.
    int listCount = std::max(2, serverCount / 20);
    std::vector<int> holidayLists, exceptionLists;
    for (int i = 1; i <= listCount; ++i) {
        bool holiday = i % 2 == 1;
        snprintf(text, sizeof text, "%s list %04d", holiday ? "Holiday" : "Exception", i);
        int id = insert.addList(text, holiday);
        (holiday ? holidayLists : exceptionLists).push_back(id);
        // Each list gets one date per month, on day 1 + i % 28. List 5 uses the 6th. The day stays
        // between 1 and 28, which exists in every month.
        for (int month = 1; month <= 12; ++month)
            insert.addDate(id, year, month, 1 + i % 28, "");
    }
    // At least one schedule, so the modulo by schedules.size() below never divides by zero. For
    // example, 100 servers give 10 schedules.
    int scheduleCount = std::max(1, serverCount / 10);
    std::vector<int> schedules;
    for (int i = 1; i <= scheduleCount; ++i) {
        snprintf(text, sizeof text, "Schedule %04d", i);
        int id = insert.addSchedule(text);
        schedules.push_back(id);
        // The start hour runs from 6 to 13 with i % 8. Schedule 3 covers 540 to 1019 on weekdays,
        // eight hours less one minute.
        int start = (6 + i % 8) * 60;
        for (int day = 1; day <= 5; ++day)
            insert.addRange(id, day, start, start + 8 * 60 - 1);
        insert.addRange(id, 7, 0, 23 * 60 + 59);
    }

    int64_t now = nowMs / 60000 * 60000;
    int ruleNumber = 0;
    // Each server gets five rules, one of each kind chosen by k. ruleNumber counts across all
    // servers, so the names are "Rule 000001", "Rule 000002" and so on.
    for (size_t s = 0; s < servers.size(); ++s) {
        for (int k = 0; k < 5; ++k) {
            snprintf(text, sizeof text, "Rule %06d", ++ruleNumber);
            int rule = 0;
            switch (k) {
            case 0:
                rule = insert.addRule(text, AMS_RULE_ENABLED, AMS_RULE_HOURS, AMS_ZONE_GMT, 24,
                                      ams_format_timestamp(now), ams_format_timestamp(now + DAY_MS), 0, 0);
                break;
            case 1:
                rule = insert.addRule(text, AMS_RULE_ENABLED, AMS_RULE_TIME_RANGE, AMS_ZONE_AMS, 0,
                                      ams_format_timestamp(now - DAY_MS),
                                      ams_format_timestamp(now + 30 * DAY_MS), 0, 0);
                break;
            case 2:
                // The schedule and holiday list are chosen by server index, so neighbouring
                // servers share them cyclically.
                rule = insert.addRule(text, AMS_RULE_ENABLED, AMS_RULE_SCHEDULE, AMS_ZONE_CAMERA, 0, "",
                                      "", schedules[s % schedules.size()],
                                      holidayLists[s % holidayLists.size()]);
                break;
            case 3:
                rule = insert.addRule(text, AMS_RULE_ENABLED, AMS_RULE_EXCEPTION, AMS_ZONE_AMS, 0, "", "",
                                      0, exceptionLists[s % exceptionLists.size()]);
                insert.addExceptionTime(rule, 60, 119);
                break;
            default:
                // The disabled rule takes the next schedule in the cycle, so it usually differs
                // from the one rule k = 2 uses.
                rule = insert.addRule(text, AMS_RULE_DISABLED, AMS_RULE_SCHEDULE, AMS_ZONE_AMS, 0, "",
                                      "", schedules[(s + 1) % schedules.size()], 0);
                break;
            }
            // Channels 1 + (k * 4 + j) % 32 give rule k = 0 channels 1 to 4 and rule k = 4
            // channels 17 to 20. The five rules share no channel, and k * 4 + j never reaches 32.
            for (int j = 0; j < 4; ++j)
                insert.addRuleCamera(rule, servers[s], 1 + (k * 4 + j) % 32);
        }
    }
    markSeeded();
    transaction.commit();
}
