// The administration write requests against amsim: each round-trips, and
// each kind of failure reaches its own path of the relay.
#include "test_client_support.h"
#include "wk_gui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

template <class T, class Id> std::optional<T> find_by_id(const std::vector<T> &list, Id id)
{
    for (const T &item : list)
        if (item.id == id)
            return item;
    return std::nullopt;
}

// A client whose pending edit a test can set, as the rule, schedule and
// holiday list operations do.
class PendingEditClient : public COrvAmsClient {
public:
    using COrvAmsClient::COrvAmsClient;
    using COrvAmsClient::SetPendingEdit;
};

} // namespace

using AdminRequests = ClientSession;

TEST_F(AdminRequests, IzoServerAddChangeDeleteRestore)
{
    LogOn();
    relay.clear();
    CIzoServerParams s;
    s.id = -1;
    s.name = "Quai <Nord> & Sud";
    s.hostname = "10.1.2.3";
    s.port = 18090;
    s.username = "izo";
    s.password = "p<a>ss";
    client->AddIzoServer(s);
    ASSERT_TRUE(relay.wait("OnIzoServerAdded")) << Describe();
    auto added = relay.calls("OnIzoServerAdded")[0];
    EXPECT_EQ(added.a, -1);
    auto stored = find_by_id(server->servers(), added.b);
    ASSERT_TRUE(stored) << Describe();
    EXPECT_EQ(stored->name, s.name);
    EXPECT_EQ(stored->port, 18090);
    EXPECT_EQ(stored->username, "izo");
    EXPECT_EQ(stored->password, "p<a>ss");

    s.id = added.b;
    s.name = "Quai Nord";
    s.password.clear(); // unchanged on the server
    client->ChangeIzoServer(s);
    ASSERT_TRUE(relay.wait("OnIzoServerChanged")) << Describe();
    stored = find_by_id(server->servers(), s.id);
    EXPECT_EQ(stored->name, "Quai Nord");
    EXPECT_EQ(stored->password, "p<a>ss");

    client->DeleteIzoServer(s.id);
    ASSERT_TRUE(relay.wait("OnIzoServerDeleted")) << Describe();
    EXPECT_TRUE(find_by_id(server->servers(), s.id)->deleted());

    client->RestoreIzoServer(s.id);
    ASSERT_TRUE(relay.wait("OnIzoServerRestored")) << Describe();
    EXPECT_EQ(relay.calls("OnIzoServerRestored")[0].a, s.id);
    EXPECT_FALSE(find_by_id(server->servers(), s.id)->deleted());

    EXPECT_EQ(relay.count("OnRequestFailed"), 0);
    relay.expectWorkerThreads();
}

// Add, change and restore failures go to the servers tab with their code;
// they are not request failures of the session.
TEST_F(AdminRequests, IzoServerFailuresReachTheServerErrorPath)
{
    LogOn();
    relay.clear();
    auto existing = server->servers();
    ASSERT_FALSE(existing.empty());
    CIzoServerParams s;
    s.id = -3;
    s.name = existing[0].name; // display names are unique on the server
    s.hostname = "elsewhere";
    s.username = "u";
    client->AddIzoServer(s);
    ASSERT_TRUE(relay.wait("OnIzoServerError")) << Describe();
    auto error = relay.calls("OnIzoServerError")[0];
    EXPECT_FALSE(error.text.empty());
    EXPECT_EQ(error.a, -3);
    EXPECT_EQ(error.b, 1);
    EXPECT_EQ(server->servers().size(), existing.size());

    server->setFault("/serverManager.xml", AmsFault{.httpStatus = 500, .wkStatus = 7});
    s.id = existing[0].id;
    client->ChangeIzoServer(s);
    ASSERT_TRUE(relay.wait("OnIzoServerError", 2)) << Describe();
    client->RestoreIzoServer(existing[0].id);
    ASSERT_TRUE(relay.wait("OnIzoServerError", 3)) << Describe();
    auto errors = relay.calls("OnIzoServerError");
    EXPECT_EQ(errors[1].b, 2);
    EXPECT_EQ(errors[2].a, existing[0].id);
    EXPECT_EQ(errors[2].b, 3);
    EXPECT_EQ(relay.count("OnRequestFailed"), 0);

    // A failed delete takes the common failure path, not fatal.
    client->DeleteIzoServer(existing[0].id);
    ASSERT_TRUE(relay.wait("OnRequestFailed")) << Describe();
    auto failure = relay.calls("OnRequestFailed")[0];
    EXPECT_EQ(failure.a, 0);
    EXPECT_FALSE(failure.text.empty());
    EXPECT_TRUE(client->IsLoggedOn());
}

TEST_F(AdminRequests, UsersAddAndChange)
{
    LogOn();
    relay.clear();
    COrvUserParams u;
    u.id = -2;
    u.username = "opérateur";
    u.password = "pw1";
    u.liveView = true;
    client->AddUser(u);
    ASSERT_TRUE(relay.wait("OnUserAdded")) << Describe();
    auto added = relay.calls("OnUserAdded")[0];
    EXPECT_EQ(added.a, -2);
    auto stored = find_by_id(server->users(), added.b);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->username, "opérateur");
    EXPECT_EQ(stored->password, "pw1");
    EXPECT_EQ(stored->permissions & (AMS_PERM_ADMIN | AMS_PERM_LIVE_VIEW | AMS_PERM_SEARCH), AMS_PERM_LIVE_VIEW);

    u.id = added.b;
    u.password.clear();
    u.enabled = false;
    u.liveView = false;
    u.search = true;
    client->ChangeUser(u);
    ASSERT_TRUE(relay.wait("OnUserChanged")) << Describe();
    stored = find_by_id(server->users(), u.id);
    EXPECT_FALSE(stored->enabled);
    EXPECT_EQ(stored->password, "pw1");
    EXPECT_EQ(stored->permissions & (AMS_PERM_LIVE_VIEW | AMS_PERM_SEARCH), AMS_PERM_SEARCH);
    // Another user's change leaves the session's credentials alone.
    EXPECT_EQ(client->GetUserName(), "admin");
    EXPECT_EQ(client->GetPassword(), "admin123");

    // A refused add (no password) is a non-fatal failure.
    COrvUserParams nopass;
    nopass.username = "nopass";
    client->AddUser(nopass);
    ASSERT_TRUE(relay.wait("OnRequestFailed")) << Describe();
    EXPECT_EQ(relay.calls("OnRequestFailed")[0].a, 0);
}

// The logged-on user renames itself and changes its password: once the AMS
// has accepted, the session signs its requests with the new credentials.
TEST_F(AdminRequests, OwnRenameKeepsAWorkingSession)
{
    LogOn();
    relay.clear();
    COrvUserParams self;
    for (const COrvUserParams &user : relay.users)
        if (user.username == "admin")
            self = user;
    ASSERT_GT(self.id, 0);
    self.username = "ADMIN"; // the name is compared without regard to case
    self.newUsername = "chef";
    self.password = "n3w-pass";
    client->ChangeUser(self);
    ASSERT_TRUE(relay.wait("OnUserChanged")) << Describe();
    EXPECT_EQ(client->GetUserName(), "chef");
    EXPECT_EQ(client->GetPassword(), "n3w-pass");

    client->RenewSession();
    ASSERT_TRUE(relay.wait("Touch")) << Describe();
    auto renewed = Requests("/orvRenewLogon.xml");
    ASSERT_EQ(renewed.size(), 1u);
    EXPECT_EQ(renewed[0].httpStatus, 200);
    EXPECT_EQ(renewed[0].user, "chef");
    EXPECT_EQ(relay.count("OnRequestFailed"), 0);
}

TEST_F(AdminRequests, AlarmStatesAndDatabaseProperties)
{
    LogOn();
    relay.clear();
    CAlarmStateParams state{-1, "Faux positif", true};
    client->AddAlarmState(state);
    ASSERT_TRUE(relay.wait("OnAlarmStateAdded")) << Describe();
    auto added = relay.calls("OnAlarmStateAdded")[0];
    EXPECT_EQ(added.a, -1);
    ASSERT_TRUE(find_by_id(server->ackStates(), added.b));

    state.id = added.b;
    state.enabled = false;
    client->ChangeAlarmState(state);
    ASSERT_TRUE(relay.wait("OnAlarmStateChanged")) << Describe();
    EXPECT_FALSE(find_by_id(server->ackStates(), state.id)->enabled);

    client->SetDatabaseProperties(2500, 90, 13);
    ASSERT_TRUE(relay.wait("OnDatabasePropertiesSet")) << Describe();
    AmsDbProperties db = server->dbProperties();
    EXPECT_EQ(db.minFreeDiskSpace, 2500);
    EXPECT_EQ(db.keepRecordsDays, 90);
    EXPECT_EQ(db.dbMaintenanceTime, 13);

    // An add answer the client cannot read is a non-fatal failure.
    server->setFault("/ackStateManager.xml", AmsFault{.malformedBody = true});
    client->AddAlarmState({-2, "Autre", true});
    ASSERT_TRUE(relay.wait("OnRequestFailed")) << Describe();
    auto failure = relay.calls("OnRequestFailed")[0];
    EXPECT_EQ(failure.text, "Failed to parse addState XML: Unable to parse addState XML data ");
    EXPECT_EQ(failure.a, 0);
    relay.expectWorkerThreads();
}

// A failed change goes to the tab named by the pending edit; a fatal error
// clears the pending edit and ends the session instead.
TEST_F(AdminRequests, ErrorsAreRoutedByThePendingEdit)
{
    StartServer();
    client = std::make_unique<PendingEditClient>("127.0.0.1", server->port(), "admin", "admin123", &relay, ruleSet);
    auto *routed = static_cast<PendingEditClient *>(client.get());
    ASSERT_TRUE(relay.wait("OnLoadComplete")) << Describe();
    server->setFault("/setDatabaseProperties.xml", AmsFault{.httpStatus = 500, .wkStatus = 7});
    struct {
        int pending;
        const char *call;
        bool isDelete;
    } cases[] = {
        {1, "OnRuleFailed", false},        {2, "OnRuleFailed", false},        {3, "OnRuleFailed", true},
        {4, "OnScheduleFailed", false},    {5, "OnScheduleFailed", false},    {6, "OnScheduleFailed", true},
        {7, "OnHolidayListFailed", false}, {8, "OnHolidayListFailed", false}, {9, "OnHolidayListFailed", true},
        {0, "OnRequestFailed", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pending);
        relay.clear();
        routed->SetPendingEdit(c.pending);
        client->SetDatabaseProperties(2000, 30, 1);
        ASSERT_TRUE(relay.wait(c.call)) << Describe();
        auto call = relay.calls(c.call)[0];
        EXPECT_EQ(call.a, c.isDelete ? 1 : 0);
        EXPECT_FALSE(call.text.empty());
        EXPECT_EQ(client->GetPendingEdit(), 0);
        EXPECT_EQ(relay.names().size(), 1u) << Describe();
    }

    // Fatal: the pending edit is dropped and the session's failure path taken.
    relay.clear();
    routed->SetPendingEdit(5);
    server->setFault("/getServerList.xml", AmsFault{.httpStatus = 500, .wkStatus = 7});
    client->GetIzoServers();
    ASSERT_TRUE(relay.wait("OnRequestFailed")) << Describe();
    EXPECT_EQ(relay.calls("OnRequestFailed")[0].a, 1);
    EXPECT_EQ(relay.count("OnScheduleFailed"), 0);
    EXPECT_EQ(client->GetPendingEdit(), 0);
}

// A reload after a non-fatal failure runs the chain again from the server list.
TEST_F(AdminRequests, ReloadRunsTheChainFromTheServerList)
{
    LogOn();
    relay.clear();
    server->clearRequests();
    client->GetIzoServers();
    ASSERT_TRUE(relay.wait("OnLoadComplete")) << Describe();
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/getServerList.xml", "/userList.xml", "/getAlarmAckStates.xml",
                                                 "/getDatabaseProperties.xml", "/getIzoServerCameraList.xml",
                                                 "/getHolidayLists.xml", "/getAlarmSuspensionSchedules.xml",
                                                 "/getAlarmSuspensionRules.xml"}));
}

// A text that cannot go into a request is refused before anything is sent.
TEST_F(AdminRequests, UnsendableTextIsRefusedAndNothingIsSent)
{
    LogOn();
    server->clearRequests();
    EXPECT_THROW(client->AddAlarmState({-1, "bad\x01name", true}), CWK_StatusMsg);
    CIzoServerParams s;
    s.name = "n";
    s.hostname = "h";
    EXPECT_THROW(client->AddIzoServer(s), CWK_StatusMsg); // an empty user name cannot be encrypted
    EXPECT_TRUE(server->requests().empty());
    // The session goes on.
    client->SetDatabaseProperties(1500, 10, 2);
    ASSERT_TRUE(relay.wait("OnDatabasePropertiesSet")) << Describe();
}
