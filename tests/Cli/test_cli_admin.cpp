// Round trips of the administration commands against amsim: what the
// program prints is compared with what amsim holds, before and after each
// change.
#include "cli_test_support.h"

#include <algorithm>

namespace {

// Linear search returning a copy of the first item with that id, or nullopt.
template <class T> std::optional<T> ById(const std::vector<T> &items, int id)
{
    for (const T &item : items)
        if (item.id == id)
            return item;
    return std::nullopt;
}

class CliAdmin : public CliTest {};

TEST_F(CliAdmin, ServersRoundTrip)
{
    const std::string credentials = WriteFile("izo.txt", "izo-lyon\nS3cr3t-Izo\n");
    Json added =
        RunJson({"servers", "add", "--name", "Lyon Gare", "--host", "izo-lyon.demo.lan", "--credentials", credentials});
    // Commands answer with an array of one entry per object acted on, so the size is checked
    // before indexing.
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]["result"], "added");
    const int id = added[0]["id"];
    std::optional<AmsIzoServer> stored = ById(server->servers(), id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, "Lyon Gare");
    // No --izo-port was given, and 18081 is the port expected to be stored.
    EXPECT_EQ(stored->port, 18081);
    EXPECT_EQ(stored->username, "izo-lyon");
    EXPECT_EQ(stored->password, "S3cr3t-Izo");

    // The list is amsim's list of active servers, without any password.
    Json list = RunJson({"servers", "list"});
    // ids is sorted, but active keeps the order of server->servers(), so the comparison expects
    // that order to be ascending by id.
    std::vector<int> ids;
    for (const Json &s : list) {
        ids.push_back(s["id"]);
        std::optional<AmsIzoServer> held = ById(server->servers(), s["id"]);
        ASSERT_TRUE(held);
        EXPECT_EQ(s["name"], held->name);
        EXPECT_EQ(s["hostname"], held->hostname);
        EXPECT_EQ(s["port"], held->port);
        EXPECT_EQ(s["username"], held->username);
        EXPECT_FALSE(s.contains("password"));
    }
    std::vector<int> active;
    for (const AmsIzoServer &s : server->servers())
        if (!s.deleted())
            active.push_back(s.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, active);

    // The server is chosen by its name in other letter case; later commands choose by id and by
    // name.
    Json changed = RunJson({"servers", "change", "lyon gare", "--name", "Lyon Part-Dieu", "--izo-port", "18090"});
    EXPECT_EQ(changed[0]["result"], "changed");
    stored = ById(server->servers(), id);
    EXPECT_EQ(stored->name, "Lyon Part-Dieu");
    EXPECT_EQ(stored->port, 18090);
    EXPECT_EQ(stored->password, "S3cr3t-Izo") << "credentials not given stay as they were";

    EXPECT_EQ(RunJson({"servers", "delete", std::to_string(id)})[0]["result"], "deleted");
    // A deleted server stays in amsim's list, marked deleted, so ById still finds it.
    EXPECT_TRUE(ById(server->servers(), id)->deleted());
    Json withDeleted = RunJson({"servers", "list", "--deleted"});
    auto it = std::find_if(withDeleted.begin(), withDeleted.end(), [&](const Json &s) { return s["id"] == id; });
    ASSERT_NE(it, withDeleted.end());
    EXPECT_EQ((*it)["deleted"], true);
    EXPECT_EQ(RunJson({"servers", "restore", "Lyon Part-Dieu"})[0]["result"], "restored");
    EXPECT_FALSE(ById(server->servers(), id)->deleted());
}

TEST_F(CliAdmin, ServerChecksOfThePropertyDialog)
{
    const std::string credentials = WriteFile("izo.txt", "izo\nx\n");
    // Each case breaks one check, and message is a piece of the expected standard error.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The first two cases expect amsim to already hold a server with that display name and one on
    // that hostname.
    const std::vector<Case> cases = {
        {{"--name", "Paris SIÈGE", "--host", "other"}, "The server display name must be unique"},
        {{"--name", "Autre", "--host", "izo-paris.demo.lan"}, "The analytics server hostname and port must be unique"},
        {{"--name", "A;B", "--host", "h"}, "Invalid character(s)"},
        {{"--name", "  ", "--host", "h"}, "The server display name cannot be empty"},
        {{"--name", "N", "--host", "h", "--izo-port", "70000"}, "--izo-port"},
    };
    // Exit status 2 for every case, no new server and no /serverManager.xml request: each check
    // refuses the input before anything is sent.
    const size_t before = server->servers().size();
    for (const Case &c : cases) {
        std::vector<std::string> args = {"servers", "add", "--credentials", credentials};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CliRun run = Run(args);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_EQ(server->servers().size(), before);
    EXPECT_EQ(Count("/serverManager.xml"), 0);
}

TEST_F(CliAdmin, StatesRoundTripKeepTheAmsOrder)
{
    Json added = RunJson({"states", "add", "Escaladée", "--disabled"});
    const int id = added[0]["id"];
    // ById is dereferenced without a check, so the state must exist.
    EXPECT_EQ(ById(server->ackStates(), id)->enabled, false);
    RunJson({"states", "rename", "escaladée", "Transmise"});
    RunJson({"states", "enable", "Transmise"});
    // The list is compared position by position, so the program must keep amsim's order of states.
    Json list = RunJson({"states", "list"});
    std::vector<AmsAckState> held = server->ackStates();
    ASSERT_EQ(list.size(), held.size());
    for (size_t i = 0; i < held.size(); ++i) {
        EXPECT_EQ(list[i]["id"], held[i].id);
        EXPECT_EQ(list[i]["name"], held[i].name);
        EXPECT_EQ(list[i]["enabled"], held[i].enabled);
    }
    EXPECT_EQ(ById(held, id)->name, "Transmise");
    EXPECT_TRUE(ById(held, id)->enabled);
    // Renaming onto another state's name, in other letter case, is refused before sending.
    CliRun duplicate = Run({"states", "rename", "Transmise", "NOUVELLE"});
    EXPECT_EQ(duplicate.status, 2);
    EXPECT_NE(duplicate.err.find("must be unique"), std::string::npos) << duplicate.err;
}

TEST_F(CliAdmin, UsersRoundTripAndTheLoggedOnAdministrator)
{
    const std::string password = WriteFile("pw.txt", "N3w-Pa55\n");
    // --search is the only permission asked for. The stored mask shows what the program adds to
    // it.
    Json added = RunJson({"users", "add", "j.martin", "--search", "--new-password-file", password});
    const int id = added[0]["id"];
    std::optional<AmsUser> stored = ById(server->users(), id);
    ASSERT_TRUE(stored);
    // SEARCH brings LIVE_VIEW with it, as in the dialog.
    EXPECT_EQ(stored->permissions, unsigned(AMS_PERM_SEARCH | AMS_PERM_LIVE_VIEW));
    EXPECT_EQ(stored->password, "N3w-Pa55");

    RunJson({"users", "change", "j.martin", "--name", "j.martin2", "--admin"});
    stored = ById(server->users(), id);
    EXPECT_EQ(stored->username, "j.martin2");
    EXPECT_TRUE(stored->permissions & AMS_PERM_ADMIN);
    EXPECT_EQ(stored->password, "N3w-Pa55") << "no password given, none sent";
    RunJson({"users", "disable", "j.martin2"});
    EXPECT_FALSE(ById(server->users(), id)->enabled);

    Json list = RunJson({"users", "list"});
    auto it = std::find_if(list.begin(), list.end(), [&](const Json &u) { return u["id"] == id; });
    ASSERT_NE(it, list.end());
    EXPECT_EQ((*it)["username"], "j.martin2");
    EXPECT_EQ((*it)["enabled"], false);
    EXPECT_EQ((*it)["admin"], true);

    // Both commands target the logged-on administrator, named by TARNWICK_USER=admin, once in
    // other letter case. Each must be refused with status 2.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"users", "change", "admin", "--no-admin"},
                                                 std::vector<std::string>{"users", "disable", "ADMIN"}}) {
        CliRun run = Run(args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find("logged on with"), std::string::npos) << run.err;
    }
    // Id 1 is expected to be the administrator, still enabled after the refused disable.
    EXPECT_TRUE(ById(server->users(), 1)->enabled);
    // Username "abc" with password "ABC" is refused, so the comparison ignores letter case.
    CliRun same = Run({"users", "add", "abc", "--new-password-file", WriteFile("same.txt", "ABC\n")});
    EXPECT_EQ(same.status, 2);
    EXPECT_NE(same.err.find("Username and password cannot be the same"), std::string::npos) << same.err;
}

TEST_F(CliAdmin, DatabasePropertiesSetOnlyWhatChanged)
{
    // db set answers with one object, not an array.
    Json set = RunJson({"db", "set", "--keep-days", "90", "--maintenance-hour", "3"});
    EXPECT_EQ(set["keepDays"], 90);
    AmsDbProperties held = server->dbProperties();
    EXPECT_EQ(held.keepRecordsDays, 90);
    EXPECT_EQ(held.dbMaintenanceTime, 3);
    Json shown = RunJson({"db", "show"});
    EXPECT_EQ(shown["freeSpaceMB"], held.minFreeDiskSpace);
    EXPECT_EQ(shown["keepDays"], 90);

    // Clears the log so that Count sees only the next run.
    server->clearRequests();
    // Asking for the value already held sends no request, yet exits with 0 and says so on standard
    // error.
    CliRun unchanged = Run({"db", "set", "--keep-days", "90"});
    EXPECT_EQ(unchanged.status, 0);
    EXPECT_NE(unchanged.err.find("Nothing to change"), std::string::npos);
    EXPECT_EQ(Count("/setDatabaseProperties.xml"), 0);

    // 500 is below the 1000 MB minimum, so the program refuses it with status 2.
    CliRun small = Run({"db", "set", "--free-space", "500"});
    EXPECT_EQ(small.status, 2);
    EXPECT_NE(small.err.find("1000 MB"), std::string::npos) << small.err;
}

TEST_F(CliAdmin, StatusIsTheDirectoryAndTimeZonesOfTheAms)
{
    Json status = RunJson({"status"});
    // Only servers not deleted are expected in the status.
    std::vector<AmsIzoServer> held;
    for (const AmsIzoServer &s : server->servers())
        if (!s.deleted())
            held.push_back(s);
    ASSERT_EQ(status["servers"].size(), held.size());
    for (const Json &s : status["servers"]) {
        std::optional<AmsIzoServer> h = ById(held, s["id"]);
        ASSERT_TRUE(h) << s.dump();
        EXPECT_EQ(s["name"], h->name);
        EXPECT_EQ(s["reachable"], !h->connectFailed);
        // An unreachable server reports 0 cameras whatever amsim holds for it. 0u matches the
        // unsigned type of size() in the conditional.
        EXPECT_EQ(s["cameraCount"], h->connectFailed ? 0u : h->cameras.size());
        if (h->timeZone) {
            EXPECT_EQ(s["timeZone"]["name"], h->timeZone->name);
            EXPECT_EQ(s["timeZone"]["gmtOffset"], h->timeZone->gmtOffset);
        } else {
            EXPECT_TRUE(s["timeZone"].is_null());
        }
    }
    EXPECT_EQ(status["amsTimeZone"]["name"], server->amsTimeZone().name);
    // Two exchanges besides the probe, and no session.
    EXPECT_EQ(Count("/orvLogon.xml"), 0);
    // Exactly one camera-list request and one status request.
    EXPECT_EQ(Count("/getIzoServerCameraList.xml"), 1);
    EXPECT_EQ(Count("/getAMServerStatus.xml"), 1);
}

} // namespace
