/*
 * Keeps the journal in an SQLite file. The constructor makes the folders and a private file, opens
 * it in WAL mode, and creates the entries table and its time index. Begin then inserts a row whose
 * outcome is "unknown", and Finish later updates that row by the id Begin returned. List and Get
 * read rows through the shared kColumns list and ReadEntry, which reads by position, so both must
 * keep the same column order. Each public method takes m_lock and prepares a fresh Statement,
 * which is finalised on every path, even when Fail throws a CJournalError naming the path, the
 * step and SQLite's message.
 */
#include "CJournal.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Indexed by the JournalOutcome value, so the order must follow the enum: Unknown, Done, Refused,
// Failed. These are the words stored in the outcome column; Begin writes 'unknown' literally.
const char *const kOutcomeWords[] = {"unknown", "done", "refused", "failed"};

// Creates each missing folder of the path, private to its owner.
bool MakeFolders(const std::string &folder)
{
    // Calls mkdir on each prefix that ends just before a slash, and on the whole path: "/a/b"
    // gives "/a" then "/a/b". Starting at 1 skips the root of an absolute path. An existing prefix
    // (EEXIST) is passed over, so folders already there keep their mode.
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/')
            continue;
        const std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST is also returned when the name is an existing file, so the final stat checks that the
    // whole path really is a directory.
    struct stat info {};
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The file exists with mode 0600 before SQLite opens it: SQLite gives its
// WAL and shared-memory files the mode of the database file.
void MakePrivateFile(const std::string &path)
{
    const size_t slash = path.rfind('/');
    // A path with no slash, or one directly under the root, needs no folder made.
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash)))
        throw CJournalError(path + ": " + strerror(errno));
    // O_NOFOLLOW makes open fail when the last component is a symbolic link. The 0600 mode applies
    // only when the file is created, so a file that already exists is checked next.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw CJournalError(path + ": " + strerror(errno));
    struct stat info {};
    // A regular file with other permission bits is narrowed with fchmod: 0644 becomes 0600. errno
    // is saved before close, which may overwrite it.
    const bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                    ((info.st_mode & 0777) == 0600 || fchmod(fd, 0600) == 0);
    const int error = errno;
    close(fd);
    if (!ok)
        throw CJournalError(path + ": " + (error ? strerror(error) : "not a regular file"));
}

int64_t NowMs()
{
    // Wall-clock milliseconds since the Unix epoch, the unit of JournalEntry.timeMs and of the
    // filter bounds.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A prepared statement that finalises itself.
class Statement {
public:
    // A failed prepare leaves m_stmt null. Callers test it through operator bool and call Fail,
    // which reads the error from the connection.
    Statement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    // sqlite3_finalize does nothing with a null statement, so a failed prepare needs no special
    // case.
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    explicit operator bool() const { return m_stmt != nullptr; }
    sqlite3_stmt *get() const { return m_stmt; }
    void Text(int index, const std::string &text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away before the step.
        // The explicit length keeps any embedded NUL bytes.
        sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void Int(int index, int64_t value) { sqlite3_bind_int64(m_stmt, index, value); }
    std::string TextAt(int column) const
    {
        // A NULL column gives a null pointer and becomes an empty string. The byte count is read
        // after the text, so it matches the converted value.
        const unsigned char *text = sqlite3_column_text(m_stmt, column);
        return text ? std::string(reinterpret_cast<const char *>(text),
                                  static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)))
                    : std::string();
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

// Shared by List and Get. ReadEntry reads by position, so column 0 must stay id and column 11 must
// stay reason.
const char kColumns[] = "id, time_ms, ams, user, operation, kind, object_id, name, before, after, outcome, reason";

JournalEntry ReadEntry(const Statement &s)
{
    JournalEntry e;
    e.id = sqlite3_column_int64(s.get(), 0);
    e.timeMs = sqlite3_column_int64(s.get(), 1);
    e.ams = s.TextAt(2);
    e.user = s.TextAt(3);
    e.operation = s.TextAt(4);
    e.kind = s.TextAt(5);
    e.objectId = sqlite3_column_int(s.get(), 6);
    e.name = s.TextAt(7);
    e.before = s.TextAt(8);
    e.after = s.TextAt(9);
    // A stored word outside the four maps to Unknown, so the read does not fail.
    e.outcome = JournalOutcomeOfWord(s.TextAt(10)).value_or(JournalOutcome::Unknown);
    e.reason = s.TextAt(11);
    return e;
}

} // namespace

// The enum value is cast to an index into kOutcomeWords.
const char *JournalOutcomeWord(JournalOutcome outcome) { return kOutcomeWords[static_cast<int>(outcome)]; }

std::optional<JournalOutcome> JournalOutcomeOfWord(const std::string &word)
{
    // Linear search over the four words. The comparison is exact and case-sensitive, so "Done"
    // gives nullopt.
    for (int i = 0; i < 4; ++i)
        if (word == kOutcomeWords[i])
            return static_cast<JournalOutcome>(i);
    return std::nullopt;
}

std::string CJournal::DefaultPath()
{
    std::string state;
    // XDG_STATE_HOME is used only when it is an absolute path; otherwise HOME is used. With
    // neither, the result is a bare relative name, which resolves in the working directory.
    if (const char *xdg = getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/')
        state = xdg;
    else if (const char *home = getenv("HOME"); home && home[0])
        state = std::string(home) + "/.local/state";
    else
        return "journal.db";
    return state + "/Veltria/Tarnwick/journal.db";
}

// The file is created first, so that its mode is set before SQLite creates any side files.
CJournal::CJournal(const std::string &path) : m_path(path)
{
    MakePrivateFile(path);
    // No SQLITE_OPEN_CREATE is passed, because MakePrivateFile already made the file. FULLMUTEX
    // serialises the connection, and m_lock also keeps each bind, step and read sequence together.
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 may return a handle even when it fails, so its message is read before
        // the handle is closed. sqlite3_close does nothing with null.
        const std::string text = path + ": " + (m_db ? sqlite3_errmsg(m_db) : "cannot open");
        sqlite3_close(m_db);
        throw CJournalError(text);
    }
    // Another writer (the console beside tarnwick-cli) holds the lock for a
    // few milliseconds at most.
    sqlite3_busy_timeout(m_db, 5000);
    // An Exec failure throws out of the constructor, where the destructor will not run, so the
    // handle is closed here before rethrowing.
    try {
        Exec("PRAGMA journal_mode=WAL");
        // In WAL mode a transaction committed before the process dies is kept.
        Exec("PRAGMA synchronous=NORMAL");
        // AUTOINCREMENT stops rowids of deleted rows from being reused, so an id from Begin names
        // only one entry.
        Exec("CREATE TABLE IF NOT EXISTS entries ("
             " id INTEGER PRIMARY KEY AUTOINCREMENT,"
             " time_ms INTEGER NOT NULL,"
             " ams TEXT NOT NULL, user TEXT NOT NULL,"
             " operation TEXT NOT NULL, kind TEXT NOT NULL,"
             " object_id INTEGER NOT NULL, name TEXT NOT NULL,"
             " before TEXT NOT NULL, after TEXT NOT NULL,"
             " outcome TEXT NOT NULL, reason TEXT NOT NULL)");
        // Serves the sinceMs/untilMs range tests in List.
        Exec("CREATE INDEX IF NOT EXISTS entries_time ON entries(time_ms)");
    } catch (...) {
        sqlite3_close(m_db);
        throw;
    }
}

CJournal::~CJournal() { sqlite3_close(m_db); }

void CJournal::Fail(const char *what) const
{
    // The message reads "path: step: SQLite message". For Exec, the step is the SQL text itself.
    throw CJournalError(m_path + ": " + what + ": " + sqlite3_errmsg(m_db));
}

void CJournal::Exec(const char *sql) const
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(sql);
}

// The caller's id, timeMs and outcome are ignored: the time comes from NowMs, the outcome is
// always 'unknown', and the id is the new rowid.
int64_t CJournal::Begin(JournalEntry entry)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Statement s(m_db, "INSERT INTO entries (time_ms, ams, user, operation, kind, object_id, name, before, after,"
                      " outcome, reason) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'unknown', ?10)");
    if (!s)
        Fail("prepare");
    s.Int(1, NowMs());
    s.Text(2, entry.ams);
    s.Text(3, entry.user);
    s.Text(4, entry.operation);
    s.Text(5, entry.kind);
    s.Int(6, entry.objectId);
    s.Text(7, entry.name);
    s.Text(8, entry.before);
    s.Text(9, entry.after);
    s.Text(10, entry.reason);
    if (sqlite3_step(s.get()) != SQLITE_DONE)
        Fail("insert");
    // Read while m_lock is still held, so another thread's insert on this connection cannot come
    // between the step and this call.
    return sqlite3_last_insert_rowid(m_db);
}

void CJournal::Finish(int64_t id, JournalOutcome outcome, const std::string &reason, std::optional<int> objectId,
                      std::optional<std::string> after)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // An unbound parameter is NULL, so coalesce keeps the stored object_id and after when ?4 or ?5
    // are not bound.
    Statement s(m_db, "UPDATE entries SET outcome = ?2, reason = ?3, object_id = coalesce(?4, object_id),"
                      " after = coalesce(?5, after) WHERE id = ?1");
    if (!s)
        Fail("prepare");
    s.Int(1, id);
    s.Text(2, JournalOutcomeWord(outcome));
    s.Text(3, reason);
    if (objectId)
        s.Int(4, *objectId);
    if (after)
        s.Text(5, *after);
    // An id with no row updates nothing, yet the step still ends with SQLITE_DONE, so no error is
    // raised.
    if (sqlite3_step(s.get()) != SQLITE_DONE)
        Fail("update");
}

std::vector<JournalEntry> CJournal::List(const JournalFilter &filter) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Each unset time bound stays NULL, and each empty text makes ''='' true, which switches off
    // its own clause. The name test lowers both sides, so a filter of "Gate" matches "Main gate
    // 2".
    std::string sql = std::string("SELECT ") + kColumns +
                      " FROM entries WHERE (?1 IS NULL OR time_ms >= ?1) AND (?2 IS NULL OR time_ms < ?2)"
                      " AND (?3 = '' OR ams = ?3) AND (?4 = '' OR kind = ?4)"
                      " AND (?5 = '' OR instr(lower(name), lower(?5)) > 0)"
                      " ORDER BY id DESC";
    // The limit is appended as text rather than bound. A limit of 0 adds no LIMIT, so every match
    // is returned.
    if (filter.limit)
        sql += " LIMIT " + std::to_string(filter.limit);
    Statement s(m_db, sql.c_str());
    if (!s)
        Fail("prepare");
    if (filter.sinceMs)
        s.Int(1, *filter.sinceMs);
    if (filter.untilMs)
        s.Int(2, *filter.untilMs);
    s.Text(3, filter.ams);
    s.Text(4, filter.kind);
    s.Text(5, filter.name);
    std::vector<JournalEntry> entries;
    int rc;
    // Any code other than ROW or DONE, such as a busy time-out, throws, and the rows read so far
    // are dropped.
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
        entries.push_back(ReadEntry(s));
    if (rc != SQLITE_DONE)
        Fail("select");
    return entries;
}

std::optional<JournalEntry> CJournal::Get(int64_t id) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Returns nullopt only when no row has the id; a step error throws instead.
    Statement s(m_db, (std::string("SELECT ") + kColumns + " FROM entries WHERE id = ?1").c_str());
    if (!s)
        Fail("prepare");
    s.Int(1, id);
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW)
        return ReadEntry(s);
    if (rc != SQLITE_DONE)
        Fail("select");
    return std::nullopt;
}
