/*
 * Keeps the simulator's configuration in one SQLite database: Izo servers with their cameras,
 * users, acknowledgement states, database properties, date lists, schedules and rules. Writes hold
 * m_mutex on the one writer connection, check their input, then check existence and uniqueness
 * inside an immediate transaction, so a refusal thrown before commit() rolls the change back.
 * Reads build a Reader, which either borrows a free read-only connection and holds one read
 * transaction for the read, or falls back to the writer connection under m_mutex. Child rows are
 * fetched with one ordered query per table and attached to their parents through an id-to-position
 * map.
 */
#include "AmsStore.h"

#include "AmsText.h"

#include <algorithm>
#include <map>
#include <set>
#include <strings.h>

namespace {

// Names are unique under COLLATE NOCASE, so they must differ in more than ASCII case. The partial
// index makes hostname and port unique only among servers with an empty deleted_time, so deleted
// servers may share an address. Child tables cascade on delete, but rules point at schedules and
// date lists without a cascade; this is why deleting a schedule or list checks for rules that use
// it first. The INSERT OR IGNORE rows seed defaults once and leave later values alone when the
// schema runs again.
const char *SCHEMA = R"sql(
PRAGMA foreign_keys = ON;
CREATE TABLE IF NOT EXISTS meta(
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS izo_servers(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    hostname TEXT NOT NULL,
    port INTEGER NOT NULL,
    username TEXT NOT NULL,
    password TEXT NOT NULL,
    deleted_time TEXT NOT NULL DEFAULT '',
    connect_failed INTEGER NOT NULL DEFAULT 0,
    tz_name TEXT,
    tz_offset INTEGER,
    tz_dst INTEGER);
CREATE UNIQUE INDEX IF NOT EXISTS izo_servers_address
    ON izo_servers(hostname COLLATE NOCASE, port) WHERE deleted_time = '';
CREATE TABLE IF NOT EXISTS cameras(
    server_id INTEGER NOT NULL REFERENCES izo_servers(id) ON DELETE CASCADE,
    channel_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    PRIMARY KEY(server_id, channel_id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS users(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    username TEXT NOT NULL UNIQUE COLLATE NOCASE,
    password TEXT NOT NULL,
    enabled INTEGER NOT NULL,
    permissions INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS ack_states(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    enabled INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS db_properties(
    id INTEGER PRIMARY KEY CHECK(id = 1),
    hostname TEXT NOT NULL,
    port INTEGER NOT NULL,
    min_free_disk_space INTEGER NOT NULL,
    keep_records_days INTEGER NOT NULL,
    db_maintenance_time INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS date_lists(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    is_holiday INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS date_entries(
    list_id INTEGER NOT NULL REFERENCES date_lists(id) ON DELETE CASCADE,
    date TEXT NOT NULL,
    description TEXT NOT NULL,
    PRIMARY KEY(list_id, date)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS schedules(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE);
CREATE TABLE IF NOT EXISTS schedule_entries(
    schedule_id INTEGER NOT NULL REFERENCES schedules(id) ON DELETE CASCADE,
    day INTEGER NOT NULL,
    start_minute INTEGER NOT NULL,
    end_minute INTEGER NOT NULL,
    PRIMARY KEY(schedule_id, day, start_minute)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS rules(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    state INTEGER NOT NULL,
    type INTEGER NOT NULL,
    tz_sel INTEGER NOT NULL,
    hours INTEGER NOT NULL,
    start_time TEXT NOT NULL,
    end_time TEXT NOT NULL,
    schedule_id INTEGER REFERENCES schedules(id),
    date_list_id INTEGER REFERENCES date_lists(id));
CREATE INDEX IF NOT EXISTS rules_schedule ON rules(schedule_id);
CREATE INDEX IF NOT EXISTS rules_date_list ON rules(date_list_id);
CREATE TABLE IF NOT EXISTS rule_exception_times(
    rule_id INTEGER NOT NULL REFERENCES rules(id) ON DELETE CASCADE,
    start_minute INTEGER NOT NULL,
    end_minute INTEGER NOT NULL,
    PRIMARY KEY(rule_id, start_minute)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS rule_cameras(
    rule_id INTEGER NOT NULL REFERENCES rules(id) ON DELETE CASCADE,
    server_id INTEGER NOT NULL,
    channel_id INTEGER NOT NULL,
    PRIMARY KEY(rule_id, server_id, channel_id)) WITHOUT ROWID;
INSERT OR IGNORE INTO db_properties VALUES(1, 'localhost', 3306, 10000, 60, 0);
INSERT OR IGNORE INTO meta VALUES('ams_tz_name', 'GMT');
INSERT OR IGNORE INTO meta VALUES('ams_tz_offset', '0');
INSERT OR IGNORE INTO meta VALUES('ams_tz_dst', '0');
)sql";

// Throws an AmsError with the given status. Every refusal goes through it, so the open
// transaction's destructor rolls back.
[[noreturn]] void refuse(int status, const std::string &detail) { throw AmsError(status, detail); }

std::string trimmed(const std::string &text)
{
    // Text made only of spaces, tabs and line ends trims to empty; "  ab \n" trims to "ab".
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

void checkName(const std::string &name, size_t maxBytes, const char *what)
{
    // Only the emptiness test uses the trimmed text. The byte limit applies to the name as given,
    // and callers store it untrimmed, so " a " passes and keeps its spaces.
    if (trimmed(name).empty())
        refuse(WK_BAD_PARAMETER, std::string(what) + " cannot be empty");
    if (name.size() > maxBytes)
        refuse(WK_BAD_PARAMETER, std::string(what) + " is longer than " + std::to_string(maxBytes) +
                                     " bytes");
}

// strcasecmp folds ASCII case only, matching the NOCASE collation of the name columns.
bool sameText(const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

const char *kindName(bool isHoliday) { return isHoliday ? "holiday" : "exception"; }

} // namespace

bool AmsDateListChangeResult::haveFailures() const
{
    // An absent changeParams counts as no failure. Otherwise any item with a non-zero status makes
    // the whole result failed.
    auto failed = [](const AmsItemResult &item) { return item.status != 0; };
    return (changeParams && changeParams->status != 0) ||
           std::any_of(changeDates.begin(), changeDates.end(), failed) ||
           std::any_of(addDates.begin(), addDates.end(), failed) ||
           std::any_of(deleteDates.begin(), deleteDates.end(), failed);
}

AmsStore::AmsStore(const std::string &path) : m_db(path)
{
    // A write is answered only after its transaction has committed, so a
    // client that got the answer must find the change after any crash. WAL
    // alone survives the end of the process (the log is in the kernel's
    // hands before COMMIT returns); synchronous = FULL also syncs the log at
    // every commit, so the promise holds through a power cut or a kernel
    // crash as well. Writes are rare, and reads never wait for the sync:
    // they have connections of their own (below).
    m_db.exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;");
    createSchema();
    // Readers of their own only where WAL lets them read beside a writer; an
    // in-memory database exists for its one connection alone.
    bool wal = false;
    {
        // The requested mode is not always granted, so the mode in effect is read back instead of
        // assumed.
        AmsSqlStatement mode(m_db, "PRAGMA journal_mode");
        wal = mode.step() && mode.text(0) == "wal";
    }
    // An empty path opens a temporary database private to its connection, so, like :memory:, it
    // cannot be shared with reader connections.
    if (wal && path != ":memory:" && !path.empty()) {
        for (size_t i = 0; i < READER_CONNECTIONS; ++i)
            m_readers.push_back(std::make_unique<AmsSqlDb>(path, true));
        // m_readerBusy runs parallel to m_readers: one flag per connection, all free at start.
        m_readerBusy.assign(m_readers.size(), false);
    }
}

AmsStore::Reader::Reader(AmsStore &store) : m_store(store)
{
    // Without reader connections, the read holds the writer mutex for the Reader's whole life, so
    // it never interleaves with a write. The unique_lock member releases the mutex on destruction.
    if (store.m_readers.empty()) {
        m_writerLock = std::unique_lock(store.m_mutex);
        m_db = &store.m_db;
        return;
    }
    std::unique_lock lock(store.m_readersMutex);
    // The predicate records the first free slot in m_slot as it tests. When every flag is set,
    // m_slot ends one past the last and the wait goes on until a destructor frees a slot and
    // notifies.
    store.m_readerFreed.wait(lock, [&] {
        auto free = std::find(store.m_readerBusy.begin(), store.m_readerBusy.end(), false);
        m_slot = static_cast<size_t>(free - store.m_readerBusy.begin());
        return free != store.m_readerBusy.end();
    });
    store.m_readerBusy[m_slot] = true;
    m_db = store.m_readers[m_slot].get();
    // The pool mutex is released before BEGIN so other readers can claim slots while this one
    // opens its transaction.
    lock.unlock();
    // An explicit transaction makes every query of this read see the same snapshot, so parent rows
    // and child rows read by separate statements agree.
    if (sqlite3_exec(m_db->handle(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::string reason = sqlite3_errmsg(m_db->handle());
        {
            std::lock_guard relock(store.m_readersMutex);
            store.m_readerBusy[m_slot] = false;
        }
        store.m_readerFreed.notify_one();
        throw AmsError(WK_DB_ACCESS_ERROR, reason);
    }
}

AmsStore::Reader::~Reader()
{
    // A Reader on the writer connection has no transaction or slot of its own; its lock is
    // released by the member's destructor.
    if (m_writerLock.owns_lock())
        return;
    // Ends the read transaction (every statement of the read has been
    // finalised by now), so that checkpoints can pass what it saw.
    if (sqlite3_exec(m_db->handle(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(m_db->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    {
        std::lock_guard lock(m_store.m_readersMutex);
        m_store.m_readerBusy[m_slot] = false;
    }
    m_store.m_readerFreed.notify_one();
}

void AmsStore::createSchema() { m_db.exec(SCHEMA); }

bool AmsStore::isEmpty()
{
    // Only the 'seeded' key written by markSeeded counts. A fresh schema already holds the time
    // zone rows in meta yet still reads as empty.
    Reader reader(*this);
    AmsSqlDb &db = reader.db();
    AmsSqlStatement query(db, "SELECT 1 FROM meta WHERE key = 'seeded'");
    return !query.step();
}

void AmsStore::restoreFrom(AmsStore &image)
{
    // scoped_lock takes both writer mutexes without deadlock, whatever order two stores restore
    // each other in.
    std::scoped_lock lock(m_mutex, image.m_mutex);
    sqlite3_backup *backup = sqlite3_backup_init(m_db.handle(), "main", image.m_db.handle(), "main");
    if (!backup)
        m_db.fail(sqlite3_errcode(m_db.handle()));
    // A page count of -1 copies every page of the image's main database in one step, replacing
    // this database's contents.
    sqlite3_backup_step(backup, -1);
    int rc = sqlite3_backup_finish(backup);
    if (rc != SQLITE_OK)
        m_db.fail(rc);
}

void AmsStore::markSeeded()
{
    // INSERT OR REPLACE makes repeated calls leave a single 'seeded' row.
    m_db.exec("INSERT OR REPLACE INTO meta VALUES('seeded', '1')");
}

bool AmsStore::exists(const char *sql, long long id)
{
    // Runs on the writer connection, so callers hold m_mutex and normally an open transaction. The
    // id is bound as the first parameter, and true means at least one row matched.
    AmsSqlStatement query(m_db, sql);
    query.bind(1, id);
    return query.step();
}

// ---- reads ------------------------------------------------------------------

AmsIzoServer AmsStore::readServer(AmsSqlStatement &row)
{
    // Column positions follow SERVER_COLUMNS. The time zone is filled only when tz_name is not
    // NULL, and the offset and DST flag are then read from the same row.
    AmsIzoServer server;
    server.id = row.integer32(0);
    server.name = row.text(1);
    server.hostname = row.text(2);
    server.port = row.integer32(3);
    server.username = row.text(4);
    server.password = row.text(5);
    server.deletedTime = row.text(6);
    server.connectFailed = row.integer(7) != 0;
    if (!row.isNull(8))
        server.timeZone = AmsTimeZone{row.text(8), row.integer32(9), row.integer(10) != 0};
    return server;
}

static const char *SERVER_COLUMNS =
    "SELECT id, name, hostname, port, username, password, deleted_time, connect_failed, tz_name, "
    "tz_offset, tz_dst FROM izo_servers";

std::vector<AmsCamera> AmsStore::readCameras(AmsSqlDb &db, int serverId)
{
    std::vector<AmsCamera> cameras;
    AmsSqlStatement query(db, "SELECT channel_id, name FROM cameras WHERE server_id = ? "
                              "ORDER BY channel_id");
    query.bind(1, serverId);
    while (query.step())
        cameras.push_back({query.integer32(0), query.text(1)});
    return cameras;
}

std::vector<AmsIzoServer> AmsStore::servers(bool withCameras)
{
    Reader reader(*this);
    AmsSqlDb &db = reader.db();
    std::vector<AmsIzoServer> result;
    // Maps a server id to its position in result. For example, ids 3 and 7 give {3: 0, 7: 1}, so a
    // camera row of server 7 is appended to result[1]. Camera rows whose server was not read are
    // skipped.
    std::map<int, size_t> index;
    // The temporary string lives until the end of the full expression, long enough for the
    // constructor to prepare it.
    AmsSqlStatement query(db, (std::string(SERVER_COLUMNS) + " ORDER BY id").c_str());
    while (query.step()) {
        result.push_back(readServer(query));
        index[result.back().id] = result.size() - 1;
    }
    // With withCameras false, each cameras list stays empty and the second query is never
    // prepared.
    if (!withCameras)
        return result;
    AmsSqlStatement cameras(db, "SELECT server_id, channel_id, name FROM cameras "
                                "ORDER BY server_id, channel_id");
    while (cameras.step()) {
        auto it = index.find(cameras.integer32(0));
        if (it != index.end())
            result[it->second].cameras.push_back({cameras.integer32(1), cameras.text(2)});
    }
    return result;
}

std::optional<AmsIzoServer> AmsStore::server(int id)
{
    Reader reader(*this);
    AmsSqlDb &db = reader.db();
    AmsSqlStatement query(db, (std::string(SERVER_COLUMNS) + " WHERE id = ?").c_str());
    query.bind(1, id);
    if (!query.step())
        return std::nullopt;
    AmsIzoServer result = readServer(query);
    // The cameras are read through the same Reader, so they come from the same snapshot as the
    // server row.
    result.cameras = readCameras(db, id);
    return result;
}

static AmsUser readUser(AmsSqlStatement &row)
{
    // Column order is id, username, password, enabled, permissions, shared by the three user
    // queries.
    return AmsUser{row.integer32(0), row.text(1), row.text(2), row.integer(3) != 0,
                   static_cast<unsigned>(row.integer(4))};
}

std::optional<AmsUser> AmsStore::findUser(const std::string &name)
{
    Reader reader(*this);
    AmsSqlDb &db = reader.db();
    AmsSqlStatement query(db, "SELECT id, username, password, enabled, permissions FROM users "
                              "WHERE username = ?");
    // username is a NOCASE column, so the lookup ignores ASCII case.
    query.bind(1, name);
    if (!query.step())
        return std::nullopt;
    return readUser(query);
}

std::optional<AmsUser> AmsStore::user(int id)
{
    Reader reader(*this);
    AmsSqlDb &db = reader.db();
    AmsSqlStatement query(db, "SELECT id, username, password, enabled, permissions FROM users "
                              "WHERE id = ?");
    query.bind(1, id);
    if (!query.step())
        return std::nullopt;
    return readUser(query);
}

std::vector<AmsUser> AmsStore::users()
{
    Reader reader(*this);
    AmsSqlDb &db = reader.db();
    std::vector<AmsUser> result;
    AmsSqlStatement query(db, "SELECT id, username, password, enabled, permissions FROM users "
                              "ORDER BY id");
    while (query.step())
        result.push_back(readUser(query));
    return result;
}

std::vector<AmsAckState> AmsStore::ackStates()
{
    Reader reader(*this);
    AmsSqlDb &db = reader.db();
    std::vector<AmsAckState> result;
    AmsSqlStatement query(db, "SELECT id, name, enabled FROM ack_states ORDER BY id");
    while (query.step())
        result.push_back({query.integer32(0), query.text(1), query.integer(2) != 0});
    return result;
}

AmsDbProperties AmsStore::dbProperties()
{
    Reader reader(*this);
    AmsSqlDb &db = reader.db();
    AmsSqlStatement query(db, "SELECT hostname, port, min_free_disk_space, keep_records_days, "
                              "db_maintenance_time FROM db_properties WHERE id = 1");
    AmsDbProperties result;
    // Without the id = 1 row, the result stays default-constructed; the schema inserts that row on
    // creation.
    if (query.step())
        result = {query.text(0), query.integer32(1), query.integer32(2), query.integer32(3),
                  query.integer32(4)};
    return result;
}

AmsTimeZone AmsStore::readAmsTimeZone(AmsSqlDb &db)
{
    AmsTimeZone zone;
    // In LIKE the underscore matches any one character, so the pattern can match more than the
    // three keys; the exact comparisons below keep only those. Missing keys leave the AmsTimeZone
    // defaults, and std::stoi throws on an offset that is not a number.
    AmsSqlStatement query(db, "SELECT key, value FROM meta WHERE key LIKE 'ams_tz_%'");
    while (query.step()) {
        std::string key = query.text(0);
        std::string value = query.text(1);
        if (key == "ams_tz_name")
            zone.name = value;
        else if (key == "ams_tz_offset")
            zone.gmtOffset = std::stoi(value);
        else if (key == "ams_tz_dst")
            zone.inDst = value == "1";
    }
    return zone;
}

AmsTimeZone AmsStore::amsTimeZone()
{
    Reader reader(*this);
    return readAmsTimeZone(reader.db());
}

std::optional<AmsDateList> AmsStore::readDateList(AmsSqlDb &db, int id)
{
    AmsSqlStatement query(db, "SELECT name, is_holiday FROM date_lists WHERE id = ?");
    query.bind(1, id);
    // nullopt means no list has that id. An existing list with no dates comes back with an empty
    // dates vector.
    if (!query.step())
        return std::nullopt;
    AmsDateList list{id, query.text(0), query.integer(1) != 0, {}};
    AmsSqlStatement dates(db, "SELECT date, description FROM date_entries WHERE list_id = ? "
                              "ORDER BY date");
    dates.bind(1, id);
    while (dates.step())
        list.dates.push_back({dates.text(0), dates.text(1)});
    return list;
}

std::vector<AmsDateList> AmsStore::dateLists()
{
    Reader reader(*this);
    AmsSqlDb &db = reader.db();
    std::vector<AmsDateList> result;
    std::map<int, size_t> index;
    AmsSqlStatement query(db, "SELECT id, name, is_holiday FROM date_lists ORDER BY id");
    while (query.step()) {
        result.push_back({query.integer32(0), query.text(1), query.integer(2) != 0, {}});
        index[result.back().id] = result.size() - 1;
    }
    AmsSqlStatement dates(db, "SELECT list_id, date, description FROM date_entries "
                              "ORDER BY list_id, date");
    while (dates.step()) {
        auto it = index.find(dates.integer32(0));
        if (it != index.end())
            result[it->second].dates.push_back({dates.text(1), dates.text(2)});
    }
    return result;
}

static AmsScheduleEntry entryFromMinutes(int day, int start, int end)
{
    // Splits stored minutes of the day: start 615 becomes 10 and 15, and end 1439 becomes 23 and
    // 59.
    return AmsScheduleEntry{day, start / 60, start % 60, end / 60, end % 60};
}

std::vector<AmsSchedule> AmsStore::schedules()
{
    Reader reader(*this);
    AmsSqlDb &db = reader.db();
    std::vector<AmsSchedule> result;
    std::map<int, size_t> index;
    AmsSqlStatement query(db, "SELECT id, name FROM schedules ORDER BY id");
    while (query.step()) {
        result.push_back({query.integer32(0), query.text(1), {}});
        index[result.back().id] = result.size() - 1;
    }
    AmsSqlStatement entries(db, "SELECT schedule_id, day, start_minute, end_minute "
                                "FROM schedule_entries ORDER BY schedule_id, day, start_minute");
    while (entries.step()) {
        auto it = index.find(entries.integer32(0));
        if (it != index.end())
            result[it->second].entries.push_back(
                entryFromMinutes(entries.integer32(1), entries.integer32(2), entries.integer32(3)));
    }
    return result;
}

static const char *RULE_COLUMNS = "SELECT id, name, state, type, tz_sel, hours, start_time, end_time, "
                                  "schedule_id, date_list_id FROM rules";

AmsRule AmsStore::readRule(AmsSqlStatement &row)
{
    AmsRule rule;
    rule.id = row.integer32(0);
    rule.name = row.text(1);
    rule.state = row.integer32(2);
    rule.type = row.integer32(3);
    rule.tzSel = row.integer32(4);
    rule.hours = row.integer32(5);
    rule.startTime = row.text(6);
    rule.endTime = row.text(7);
    // NULL schedule or list ids read as 0, the value bindRule turns back into NULL.
    rule.scheduleId = row.isNull(8) ? 0 : row.integer32(8);
    rule.dateListId = row.isNull(9) ? 0 : row.integer32(9);
    return rule;
}

void AmsStore::readRuleDetails(AmsSqlDb &db, AmsRule &rule)
{
    AmsSqlStatement times(db, "SELECT start_minute, end_minute FROM rule_exception_times "
                              "WHERE rule_id = ? ORDER BY start_minute");
    times.bind(1, rule.id);
    while (times.step())
        rule.exceptionTimes.push_back(entryFromMinutes(0, times.integer32(0), times.integer32(1)));
    AmsSqlStatement cameras(db, "SELECT server_id, channel_id FROM rule_cameras WHERE rule_id = ? "
                                "ORDER BY server_id, channel_id");
    cameras.bind(1, rule.id);
    while (cameras.step())
        rule.cameras.emplace_back(cameras.integer32(0), cameras.integer32(1));
}

std::vector<AmsRule> AmsStore::rules()
{
    Reader reader(*this);
    AmsSqlDb &db = reader.db();
    std::vector<AmsRule> result;
    std::map<int, size_t> index;
    // Rules, their exception times and their cameras come from three ordered queries joined
    // through the index map, as in servers().
    AmsSqlStatement query(db, (std::string(RULE_COLUMNS) + " ORDER BY id").c_str());
    while (query.step()) {
        result.push_back(readRule(query));
        index[result.back().id] = result.size() - 1;
    }
    AmsSqlStatement times(db, "SELECT rule_id, start_minute, end_minute FROM rule_exception_times "
                              "ORDER BY rule_id, start_minute");
    while (times.step()) {
        auto it = index.find(times.integer32(0));
        if (it != index.end())
            result[it->second].exceptionTimes.push_back(
                entryFromMinutes(0, times.integer32(1), times.integer32(2)));
    }
    AmsSqlStatement cameras(db, "SELECT rule_id, server_id, channel_id FROM rule_cameras "
                                "ORDER BY rule_id, server_id, channel_id");
    while (cameras.step()) {
        auto it = index.find(cameras.integer32(0));
        if (it != index.end())
            result[it->second].cameras.emplace_back(cameras.integer32(1), cameras.integer32(2));
    }
    return result;
}

std::optional<AmsRule> AmsStore::rule(int id)
{
    Reader reader(*this);
    AmsSqlDb &db = reader.db();
    AmsSqlStatement query(db, (std::string(RULE_COLUMNS) + " WHERE id = ?").c_str());
    query.bind(1, id);
    if (!query.step())
        return std::nullopt;
    AmsRule result = readRule(query);
    readRuleDetails(db, result);
    return result;
}

// ---- Izo servers --------------------------------------------------------------

static void checkServerFields(const AmsIzoServer &server)
{
    // Name, hostname and username must be non-blank and within their byte limits. The password may
    // be empty but is at most 255 bytes.
    checkName(server.name, 128, "the server display name");
    checkName(server.hostname, 255, "the hostname");
    if (server.port < 1 || server.port > 65535)
        refuse(WK_BAD_PARAMETER, "port " + std::to_string(server.port) + " is not 1 to 65535");
    checkName(server.username, 255, "the Izo server username");
    if (server.password.size() > 255)
        refuse(WK_BAD_PARAMETER, "the Izo server password is longer than 255 bytes");
}

static void checkServerUnique(AmsSqlDb &db, const std::string &name, const std::string &hostname,
                              int port, int selfId, bool checkAddress)
{
    // selfId excludes the row being changed; new servers pass 0, which no AUTOINCREMENT id takes.
    // The name must be unique among deleted servers too, as its column constraint demands. The
    // address test covers only active servers and is skipped when checkAddress is false.
    AmsSqlStatement byName(db, "SELECT 1 FROM izo_servers WHERE name = ? AND id <> ?");
    byName.bind(1, name).bind(2, selfId);
    if (byName.step())
        refuse(WK_DUPLICATE_ENTRY, "the server display name \"" + name + "\" is already in use");
    if (!checkAddress)
        return;
    AmsSqlStatement byAddress(db, "SELECT 1 FROM izo_servers WHERE hostname = ? COLLATE NOCASE "
                                  "AND port = ? AND deleted_time = '' AND id <> ?");
    byAddress.bind(1, hostname).bind(2, port).bind(3, selfId);
    if (byAddress.step())
        refuse(WK_DUPLICATE_ENTRY, "an active server already uses " + hostname + ":" +
                                       std::to_string(port));
}

void AmsStore::insertDemoCameras(int serverId, int count, const char *prefix)
{
    AmsSqlStatement insert(m_db, "INSERT INTO cameras(server_id, channel_id, name) VALUES(?, ?, ?)");
    // Channels run from 1 to count, each named prefix, a space and the number, e.g. "Camera 3".
    // The rows join the caller's open transaction.
    for (int channel = 1; channel <= count; ++channel) {
        insert.bind(1, serverId).bind(2, channel).bind(3, std::string(prefix) + " " +
                                                              std::to_string(channel));
        insert.run();
    }
}

int AmsStore::addServer(const AmsIzoServer &server)
{
    std::lock_guard lock(m_mutex);
    checkServerFields(server);
    AmsSqlTransaction transaction(m_db);
    // The checks run inside the transaction, so no other connection can take the name or address
    // between check and insert.
    checkServerUnique(m_db, server.name, server.hostname, server.port, 0, true);
    // A new server starts with a copy of the AMS time zone in its own columns; setAmsTimeZone
    // later leaves those columns as they are.
    AmsTimeZone zone = readAmsTimeZone(m_db);
    AmsSqlStatement insert(m_db, "INSERT INTO izo_servers(name, hostname, port, username, password, "
                                 "tz_name, tz_offset, tz_dst) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, server.name).bind(2, server.hostname).bind(3, server.port);
    insert.bind(4, server.username).bind(5, server.password);
    insert.bind(6, zone.name).bind(7, zone.gmtOffset).bind(8, zone.inDst);
    insert.run();
    // Read right after the server insert and before the camera inserts, so it is the new server's
    // id.
    int id = static_cast<int>(m_db.lastInsertId());
    // Every new server gets eight demo cameras, channels 1 to 8.
    insertDemoCameras(id, 8, "Camera");
    transaction.commit();
    return id;
}

void AmsStore::changeServer(const AmsIzoServer &server, const std::optional<std::string> &password)
{
    std::lock_guard lock(m_mutex);
    // Validation runs on a copy carrying the password that will be stored, so a new password is
    // held to the same limit.
    AmsIzoServer checked = server;
    if (password)
        checked.password = *password;
    checkServerFields(checked);
    AmsSqlTransaction transaction(m_db);
    AmsSqlStatement current(m_db, "SELECT deleted_time FROM izo_servers WHERE id = ?");
    current.bind(1, server.id);
    if (!current.step())
        refuse(WK_NOT_FOUND, "no Izo server with id " + std::to_string(server.id));
    // An empty deleted_time marks an active server. A deleted one is changed without the address
    // test, since the partial index ignores it.
    bool active = current.text(0).empty();
    checkServerUnique(m_db, server.name, server.hostname, server.port, server.id, active);
    AmsSqlStatement update(m_db, "UPDATE izo_servers SET name = ?, hostname = ?, port = ?, "
                                 "username = ?, password = COALESCE(?, password) WHERE id = ?");
    update.bind(1, server.name).bind(2, server.hostname).bind(3, server.port);
    update.bind(4, server.username);
    if (password)
        update.bind(5, *password);
    else
        update.bindNull(5);
    update.bind(6, server.id);
    update.run();
    transaction.commit();
}

void AmsStore::deleteServer(int id, int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    AmsSqlTransaction transaction(m_db);
    if (!exists("SELECT 1 FROM izo_servers WHERE id = ?", id))
        refuse(WK_NOT_FOUND, "no Izo server with id " + std::to_string(id));
    // Deletion only stamps deleted_time; the row and its cameras stay. The deleted_time = ''
    // condition keeps the first stamp when a deleted server is deleted again.
    AmsSqlStatement update(m_db, "UPDATE izo_servers SET deleted_time = ? "
                                 "WHERE id = ? AND deleted_time = ''");
    update.bind(1, ams_format_timestamp(nowMs)).bind(2, id);
    update.run();
    transaction.commit();
}

void AmsStore::restoreServer(int id)
{
    std::lock_guard lock(m_mutex);
    AmsSqlTransaction transaction(m_db);
    AmsSqlStatement current(m_db, "SELECT name, hostname, port FROM izo_servers WHERE id = ?");
    current.bind(1, id);
    if (!current.step())
        refuse(WK_NOT_FOUND, "no Izo server with id " + std::to_string(id));
    // The server's own name and address are checked against other active servers before
    // deleted_time is cleared, so a restore cannot create an address clash.
    checkServerUnique(m_db, current.text(0), current.text(1), current.integer32(2), id, true);
    AmsSqlStatement update(m_db, "UPDATE izo_servers SET deleted_time = '' WHERE id = ?");
    update.bind(1, id);
    update.run();
    transaction.commit();
}

void AmsStore::setConnectFailed(int id, bool failed)
{
    std::lock_guard lock(m_mutex);
    AmsSqlTransaction transaction(m_db);
    if (!exists("SELECT 1 FROM izo_servers WHERE id = ?", id))
        refuse(WK_NOT_FOUND, "no Izo server with id " + std::to_string(id));
    AmsSqlStatement update(m_db, "UPDATE izo_servers SET connect_failed = ? WHERE id = ?");
    update.bind(1, failed).bind(2, id);
    update.run();
    transaction.commit();
}

void AmsStore::setServerTimeZone(int id, const std::optional<AmsTimeZone> &zone)
{
    std::lock_guard lock(m_mutex);
    AmsSqlTransaction transaction(m_db);
    if (!exists("SELECT 1 FROM izo_servers WHERE id = ?", id))
        refuse(WK_NOT_FOUND, "no Izo server with id " + std::to_string(id));
    AmsSqlStatement update(m_db, "UPDATE izo_servers SET tz_name = ?, tz_offset = ?, tz_dst = ? "
                                 "WHERE id = ?");
    // nullopt stores NULL in all three zone columns, which readServer reads back as no time zone.
    if (zone)
        update.bind(1, zone->name).bind(2, zone->gmtOffset).bind(3, zone->inDst);
    else
        update.bindNull(1).bindNull(2).bindNull(3);
    update.bind(4, id);
    update.run();
    transaction.commit();
}

void AmsStore::setCameras(int id, const std::vector<AmsCamera> &cameras)
{
    std::lock_guard lock(m_mutex);
    std::set<int> channels;
    // Duplicate channels are refused before the transaction opens. The table's primary key would
    // reject them too, but with SQLite's message.
    for (const AmsCamera &camera : cameras)
        if (!channels.insert(camera.channelId).second)
            refuse(WK_DUPLICATE_ENTRY, "channel " + std::to_string(camera.channelId) + " listed twice");
    AmsSqlTransaction transaction(m_db);
    if (!exists("SELECT 1 FROM izo_servers WHERE id = ?", id))
        refuse(WK_NOT_FOUND, "no Izo server with id " + std::to_string(id));
    // The list replaces the server's cameras: every row is deleted first, so an empty vector
    // leaves the server with none.
    AmsSqlStatement remove(m_db, "DELETE FROM cameras WHERE server_id = ?");
    remove.bind(1, id);
    remove.run();
    AmsSqlStatement insert(m_db, "INSERT INTO cameras(server_id, channel_id, name) VALUES(?, ?, ?)");
    for (const AmsCamera &camera : cameras) {
        insert.bind(1, id).bind(2, camera.channelId).bind(3, camera.name);
        // Rows go in the given order under the same transaction, so an insert failure also rolls
        // back the delete.
        insert.run();
    }
    transaction.commit();
}

void AmsStore::setAmsTimeZone(const AmsTimeZone &zone)
{
    std::lock_guard lock(m_mutex);
    AmsSqlTransaction transaction(m_db);
    AmsSqlStatement update(m_db, "INSERT OR REPLACE INTO meta VALUES(?, ?)");
    // One statement serves all three keys; run() resets it and clears its bindings between rows.
    // The offset is stored as decimal text, which readAmsTimeZone parses back.
    update.bind(1, "ams_tz_name").bind(2, zone.name);
    update.run();
    update.bind(1, "ams_tz_offset").bind(2, std::to_string(zone.gmtOffset));
    update.run();
    update.bind(1, "ams_tz_dst").bind(2, zone.inDst ? "1" : "0");
    update.run();
    transaction.commit();
}

// ---- users ----------------------------------------------------------------

static void checkPassword(const std::string &password)
{
    // Both limits count bytes, not characters.
    if (password.empty() || password.size() > 120)
        refuse(WK_BAD_PASSWORD, "a password must have 1 to 120 bytes");
}

void AmsStore::insertUser(const AmsUser &user)
{
    AmsSqlStatement insert(m_db, "INSERT INTO users(username, password, enabled, permissions) "
                                 "VALUES(?, ?, ?, ?)");
    insert.bind(1, user.username).bind(2, user.password).bind(3, user.enabled);
    // Bits outside AMS_PERM_ALL are dropped before storing.
    insert.bind(4, static_cast<long long>(user.permissions & AMS_PERM_ALL));
    insert.run();
}

int AmsStore::addUser(const AmsUser &user)
{
    std::lock_guard lock(m_mutex);
    checkName(user.username, 120, "the username");
    checkPassword(user.password);
    AmsSqlTransaction transaction(m_db);
    // The NOCASE column makes this catch names that differ only in ASCII case. A clash gets its
    // own username status rather than the generic duplicate one.
    AmsSqlStatement byName(m_db, "SELECT 1 FROM users WHERE username = ?");
    byName.bind(1, user.username);
    if (byName.step())
        refuse(WK_USERNAME_IN_USE, "the username \"" + user.username + "\" is already in use");
    insertUser(user);
    int id = static_cast<int>(m_db.lastInsertId());
    transaction.commit();
    return id;
}

void AmsStore::changeUser(const UserChange &change)
{
    std::lock_guard lock(m_mutex);
    if (change.addPermissions & change.removePermissions)
        refuse(WK_BAD_PARAMETER, "a permission is both granted and removed");
    if (change.password)
        checkPassword(*change.password);
    if (change.newUsername)
        checkName(*change.newUsername, 120, "the new username");
    AmsSqlTransaction transaction(m_db);
    AmsSqlStatement current(m_db, "SELECT username, permissions FROM users WHERE id = ?");
    current.bind(1, change.id);
    if (!current.step())
        refuse(WK_NOT_FOUND, "no user with id " + std::to_string(change.id));
    // The caller must also give the user's current name, compared without ASCII case; a mismatch
    // is reported as not found.
    if (!sameText(current.text(0), change.username))
        refuse(WK_NOT_FOUND, "user " + std::to_string(change.id) + " is not named \"" +
                                 change.username + "\"");
    // Adds, then removes, then masks. Stored 0b0101 with add 0b0010 and remove 0b0100 gives
    // (0b0101 | 0b0010) & ~0b0100 = 0b0011, before the AMS_PERM_ALL mask.
    unsigned permissions = (static_cast<unsigned>(current.integer(1)) | change.addPermissions) &
                           ~change.removePermissions & AMS_PERM_ALL;
    std::string name = current.text(0);
    if (change.newUsername) {
        AmsSqlStatement byName(m_db, "SELECT 1 FROM users WHERE username = ? AND id <> ?");
        byName.bind(1, *change.newUsername).bind(2, change.id);
        if (byName.step())
            refuse(WK_USERNAME_IN_USE,
                   "the username \"" + *change.newUsername + "\" is already in use");
        name = *change.newUsername;
    }
    AmsSqlStatement update(m_db, "UPDATE users SET username = ?, enabled = ?, permissions = ?, "
                                 "password = COALESCE(?, password) WHERE id = ?");
    // enabled is always written. The password column keeps its value when the fourth parameter is
    // NULL.
    update.bind(1, name).bind(2, change.enabled).bind(3, static_cast<long long>(permissions));
    if (change.password)
        update.bind(4, *change.password);
    else
        update.bindNull(4);
    update.bind(5, change.id);
    update.run();
    // Nobody could administer the AMS any more: refuse.
    AmsSqlStatement admins(m_db, "SELECT COUNT(*) FROM users WHERE enabled <> 0 AND "
                                 "(permissions & 1) <> 0");
    // The count is taken after the update, inside the same transaction, so a refusal here rolls
    // the update back.
    admins.step();
    if (admins.integer(0) == 0)
        refuse(WK_NOT_AUTHORIZED_TO_CHANGE, "the last enabled administrator cannot be disabled "
                                            "or lose the ADMIN permission");
    transaction.commit();
}

void AmsStore::ensureAdmin(const std::string &user, const std::string &password)
{
    std::lock_guard lock(m_mutex);
    checkName(user, 120, "the administrator username");
    checkPassword(password);
    AmsSqlTransaction transaction(m_db);
    // Matching by username ignores ASCII case through the column's NOCASE collation, and the
    // password is overwritten on every call.
    AmsSqlStatement update(m_db, "UPDATE users SET password = ?, enabled = 1, permissions = 127 "
                                 "WHERE username = ?");
    update.bind(1, password).bind(2, user);
    update.run();
    // sqlite3_changes reports the rows changed by the UPDATE just run. Zero means no user has that
    // name, so one is inserted with every permission.
    if (sqlite3_changes(m_db.handle()) == 0)
        insertUser(AmsUser{0, user, password, true, AMS_PERM_ALL});
    transaction.commit();
}

// ---- acknowledgement states and database properties ---------------------------

int AmsStore::addAckState(const AmsAckState &state)
{
    std::lock_guard lock(m_mutex);
    checkName(state.name, 128, "the acknowledgement state");
    AmsSqlTransaction transaction(m_db);
    AmsSqlStatement byName(m_db, "SELECT 1 FROM ack_states WHERE name = ?");
    byName.bind(1, state.name);
    if (byName.step())
        refuse(WK_DUPLICATE_ENTRY, "the acknowledgement state \"" + state.name + "\" already exists");
    AmsSqlStatement insert(m_db, "INSERT INTO ack_states(name, enabled) VALUES(?, ?)");
    insert.bind(1, state.name).bind(2, state.enabled);
    insert.run();
    // Read right after the insert, before the commit, so it is this state's id.
    int id = static_cast<int>(m_db.lastInsertId());
    transaction.commit();
    return id;
}

void AmsStore::changeAckState(const AmsAckState &state)
{
    std::lock_guard lock(m_mutex);
    checkName(state.name, 128, "the acknowledgement state");
    AmsSqlTransaction transaction(m_db);
    // Existence is checked before name uniqueness, so an unknown id reports not found even when
    // the name also clashes.
    if (!exists("SELECT 1 FROM ack_states WHERE id = ?", state.id))
        refuse(WK_NOT_FOUND, "no acknowledgement state with id " + std::to_string(state.id));
    AmsSqlStatement byName(m_db, "SELECT 1 FROM ack_states WHERE name = ? AND id <> ?");
    byName.bind(1, state.name).bind(2, state.id);
    if (byName.step())
        refuse(WK_DUPLICATE_ENTRY, "the acknowledgement state \"" + state.name + "\" already exists");
    AmsSqlStatement update(m_db, "UPDATE ack_states SET name = ?, enabled = ? WHERE id = ?");
    update.bind(1, state.name).bind(2, state.enabled).bind(3, state.id);
    update.run();
    transaction.commit();
}

void AmsStore::setDbProperties(const DbPropertiesChange &change)
{
    std::lock_guard lock(m_mutex);
    // Each given value must lie in its inclusive range; an absent value is not checked.
    auto check = [](const std::optional<int> &value, int min, int max, const char *name) {
        if (value && (*value < min || *value > max))
            refuse(WK_BAD_PARAMETER, std::string(name) + " " + std::to_string(*value) + " is not " +
                                         std::to_string(min) + " to " + std::to_string(max));
    };
    check(change.minFreeDiskSpace, 1, 100000, "minFreeDiskSpace");
    check(change.keepRecordsDays, 1, 3650, "keepRecordsDays");
    check(change.dbMaintenanceTime, 0, 23, "dbMaintenanceTime");
    // At least one value is needed. Absent ones are bound as NULL and COALESCE keeps the stored
    // value, so a change carrying only keepRecordsDays = 30 alters that column alone. Hostname and
    // port are not changed here.
    if (!change.minFreeDiskSpace && !change.keepRecordsDays && !change.dbMaintenanceTime)
        refuse(WK_BAD_PARAMETER, "no database property given");
    AmsSqlTransaction transaction(m_db);
    AmsSqlStatement update(m_db, "UPDATE db_properties SET "
                                 "min_free_disk_space = COALESCE(?, min_free_disk_space), "
                                 "keep_records_days = COALESCE(?, keep_records_days), "
                                 "db_maintenance_time = COALESCE(?, db_maintenance_time) WHERE id = 1");
    auto bindOptional = [&update](int index, const std::optional<int> &value) {
        if (value)
            update.bind(index, *value);
        else
            update.bindNull(index);
    };
    bindOptional(1, change.minFreeDiskSpace);
    bindOptional(2, change.keepRecordsDays);
    bindOptional(3, change.dbMaintenanceTime);
    update.run();
    transaction.commit();
}

// ---- date lists -------------------------------------------------------------

static std::string checkedDate(const std::string &text)
{
    int year, month, day;
    // The date is returned in the form ams_format_date produces, so differently written inputs for
    // one day store and compare as the same text.
    if (!ams_parse_date(text, &year, &month, &day))
        refuse(WK_BAD_PARAMETER, "bad date \"" + text + "\" (YYYY-MM-DD after 1990 expected)");
    return ams_format_date(year, month, day);
}

static std::string checkedDescription(const std::string &description, const std::string &date)
{
    // An empty description is replaced by the date text itself.
    if (description.empty())
        return date;
    if (description.size() > 128)
        refuse(WK_BAD_PARAMETER, "the description of " + date + " is longer than 128 bytes");
    return description;
}

void AmsStore::checkDateListName(const std::string &name, int selfId)
{
    // Runs on the writer connection; callers hold m_mutex and an open transaction.
    checkName(name, 128, "the list name");
    AmsSqlStatement byName(m_db, "SELECT 1 FROM date_lists WHERE name = ? AND id <> ?");
    byName.bind(1, name).bind(2, selfId);
    if (byName.step())
        refuse(WK_DUPLICATE_ENTRY, "a list named \"" + name + "\" already exists");
}

int AmsStore::createDateList(const AmsDateList &list)
{
    std::lock_guard lock(m_mutex);
    AmsSqlTransaction transaction(m_db);
    // The name check sits inside the transaction because it reads the table. The list and all its
    // dates are written as one unit, so a bad date refuses the whole list.
    checkDateListName(list.name, 0);
    AmsSqlStatement insert(m_db, "INSERT INTO date_lists(name, is_holiday) VALUES(?, ?)");
    insert.bind(1, list.name).bind(2, list.isHoliday);
    insert.run();
    // Taken before any date row is inserted, so it is the new list's id.
    int id = static_cast<int>(m_db.lastInsertId());
    std::set<std::string> seen;
    AmsSqlStatement addDate(m_db, "INSERT INTO date_entries(list_id, date, description) "
                                  "VALUES(?, ?, ?)");
    for (const AmsDateEntry &entry : list.dates) {
        std::string date = checkedDate(entry.date);
        // Duplicates are detected after normalisation, so two spellings of one date collide.
        if (!seen.insert(date).second)
            refuse(WK_DUPLICATE_ENTRY, "the date " + date + " is listed twice");
        addDate.bind(1, id).bind(2, date).bind(3, checkedDescription(entry.description, date));
        addDate.run();
    }
    transaction.commit();
    return id;
}

// Runs one item of a list change; a refusal becomes the item's result.
template <typename F> static AmsItemResult applyItem(F &&apply)
{
    // Only AmsError is turned into a result. Any other exception leaves changeDateList and rolls
    // back the whole change. An empty result means status 0, success.
    try {
        apply();
        return {};
    } catch (const AmsError &error) {
        return {error.status(), error.detail()};
    }
}

AmsDateListChangeResult AmsStore::changeDateList(const AmsDateListChange &change)
{
    std::lock_guard lock(m_mutex);
    AmsSqlTransaction transaction(m_db);
    // Read on the writer connection, so the current kind comes from inside this transaction.
    std::optional<AmsDateList> current = readDateList(m_db, change.id);
    if (!current)
        refuse(WK_NOT_FOUND, "no holiday or exception list with id " + std::to_string(change.id));
    AmsDateListChangeResult result;
    if (change.hasChangeParams) {
        // Item failures are recorded rather than thrown, so the transaction below still commits
        // the items that succeeded; haveFailures tells the caller whether any did not.
        result.changeParams = applyItem([&] {
            if (change.newName)
                checkDateListName(*change.newName, change.id);
            // A kind change is refused only when the kind really differs and a rule points at the
            // list. checkedRule ties each rule type to one kind of list.
            if (change.newIsHoliday && *change.newIsHoliday != current->isHoliday &&
                exists("SELECT 1 FROM rules WHERE date_list_id = ?", change.id))
                refuse(WK_ITEM_IN_USE, std::string("the ") + kindName(current->isHoliday) +
                                           " list is used by rules and cannot change its kind");
            AmsSqlStatement update(m_db, "UPDATE date_lists SET name = COALESCE(?, name), "
                                         "is_holiday = COALESCE(?, is_holiday) WHERE id = ?");
            if (change.newName)
                update.bind(1, *change.newName);
            else
                update.bindNull(1);
            if (change.newIsHoliday)
                update.bind(2, *change.newIsHoliday);
            else
                update.bindNull(2);
            update.bind(3, change.id);
            update.run();
        });
    }
    // Items run in a fixed order: parameters, deletions, additions, then description changes. A
    // date can thus be deleted and added again, or added and then given a new description, in one
    // change.
    for (const std::string &text : change.deleteDates) {
        result.deleteDates.push_back(applyItem([&] {
            std::string date = checkedDate(text);
            AmsSqlStatement remove(m_db, "DELETE FROM date_entries WHERE list_id = ? AND date = ?");
            remove.bind(1, change.id).bind(2, date);
            remove.run();
            // Zero changed rows means the date was not in this list, so the refusal follows a
            // delete that removed nothing.
            if (sqlite3_changes(m_db.handle()) == 0)
                refuse(WK_NOT_FOUND, "the date " + date + " is not in the list");
        }));
    }
    for (const AmsDateEntry &entry : change.addDates) {
        result.addDates.push_back(applyItem([&] {
            std::string date = checkedDate(entry.date);
            std::string description = checkedDescription(entry.description, date);
            AmsSqlStatement present(m_db, "SELECT 1 FROM date_entries WHERE list_id = ? AND date = ?");
            present.bind(1, change.id).bind(2, date);
            // The presence test gives a specific duplicate message; the primary key on list and
            // date would also reject the insert.
            if (present.step())
                refuse(WK_DUPLICATE_ENTRY, "the date " + date + " is already in the list");
            AmsSqlStatement insert(m_db, "INSERT INTO date_entries(list_id, date, description) "
                                         "VALUES(?, ?, ?)");
            insert.bind(1, change.id).bind(2, date).bind(3, description);
            insert.run();
        }));
    }
    for (const AmsDateEntry &entry : change.changeDates) {
        result.changeDates.push_back(applyItem([&] {
            // Only the description changes; the date is the key, and a date not in the list is
            // refused below.
            std::string date = checkedDate(entry.date);
            std::string description = checkedDescription(entry.description, date);
            AmsSqlStatement update(m_db, "UPDATE date_entries SET description = ? "
                                         "WHERE list_id = ? AND date = ?");
            update.bind(1, description).bind(2, change.id).bind(3, date);
            update.run();
            if (sqlite3_changes(m_db.handle()) == 0)
                refuse(WK_NOT_FOUND, "the date " + date + " is not in the list");
        }));
    }
    transaction.commit();
    return result;
}

void AmsStore::deleteDateList(int id)
{
    std::lock_guard lock(m_mutex);
    AmsSqlTransaction transaction(m_db);
    if (!exists("SELECT 1 FROM date_lists WHERE id = ?", id))
        refuse(WK_NOT_FOUND, "no holiday or exception list with id " + std::to_string(id));
    // The rules' reference has no cascade, so a list in use is refused here. Deleting the list
    // cascades to its date entries.
    if (exists("SELECT 1 FROM rules WHERE date_list_id = ?", id))
        refuse(WK_ITEM_IN_USE, "the list " + std::to_string(id) + " is still used by a rule");
    AmsSqlStatement remove(m_db, "DELETE FROM date_lists WHERE id = ?");
    remove.bind(1, id);
    remove.run();
    transaction.commit();
}

// ---- schedules ----------------------------------------------------------------

void AmsStore::checkScheduleEntries(const std::vector<AmsScheduleEntry> &entries, bool exception)
{
    // Works on a copy so the caller's order is kept. The copy is validated entry by entry, then
    // sorted by day and start.
    std::vector<AmsScheduleEntry> sorted = entries;
    for (const AmsScheduleEntry &entry : sorted) {
        if (entry.day < 0 || entry.day > 7)
            refuse(WK_BAD_PARAMETER, "day of week " + std::to_string(entry.day) + " is not 0 to 7");
        if (entry.startHour < 0 || entry.startHour > 23 || entry.endHour < 0 || entry.endHour > 23 ||
            entry.startMinute < 0 || entry.startMinute > 59 || entry.endMinute < 0 ||
            entry.endMinute > 59)
            refuse(WK_BAD_PARAMETER, "a time of day is out of range");
        // A range may start and end on the same minute; only a start after the end is refused.
        if (entry.startKey() > entry.endKey())
            refuse(WK_BAD_PARAMETER, "a range starts at " +
                                         ams_format_hour_minute(entry.startHour, entry.startMinute) +
                                         " after its end " +
                                         ams_format_hour_minute(entry.endHour, entry.endMinute));
    }
    std::sort(sorted.begin(), sorted.end(), [](const AmsScheduleEntry &a, const AmsScheduleEntry &b) {
        return a.day != b.day ? a.day < b.day : a.startKey() < b.startKey();
    });
    // After sorting, checking each entry against its neighbour is enough: if no neighbours
    // overlap, each range ends before the next begins, so none overlap. On one day, 08:00 to 12:00
    // followed by 12:00 to 13:00 is refused because the second start is not after the first end.
    for (size_t i = 1; i < sorted.size(); ++i) {
        const AmsScheduleEntry &previous = sorted[i - 1];
        const AmsScheduleEntry &next = sorted[i];
        // Ends are inclusive minutes: ranges that merely touch overlap.
        if (previous.day == next.day && next.startKey() <= previous.endKey())
            refuse(WK_OVERLAPS,
                   std::string(exception ? "exception time " : "schedule range ") +
                       ams_format_hour_minute(next.startHour, next.startMinute) + " to " +
                       ams_format_hour_minute(next.endHour, next.endMinute) +
                       (exception ? "" : " of day " + std::to_string(next.day)) +
                       " overlaps another");
    }
}

void AmsStore::writeScheduleEntries(int id, const std::vector<AmsScheduleEntry> &entries)
{
    // The schedule's entries are replaced as a whole: all rows are deleted, then the given ones
    // are inserted as start and end keys.
    AmsSqlStatement remove(m_db, "DELETE FROM schedule_entries WHERE schedule_id = ?");
    remove.bind(1, id);
    remove.run();
    AmsSqlStatement insert(m_db, "INSERT INTO schedule_entries(schedule_id, day, start_minute, "
                                 "end_minute) VALUES(?, ?, ?, ?)");
    for (const AmsScheduleEntry &entry : entries) {
        insert.bind(1, id).bind(2, entry.day).bind(3, entry.startKey()).bind(4, entry.endKey());
        insert.run();
    }
}

int AmsStore::createSchedule(const AmsSchedule &schedule)
{
    std::lock_guard lock(m_mutex);
    checkName(schedule.name, 128, "the schedule name");
    // Name and entries are validated before the transaction; only the checks that read the
    // database run inside it.
    checkScheduleEntries(schedule.entries, false);
    AmsSqlTransaction transaction(m_db);
    AmsSqlStatement byName(m_db, "SELECT 1 FROM schedules WHERE name = ?");
    byName.bind(1, schedule.name);
    if (byName.step())
        refuse(WK_DUPLICATE_ENTRY, "a schedule named \"" + schedule.name + "\" already exists");
    AmsSqlStatement insert(m_db, "INSERT INTO schedules(name) VALUES(?)");
    insert.bind(1, schedule.name);
    insert.run();
    int id = static_cast<int>(m_db.lastInsertId());
    writeScheduleEntries(id, schedule.entries);
    transaction.commit();
    return id;
}

void AmsStore::changeSchedule(const AmsSchedule &schedule)
{
    std::lock_guard lock(m_mutex);
    checkName(schedule.name, 128, "the schedule name");
    checkScheduleEntries(schedule.entries, false);
    AmsSqlTransaction transaction(m_db);
    if (!exists("SELECT 1 FROM schedules WHERE id = ?", schedule.id))
        refuse(WK_NOT_FOUND, "no schedule with id " + std::to_string(schedule.id));
    AmsSqlStatement byName(m_db, "SELECT 1 FROM schedules WHERE name = ? AND id <> ?");
    byName.bind(1, schedule.name).bind(2, schedule.id);
    if (byName.step())
        refuse(WK_DUPLICATE_ENTRY, "a schedule named \"" + schedule.name + "\" already exists");
    AmsSqlStatement update(m_db, "UPDATE schedules SET name = ? WHERE id = ?");
    update.bind(1, schedule.name).bind(2, schedule.id);
    update.run();
    writeScheduleEntries(schedule.id, schedule.entries);
    transaction.commit();
}

void AmsStore::deleteSchedule(int id)
{
    std::lock_guard lock(m_mutex);
    AmsSqlTransaction transaction(m_db);
    if (!exists("SELECT 1 FROM schedules WHERE id = ?", id))
        refuse(WK_NOT_FOUND, "no schedule with id " + std::to_string(id));
    // Rules reference schedules without a cascade, so a schedule in use is refused instead of
    // deleted. Its entries cascade away with it.
    if (exists("SELECT 1 FROM rules WHERE schedule_id = ?", id))
        refuse(WK_ITEM_IN_USE, "the schedule " + std::to_string(id) + " is still used by a rule");
    AmsSqlStatement remove(m_db, "DELETE FROM schedules WHERE id = ?");
    remove.bind(1, id);
    remove.run();
    transaction.commit();
}

// ---- rules ----------------------------------------------------------------------

int AmsStore::zoneOffset(const AmsRule &rule)
{
    // The expiry test in checkedRule multiplies the result by 1000 and subtracts it from the
    // current milliseconds. GMT gives 0 and AMS gives the stored AMS offset. Otherwise the result
    // is the largest tz_offset among the servers of the rule's cameras that have one, starting
    // from 0: offsets -18000 and 3600 give 3600, and only negative ones give 0.
    if (rule.tzSel == AMS_ZONE_GMT)
        return 0;
    if (rule.tzSel == AMS_ZONE_AMS)
        return readAmsTimeZone(m_db).gmtOffset;
    if (rule.cameras.empty())
        return 86400;
    int offset = 0;
    AmsSqlStatement zone(m_db, "SELECT tz_offset FROM izo_servers WHERE id = ? AND tz_offset IS NOT NULL");
    for (const auto &camera : rule.cameras) {
        zone.bind(1, camera.first);
        if (zone.step())
            offset = std::max(offset, zone.integer32(0));
        // reset() also clears the binding, and the next camera binds again. A server listed with
        // several channels is queried once per channel.
        zone.reset();
    }
    return offset;
}

AmsRule AmsStore::checkedRule(const AmsRule &input, int64_t nowMs)
{
    // Works on a copy and returns it normalised: fields the rule type does not use are cleared or
    // zeroed, so stored rows carry only what their type needs.
    AmsRule rule = input;
    checkName(rule.name, 128, "the rule name");
    if (rule.state < AMS_RULE_ENABLED || rule.state > AMS_RULE_EXPIRED)
        refuse(WK_BAD_PARAMETER, "bad rule state " + std::to_string(rule.state));
    if (rule.tzSel < AMS_ZONE_CAMERA || rule.tzSel > AMS_ZONE_GMT)
        refuse(WK_BAD_PARAMETER, "bad time zone selection " + std::to_string(rule.tzSel));
    auto timestamp = [](const std::string &text, const char *what) {
        int64_t ms = 0;
        if (!ams_parse_timestamp(text, &ms))
            refuse(WK_BAD_PARAMETER, std::string("bad ") + what + " \"" + text + "\"");
        return ms;
    };
    // Throws unless the id names a list of the wanted kind; a 0 or unknown id is reported as not
    // found.
    auto dateList = [this](int id, bool holiday) {
        AmsSqlStatement query(m_db, "SELECT is_holiday FROM date_lists WHERE id = ?");
        query.bind(1, id);
        if (!query.step())
            refuse(WK_NOT_FOUND, "no holiday or exception list with id " + std::to_string(id));
        if ((query.integer(0) != 0) != holiday)
            refuse(WK_BAD_PARAMETER, "the list " + std::to_string(id) + " is not " +
                                         (holiday ? "a holiday" : "an exception") + " list");
    };
    int64_t endMs = 0;
    // Each type validates its own inputs. Only the hours and time-range types set endMs; the
    // others leave it 0.
    switch (rule.type) {
    case AMS_RULE_HOURS: {
        if (rule.hours < 1 || rule.hours > 744)
            refuse(WK_BAD_PARAMETER, "hours must be between 1 and 744");
        int64_t start = timestamp(rule.startTime, "startTime");
        // The end is derived from the hours: 2 hours gives an end 7,200,000 ms after the start,
        // and the maximum of 744 gives 2,678,400,000 ms.
        endMs = start + static_cast<int64_t>(rule.hours) * 3600000;
        // Both times are rewritten in the form ams_format_timestamp produces.
        rule.startTime = ams_format_timestamp(start);
        rule.endTime = ams_format_timestamp(endMs);
        rule.scheduleId = rule.dateListId = 0;
        rule.exceptionTimes.clear();
        break;
    }
    case AMS_RULE_TIME_RANGE: {
        int64_t start = timestamp(rule.startTime, "startTime");
        endMs = timestamp(rule.endTime, "endTime");
        // A range must be at least one millisecond long; equal times are refused.
        if (start >= endMs)
            refuse(WK_BAD_PARAMETER, "the start time is not before the end time");
        rule.startTime = ams_format_timestamp(start);
        rule.endTime = ams_format_timestamp(endMs);
        rule.hours = rule.scheduleId = rule.dateListId = 0;
        rule.exceptionTimes.clear();
        break;
    }
    case AMS_RULE_SCHEDULE:
        if (!exists("SELECT 1 FROM schedules WHERE id = ?", rule.scheduleId))
            refuse(WK_NOT_FOUND, "no schedule with id " + std::to_string(rule.scheduleId));
        // The date list of a schedule rule is optional (0 means none), but when given it must be a
        // holiday list.
        if (rule.dateListId != 0)
            dateList(rule.dateListId, true);
        rule.hours = 0;
        rule.startTime.clear();
        rule.endTime.clear();
        rule.exceptionTimes.clear();
        break;
    case AMS_RULE_EXCEPTION:
        dateList(rule.dateListId, false);
        if (rule.exceptionTimes.empty())
            refuse(WK_BAD_PARAMETER, "an exception rule needs at least one exceptionTime");
        // Exception times ignore the day: each is set to 0 so the overlap check compares all of
        // them against one another. They are then stored in start order.
        for (AmsScheduleEntry &range : rule.exceptionTimes)
            range.day = 0;
        checkScheduleEntries(rule.exceptionTimes, true);
        std::sort(rule.exceptionTimes.begin(), rule.exceptionTimes.end(),
                  [](const AmsScheduleEntry &a, const AmsScheduleEntry &b) {
                      return a.startKey() < b.startKey();
                  });
        rule.hours = rule.scheduleId = 0;
        rule.startTime.clear();
        rule.endTime.clear();
        break;
    default:
        refuse(WK_BAD_PARAMETER, "bad rule type " + std::to_string(rule.type));
    }
    // Cameras are (server, channel) pairs, and sorting puts duplicates next to each other for
    // adjacent_find. Only the server id is checked to exist, not the channel.
    std::sort(rule.cameras.begin(), rule.cameras.end());
    if (std::adjacent_find(rule.cameras.begin(), rule.cameras.end()) != rule.cameras.end())
        refuse(WK_DUPLICATE_ENTRY, "a camera is listed twice");
    for (const auto &camera : rule.cameras)
        if (!exists("SELECT 1 FROM izo_servers WHERE id = ?", camera.first))
            refuse(WK_NOT_FOUND, "no Izo server with id " + std::to_string(camera.first));
    // For an enabled rule with cameras, the expiry test below compares endMs with nowMs minus the
    // zone offset in milliseconds. An offset of 3600 moves the cut-off back by 3,600,000 ms.
    if (rule.state == AMS_RULE_ENABLED && rule.cameras.empty())
        refuse(WK_BAD_PARAMETER, "an enabled rule needs at least one camera");
    // The AMS moves a rule that has already ended in its zone to Expired.
    if (rule.state == AMS_RULE_ENABLED &&
        (rule.type == AMS_RULE_HOURS || rule.type == AMS_RULE_TIME_RANGE) &&
        endMs <= nowMs - static_cast<int64_t>(zoneOffset(rule)) * 1000)
        rule.state = AMS_RULE_EXPIRED;
    return rule;
}

void AmsStore::writeRuleDetails(const AmsRule &rule)
{
    // Exception times and cameras are replaced as a whole, so a changed rule keeps none of its
    // earlier child rows.
    AmsSqlStatement removeTimes(m_db, "DELETE FROM rule_exception_times WHERE rule_id = ?");
    removeTimes.bind(1, rule.id);
    removeTimes.run();
    AmsSqlStatement removeCameras(m_db, "DELETE FROM rule_cameras WHERE rule_id = ?");
    removeCameras.bind(1, rule.id);
    removeCameras.run();
    AmsSqlStatement time(m_db, "INSERT INTO rule_exception_times(rule_id, start_minute, end_minute) "
                               "VALUES(?, ?, ?)");
    for (const AmsScheduleEntry &range : rule.exceptionTimes) {
        time.bind(1, rule.id).bind(2, range.startKey()).bind(3, range.endKey());
        time.run();
    }
    AmsSqlStatement camera(m_db, "INSERT INTO rule_cameras(rule_id, server_id, channel_id) "
                                 "VALUES(?, ?, ?)");
    for (const auto &key : rule.cameras) {
        camera.bind(1, rule.id).bind(2, key.first).bind(3, key.second);
        camera.run();
    }
}

static void bindRule(AmsSqlStatement &statement, const AmsRule &rule)
{
    statement.bind(1, rule.name).bind(2, rule.state).bind(3, rule.type).bind(4, rule.tzSel);
    statement.bind(5, rule.hours).bind(6, rule.startTime).bind(7, rule.endTime);
    // Ids of 0 are bound as NULL so the foreign keys to schedules and date lists hold for rules
    // that use neither. Parameters 1 to 9 line up with both the INSERT and the UPDATE, which adds
    // the rule id as 10.
    if (rule.scheduleId)
        statement.bind(8, rule.scheduleId);
    else
        statement.bindNull(8);
    if (rule.dateListId)
        statement.bind(9, rule.dateListId);
    else
        statement.bindNull(9);
}

AmsRule AmsStore::createRule(const AmsRule &input, int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    AmsSqlTransaction transaction(m_db);
    // checkedRule reads schedules, lists, servers and zones, so it runs inside the transaction.
    // The returned rule is the normalised one, possibly already Expired, with its new id.
    AmsRule rule = checkedRule(input, nowMs);
    AmsSqlStatement byName(m_db, "SELECT 1 FROM rules WHERE name = ?");
    byName.bind(1, rule.name);
    if (byName.step())
        refuse(WK_DUPLICATE_ENTRY, "a rule named \"" + rule.name + "\" already exists");
    AmsSqlStatement insert(m_db, "INSERT INTO rules(name, state, type, tz_sel, hours, start_time, "
                                 "end_time, schedule_id, date_list_id) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
    bindRule(insert, rule);
    insert.run();
    rule.id = static_cast<int>(m_db.lastInsertId());
    writeRuleDetails(rule);
    transaction.commit();
    return rule;
}

AmsRule AmsStore::changeRule(const AmsRule &input, int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    AmsSqlTransaction transaction(m_db);
    // Existence comes first, so an unknown id reports not found before any field error.
    if (!exists("SELECT 1 FROM rules WHERE id = ?", input.id))
        refuse(WK_NOT_FOUND, "no rule with id " + std::to_string(input.id));
    AmsRule rule = checkedRule(input, nowMs);
    AmsSqlStatement byName(m_db, "SELECT 1 FROM rules WHERE name = ? AND id <> ?");
    byName.bind(1, rule.name).bind(2, rule.id);
    if (byName.step())
        refuse(WK_DUPLICATE_ENTRY, "a rule named \"" + rule.name + "\" already exists");
    AmsSqlStatement update(m_db, "UPDATE rules SET name = ?, state = ?, type = ?, tz_sel = ?, "
                                 "hours = ?, start_time = ?, end_time = ?, schedule_id = ?, "
                                 "date_list_id = ? WHERE id = ?");
    bindRule(update, rule);
    update.bind(10, rule.id);
    update.run();
    writeRuleDetails(rule);
    transaction.commit();
    return rule;
}

void AmsStore::deleteRule(int id)
{
    std::lock_guard lock(m_mutex);
    AmsSqlTransaction transaction(m_db);
    if (!exists("SELECT 1 FROM rules WHERE id = ?", id))
        refuse(WK_NOT_FOUND, "no rule with id " + std::to_string(id));
    AmsSqlStatement remove(m_db, "DELETE FROM rules WHERE id = ?");
    remove.bind(1, id);
    remove.run();
    transaction.commit();
}
