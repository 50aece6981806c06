// The administration write requests against amsim: each round-trips, and
// each kind of failure reaches its own path of the relay.
#include "test_client_support.h"

#include "CAmsHolidayExceptionList.h"
#include "CAmsAlarmSuspensionRule.h"
#include "CAmsSchedule.h"
#include "wk_gui.h"
#include "wk_status.h"
#include "wk_log_capture.h"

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
    client->Send(Orv::AddIzoServer{s});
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
    client->Send(Orv::ChangeIzoServer{s});
    ASSERT_TRUE(relay.wait("OnIzoServerChanged")) << Describe();
    stored = find_by_id(server->servers(), s.id);
    EXPECT_EQ(stored->name, "Quai Nord");
    EXPECT_EQ(stored->password, "p<a>ss");

    client->Send(Orv::DeleteIzoServer{s.id});
    ASSERT_TRUE(relay.wait("OnIzoServerDeleted")) << Describe();
    EXPECT_TRUE(find_by_id(server->servers(), s.id)->deleted());

    client->Send(Orv::RestoreIzoServer{s.id});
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
    client->Send(Orv::AddIzoServer{s});
    ASSERT_TRUE(relay.wait("OnIzoServerError")) << Describe();
    auto error = relay.calls("OnIzoServerError")[0];
    // The status text, and the AMS's own reason with it.
    EXPECT_EQ(error.text.rfind(wk_status_string(WK_DUPLICATE_ENTRY, 1), 0), 0u) << error.text;
    EXPECT_NE(error.text.find("\"" + existing[0].name + "\" is already in use"), std::string::npos) << error.text;
    EXPECT_EQ(error.a, -3);
    EXPECT_EQ(error.b, 1);
    EXPECT_EQ(server->servers().size(), existing.size());

    server->setFault("/serverManager.xml", AmsFault{.httpStatus = 500, .wkStatus = 7});
    s.id = existing[0].id;
    client->Send(Orv::ChangeIzoServer{s});
    ASSERT_TRUE(relay.wait("OnIzoServerError", 2)) << Describe();
    client->Send(Orv::RestoreIzoServer{existing[0].id});
    ASSERT_TRUE(relay.wait("OnIzoServerError", 3)) << Describe();
    auto errors = relay.calls("OnIzoServerError");
    EXPECT_EQ(errors[1].b, 2);
    EXPECT_EQ(errors[2].a, existing[0].id);
    EXPECT_EQ(errors[2].b, 3);
    EXPECT_EQ(relay.count("OnRequestFailed"), 0);

    // A failed delete takes the common failure path, not fatal.
    client->Send(Orv::DeleteIzoServer{existing[0].id});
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
    client->Send(Orv::AddUser{u});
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
    client->Send(Orv::ChangeUser{u});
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
    client->Send(Orv::AddUser{nopass});
    ASSERT_TRUE(relay.wait("OnRequestFailed")) << Describe();
    EXPECT_EQ(relay.calls("OnRequestFailed")[0].a, 0);
}

// The logged-on user renames itself and changes its password: once the AMS
// has accepted, the session signs its requests with the new credentials.
TEST_F(AdminRequests, OwnRenameKeepsAWorkingSession)
{
    LogOn();
    COrvUserParams self;
    for (const COrvUserParams &user : relay.users())
        if (user.username == "admin")
            self = user;
    ASSERT_GT(self.id, 0);
    relay.clear();
    self.username = "ADMIN"; // the name is compared without regard to case
    self.newUsername = "chef";
    self.password = "n3w-pass";
    client->Send(Orv::ChangeUser{self});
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
    client->Send(Orv::AddAlarmState{state});
    ASSERT_TRUE(relay.wait("OnAlarmStateAdded")) << Describe();
    auto added = relay.calls("OnAlarmStateAdded")[0];
    EXPECT_EQ(added.a, -1);
    ASSERT_TRUE(find_by_id(server->ackStates(), added.b));

    state.id = added.b;
    state.enabled = false;
    client->Send(Orv::ChangeAlarmState{state});
    ASSERT_TRUE(relay.wait("OnAlarmStateChanged")) << Describe();
    EXPECT_FALSE(find_by_id(server->ackStates(), state.id)->enabled);

    client->Send(Orv::SetDatabaseProperties{{2500, 90, 13}});
    ASSERT_TRUE(relay.wait("OnDatabasePropertiesSet")) << Describe();
    AmsDbProperties db = server->dbProperties();
    EXPECT_EQ(db.minFreeDiskSpace, 2500);
    EXPECT_EQ(db.keepRecordsDays, 90);
    EXPECT_EQ(db.dbMaintenanceTime, 13);

    // An add answer the client cannot read is a non-fatal failure: the user
    // reads the catalogue's message, the log keeps the parser's English.
    WkLogCapture log;
    server->setFault("/ackStateManager.xml", AmsFault{.malformedBody = true});
    client->Send(Orv::AddAlarmState{{-2, "Autre", true}});
    ASSERT_TRUE(relay.wait("OnRequestFailed")) << Describe();
    auto failure = relay.calls("OnRequestFailed")[0];
    EXPECT_EQ(failure.text, wk_gui_format(WK_MSG_ANSWER_UNREADABLE));
    EXPECT_TRUE(log.contains("Failed to parse addState XML: Unable to parse addState XML data")) << log.dump();
    EXPECT_EQ(failure.a, 0);
    relay.expectWorkerThreads();
}

// A failed rule-set write goes to the tab of its own family, whatever was
// sent after it; other failures take the common path; a fatal error drops
// the pending edit and ends the session.
TEST_F(AdminRequests, ErrorsAreRoutedByTheRequestThatFailed)
{
    LogOn();
    auto list = CAmsHolidayExceptionList::NewList(ruleSet, "Fermetures", true);
    auto schedule = CAmsSchedule::NewSchedule(ruleSet, "Nuit");
    ASSERT_EQ(schedule->AddTimeRange(CWKTimeOfDayRange(1, 20, 0, 23, 59)), 0);
    CAmsAlarmSuspensionRule rule(ruleSet.GetNextRuleId(), "Travaux");
    wk_time start{};
    ASSERT_EQ(wk_time_init_full(&start, 2030, 1, 1, 0, 0, 0, 0), 0);
    rule.SetTimeNextXhours(start, 4);
    rule.AddCamera(1, 1);
    struct {
        const char *page;
        OrvRequest request;
        const char *call;
        bool isDelete;
    } cases[] = {
        {"/createAlarmSuspensionRule.xml", Orv::CreateRule{rule}, "OnRuleFailed", false},
        {"/changeAlarmSuspensionRule.xml", Orv::ChangeRule{rule}, "OnRuleFailed", false},
        {"/deleteAlarmSuspensionRule.xml", Orv::DeleteRule{rule}, "OnRuleFailed", true},
        {"/createAlarmSuspensionSchedule.xml", Orv::CreateSchedule{*schedule}, "OnScheduleFailed", false},
        {"/changeAlarmSuspensionSchedule.xml", Orv::ChangeSchedule{*schedule}, "OnScheduleFailed", false},
        {"/deleteAlarmSuspensionSchedule.xml", Orv::DeleteSchedule{*schedule}, "OnScheduleFailed", true},
        {"/createHolidayList.xml", Orv::CreateHolidayList{*list}, "OnHolidayListFailed", false},
        {"/changeHolidayList.xml", Orv::ChangeHolidayList{*list, *list}, "OnHolidayListFailed", false},
        {"/deleteHolidayList.xml", Orv::DeleteHolidayList{*list}, "OnHolidayListFailed", true},
        {"/setDatabaseProperties.xml", Orv::SetDatabaseProperties{{2000, 30, 1}}, "OnRequestFailed", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        relay.clear();
        server->setFault(c.page, AmsFault{.httpStatus = 500, .wkStatus = 7});
        client->Send(c.request);
        ASSERT_TRUE(relay.wait(c.call)) << Describe();
        auto call = relay.calls(c.call)[0];
        EXPECT_EQ(call.a, c.isDelete ? 1 : 0);
        EXPECT_FALSE(call.text.empty());
        EXPECT_EQ(client->GetPendingEdit(), 0);
        EXPECT_EQ(relay.names().size(), 1u) << Describe();
        server->clearFaults();
    }

    // Two writes queued, the second refused: the first's answer leaves the
    // second pending, and its failure reaches the rules tab, not the
    // schedules tab.
    relay.clear();
    server->setFault("/deleteAlarmSuspensionRule.xml", AmsFault{.httpStatus = 500, .wkStatus = 7});
    client->Send(Orv::CreateSchedule{*schedule});
    client->Send(Orv::DeleteRule{rule});
    ASSERT_TRUE(relay.wait("OnRuleFailed")) << Describe();
    ASSERT_TRUE(relay.wait("OnScheduleCreated")) << Describe();
    EXPECT_EQ(relay.count("OnScheduleFailed"), 0);
    EXPECT_EQ(relay.calls("OnRuleFailed")[0].a, 1);
    EXPECT_EQ(client->GetPendingEdit(), 0);
    server->clearFaults();

    // Fatal: the pending edit is dropped and the session's failure path taken.
    relay.clear();
    server->setFault("/getServerList.xml", AmsFault{.httpStatus = 500, .wkStatus = 7});
    server->setFault("/changeAlarmSuspensionSchedule.xml", AmsFault{.delayMs = 2000});
    client->Send(Orv::ChangeSchedule{*schedule});
    EXPECT_EQ(client->GetPendingEdit(), COrvAmsClient::kChangeSchedule);
    client->GetIzoServers();
    ASSERT_TRUE(relay.wait("OnRequestFailed")) << Describe();
    EXPECT_EQ(relay.calls("OnRequestFailed")[0].a, 1);
    EXPECT_EQ(relay.count("OnScheduleFailed"), 0);
    EXPECT_EQ(client->GetPendingEdit(), 0);
}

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
    EXPECT_THROW(client->Send(Orv::AddAlarmState{{-1, "bad\x01name", true}}), CWK_StatusMsg);
    CIzoServerParams s;
    s.name = "n";
    s.hostname = "h";
    EXPECT_THROW(client->Send(Orv::AddIzoServer{s}), CWK_StatusMsg); // an empty user name cannot be encrypted
    EXPECT_TRUE(server->requests().empty());
    // The session goes on.
    client->Send(Orv::SetDatabaseProperties{{1500, 10, 2}});
    ASSERT_TRUE(relay.wait("OnDatabasePropertiesSet")) << Describe();
}
