// The store: persistence across restarts, whole-or-nothing changes, the
// load data of --large.
#include "ams_test_client.h"
#include "ams_test_server.h"

#include "AmsStore.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

namespace {

// mkdtemp creates a uniquely named directory. On failure, path stays empty. The destructor removes
// the directory and everything under it.
struct TempDir {
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "amsim-test-XXXXXX").string();
        // mkdtemp writes the chosen name into pattern's own buffer, so pattern then holds the
        // created path.
        path = mkdtemp(pattern.data()) ? pattern : "";
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string path;
};

TEST(Persistence, ChangesMadeOverHttpSurviveARestart)
{
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    AmsServerOptions options;
    // Both server starts below use this same database file.
    options.dbPath = dir.path + "/amsim.db";
    std::vector<AmsSchedule> schedules;
    std::vector<AmsRule> rules;
    {
        auto server = start_server(options);
        LogonSession session(server->port(), admin_auth());
        ASSERT_TRUE(session.ok());
        std::string body = session_document(
            "createAlarmSuspensionScheduleReq", session.id(),
            "<id>1</id><name>Kept</name><scheduleEntry><dayOfWeek>7</dayOfWeek><startTime>00:00</startTime>"
            "<endTime>23:59</endTime></scheduleEntry>");
        ASSERT_EQ(http_post(server->port(), "/createAlarmSuspensionSchedule.xml", body, {admin_auth()})->status, 200);
        // This deletes rule 2 of the seeded data. The new rule below sends that same id.
        body = session_document("deleteAlarmSuspensionRuleReq", session.id(), "<id>2</id>");
        ASSERT_EQ(http_post(server->port(), "/deleteAlarmSuspensionRule.xml", body, {admin_auth()})->status, 200);
        // These snapshots are taken before the server goes away. They are what the restart must
        // reproduce.
        schedules = server->schedules();
        rules = server->rules();
    }
    // A second start finds the data and seeds nothing.
    auto restarted = start_server(options);
    EXPECT_EQ(restarted->schedules(), schedules);
    EXPECT_EQ(restarted->rules(), rules);
    EXPECT_EQ(restarted->schedules().back().name, "Kept");

    // New ids never reuse those of deleted objects.
    LogonSession session(restarted->port(), admin_auth());
    std::string body = session_document(
        "createAlarmSuspensionRuleReq", session.id(),
        "<id>2</id><name>New</name><state>Disabled</state><timeSpec><type>Schedule</type><tzSel>AMS</tzSel>"
        "<scheduleId>1</scheduleId></timeSpec>");
    XmlAnswer created(http_post(restarted->port(), "/createAlarmSuspensionRule.xml", body, {admin_auth()})->body);
    // The rule is created with <id>2</id>, but the answer's id is larger than the last rule id
    // left after the deletion. The server assigns ids itself and does not fall back to a freed
    // one.
    EXPECT_GT(std::stoi(created.text("id").value_or("0")), rules.back().id);
}

TEST(Persistence, CredentialOptionsRestoreTheAdministratorOnAnExistingDatabase)
{
    TempDir dir;
    AmsServerOptions options;
    options.dbPath = dir.path + "/amsim.db";
    // The first start creates and seeds the file. stop releases it before the next start.
    start_server(options)->stop();
    options.adminPassword = "changed";
    auto unchanged = start_server(options);
    EXPECT_EQ(unchanged->users().at(0).password, "admin123"); // not asked to
    unchanged->stop();
    // Only with ensureAdmin does an existing database take the administrator password from the
    // options.
    options.ensureAdmin = true;
    auto ensured = start_server(options);
    EXPECT_EQ(ensured->users().at(0).password, "changed");
}

TEST(Persistence, ReadsOfAFileSeeEveryCommitAndNothingElse)
{
    // Reads of a database file have connections of their own: they see each
    // committed write at once, never one still open, and do not wait for it.
    TempDir dir;
    const std::string path = dir.path + "/amsim.db";
    AmsStore store(path);
    // The demo data is seeded, then ack states are counted, so the checks below compare against a
    // known size.
    store.seedDemo("admin", "admin123", 1900000000000);
    const size_t states = store.ackStates().size();
    // An id of 0 asks the store to assign one. The assigned id is returned and checked against the
    // stored row.
    int id = store.addAckState({0, "Committed", true});
    ASSERT_EQ(store.ackStates().size(), states + 1);
    EXPECT_EQ(store.ackStates().back(), (AmsAckState{id, "Committed", true}));

    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once. The insert stays uncommitted until the COMMIT
    // below.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO ack_states(name, enabled) VALUES('Open', 1);", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // The store's read goes through while the other connection still holds the write lock.
    EXPECT_EQ(store.ackStates().size(), states + 1); // the open transaction is not seen
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // Once committed, the row appears on the very next read, with no reopening.
    EXPECT_EQ(store.ackStates().back().name, "Open");
}

TEST(Transactions, AFailingChangeLeavesNothingBehind)
{
    // ":memory:" gives each store a private database that disappears with it.
    AmsStore store(":memory:");
    store.seedDemo("admin", "admin123", 1900000000000);
    auto before = store.schedules();
    // The name would be fine; the second range overlaps the first, after the
    // schedule row and the first range were written.
    AmsSchedule schedule{0, "Half written", {{1, 8, 0, 12, 0}, {1, 11, 0, 13, 0}}};
    // The throw comes after the schedule row and first range are written. The schedules compare
    // equal to before only if all of that was rolled back.
    EXPECT_THROW(store.createSchedule(schedule), AmsError);
    EXPECT_EQ(store.schedules(), before);
    // The same date is listed twice in one list.
    AmsDateList list{0, "Half list", true, {{"2030-01-01", "a"}, {"2030-01-01", "b"}}};
    auto lists = store.dateLists();
    try {
        store.createDateList(list);
        FAIL() << "a date listed twice was accepted";
    } catch (const AmsError &error) {
        // The error carries status 34 for the repeated date.
        EXPECT_EQ(error.status(), 34);
    }
    EXPECT_EQ(store.dateLists(), lists);
}

TEST(DemoData, ShowsEveryKindOfObjectAndPassesTheServersOwnChecks)
{
    // The same now is passed to seedDemo and changeRule, so expiry is judged at the seeding
    // moment.
    const int64_t now = 1900000000000;
    AmsStore store(":memory:");
    store.seedDemo("admin", "admin123", now);

    std::set<int> zones;
    bool deleted = false, unreachable = false;
    for (const AmsIzoServer &server : store.servers()) {
        deleted = deleted || server.deleted();
        unreachable = unreachable || server.connectFailed;
        if (server.timeZone)
            zones.insert(server.timeZone->gmtOffset);
        EXPECT_FALSE(server.cameras.empty()) << server.name;
    }
    EXPECT_TRUE(deleted && unreachable);
    // At least three distinct GMT offsets appear among the servers that have a time zone.
    EXPECT_GE(zones.size(), 3u);

    std::set<unsigned> permissionSets;
    bool disabledUser = false;
    for (const AmsUser &user : store.users()) {
        permissionSets.insert(user.permissions);
        disabledUser = disabledUser || !user.enabled;
    }
    EXPECT_GE(permissionSets.size(), 3u);
    EXPECT_TRUE(disabledUser);
    bool disabledState = false;
    for (const AmsAckState &state : store.ackStates())
        disabledState = disabledState || !state.enabled;
    EXPECT_TRUE(disabledState);

    std::set<bool> listKinds;
    for (const AmsDateList &list : store.dateLists())
        listKinds.insert(list.isHoliday);
    EXPECT_EQ(listKinds.size(), 2u);

    // Saved back unchanged, every schedule and rule is accepted as it is:
    // the demo holds nothing the server would refuse or correct.
    for (const AmsSchedule &schedule : store.schedules())
        EXPECT_NO_THROW(store.changeSchedule(schedule)) << schedule.name;
    std::set<int> types, states;
    for (const AmsRule &rule : store.rules()) {
        types.insert(rule.type);
        states.insert(rule.state);
        try {
            // changeRule returns the rule as stored. Equality shows it was neither corrected nor
            // moved to another state.
            EXPECT_TRUE(store.changeRule(rule, now) == rule) << rule.name << " was corrected";
        } catch (const AmsError &error) {
            ADD_FAILURE() << rule.name << ": " << error.what();
        }
    }
    // The demo has at least one rule of each of the four types and each of the three states.
    EXPECT_EQ(types, (std::set<int>{AMS_RULE_HOURS, AMS_RULE_TIME_RANGE, AMS_RULE_SCHEDULE, AMS_RULE_EXCEPTION}));
    EXPECT_EQ(states, (std::set<int>{AMS_RULE_ENABLED, AMS_RULE_DISABLED, AMS_RULE_EXPIRED}));
}

TEST(StoreImage, RestoringGivesBackTheImageAfterAnyChange)
{
    AmsStore image(":memory:");
    image.seedDemo("admin", "admin123", 1900000000000);
    AmsStore store(":memory:");
    // A fresh in-memory store starts empty.
    ASSERT_TRUE(store.isEmpty());
    store.restoreFrom(image);
    EXPECT_FALSE(store.isEmpty());
    // The store is changed in two tables before the second restore, which must undo both.
    store.deleteRule(store.rules().front().id);
    store.addAckState({0, "Extra", true});
    // restoreFrom replaces the store's contents with the image's, however they were changed.
    store.restoreFrom(image);
    EXPECT_EQ(store.rules(), image.rules());
    EXPECT_EQ(store.ackStates(), image.ackStates());
    EXPECT_EQ(store.servers(), image.servers());
    EXPECT_EQ(store.dateLists(), image.dateLists());
}

TEST(LargeData, ThousandServersWithTheirRules)
{
    AmsStore store(":memory:");
    store.seedLarge(1000, "admin", "admin123", 1900000000000);
    auto servers = store.servers();
    ASSERT_EQ(servers.size(), 1000u);
    // Each generated server has 32 cameras; the last one is checked.
    EXPECT_EQ(servers[999].cameras.size(), 32u);
    auto rules = store.rules();
    // 1000 servers give 5000 rules, five per server.
    EXPECT_EQ(rules.size(), 5000u);
    // Every rule is valid as the console will read it back.
    auto schedules = store.schedules();
    auto lists = store.dateLists();
    for (const AmsRule &rule : rules) {
        EXPECT_FALSE(rule.cameras.empty());
        if (rule.type == AMS_RULE_EXCEPTION) {
            EXPECT_FALSE(rule.exceptionTimes.empty());
        }
    }
    EXPECT_FALSE(schedules.empty());
    EXPECT_FALSE(lists.empty());
}

TEST(LargeData, EveryPageFitsTheConsolesAnswerLimit)
{
    // The biggest pages at 1,000 servers, the size of the load figures: each
    // well beyond 100 KB, and below 4 MB, the answer limit of older consoles.
    AmsServerOptions options;
    options.largeServers = 1000;
    auto server = start_server(options);
    // An empty body means a GET. A body means a POST of that document, here the camera list of
    // server 0.
    const std::pair<std::string, std::string> pages[] = {
        {"/getAlarmSuspensionRules.xml", ""},
        {"/getIzoServerCameraList.xml", request_document("getIzoServerCameraListReq", "<serverId>0</serverId>")},
        {"/getServerList.xml", ""},
        {"/getAMServerStatus.xml", ""},
    };
    for (const auto &[page, body] : pages) {
        // Pages of megabytes take a while under the thread sanitizer on a
        // busy machine: the answer gets a generous time.
        RawConnection connection(server->port());
        connection.send(body.empty() ? get_request(page, {admin_auth()}) : post_request(page, body, {admin_auth()}));
        // The timeout is 120000 ms for each page.
        std::optional<RawAnswer> answer = connection.read(120000);
        ASSERT_TRUE(answer) << page;
        EXPECT_EQ(answer->status, 200) << page;
        // 4194304 bytes is 4 × 1024 × 1024, the 4 MB limit.
        EXPECT_LT(answer->body.size(), 4194304u) << page;
        EXPECT_GT(answer->body.size(), 100000u) << page;
    }
}

} // namespace
