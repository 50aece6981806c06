// The journal of changes: a local SQLite database that keeps one entry per
// change sent to an AMS, by the console or by tarnwick-cli. An entry holds
// when and where the change went (AMS host:port and user), what it did
// (operation, kind of object, id and name), the object before and after it
// as the site bundle writes such an object (names, not ids; never a
// password), and how it ended.
//
// An entry is written before its request is sent, with the outcome
// "unknown", and completed when the answer comes: a process that dies in
// between leaves the entry unknown, never no entry at all.
//
// The file is private to its owner (0600) and kept in WAL mode, so that the
// console and tarnwick-cli may write it at the same time and a reader never
// waits for a writer. One object may be used from several threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

// The journal cannot be opened, read or written; the text says why.
class CJournalError : public std::runtime_error {
public:
    explicit CJournalError(const std::string &text) : std::runtime_error(text) {}
};

enum class JournalOutcome {
    Unknown, // no answer came (yet): the AMS may or may not have made the change
    Done,    // the AMS made the change
    Refused, // the AMS refused it (the reason says why)
    Failed   // it was never made: the AMS could not be reached, or the request could not be built
};
// "unknown", "done", "refused", "failed".
const char *JournalOutcomeWord(JournalOutcome outcome);
std::optional<JournalOutcome> JournalOutcomeOfWord(const std::string &word);

struct JournalEntry {
    int64_t id = 0;
    int64_t timeMs = 0;    // UTC, milliseconds since 1970
    std::string ams;       // host:port
    std::string user;      // the AMS user who sent it
    std::string operation; // create, change, delete, restore
    std::string kind;      // the bundle's part word (lists, rules...), or dbProperties
    int objectId = 0;      // the AMS's id (a create: the id it answered)
    std::string name;
    std::string before; // JSON, empty: no object before (a create) or not known
    std::string after;  // JSON, empty: no object after (a delete)
    JournalOutcome outcome = JournalOutcome::Unknown;
    std::string reason; // the AMS's refusal, or why the outcome is unknown
};

struct JournalFilter {
    std::optional<int64_t> sinceMs; // entries at or after
    std::optional<int64_t> untilMs; // entries before
    std::string ams;                // exact host:port
    std::string kind;               // exact kind word
    std::string name;               // part of the name, ignoring ASCII case
    size_t limit = 0;               // 0: all
};

class CJournal {
public:
    // Opens the database, creating it (and its folder, 0700) when missing,
    // with mode 0600; a file of wider mode is made private. Throws CJournalError.
    explicit CJournal(const std::string &path);
    ~CJournal();
    CJournal(const CJournal &) = delete;
    CJournal &operator=(const CJournal &) = delete;

    // Writes a new entry (its id and time are set here, the outcome is
    // unknown) and returns its id. Throws CJournalError.
    int64_t Begin(JournalEntry entry);
    // Completes an entry. objectId and after replace the entry's when given
    // (a create learns its id from the answer). Throws CJournalError.
    void Finish(int64_t id, JournalOutcome outcome, const std::string &reason, std::optional<int> objectId = {},
                std::optional<std::string> after = {});

    // Newest first.
    std::vector<JournalEntry> List(const JournalFilter &filter = {}) const;
    std::optional<JournalEntry> Get(int64_t id) const;

    const std::string &Path() const { return m_path; }

    // $XDG_STATE_HOME/Veltria/Tarnwick/journal.db (by default
    // ~/.local/state/...), beside the console's log.
    static std::string DefaultPath();

private:
    void Exec(const char *sql) const;
    [[noreturn]] void Fail(const char *what) const;

    std::string m_path;
    sqlite3 *m_db = nullptr;
    mutable std::mutex m_lock;
};
