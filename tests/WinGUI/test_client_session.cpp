// The administration client's session against amsim on 127.0.0.1: the load
// chain, renew, logoff, the ends of a session, and error routing.
#include "AmsServer.h"
#include "test_client_support.h"
#include "wk_gui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {

const std::vector<std::string> kChainHead = {"/orvLogon.xml", "/getAMServerInfo.xml", "/getAMServerStatus.xml"};
const std::vector<std::string> kChainTail = {"/getServerList.xml", "/userList.xml", "/getAlarmAckStates.xml",
                                             "/getDatabaseProperties.xml"};

// Takes the list by value and removes every copy of the path with erase and remove, so the
// caller's vector is unchanged; for example, {"/a", "/s", "/b", "/s"} without "/s" gives {"/a",
// "/b"}.
std::vector<std::string> without(std::vector<std::string> paths, const std::string &path)
{
    paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
    return paths;
}

// With alarm suspension the chain goes on with the camera list and the
// rule-set reload: lists, schedules, rules.
const std::vector<std::string> kRuleSetLoad = {"/getIzoServerCameraList.xml", "/getHolidayLists.xml",
                                               "/getAlarmSuspensionSchedules.xml", "/getAlarmSuspensionRules.xml"};

// The head, then the tail, then the four rule-set reads when suspension is on: 11 paths with
// suspension and 7 without. The status stream is never part of it, so callers strip it with
// without().
std::vector<std::string> chain(bool suspension = false)
{
    std::vector<std::string> all = kChainHead;
    all.insert(all.end(), kChainTail.begin(), kChainTail.end());
    if (suspension)
        all.insert(all.end(), kRuleSetLoad.begin(), kRuleSetLoad.end());
    return all;
}

// The language of the catalogue for one test.
class DisplayLanguage {
public:
    // The language in use is captured before the new one is set, and the destructor puts it back.
    // A failing ASSERT that leaves the test early still restores it.
    explicit DisplayLanguage(int language) : m_previous(wk_gui_get_lang()) { wk_gui_set_lang(language); }
    ~DisplayLanguage() { wk_gui_set_lang(m_previous); }

private:
    int m_previous;
};

} // namespace

// The full chain against a server with alarm suspension: every read once,
// in order, the status stream after the server status, the records as the
// server holds them, and the load-complete notice last.
TEST_F(ClientSession, LoadChainWithSuspension)
{
    // LogOn only waits for OnLoadComplete, and the stream can open later. So the test waits for
    // one stream before it reads the paths.
    LogOn(true);
    ASSERT_TRUE(server->waitForStatusStreams(1, 10000)) << Describe();
    auto paths = Paths();
    // Compared as an ordered list, so a repeated, missing or reordered read fails here.
    EXPECT_EQ(without(paths, "/streamResults.xml"), chain(true)) << Describe();
    auto stream = std::find(paths.begin(), paths.end(), "/streamResults.xml");
    ASSERT_NE(stream, paths.end());
    // The server status is at index 2 of the head, so an index above 2 puts the stream after it.
    EXPECT_GT(stream - paths.begin(), 2); // after the server status

    // names() leaves out SetStatus, Touch and OnLoadStep, so only the load notices are compared,
    // in order.
    EXPECT_EQ(relay.names(), (std::vector<std::string>{"OnIzoServersLoaded", "OnUsersLoaded", "OnAlarmStatesLoaded",
                                                       "OnDatabasePropertiesLoaded", "OnRulesReloaded",
                                                       "OnLoadComplete"}));
    relay.expectWorkerThreads();
    EXPECT_TRUE(client->IsSuspensionSupported());
    EXPECT_TRUE(client->IsLoggedOn());
    // Exactly one session is open on the server, and it is this client's.
    EXPECT_EQ(server->sessionIds(), std::vector<std::string>{client->GetSessionId()});

    // Izo servers, credentials decrypted.
    auto expected = server->servers();
    ASSERT_EQ(relay.servers().size(), expected.size());
    ASSERT_FALSE(expected.empty());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(relay.servers()[i].id, expected[i].id);
        EXPECT_EQ(relay.servers()[i].name, expected[i].name);
        EXPECT_EQ(relay.servers()[i].hostname, expected[i].hostname);
        EXPECT_EQ(relay.servers()[i].port, static_cast<unsigned>(expected[i].port));
        EXPECT_EQ(relay.servers()[i].username, expected[i].username);
        EXPECT_EQ(relay.servers()[i].password, expected[i].password);
        EXPECT_EQ(relay.servers()[i].deleted, expected[i].deleted());
    }
    // Users with their shown permissions and the logged-on name.
    auto users = server->users();
    ASSERT_EQ(relay.users().size(), users.size());
    for (size_t i = 0; i < users.size(); ++i) {
        SCOPED_TRACE(users[i].username);
        EXPECT_EQ(relay.users()[i].id, users[i].id);
        EXPECT_EQ(relay.users()[i].username, users[i].username);
        EXPECT_EQ(relay.users()[i].enabled, users[i].enabled);
        // Each permission flag is checked against its own bit of the mask. For example, a mask
        // with only the admin bit gives admin true and the other three false.
        EXPECT_EQ(relay.users()[i].admin, (users[i].permissions & AMS_PERM_ADMIN) != 0);
        EXPECT_EQ(relay.users()[i].liveView, (users[i].permissions & AMS_PERM_LIVE_VIEW) != 0);
        EXPECT_EQ(relay.users()[i].search, (users[i].permissions & AMS_PERM_SEARCH) != 0);
        EXPECT_EQ(relay.users()[i].modifyAlarmData, (users[i].permissions & AMS_PERM_MODIFY_ALARM_DATA) != 0);
    }
    // ToCall puts the logged-on user name of OnUsersLoaded in text.
    EXPECT_EQ(relay.calls("OnUsersLoaded")[0].text, "admin");
    auto states = server->ackStates();
    ASSERT_EQ(relay.states().size(), states.size());
    for (size_t i = 0; i < states.size(); ++i) {
        EXPECT_EQ(relay.states()[i].id, states[i].id);
        EXPECT_EQ(relay.states()[i].name, states[i].name);
        EXPECT_EQ(relay.states()[i].enabled, states[i].enabled);
    }
    AmsDbProperties db = server->dbProperties();
    auto dbCall = relay.calls("OnDatabasePropertiesLoaded")[0];
    // For this notice, ToCall maps a to freeSpaceMB and b to keepDays.
    EXPECT_EQ(dbCall.a, db.minFreeDiskSpace);
    EXPECT_EQ(dbCall.b, db.keepRecordsDays);
    EXPECT_EQ(relay.Last<Orv::OnDatabasePropertiesLoaded>()->properties.maintenanceHour, db.dbMaintenanceTime);

    // Status bar: session started, then connected to the host and its port
    // (two AMS on one host must not look alike).
    auto status = relay.calls("SetStatus");
    ASSERT_GE(status.size(), 2u);
    EXPECT_EQ(status[0].text, wk_gui_format(WK_MSG_SESSION_STARTED));
    // For SetStatus, a is the pane and b is the direct flag, so the session notice goes to pane 0.
    EXPECT_EQ(status[0].a, 0);
    const std::string hostPort = "127.0.0.1:" + std::to_string(server->port());
    EXPECT_EQ(status[1].text, wk_gui_format(WK_MSG_CONNECTED_TO, {wk_arg_string("hostName", hostPort.c_str())}));
    EXPECT_EQ(status[1].a, 1);
    EXPECT_EQ(status[1].b, 0); // posted, not set directly
}

TEST_F(ClientSession, LoadChainWithoutSuspensionHasNoStream)
{
    LogOn(false);
    EXPECT_EQ(Paths(), chain()) << Describe();
    EXPECT_EQ(server->openStatusStreams(), 0);
    EXPECT_FALSE(client->IsSuspensionSupported());
    EXPECT_EQ(relay.names().back(), "OnLoadComplete");
    EXPECT_EQ(relay.count("OnRulesReloaded"), 0);
}

TEST_F(ClientSession, RenewShowsSessionRenewedAndRecordsActivity)
{
    // French is chosen so that the check on the next lines can tell the catalogue lookup apart
    // from a fall-back to English.
    DisplayLanguage french(WK_LANG_FR_FR);
    LogOn();
    // Cleared so that only the renewal's own calls are counted below.
    relay.clear();
    client->RenewSession();
    // The activity shows up as a Touch call. names() leaves Touch out, which is why the list
    // checked further down is empty.
    ASSERT_TRUE(relay.wait("Touch")) << Describe();
    auto renewed = Requests("/orvRenewLogon.xml");
    ASSERT_EQ(renewed.size(), 1u);
    EXPECT_EQ(renewed[0].httpStatus, 200);
    EXPECT_NE(renewed[0].body.find("<sessionID>" + client->GetSessionId() + "</sessionID>"), std::string::npos);
    auto status = relay.calls("SetStatus");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].text, wk_get_gui_string_lang(WK_MSG_SESSION_RENEWED, WK_LANG_FR_FR, 1));
    EXPECT_NE(status[0].text, wk_get_gui_string_lang(WK_MSG_SESSION_RENEWED, WK_LANG_EN_US, 1));
    EXPECT_EQ(relay.names(), std::vector<std::string>{}); // nothing else reached the relay
    relay.expectWorkerThreads();
}

TEST_F(ClientSession, DestroyingLogsOffExactlyOnce)
{
    LogOn();
    std::string session = client->GetSessionId();
    ASSERT_FALSE(session.empty());
    // Nothing waits after the reset, so the logoff must have reached the server before the
    // destructor returned.
    client.reset();
    auto logoffs = Requests("/orvLogoff.xml");
    ASSERT_EQ(logoffs.size(), 1u) << Describe();
    // The first root tag must be the one written with two spaces before xmlns.
    EXPECT_EQ(logoffs[0].body.find("<orvLogoff  xmlns="), logoffs[0].body.find("<orvLogoff"));
    EXPECT_NE(logoffs[0].body.find("<sessionID>" + session + "</sessionID>"), std::string::npos);
    EXPECT_EQ(logoffs[0].httpStatus, 200);
    EXPECT_TRUE(server->sessionIds().empty());
    // Going away is not an error of the session.
    EXPECT_EQ(relay.count("OnRequestFailed"), 0);
}

TEST_F(ClientSession, NoLogoffBeforeLogon)
{
    StartServer();
    // The logon answer is held for 3 s, so the client is destroyed while it has no session yet.
    server->setFault("/orvLogon.xml", AmsFault{.delayMs = 3000});
    Connect();
    // The client is destroyed only once the server has the logon in hand.
    ASSERT_TRUE(server->waitForRequests("/orvLogon.xml", 1, 10000));
    client.reset();
    EXPECT_TRUE(Requests("/orvLogoff.xml").empty());
    EXPECT_EQ(relay.count("OnRequestFailed"), 0);
}

TEST_F(ClientSession, ShuttingServerEndsTheSessionWith709)
{
    LogOn();
    server->sendShutting();
    ASSERT_TRUE(relay.wait("OnRequestFailed")) << Describe();
    // The logon request has ended once the client is gone: nothing else came.
    client.reset();
    // The calls are read after the reset, so any late failure would be counted as a second one.
    auto failures = relay.calls("OnRequestFailed");
    ASSERT_EQ(failures.size(), 1u) << Describe();
    EXPECT_EQ(failures[0].text, wk_gui_format(WK_MSG_AMS_SHUTTING_DOWN));
    // For OnRequestFailed, a carries the fatal flag.
    EXPECT_EQ(failures[0].a, 1); // fatal
    EXPECT_TRUE(Requests("/orvLogoff.xml").empty());
    relay.expectWorkerThreads();
}

TEST_F(ClientSession, LostLogonConnectionEndsTheSessionWith710)
{
    LogOn();
    // Stopping the server drops the open logon connection the client holds.
    server->stop();
    ASSERT_TRUE(relay.wait("OnRequestFailed")) << Describe();
    client.reset();
    auto failures = relay.calls("OnRequestFailed");
    ASSERT_EQ(failures.size(), 1u) << Describe();
    EXPECT_EQ(failures[0].text, wk_gui_format(WK_MSG_AMS_CONNECTION_LOST));
    EXPECT_EQ(failures[0].a, 1);
}

TEST_F(ClientSession, UnreachableServerFailsTheLogon)
{
    // A server is started and destroyed in this block only to get its port, which is then closed
    // when the client connects.
    int port;
    {
        AmsServer gone;
        gone.start();
        port = gone.port();
    }
    // The client is built directly rather than through Connect(), because Connect() reads the port
    // from server, which is null in this test.
    client = std::make_unique<COrvAmsClient>("127.0.0.1", port, "admin", "admin123", &relay, ruleSet);
    ASSERT_TRUE(relay.wait("OnRequestFailed"));
    client.reset();
    auto failures = relay.calls("OnRequestFailed");
    ASSERT_EQ(failures.size(), 1u) << Describe();
    // A fixed text from the HTTP layer rather than a catalogue message.
    EXPECT_EQ(failures[0].text, "Failed to connect to http server.");
    EXPECT_EQ(failures[0].a, 1);
}

// A read that fails ends the session: fatal, the chain stops there, and the
// status stream is let go.
TEST_F(ClientSession, FailedReadIsFatalAndStopsTheChain)
{
    // Each case uses a different kind of fault: an HTTP 500 with a status code, a body that cannot
    // be parsed, and a connection cut after 20 bytes.
    struct {
        const char *path;
        AmsFault fault;
    } cases[] = {
        {"/getServerList.xml", AmsFault{.httpStatus = 500, .wkStatus = 7}},
        {"/userList.xml", AmsFault{.malformedBody = true}},
        {"/getDatabaseProperties.xml", AmsFault{.dropAfterBytes = 20}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        relay.clear();
        // Each case gets a fresh server with suspension on, so a status stream opens and its
        // release can be seen. The previous client and server are ended at the bottom of the loop.
        StartServer(true);
        server->setFault(c.path, c.fault);
        Connect();
        ASSERT_TRUE(relay.wait("OnRequestFailed")) << Describe();
        // Polls every 10 ms, for up to 20 s by default.
        EXPECT_TRUE(WaitUntil([&] { return server->openStatusStreams() == 0; })) << "status stream still open";
        auto failure = relay.calls("OnRequestFailed")[0];
        EXPECT_EQ(failure.a, 1);
        EXPECT_FALSE(failure.text.empty());
        auto paths = without(Paths(), "/streamResults.xml");
        // With the stream removed, the last path is the faulted page, so no later read was sent.
        EXPECT_EQ(paths.back(), c.path) << Describe();
        client.reset();
        // After the reset there is still a single failure and no load completion: going away adds
        // no call.
        EXPECT_EQ(relay.count("OnLoadComplete"), 0);
        EXPECT_EQ(relay.count("OnRequestFailed"), 1) << Describe();
        server->stop();
    }
}

TEST_F(ClientSession, DestroyingInTheMiddleOfTheLoadChainIsBounded)
{
    StartServer();
    // The ack-state answer is held for 20 s, and waiting for its request puts the client inside
    // that read when it is destroyed.
    server->setFault("/getAlarmAckStates.xml", AmsFault{.delayMs = 20000});
    Connect();
    ASSERT_TRUE(server->waitForRequests("/getAlarmAckStates.xml", 1, 10000)) << Describe();
    auto start = std::chrono::steady_clock::now();
    client.reset();
    auto elapsed = std::chrono::steady_clock::now() - start;
    // It does not wait for the answer held back for 20 s.
    EXPECT_LT(elapsed, 15s);
    // The logon had finished, so the logoff is still sent, once, even in the middle of the chain.
    EXPECT_EQ(Requests("/orvLogoff.xml").size(), 1u);
    EXPECT_EQ(relay.count("OnAlarmStatesLoaded"), 0);
    EXPECT_EQ(relay.count("OnRequestFailed"), 0);
}

TEST_F(ClientSession, NullRelayIsRefused)
{
    StartServer();
    try {
        // The constructor must throw CWK_StatusMsg; if it returns, FAIL() marks the test as
        // failed.
        COrvAmsClient bad("127.0.0.1", server->port(), "admin", "admin123", nullptr, ruleSet);
        FAIL() << "no exception";
    } catch (const CWK_StatusMsg &e) {
        EXPECT_EQ(e.GetMessage(), "COrvAmsClient requires a non-NULL m_pMainApp");
    }
    // No logon reached the server, so the refusal happens before any request is made.
    EXPECT_TRUE(Requests("/orvLogon.xml").empty());
}
