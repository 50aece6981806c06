/*
 * Generates a random stream of create, change and delete requests for seven kinds of configuration
 * objects. It keeps a model of what the database should then hold and checks that model against
 * the database. Each object is keyed "kind:name" and modelled by an Entry that holds its last
 * known state and id. The driver calls next() for a CampaignOp, sends it, and reports the outcome
 * to settle(), which either adopts op.after or, when the outcome is unknown, keeps both before and
 * after. campaign_read_snapshot then reads the prefixed objects in one read transaction, and
 * verify() compares canonical texts, counts each result and resynchronises the model from the
 * snapshot.
 */
#include "campaign_workload.h"

#include "ams_test_client.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>

namespace {

// Index i names the permission of bit 1 << i, so permissionList can map a bit set to names; 127
// covers all seven.
const char *const PERMISSION_NAMES[7] = {"ADMIN",  "READ_CONFIG",         "WRITE_CONFIG",     "LIVE_VIEW",
                                         "SEARCH", "CHANGE_OWN_PASSWORD", "MODIFY_ALARM_DATA"};
// Permissions the campaign gives its users: never ADMIN, so that the rule
// about the last administrator never comes into play.
const unsigned USER_PERMISSIONS[] = {2, 4, 8, 16, 32, 64};

std::string element(const std::string &name, const std::string &text)
{
    return "<" + name + ">" + text + "</" + name + ">";
}

// Minutes since midnight as HH:MM: 605 gives "10:05". The callers pass values below 1440.
std::string hourMinute(int minutes)
{
    char text[16];
    snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
    return text;
}

// Puts one permission element per set bit inside the named element, in index order. Bits 6 give
// READ_CONFIG then WRITE_CONFIG, and an empty set gives an empty element.
std::string permissionList(const char *name, unsigned bits)
{
    std::string inner;
    for (unsigned i = 0; i < 7; ++i)
        if (bits & (1u << i))
            inner += element("permission", PERMISSION_NAMES[i]);
    return element(name, inner);
}

// Returns a sorted copy, ordered by day, then start, then end, so canonical() does not depend on
// the order in which rows or requests listed the ranges.
std::vector<std::vector<int>> sortedRanges(std::vector<std::vector<int>> ranges)
{
    std::sort(ranges.begin(), ranges.end());
    return ranges;
}

// ---- read-only SQLite access ----------------------------------------------------

struct DbClose {
    // These deleters let Db and Stmt close the connection and finalize statements on every path,
    // including the throws below.
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
struct StmtFinalize {
    void operator()(sqlite3_stmt *stmt) const { sqlite3_finalize(stmt); }
};
using Db = std::unique_ptr<sqlite3, DbClose>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

Db openReadOnly(const std::string &path)
{
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    // The handle is owned before the result is checked, because sqlite3_open_v2 can return a
    // handle even on failure, and that handle must still be closed.
    Db owned(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    // Waits up to 10 000 ms for a lock held by another connection instead of failing with busy at
    // once.
    sqlite3_busy_timeout(db, 10000);
    return owned;
}

Stmt prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    // With -1, SQLite reads the SQL up to its terminating zero. A failure throws with SQLite's
    // message.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("cannot prepare \"") + sql + "\": " + sqlite3_errmsg(db));
    return Stmt(stmt);
}

bool step(sqlite3 *db, sqlite3_stmt *stmt)
{
    // Turns sqlite3_step into a loop condition: true for a row, false when done, and a throw for
    // any other code, such as an expired busy wait.
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw std::runtime_error(std::string("query failed: ") + sqlite3_errmsg(db));
}

std::string text(sqlite3_stmt *stmt, int column)
{
    // A NULL column yields an empty text rather than a null pointer.
    const unsigned char *value = sqlite3_column_text(stmt, column);
    return value ? reinterpret_cast<const char *>(value) : "";
}

int integer(sqlite3_stmt *stmt, int column) { return sqlite3_column_int(stmt, column); }

// A query over the rows whose name starts with the prefix (parameters 1 and 2).
Stmt byPrefix(sqlite3 *db, const char *sql, const std::string &prefix)
{
    Stmt stmt = prepare(db, sql);
    // Parameter 1 is the prefix length and parameter 2 the prefix, so substr(name, 1, ?1) = ?2
    // matches names that start with it. SQLITE_TRANSIENT makes SQLite copy the text, so the
    // statement does not depend on prefix's lifetime.
    sqlite3_bind_int(stmt.get(), 1, static_cast<int>(prefix.size()));
    sqlite3_bind_text(stmt.get(), 2, prefix.c_str(), -1, SQLITE_TRANSIENT);
    return stmt;
}

} // namespace

const char *campaign_kind_name(CampaignKind kind)
{
    // These names also appear in generated object names and form the first part of every key. A
    // value outside the enum gives "?".
    switch (kind) {
    case CampaignKind::List: return "list";
    case CampaignKind::Schedule: return "schedule";
    case CampaignKind::Rule: return "rule";
    case CampaignKind::Server: return "server";
    case CampaignKind::User: return "user";
    case CampaignKind::AckState: return "ackstate";
    case CampaignKind::DbProperties: return "dbproperties";
    }
    return "?";
}

std::string campaign_key(CampaignKind kind, const std::string &name)
{
    // Keys look like "list:NAME". Database properties use an empty name, which gives
    // "dbproperties:".
    return std::string(campaign_kind_name(kind)) + ":" + name;
}

std::string CampaignRecord::canonical() const
{
    // Flattens a record into one text with "|" between fields, so comparing two records means
    // comparing texts. Only the fields of the record's own kind are included, so values left in
    // other fields do not matter.
    std::string t = campaign_key(kind, name);
    auto add = [&t](const std::string &field) { t += "|" + field; };
    switch (kind) {
    case CampaignKind::List:
        add(isHoliday ? "holiday" : "exception");
        for (const auto &[date, description] : dates)
            add(date + "=" + description);
        break;
    case CampaignKind::Schedule:
        // Schedule ranges keep their day. Rule ranges below leave it out, because rule exception
        // times are read with a day of 0.
        for (const auto &range : sortedRanges(ranges))
            add(std::to_string(range[0]) + ":" + std::to_string(range[1]) + "-" + std::to_string(range[2]));
        break;
    case CampaignKind::Rule: {
        add(std::to_string(ruleState) + "/" + std::to_string(ruleType) + "/" + std::to_string(tzSel));
        add(startTime + "/" + endTime);
        add("schedule=" + scheduleName);
        add("list=" + listName);
        for (const auto &range : sortedRanges(ranges))
            add(std::to_string(range[1]) + "-" + std::to_string(range[2]));
        // Cameras are sorted on a copy, so the order of rule_cameras rows does not matter.
        std::vector<std::pair<int, int>> keys = cameras;
        std::sort(keys.begin(), keys.end());
        for (const auto &[server, channel] : keys)
            add("camera " + std::to_string(server) + "." + std::to_string(channel));
        break;
    }
    case CampaignKind::Server:
        add(hostname + ":" + std::to_string(port));
        add(username + "/" + password);
        add(deleted ? "deleted" : "active");
        // Server cameras are not sorted here. The snapshot reads them ordered by server and
        // channel, and serverOp builds channels 1 to 8 in order.
        for (const auto &[channel, cameraName] : serverCameras)
            add(std::to_string(channel) + "=" + cameraName);
        break;
    case CampaignKind::User:
        add(password);
        add(enabled ? "enabled" : "disabled");
        add(std::to_string(permissions));
        break;
    case CampaignKind::AckState: add(enabled ? "enabled" : "disabled"); break;
    case CampaignKind::DbProperties:
        add(std::to_string(minFreeDiskSpace) + "/" + std::to_string(keepRecordsDays) + "/" +
            std::to_string(dbMaintenanceTime));
        break;
    }
    return t;
}

std::string CampaignOp::describe() const
{
    // No after state means a delete, so a deleted schedule reads "delete schedule:NAME
    // (/deleteAlarmSuspensionSchedule.xml)".
    const char *verb = create ? "create" : !after ? "delete" : "change";
    return std::string(verb) + " " + key + " (" + page + ")";
}

void CampaignTally::add(const CampaignTally &other)
{
    // Sums every counter of the other tally. Problems are copied only until this tally holds 20,
    // the same cap that settle and verify use.
    acknowledged += other.acknowledged;
    refused += other.refused;
    unknown += other.unknown;
    unexpected += other.unexpected;
    unknownApplied += other.unknownApplied;
    unknownNotApplied += other.unknownNotApplied;
    checkedObjects += other.checkedObjects;
    lost += other.lost;
    halfApplied += other.halfApplied;
    phantoms += other.phantoms;
    for (const std::string &problem : other.problems)
        if (problems.size() < 20)
            problems.push_back(problem);
}

// ---- reading the database ---------------------------------------------------------------

CampaignSnapshot campaign_read_snapshot(const std::string &dbPath, const std::string &prefix)
{
    Db owned = openReadOnly(dbPath);
    sqlite3 *db = owned.get();
    CampaignSnapshot snapshot;
    // One read transaction, so that the snapshot is one state of the database.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // put files a record under its key together with its database id. A later record with the same
    // key replaces the earlier one.
    auto put = [&snapshot](CampaignRecord record, int id) {
        std::string key = campaign_key(record.kind, record.name);
        snapshot.ids[key] = id;
        snapshot.objects[key] = std::move(record);
    };
    // Lists, schedules, rules and servers are first gathered by database id, so their child rows
    // can be attached by parent id before the records are filed under keys.
    std::map<int, CampaignRecord> lists, schedules, rules, servers;

    Stmt query = byPrefix(db, "SELECT id, name, is_holiday FROM date_lists WHERE substr(name, 1, ?1) = ?2", prefix);
    while (step(db, query.get())) {
        CampaignRecord &list = lists[integer(query.get(), 0)];
        list.kind = CampaignKind::List;
        list.name = text(query.get(), 1);
        list.isHoliday = integer(query.get(), 2) != 0;
    }
    // Child rows are read for every parent. Rows whose parent does not carry the prefix are
    // dropped by the find.
    query = prepare(db, "SELECT list_id, date, description FROM date_entries");
    while (step(db, query.get()))
        if (auto it = lists.find(integer(query.get(), 0)); it != lists.end())
            it->second.dates[text(query.get(), 1)] = text(query.get(), 2);

    query = byPrefix(db, "SELECT id, name FROM schedules WHERE substr(name, 1, ?1) = ?2", prefix);
    while (step(db, query.get())) {
        CampaignRecord &schedule = schedules[integer(query.get(), 0)];
        schedule.kind = CampaignKind::Schedule;
        schedule.name = text(query.get(), 1);
    }
    query = prepare(db, "SELECT schedule_id, day, start_minute, end_minute FROM schedule_entries");
    while (step(db, query.get()))
        if (auto it = schedules.find(integer(query.get(), 0)); it != schedules.end())
            it->second.ranges.push_back({integer(query.get(), 1), integer(query.get(), 2), integer(query.get(), 3)});

    // LEFT JOIN with COALESCE turns a missing schedule or date list into an empty name, which is
    // what a rule without one holds in the model.
    query = byPrefix(db,
                     "SELECT r.id, r.name, r.state, r.type, r.tz_sel, r.start_time, r.end_time, "
                     "COALESCE(s.name, ''), COALESCE(l.name, '') FROM rules r "
                     "LEFT JOIN schedules s ON s.id = r.schedule_id "
                     "LEFT JOIN date_lists l ON l.id = r.date_list_id WHERE substr(r.name, 1, ?1) = ?2",
                     prefix);
    while (step(db, query.get())) {
        CampaignRecord &rule = rules[integer(query.get(), 0)];
        rule.kind = CampaignKind::Rule;
        rule.name = text(query.get(), 1);
        rule.ruleState = integer(query.get(), 2);
        rule.ruleType = integer(query.get(), 3);
        rule.tzSel = integer(query.get(), 4);
        rule.startTime = text(query.get(), 5);
        rule.endTime = text(query.get(), 6);
        rule.scheduleName = text(query.get(), 7);
        rule.listName = text(query.get(), 8);
    }
    query = prepare(db, "SELECT rule_id, start_minute, end_minute FROM rule_exception_times");
    while (step(db, query.get()))
        if (auto it = rules.find(integer(query.get(), 0)); it != rules.end())
            it->second.ranges.push_back({0, integer(query.get(), 1), integer(query.get(), 2)});
    query = prepare(db, "SELECT rule_id, server_id, channel_id FROM rule_cameras");
    while (step(db, query.get()))
        if (auto it = rules.find(integer(query.get(), 0)); it != rules.end())
            it->second.cameras.emplace_back(integer(query.get(), 1), integer(query.get(), 2));

    // SQLite evaluates deleted_time <> '', so a non-empty deletion time reads as 1 and the server
    // counts as deleted.
    query = byPrefix(db,
                     "SELECT id, name, hostname, port, username, password, deleted_time <> '' "
                     "FROM izo_servers WHERE substr(name, 1, ?1) = ?2",
                     prefix);
    while (step(db, query.get())) {
        CampaignRecord &server = servers[integer(query.get(), 0)];
        server.kind = CampaignKind::Server;
        server.name = text(query.get(), 1);
        server.hostname = text(query.get(), 2);
        server.port = integer(query.get(), 3);
        server.username = text(query.get(), 4);
        server.password = text(query.get(), 5);
        server.deleted = integer(query.get(), 6) != 0;
    }
    query = prepare(db, "SELECT server_id, channel_id, name FROM cameras ORDER BY server_id, channel_id");
    while (step(db, query.get()))
        if (auto it = servers.find(integer(query.get(), 0)); it != servers.end())
            it->second.serverCameras.emplace_back(integer(query.get(), 1), text(query.get(), 2));

    // The records are moved out of the id maps, which are not used afterwards.
    for (auto *group : {&lists, &schedules, &rules, &servers})
        for (auto &[id, record] : *group)
            put(std::move(record), id);

    // Users and acknowledgement states have no child rows, so each row goes straight to put.
    query = byPrefix(db,
                     "SELECT id, username, password, enabled, permissions FROM users "
                     "WHERE substr(username, 1, ?1) = ?2",
                     prefix);
    while (step(db, query.get())) {
        CampaignRecord user;
        user.kind = CampaignKind::User;
        user.name = text(query.get(), 1);
        user.password = text(query.get(), 2);
        user.enabled = integer(query.get(), 3) != 0;
        user.permissions = static_cast<unsigned>(integer(query.get(), 4));
        put(std::move(user), integer(query.get(), 0));
    }
    query = byPrefix(db, "SELECT id, name, enabled FROM ack_states WHERE substr(name, 1, ?1) = ?2", prefix);
    while (step(db, query.get())) {
        CampaignRecord state;
        state.kind = CampaignKind::AckState;
        state.name = text(query.get(), 1);
        state.enabled = integer(query.get(), 2) != 0;
        put(std::move(state), integer(query.get(), 0));
    }
    // Only row 1 is read, and it is filed under the empty name with id 1. If that row is absent,
    // the key is left out of the snapshot.
    query = prepare(db, "SELECT min_free_disk_space, keep_records_days, db_maintenance_time "
                        "FROM db_properties WHERE id = 1");
    if (step(db, query.get())) {
        CampaignRecord properties;
        properties.kind = CampaignKind::DbProperties;
        properties.minFreeDiskSpace = integer(query.get(), 0);
        properties.keepRecordsDays = integer(query.get(), 1);
        properties.dbMaintenanceTime = integer(query.get(), 2);
        put(std::move(properties), 1);
    }
    // The last statement is finalized before COMMIT, so no statement is still pending when the
    // read transaction ends.
    query.reset();
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return snapshot;
}

// Returns "ok" or one line per finding. integrity_check yields a single "ok" row when nothing is
// wrong, so only other rows are kept. Each foreign_key_check row gives the table, the row id and
// the parent table.
std::string campaign_check_integrity(const std::string &dbPath)
{
    Db owned = openReadOnly(dbPath);
    sqlite3 *db = owned.get();
    std::string findings;
    Stmt check = prepare(db, "PRAGMA integrity_check");
    while (step(db, check.get()))
        if (text(check.get(), 0) != "ok")
            findings += text(check.get(), 0) + "\n";
    Stmt keys = prepare(db, "PRAGMA foreign_key_check");
    while (step(db, keys.get()))
        findings += "foreign key of " + text(keys.get(), 0) + " row " + text(keys.get(), 1) + " points to " +
                    text(keys.get(), 2) + "\n";
    return findings.empty() ? "ok" : findings;
}

std::vector<std::pair<int, int>> campaign_read_camera_keys(const std::string &dbPath, const std::string &prefix,
                                                           size_t limit)
{
    Db owned = openReadOnly(dbPath);
    sqlite3 *db = owned.get();
    // Lists the cameras of servers whose name does not start with the prefix, in server then
    // channel order. The workload may put these camera keys into rules.
    Stmt query = byPrefix(db,
                          "SELECT c.server_id, c.channel_id FROM cameras c JOIN izo_servers s "
                          "ON s.id = c.server_id WHERE substr(s.name, 1, ?1) <> ?2 "
                          "ORDER BY c.server_id, c.channel_id",
                          prefix);
    std::vector<std::pair<int, int>> keys;
    // The size test comes first, so no row is stepped past the limit; a limit of 0 reads nothing.
    while (keys.size() < limit && step(db, query.get()))
        keys.emplace_back(integer(query.get(), 0), integer(query.get(), 1));
    return keys;
}

// ---- the workload ----------------------------------------------------------------------------

CampaignWorkload::CampaignWorkload(std::string prefix, std::vector<std::pair<int, int>> cameras, bool ownsDbProperties,
                                   uint64_t seed)
    : m_prefix(std::move(prefix)), m_cameras(std::move(cameras)), m_ownsDbProperties(ownsDbProperties), m_rng(seed)
{
}

// Both ends are included: random(0, 2) gives 0, 1 or 2. All randomness comes from m_rng, so one
// seed with the same outcomes repeats the same operations.
int CampaignWorkload::random(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

// percent is out of 100: chance(30) holds for the 30 draws 0..29.
bool CampaignWorkload::chance(int percent) { return random(0, 99) < percent; }

std::string CampaignWorkload::newName(CampaignKind kind)
{
    // m_counter is incremented first, so names end in -1, -2 and so on. A name is never reused
    // within one workload, even after a delete.
    return m_prefix + campaign_kind_name(kind) + "-" + std::to_string(++m_counter);
}

// Only entries with a known state count. A create whose outcome is unknown has no state, so it
// stays out until verify resolves it.
std::vector<std::string> CampaignWorkload::present(CampaignKind kind) const
{
    std::vector<std::string> names;
    for (const auto &[key, entry] : m_entries)
        if (entry.state && entry.state->kind == kind)
            names.push_back(entry.state->name);
    return names;
}

// Tells whether any rule in the model names this schedule (for Schedule) or this date list (for
// any other kind). Such objects are not deleted, and lists keep their holiday kind.
bool CampaignWorkload::referenced(const std::string &name, CampaignKind kind) const
{
    for (const auto &[key, entry] : m_entries)
        if (entry.state && entry.state->kind == CampaignKind::Rule &&
            (kind == CampaignKind::Schedule ? entry.state->scheduleName : entry.state->listName) == name)
            return true;
    return false;
}

bool CampaignWorkload::hasUnsettled() const
{
    // True while some outcome still waits for the next verify.
    for (const auto &[key, entry] : m_entries)
        if (entry.unsettled)
            return true;
    return false;
}

CampaignOp CampaignWorkload::next()
{
    // Weights out of 100: lists 24, schedules 14, rules 24, servers 14, users 9, acknowledgement
    // states 8 and database properties 7. The last share is drawn again while this workload does
    // not own the properties or has not yet learnt them from a snapshot in verify().
    while (true) {
        int pick = random(0, 99);
        if (pick < 24)
            return listOp();
        if (pick < 38)
            return scheduleOp();
        if (pick < 62)
            return ruleOp();
        if (pick < 76)
            return serverOp();
        if (pick < 85)
            return userOp();
        if (pick < 93)
            return ackStateOp();
        if (m_ownsDbProperties && m_entries.count(campaign_key(CampaignKind::DbProperties, "")))
            return dbPropertiesOp();
    }
}

std::vector<std::vector<int>> CampaignWorkload::randomRanges(bool allDays)
{
    // Each range lies inside its own two-hour slot, so ranges never touch.
    std::vector<std::vector<int>> ranges;
    std::set<int> days;
    // With allDays, one to four distinct days from 0..7 are chosen; otherwise only day 0, the
    // shape that rule exception times use.
    int dayCount = allDays ? random(1, 4) : 1;
    while (static_cast<int>(days.size()) < dayCount)
        days.insert(allDays ? random(0, 7) : 0);
    for (int day : days) {
        std::set<int> slots;
        // Slot s spans minutes 120s to 120s + 119. A range starts 0 to 30 minutes in and ends 60
        // to 110 minutes in, so slot 3 gives a start in 360..390 and an end in 420..470. Slot 11
        // still ends by 1430, before midnight.
        int slotCount = random(1, 3);
        while (static_cast<int>(slots.size()) < slotCount)
            slots.insert(random(0, 11));
        for (int slot : slots)
            ranges.push_back({day, slot * 120 + random(0, 30), slot * 120 + 60 + random(0, 50)});
    }
    return ranges;
}

CampaignOp CampaignWorkload::listOp()
{
    CampaignOp op;
    op.kind = CampaignKind::List;
    std::vector<std::string> names = present(CampaignKind::List);
    auto randomDate = [this] {
        char date[16];
        // Years 2031..2035 and days 1..28 keep every date valid in every month.
        snprintf(date, sizeof date, "%04d-%02d-%02d", random(2031, 2035), random(1, 12), random(1, 28));
        return std::string(date);
    };
    auto description = [this] { return "Jour " + std::to_string(random(1, 9999)); };
    // A new list is made while there are fewer than four: always when there are none, otherwise in
    // 30 of 100 calls. The same pattern caps schedules, servers, users and states at three and
    // rules at four.
    if (names.size() < 4 && (names.empty() || chance(30))) {
        CampaignRecord list;
        list.kind = CampaignKind::List;
        list.name = newName(CampaignKind::List);
        list.isHoliday = chance(60);
        int dates = random(1, 6);
        // Dates are map keys, so a repeated date only replaces its description, and the loop draws
        // until the count is reached.
        while (static_cast<int>(list.dates.size()) < dates)
            list.dates[randomDate()] = description();
        op.key = campaign_key(op.kind, list.name);
        op.page = "/createHolidayList.xml";
        op.root = "createHolidayListReq";
        op.create = true;
        op.inner =
            element("id", "-1") + element("name", list.name) + element("isHoliday", list.isHoliday ? "true" : "false");
        for (const auto &[date, text] : list.dates)
            op.inner += element("dateEntry", element("date", date) + element("description", text));
        op.after = list;
        return op;
    }
    const std::string name = names[static_cast<size_t>(random(0, static_cast<int>(names.size()) - 1))];
    op.key = campaign_key(op.kind, name);
    // at() relies on present() having listed only names that have entries.
    const Entry &entry = m_entries.at(op.key);
    op.before = entry.state;
    const std::string id = std::to_string(entry.id);
    // Only a list that no rule refers to may be deleted.
    if (!referenced(name, CampaignKind::List) && chance(15)) {
        op.page = "/deleteHolidayList.xml";
        op.root = "deleteHolidayListReq";
        op.inner = element("id", id);
        return op;
    }
    // One request that deletes, changes and adds dates, and perhaps the kind.
    CampaignRecord list = *entry.state;
    op.page = "/changeHolidayList.xml";
    op.root = "changeHolidayListReq";
    op.inner = element("id", id);
    // Switching between holiday and exception is also kept to unreferenced lists, because rules of
    // type 3 take holiday lists and rules of type 4 take exception lists.
    if (!referenced(name, CampaignKind::List) && chance(20)) {
        list.isHoliday = !list.isHoliday;
        op.inner += element("changeParams", element("isHoliday", list.isHoliday ? "true" : "false"));
    }
    std::vector<std::string> existing;
    for (const auto &[date, text] : list.dates)
        existing.push_back(date);
    std::shuffle(existing.begin(), existing.end(), m_rng);
    // Up to two deletions, then up to two changes among the remaining dates. Taking them from the
    // shuffled order picks random dates and keeps the two groups apart.
    size_t deletes =
        existing.empty() ? 0 : static_cast<size_t>(random(0, std::min<int>(2, static_cast<int>(existing.size()))));
    size_t changes = std::min<size_t>(existing.size() - deletes, static_cast<size_t>(random(0, 2)));
    for (size_t i = 0; i < deletes; ++i) {
        list.dates.erase(existing[i]);
        op.inner += element("deleteDate", element("date", existing[i]));
    }
    for (size_t i = deletes; i < deletes + changes; ++i) {
        std::string text = description();
        list.dates[existing[i]] = text;
        op.inner += element("changeDate", element("oldDate", existing[i]) + element("description", text));
    }
    // At least one addition is drawn when nothing was deleted or changed. An added date is skipped
    // when it was in the old list or is already in the new one, so no date is deleted and
    // re-added, or added twice, in one request.
    int adds = random(deletes + changes == 0 ? 1 : 0, 3);
    for (int i = 0; i < adds; ++i) {
        std::string date = randomDate();
        if (op.before->dates.count(date) || list.dates.count(date))
            continue; // already there, or just deleted in this request
        std::string text = description();
        list.dates[date] = text;
        op.inner += element("addDate", element("date", date) + element("description", text));
    }
    op.after = list;
    return op;
}

CampaignOp CampaignWorkload::scheduleOp()
{
    CampaignOp op;
    op.kind = CampaignKind::Schedule;
    std::vector<std::string> names = present(CampaignKind::Schedule);
    CampaignRecord schedule;
    schedule.kind = CampaignKind::Schedule;
    // "-1" is the id sent for a create; a change sends the stored id.
    std::string id = "-1";
    if (names.size() < 3 && (names.empty() || chance(30))) {
        schedule.name = newName(CampaignKind::Schedule);
        op.create = true;
        op.page = "/createAlarmSuspensionSchedule.xml";
        op.root = "createAlarmSuspensionScheduleReq";
    } else {
        schedule.name = names[static_cast<size_t>(random(0, static_cast<int>(names.size()) - 1))];
        const Entry &entry = m_entries.at(campaign_key(op.kind, schedule.name));
        op.before = entry.state;
        id = std::to_string(entry.id);
        // An unreferenced schedule is deleted in 15 of 100 calls; a referenced one is only
        // changed.
        if (!referenced(schedule.name, CampaignKind::Schedule) && chance(15)) {
            op.key = campaign_key(op.kind, schedule.name);
            op.page = "/deleteAlarmSuspensionSchedule.xml";
            op.root = "deleteAlarmSuspensionScheduleReq";
            op.inner = element("id", id);
            return op;
        }
        op.page = "/changeAlarmSuspensionSchedule.xml";
        op.root = "changeAlarmSuspensionScheduleReq";
    }
    op.key = campaign_key(op.kind, schedule.name);
    // Create and change both send a full new set of ranges, so after a change the expected state
    // is the new set alone.
    schedule.ranges = randomRanges(true);
    op.inner = element("id", id) + element("name", schedule.name);
    for (const auto &range : schedule.ranges)
        op.inner += element("scheduleEntry", element("dayOfWeek", std::to_string(range[0])) +
                                                 element("startTime", hourMinute(range[1])) +
                                                 element("endTime", hourMinute(range[2])));
    op.after = schedule;
    return op;
}

CampaignRecord CampaignWorkload::randomRule(const std::string &name)
{
    CampaignRecord rule;
    rule.kind = CampaignKind::Rule;
    rule.name = name;
    std::vector<std::string> schedules = present(CampaignKind::Schedule);
    std::vector<std::string> holidayLists, exceptionLists;
    for (const std::string &list : present(CampaignKind::List))
        (m_entries.at(campaign_key(CampaignKind::List, list)).state->isHoliday ? holidayLists : exceptionLists)
            .push_back(list);
    auto pick = [this](const std::vector<std::string> &names) {
        return names[static_cast<size_t>(random(0, static_cast<int>(names.size()) - 1))];
    };
    // Type 2 is always possible, type 3 needs a schedule and type 4 an exception list, so pick
    // below never gets an empty list.
    std::vector<int> types = {2};
    if (!schedules.empty())
        types.push_back(3);
    if (!exceptionLists.empty())
        types.push_back(4);
    rule.ruleType = types[static_cast<size_t>(random(0, static_cast<int>(types.size()) - 1))];
    rule.tzSel = random(0, 2);
    // State 2 (sent as Disabled) is forced when no cameras are available; otherwise a quarter of
    // the rules are disabled.
    rule.ruleState = m_cameras.empty() || chance(25) ? 2 : 1;
    if (rule.ruleType == 2) {
        // Far in the future, so that the rule never expires during a run.
        int year = random(2080, 2089);
        char start[32], end[32];
        snprintf(start, sizeof start, "%d-%02d-%02dT%02d:%02d:00.000", year, random(1, 12), random(1, 28),
                 random(0, 23), random(0, 59));
        // The end falls in the year after the start, so it is always later.
        snprintf(end, sizeof end, "%d-%02d-%02dT%02d:%02d:00.000", year + 1, random(1, 12), random(1, 28),
                 random(0, 23), random(0, 59));
        rule.startTime = start;
        rule.endTime = end;
    } else if (rule.ruleType == 3) {
        rule.scheduleName = pick(schedules);
        // A schedule rule also names a holiday list in half the cases where one exists.
        if (!holidayLists.empty() && chance(50))
            rule.listName = pick(holidayLists);
    } else {
        rule.listName = pick(exceptionLists);
        rule.ranges = randomRanges(false);
    }
    std::set<std::pair<int, int>> cameras;
    // Enabled rules get one to four cameras and disabled ones zero to two. The set keeps the
    // cameras distinct and in order.
    int cameraCount = m_cameras.empty() ? 0 : rule.ruleState == 1 ? random(1, 4) : random(0, 2);
    while (static_cast<int>(cameras.size()) < cameraCount)
        cameras.insert(m_cameras[static_cast<size_t>(random(0, static_cast<int>(m_cameras.size()) - 1))]);
    rule.cameras.assign(cameras.begin(), cameras.end());
    return rule;
}

std::string CampaignWorkload::ruleInner(const CampaignRecord &rule, int id) const
{
    // Indexed by ruleType 2..4 and tzSel 0..2. Entries 0 and 1 of types are never produced by
    // randomRule.
    static const char *const types[] = {"", "Hours", "TimeRange", "Schedule", "Exception"};
    static const char *const zones[] = {"Camera", "AMS", "GMT"};
    std::string timeSpec = element("type", types[rule.ruleType]) + element("tzSel", zones[rule.tzSel]);
    // Referenced schedules and lists are sent by their current database id, looked up by name in
    // the model when the request is built.
    auto idOf = [this](CampaignKind kind, const std::string &name) {
        return std::to_string(m_entries.at(campaign_key(kind, name)).id);
    };
    if (rule.ruleType == 2) {
        timeSpec += element("startTime", rule.startTime) + element("endTime", rule.endTime);
    } else if (rule.ruleType == 3) {
        timeSpec += element("scheduleId", idOf(CampaignKind::Schedule, rule.scheduleName));
        if (!rule.listName.empty())
            timeSpec += element("dateListId", idOf(CampaignKind::List, rule.listName));
    } else {
        timeSpec += element("dateListId", idOf(CampaignKind::List, rule.listName));
        for (const auto &range : rule.ranges)
            timeSpec += element("exceptionTime",
                                element("startTime", hourMinute(range[1])) + element("endTime", hourMinute(range[2])));
    }
    // id is -1 for a create and the stored id for a change.
    std::string inner = element("id", std::to_string(id)) + element("name", rule.name) +
                        element("state", rule.ruleState == 1 ? "Enabled" : "Disabled") + element("timeSpec", timeSpec);
    for (const auto &[server, channel] : rule.cameras)
        inner += element("camera",
                         element("serverId", std::to_string(server)) + element("channelId", std::to_string(channel)));
    return inner;
}

CampaignOp CampaignWorkload::ruleOp()
{
    CampaignOp op;
    op.kind = CampaignKind::Rule;
    std::vector<std::string> names = present(CampaignKind::Rule);
    if (names.size() < 4 && (names.empty() || chance(30))) {
        CampaignRecord rule = randomRule(newName(CampaignKind::Rule));
        op.key = campaign_key(op.kind, rule.name);
        op.create = true;
        op.page = "/createAlarmSuspensionRule.xml";
        op.root = "createAlarmSuspensionRuleReq";
        op.inner = ruleInner(rule, -1);
        op.after = rule;
        return op;
    }
    const std::string name = names[static_cast<size_t>(random(0, static_cast<int>(names.size()) - 1))];
    op.key = campaign_key(op.kind, name);
    const Entry &entry = m_entries.at(op.key);
    op.before = entry.state;
    // Rules are deleted in 20 of 100 calls without a reference check, as nothing in the model
    // refers to a rule.
    if (chance(20)) {
        op.page = "/deleteAlarmSuspensionRule.xml";
        op.root = "deleteAlarmSuspensionRuleReq";
        op.inner = element("id", std::to_string(entry.id));
        return op;
    }
    // A change replaces the whole rule with a fresh random one under the same name, built from the
    // schedules and lists present now.
    CampaignRecord rule = randomRule(name);
    op.page = "/changeAlarmSuspensionRule.xml";
    op.root = "changeAlarmSuspensionRuleReq";
    op.inner = ruleInner(rule, entry.id);
    op.after = rule;
    return op;
}

CampaignOp CampaignWorkload::serverOp()
{
    CampaignOp op;
    op.kind = CampaignKind::Server;
    // Every server request goes to this one page; op.root selects add, change, delete or undelete.
    op.page = "/serverManager.xml";
    std::vector<std::string> names = present(CampaignKind::Server);
    auto fields = [](const CampaignRecord &server, bool withPassword) {
        std::string inner = element("name", server.name) + element("hostname", server.hostname) +
                            element("port", std::to_string(server.port)) +
                            element("username", xml_credential(server.username));
        // The password element is optional. Without it, the expected record keeps the old
        // password.
        if (withPassword)
            inner += element("password", xml_credential(server.password));
        return inner;
    };
    if (names.size() < 3 && (names.empty() || chance(30))) {
        CampaignRecord server;
        server.kind = CampaignKind::Server;
        server.name = newName(CampaignKind::Server);
        server.hostname = server.name + ".lan";
        server.port = random(18000, 18999);
        server.username = "izo" + std::to_string(random(1, 999));
        // The create password holds XML special characters, sent through xml_credential; change
        // passwords are plain digits.
        server.password = "pw<&>" + std::to_string(random(1, 999));
        // Eight cameras on channels 1 to 8 form the expected camera list of a new server.
        for (int channel = 1; channel <= 8; ++channel)
            server.serverCameras.emplace_back(channel, "Camera " + std::to_string(channel));
        op.key = campaign_key(op.kind, server.name);
        op.create = true;
        op.root = "addIzoServer";
        op.inner = element("izoServer", fields(server, true));
        op.after = server;
        return op;
    }
    const std::string name = names[static_cast<size_t>(random(0, static_cast<int>(names.size()) - 1))];
    op.key = campaign_key(op.kind, name);
    const Entry &entry = m_entries.at(op.key);
    op.before = entry.state;
    CampaignRecord server = *entry.state;
    if (chance(40)) {
        // Soft delete and restore: the server stays, marked.
        server.deleted = !server.deleted;
        // The root follows the new flag: a live server is deleted and a deleted one is restored.
        op.root = server.deleted ? "deleteIzoServer" : "undeleteIzoServer";
        op.inner = element("izoServer", element("id", std::to_string(entry.id)));
    } else {
        // A change always sends a new port and username, drawn again even for a server marked
        // deleted.
        server.port = random(18000, 18999);
        server.username = "izo" + std::to_string(random(1, 999));
        bool withPassword = chance(50);
        if (withPassword)
            server.password = "pw" + std::to_string(random(1, 999));
        op.root = "changeIzoServer";
        op.inner = element("izoServer", element("id", std::to_string(entry.id)) + fields(server, withPassword));
    }
    op.after = server;
    return op;
}

CampaignOp CampaignWorkload::userOp()
{
    CampaignOp op;
    op.kind = CampaignKind::User;
    op.page = "/userManager.xml";
    std::vector<std::string> names = present(CampaignKind::User);
    CampaignRecord user;
    user.kind = CampaignKind::User;
    bool create = names.size() < 3 && (names.empty() || chance(30));
    std::optional<CampaignRecord> before;
    int id = 0;
    if (create) {
        user.name = newName(CampaignKind::User);
    } else {
        user.name = names[static_cast<size_t>(random(0, static_cast<int>(names.size()) - 1))];
        const Entry &entry = m_entries.at(campaign_key(op.kind, user.name));
        before = entry.state;
        // A change starts from the stored record, so the name stays and the password is kept
        // unless a new one is sent.
        user = *entry.state;
        id = entry.id;
    }
    user.enabled = chance(70);
    user.permissions = 0;
    // Each of the six non-administrator bits is set in 40 of 100 calls, and enabled is drawn fresh
    // every time.
    for (unsigned bit : USER_PERMISSIONS)
        if (chance(40))
            user.permissions |= bit;
    // A new user always gets a password; a change sends one half the time.
    bool withPassword = create || chance(50);
    if (withPassword)
        user.password = "secret-" + std::to_string(random(1, 99999));
    // The username and, for a change, the stored userID identify the user. With permissions 6 the
    // remove list is 127 & ~6 = 121, ADMIN among them.
    std::string inner = element("username", user.name);
    if (!create)
        inner += element("userID", std::to_string(id));
    inner += element("isEnabled", user.enabled ? "yes" : "no");
    if (withPassword)
        inner += element("password", xml_credential(user.password));
    // Removing every other permission makes the stored set exactly the new one.
    inner +=
        permissionList("permissions", user.permissions) + permissionList("removePermissions", 127u & ~user.permissions);
    op.key = campaign_key(op.kind, user.name);
    op.create = create;
    op.root = create ? "addUser" : "changeUser";
    op.inner = element("user", inner);
    op.before = before;
    op.after = user;
    return op;
}

CampaignOp CampaignWorkload::ackStateOp()
{
    CampaignOp op;
    op.kind = CampaignKind::AckState;
    op.page = "/ackStateManager.xml";
    std::vector<std::string> names = present(CampaignKind::AckState);
    CampaignRecord state;
    state.kind = CampaignKind::AckState;
    if (names.size() < 3 && (names.empty() || chance(30))) {
        state.name = newName(CampaignKind::AckState);
        state.enabled = chance(50);
        op.create = true;
        op.root = "addState";
        op.inner =
            element("ackState", element("name", state.name) + element("isEnabled", state.enabled ? "yes" : "no"));
    } else {
        state.name = names[static_cast<size_t>(random(0, static_cast<int>(names.size()) - 1))];
        const Entry &entry = m_entries.at(campaign_key(op.kind, state.name));
        op.before = entry.state;
        // A change flips enabled and sends the name unchanged.
        state.enabled = !entry.state->enabled;
        op.root = "changeState";
        op.inner = element("ackState", element("id", std::to_string(entry.id)) + element("name", state.name) +
                                           element("isEnabled", state.enabled ? "yes" : "no"));
    }
    op.key = campaign_key(op.kind, state.name);
    op.after = state;
    return op;
}

CampaignOp CampaignWorkload::dbPropertiesOp()
{
    CampaignOp op;
    op.kind = CampaignKind::DbProperties;
    op.key = campaign_key(op.kind, "");
    op.page = "/setDatabaseProperties.xml";
    op.root = "databaseProperties";
    // This request carries no session: campaign_run_op wraps it with request_document instead.
    op.withSession = false;
    // at() holds because next() only calls this once the entry exists.
    op.before = m_entries.at(op.key).state;
    CampaignRecord properties = *op.before;
    properties.minFreeDiskSpace = random(1, 100000);
    properties.keepRecordsDays = random(1, 3650);
    properties.dbMaintenanceTime = random(0, 23);
    op.inner = element("minFreeDiskSpace", std::to_string(properties.minFreeDiskSpace)) +
               element("keepRecordsDays", std::to_string(properties.keepRecordsDays)) +
               element("dbMaintenanceTime", std::to_string(properties.dbMaintenanceTime));
    op.after = properties;
    return op;
}

void CampaignWorkload::settle(const CampaignOp &op, CampaignOutcome outcome, int newId, const std::string &detail)
{
    // operator[] creates the entry for a create that the model has not seen yet.
    Entry &entry = m_entries[op.key];
    switch (outcome) {
    case CampaignOutcome::Acknowledged:
        ++m_tally.acknowledged;
        // op.after is empty for a delete, so an acknowledged delete leaves no state and the entry
        // is erased below.
        entry.state = op.after;
        if (op.create)
            entry.id = newId;
        break;
    case CampaignOutcome::Refused:
        // A refusal leaves the model as it was. A refused create leaves an entry without state,
        // which is erased below.
        ++m_tally.refused;
        if (m_tally.problems.size() < 20)
            m_tally.problems.push_back("refused: " + op.describe() + ": " + detail);
        break;
    case CampaignOutcome::Unexpected:
        ++m_tally.unexpected;
        if (m_tally.problems.size() < 20)
            m_tally.problems.push_back("unexpected answer: " + op.describe() + ": " + detail);
        // An unexpected answer is counted both as unexpected and as unknown, because the model
        // cannot tell whether it was applied.
        [[fallthrough]];
    case CampaignOutcome::Unknown:
        ++m_tally.unknown;
        entry.unsettled = true;
        // before and after are kept for verify. state stays at the last acknowledged value, so
        // present() still offers the object.
        entry.before = op.before;
        entry.after = op.after;
        break;
    }
    // Entries with neither a state nor a pending outcome are dropped. m_entries thus holds only
    // objects believed to exist or waiting for verify.
    if (!entry.state && !entry.unsettled)
        m_entries.erase(op.key);
}

void CampaignWorkload::verify(const CampaignSnapshot &snapshot, CampaignTally *tally)
{
    auto textOf = [](const std::optional<CampaignRecord> &record) {
        return record ? record->canonical() : std::string("(absent)");
    };
    auto problem = [tally](const std::string &text) {
        if (tally->problems.size() < 20)
            tally->problems.push_back(text);
    };
    const std::string dbKey = campaign_key(CampaignKind::DbProperties, "");
    // On the first verify the database properties are adopted from the snapshot, which is what
    // lets next() start drawing their operation.
    if (m_ownsDbProperties && !m_entries.count(dbKey) && snapshot.objects.count(dbKey))
        m_entries[dbKey].state = snapshot.objects.at(dbKey);
    // Every model entry is compared by canonical text. An absent record reads "(absent)", so a
    // delete is checked the same way as any other change.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        Entry &entry = it->second;
        auto found = snapshot.objects.find(it->first);
        std::optional<CampaignRecord> actual;
        if (found != snapshot.objects.end())
            actual = found->second;
        const std::string actualText = textOf(actual);
        ++tally->checkedObjects;
        // An unknown outcome passes when the database shows either the whole after state or the
        // whole before state; anything else counts as half applied.
        if (entry.unsettled) {
            if (actualText == textOf(entry.after)) {
                ++tally->unknownApplied;
            } else if (actualText == textOf(entry.before)) {
                ++tally->unknownNotApplied;
            } else {
                ++tally->halfApplied;
                problem("half applied: " + it->first + "\n    found   " + actualText + "\n    before  " +
                        textOf(entry.before) + "\n    after   " + textOf(entry.after));
            }
        } else if (actualText != textOf(entry.state)) {
            // A settled entry must match its acknowledged state exactly.
            ++tally->lost;
            problem("acknowledged state lost: " + it->first + "\n    found    " + actualText + "\n    expected " +
                    textOf(entry.state));
        }
        // The model then takes the database's view: pending outcomes are cleared, state and id
        // come from the snapshot, and entries the database lacks are erased. The next verify
        // therefore starts from what was found.
        entry.unsettled = false;
        entry.before.reset();
        entry.after.reset();
        entry.state = actual;
        if (actual && snapshot.ids.count(it->first))
            entry.id = snapshot.ids.at(it->first);
        it = entry.state ? std::next(it) : m_entries.erase(it);
    }
    // Prefixed objects that the model does not know are phantoms, and database properties are
    // excluded by kind. Each phantom is adopted into the model, so it is reported only once.
    for (const auto &[key, record] : snapshot.objects) {
        if (record.kind == CampaignKind::DbProperties || record.name.rfind(m_prefix, 0) != 0 || m_entries.count(key))
            continue;
        ++tally->phantoms;
        problem("written by nobody: " + record.canonical());
        m_entries[key].state = record;
        m_entries[key].id = snapshot.ids.at(key);
    }
}
