// The write workload of amsim's reliability campaigns: one client's own
// objects of every kind (holiday and exception lists, schedules, rules, Izo
// servers, users, acknowledgement states and, for one client, the database
// properties), the requests that create, change and delete them, and the
// state each object must have in the database afterwards.
//
// Every object is keyed by its name, which carries the client's prefix, so
// that clients never touch each other's objects and an object whose create
// answer was lost can still be found. A request whose answer arrived moves
// the expected state forward (or, when refused, keeps it); a request whose
// answer was lost leaves two possible states, the one before and the one
// after, until the next check of the database picks the one it finds. A
// state that is neither is a half-applied change.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

enum class CampaignKind { List, Schedule, Rule, Server, User, AckState, DbProperties };

// One object as the campaign knows it; only the fields of its kind are used.
struct CampaignRecord {
    CampaignKind kind = CampaignKind::List;
    std::string name;
    // holiday (true) or exception list, with date -> description
    bool isHoliday = true;
    std::map<std::string, std::string> dates;
    // schedule ranges and rule exception times: {day, first minute, last minute}
    std::vector<std::vector<int>> ranges;
    // rules
    int ruleState = 1; // 1 Enabled, 2 Disabled
    int ruleType = 3;  // 2 TimeRange, 3 Schedule, 4 Exception
    int tzSel = 1;     // 0 Camera, 1 AMS, 2 GMT
    std::string startTime, endTime;
    std::string scheduleName, listName; // referenced objects of the same client
    std::vector<std::pair<int, int>> cameras;
    // Izo servers
    std::string hostname, username, password;
    int port = 0;
    bool deleted = false;
    std::vector<std::pair<int, std::string>> serverCameras;
    // users (password, enabled, permissions) and acknowledgement states (enabled)
    bool enabled = true;
    unsigned permissions = 0;
    // database properties
    int minFreeDiskSpace = 0, keepRecordsDays = 0, dbMaintenanceTime = 0;

    // A text that is equal for two records exactly when their stored states are.
    std::string canonical() const;
};

const char *campaign_kind_name(CampaignKind kind);

// The key of an object in a snapshot and in a workload: kind and name.
std::string campaign_key(CampaignKind kind, const std::string &name);

// What the database holds: every object whose name starts with the prefix,
// and the database properties under campaign_key(DbProperties, "").
struct CampaignSnapshot {
    std::map<std::string, CampaignRecord> objects;
    std::map<std::string, int> ids; // key -> the AMS's id
};

// Reads the database file (read-only, safe while amsim runs). Throws
// std::runtime_error when the file cannot be read.
CampaignSnapshot campaign_read_snapshot(const std::string &dbPath, const std::string &prefix);
// "ok" when PRAGMA integrity_check and PRAGMA foreign_key_check find
// nothing, else what they report.
std::string campaign_check_integrity(const std::string &dbPath);
// Camera keys (server id, channel id) of servers whose names do not start with the prefix.
std::vector<std::pair<int, int>> campaign_read_camera_keys(const std::string &dbPath, const std::string &prefix,
                                                           size_t limit);

// One request of the workload.
struct CampaignOp {
    CampaignKind kind = CampaignKind::List;
    std::string key;
    std::string page;
    std::string root;
    std::string inner;                           // the request document's content after the session id
    bool withSession = true;                     // the body carries the session id
    bool create = false;                         // the answer carries the new id
    std::optional<CampaignRecord> before, after; // nothing: absent
    std::string describe() const;
};

// Acknowledged: the answer said success. Refused: a refusal answer (the
// database is unchanged). Unknown: no complete answer (a kill, a dropped
// connection). Unexpected: a success answer of the wrong shape; the change
// may or may not have been made.
enum class CampaignOutcome { Acknowledged, Refused, Unknown, Unexpected };

struct CampaignTally {
    long long acknowledged = 0;                          // writes whose answer said success
    long long refused = 0;                               // writes answered with a refusal (none are expected)
    long long unknown = 0;                               // writes whose answer never arrived
    long long unexpected = 0;                            // success answers of the wrong shape
    long long unknownApplied = 0, unknownNotApplied = 0; // how the checks settled them
    long long checkedObjects = 0;
    long long lost = 0;                // an acknowledged state that the database does not hold
    long long halfApplied = 0;         // a state that is neither before nor after a lost answer
    long long phantoms = 0;            // objects of this client that the workload never wrote
    std::vector<std::string> problems; // the first few, for the report

    void add(const CampaignTally &other);
    bool clean() const { return refused == 0 && unexpected == 0 && lost == 0 && halfApplied == 0 && phantoms == 0; }
};

class CampaignWorkload {
public:
    // prefix: the names of this client's objects; cameras: keys rules may use.
    CampaignWorkload(std::string prefix, std::vector<std::pair<int, int>> cameras, bool ownsDbProperties,
                     uint64_t seed);

    // The next request; every object state is settled (no answer outstanding).
    CampaignOp next();
    // Records what became of the request: the answer's id for a create.
    void settle(const CampaignOp &op, CampaignOutcome outcome, int newId, const std::string &detail);
    // Compares the model with the database and adopts what the database holds
    // where an answer was lost. Counts go to tally.
    void verify(const CampaignSnapshot &snapshot, CampaignTally *tally);
    bool hasUnsettled() const;
    const std::string &prefix() const { return m_prefix; }
    CampaignTally &tally() { return m_tally; }

private:
    struct Entry {
        int id = 0;
        std::optional<CampaignRecord> state;         // the expected state
        bool unsettled = false;                      // an answer was lost
        std::optional<CampaignRecord> before, after; // the two candidates then
    };

    std::vector<std::string> present(CampaignKind kind) const;
    bool referenced(const std::string &name, CampaignKind kind) const;
    std::string newName(CampaignKind kind);
    int random(int lo, int hi); // inclusive
    bool chance(int percent);

    CampaignOp listOp();
    CampaignOp scheduleOp();
    CampaignOp ruleOp();
    CampaignOp serverOp();
    CampaignOp userOp();
    CampaignOp ackStateOp();
    CampaignOp dbPropertiesOp();
    std::vector<std::vector<int>> randomRanges(bool allDays);
    CampaignRecord randomRule(const std::string &name);
    std::string ruleInner(const CampaignRecord &rule, int id) const;

    std::string m_prefix;
    std::vector<std::pair<int, int>> m_cameras;
    bool m_ownsDbProperties;
    std::mt19937_64 m_rng;
    long long m_counter = 0;
    std::map<std::string, Entry> m_entries;
    CampaignTally m_tally;
};
