// The write requests: each body as the console builds it, the answer it
// reads, and the change as stored.
#include "ams_test_client.h"
#include "ams_test_server.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Each test gets a new seeded server and an admin logon. post wraps the inner XML in a session
// document carrying the current session id.
class WritePages : public ::testing::Test {
protected:
    std::unique_ptr<AmsServer> server = start_server();
    // Members initialise in declaration order, so server exists before port reads it, and port
    // before session uses it. Reordering these three lines would break the fixture.
    int port = server->port();
    LogonSession session{port, admin_auth()};

    // POSTs a session document; returns the answer (status and parsed body).
    std::pair<int, std::unique_ptr<XmlAnswer>> post(const std::string &page, const std::string &root,
                                                    const std::string &inner)
    {
        std::optional<RawAnswer> answer =
            http_post(port, page, session_document(root, session.id(), inner), {admin_auth()});
        // EXPECT is used instead of ASSERT because this helper returns a value. With no answer it
        // returns status 0 and an empty document, so the caller's status check fails.
        EXPECT_TRUE(answer.has_value());
        if (!answer)
            return {0, std::make_unique<XmlAnswer>("")};
        return {answer->status, std::make_unique<XmlAnswer>(answer->body)};
    }

    // findBy returns a pointer into items or nullptr. It is valid only while that vector lives
    // unchanged, which is why the tests fetch the list again and search again after each change.
    template <typename T, typename F> static const T *findBy(const std::vector<T> &items, F &&match)
    {
        auto it = std::find_if(items.begin(), items.end(), match);
        return it == items.end() ? nullptr : &*it;
    }
};

TEST_F(WritePages, IzoServerAddChangeDeleteRestore)
{
    ASSERT_TRUE(session.ok());
    auto [status, added] = post("/serverManager.xml", "addIzoServer",
                                "<izoServer><name>Lyon Yard</name><hostname>izo-lyon.lan</hostname>"
                                "<port>18090</port><username>" + xml_credential("yard") +
                                    "</username><password>" + xml_credential("s3cret<&>") +
                                    "</password></izoServer>");
    ASSERT_EQ(status, 200) << added->text("message").value_or("");
    EXPECT_EQ(added->rootName(), "addIzoServer");
    int id = std::stoi(added->text("id").value_or("0"));
    auto servers = server->servers();
    const AmsIzoServer *stored = findBy(servers, [id](const AmsIzoServer &s) { return s.id == id; });
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->username, "yard");
    EXPECT_EQ(stored->password, "s3cret<&>");
    // Adding a server also gives it cameras.
    EXPECT_FALSE(stored->cameras.empty());

    // Without a password element the stored password stays.
    auto [changed, changeAnswer] =
        post("/serverManager.xml", "changeIzoServer",
             "<izoServer><id>" + std::to_string(id) + "</id><name>Lyon Yard 2</name><hostname>izo-lyon.lan"
             "</hostname><port>18091</port><username>" + xml_credential("yard2") + "</username></izoServer>");
    ASSERT_EQ(changed, 200) << changeAnswer->text("message").value_or("");
    servers = server->servers();
    stored = findBy(servers, [id](const AmsIzoServer &s) { return s.id == id; });
    EXPECT_EQ(stored->name, "Lyon Yard 2");
    EXPECT_EQ(stored->port, 18091);
    EXPECT_EQ(stored->username, "yard2");
    EXPECT_EQ(stored->password, "s3cret<&>");

    std::string idOnly = "<izoServer><id>" + std::to_string(id) + "</id></izoServer>";
    // A deleted server stays in the list, marked deleted, so the lookup below still finds it.
    // undelete clears the mark.
    EXPECT_EQ(post("/serverManager.xml", "deleteIzoServer", idOnly).first, 200);
    servers = server->servers();
    EXPECT_TRUE(findBy(servers, [id](const AmsIzoServer &s) { return s.id == id; })->deleted());
    EXPECT_EQ(post("/serverManager.xml", "undeleteIzoServer", idOnly).first, 200);
    servers = server->servers();
    EXPECT_FALSE(findBy(servers, [id](const AmsIzoServer &s) { return s.id == id; })->deleted());
}

TEST_F(WritePages, UserAddAndChangeKeepPermissionsTheConsoleDoesNotShow)
{
    auto [status, added] = post("/userManager.xml", "addUser",
                                "<user><username>night</username><isEnabled>yes</isEnabled><password>" +
                                    xml_credential("n1ght") +
                                    "</password><permissions><permission>LIVE_VIEW</permission>"
                                    "<permission>SEARCH</permission></permissions>"
                                    "<removePermissions><permission>ADMIN</permission></removePermissions></user>");
    ASSERT_EQ(status, 200) << added->text("message").value_or("");
    // The answer to addUser is a commandStatus with code 0 that carries the new userID.
    EXPECT_EQ(added->rootName(), "commandStatus");
    EXPECT_EQ(added->text("code"), "0");
    int id = std::stoi(added->text("userID").value_or("0"));

    auto users = server->users();
    const AmsUser *found = findBy(users, [](const AmsUser &u) { return u.username == "m.durand"; });
    ASSERT_NE(found, nullptr);
    const AmsUser operatorUser = *found; // users is read again below
    ASSERT_TRUE(operatorUser.permissions & AMS_PERM_READ_CONFIG);
    // Rename, new password, ADMIN granted, SEARCH removed; READ_CONFIG is
    // named in neither list and stays.
    auto [changed, answer] =
        post("/userManager.xml", "changeUser",
             "<user><username>M.DURAND</username><userID>" + std::to_string(operatorUser.id) +
                 "</userID><isEnabled>no</isEnabled><newUsername>op2</newUsername><password>" +
                 xml_credential("pw2") +
                 "</password><permissions><permission>ADMIN</permission></permissions>"
                 "<removePermissions><permission>SEARCH</permission></removePermissions></user>");
    ASSERT_EQ(changed, 200) << answer->text("message").value_or("");
    users = server->users();
    const AmsUser *renamed = findBy(users, [](const AmsUser &u) { return u.username == "op2"; });
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->password, "pw2");
    EXPECT_FALSE(renamed->enabled);
    // Adding AMS_PERM_ADMIN and subtracting AMS_PERM_SEARCH equals setting one bit and clearing
    // the other. That holds only because the seeded operator holds SEARCH and lacks ADMIN.
    EXPECT_EQ(renamed->permissions, operatorUser.permissions + AMS_PERM_ADMIN - AMS_PERM_SEARCH);
    const AmsUser *night = findBy(users, [id](const AmsUser &u) { return u.id == id; });
    ASSERT_NE(night, nullptr);
    // Removing ADMIN from a new user that never had it leaves exactly the two granted permissions.
    EXPECT_EQ(night->permissions, unsigned(AMS_PERM_LIVE_VIEW | AMS_PERM_SEARCH));
}

TEST_F(WritePages, AckStatesAndDatabaseProperties)
{
    auto [status, added] = post("/ackStateManager.xml", "addState",
                                "<ackState><name>Escalated</name><isEnabled>no</isEnabled></ackState>");
    ASSERT_EQ(status, 200);
    EXPECT_EQ(added->rootName(), "addState");
    // The change below addresses the state by the id the add answered.
    int id = std::stoi(added->text("id").value_or("0"));
    EXPECT_EQ(post("/ackStateManager.xml", "changeState",
                   "<ackState><id>" + std::to_string(id) + "</id><name>Escalated!</name><isEnabled>yes</isEnabled></ackState>")
                  .first,
              200);
    auto states = server->ackStates();
    // The changed state is still the last in the list, with the new name and enabled flag.
    EXPECT_EQ(states.back(), (AmsAckState{id, "Escalated!", true}));

    // No sessionID in this body.
    std::string body = request_document("databaseProperties", "<minFreeDiskSpace>2500</minFreeDiskSpace>"
                                                              "<keepRecordsDays>90</keepRecordsDays>"
                                                              "<dbMaintenanceTime>13</dbMaintenanceTime>");
    // The page takes a request document with no session, yet the change reaches the stored
    // properties.
    std::optional<RawAnswer> answer = http_post(port, "/setDatabaseProperties.xml", body, {admin_auth()});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << answer->body;
    AmsDbProperties properties = server->dbProperties();
    EXPECT_EQ(properties.minFreeDiskSpace, 2500);
    EXPECT_EQ(properties.keepRecordsDays, 90);
    EXPECT_EQ(properties.dbMaintenanceTime, 13);
}

TEST_F(WritePages, HolidayListCreateChangeWithFailureReportAndDelete)
{
    // The request sends id 12, but the test uses only the id the answer gives back.
    auto [status, created] = post("/createHolidayList.xml", "createHolidayListReq",
                                  "<id>12</id><name>Plant shutdown</name><isHoliday>true</isHoliday>"
                                  "<dateEntry><date>2030-04-01</date><description>Easter</description></dateEntry>"
                                  "<dateEntry><date>2030-04-02</date><description></description></dateEntry>");
    ASSERT_EQ(status, 200) << created->text("message").value_or("");
    int id = std::stoi(created->text("id").value_or("0"));
    auto lists = server->dateLists();
    const AmsDateList *list = findBy(lists, [id](const AmsDateList &l) { return l.id == id; });
    ASSERT_NE(list, nullptr);
    // An empty description becomes the date's own text.
    EXPECT_EQ(list->dates, (std::vector<AmsDateEntry>{{"2030-04-01", "Easter"}, {"2030-04-02", "2030-04-02"}}));

    // Rename, one good and one refused item of each kind.
    std::string inner = "<id>" + std::to_string(id) + "</id>"
                        "<changeParams><name>Plant closure</name></changeParams>"
                        "<changeDate><oldDate>2030-04-01</oldDate><description>Easter Monday</description></changeDate>"
                        "<changeDate><oldDate>2030-09-09</oldDate><description>x</description></changeDate>"
                        "<addDate><date>2030-05-08</date><description>Victory</description></addDate>"
                        "<addDate><date>2030-04-02</date><description>again</description></addDate>"
                        "<deleteDate><date>2030-04-02</date></deleteDate>"
                        "<deleteDate><date>2031-01-01</date></deleteDate>";
    // One item failing does not fail the request. The status is 200, and the failures are reported
    // item by item.
    auto [changed, report] = post("/changeHolidayList.xml", "changeHolidayListReq", inner);
    ASSERT_EQ(changed, 200);
    EXPECT_EQ(report->text("haveFailures"), "true");
    EXPECT_EQ(report->text("changeParams/failed"), "false");
    // Items are reported in the request's order within each kind.
    std::vector<xmlNodePtr> deletes = report->children(report->root(), "deleteDate");
    ASSERT_EQ(deletes.size(), 2u);
    EXPECT_EQ(report->text("failed", deletes[0]), "false");
    EXPECT_EQ(report->text("date", deletes[1]), "2031-01-01");
    EXPECT_EQ(report->text("failed", deletes[1]), "true");
    // A failed item carries a message and a messageAlt.
    EXPECT_NE(report->text("message", deletes[1]).value_or("").find("Requested data"), std::string::npos);
    EXPECT_TRUE(report->text("messageAlt", deletes[1]).has_value());
    std::vector<xmlNodePtr> adds = report->children(report->root(), "addDate");
    ASSERT_EQ(adds.size(), 2u);
    EXPECT_EQ(report->text("failed", adds[0]), "false");
    // 04-02 was deleted before it was added again, so the re-add succeeds.
    EXPECT_EQ(report->text("failed", adds[1]), "false");
    std::vector<xmlNodePtr> changes = report->children(report->root(), "changeDate");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(report->text("oldDate", changes[1]), "2030-09-09");
    EXPECT_EQ(report->text("failed", changes[1]), "true");

    lists = server->dateLists();
    list = findBy(lists, [id](const AmsDateList &l) { return l.id == id; });
    EXPECT_EQ(list->name, "Plant closure");
    // The renamed list keeps the changed description, the re-added 04-02 with its new text, and
    // the added 05-08.
    EXPECT_EQ(list->dates, (std::vector<AmsDateEntry>{
                               {"2030-04-01", "Easter Monday"}, {"2030-04-02", "again"}, {"2030-05-08", "Victory"}}));

    // A body with only the id has no items to fail, so haveFailures is false.
    auto [unchanged, clean] = post("/changeHolidayList.xml", "changeHolidayListReq",
                                   "<id>" + std::to_string(id) + "</id>");
    EXPECT_EQ(unchanged, 200);
    EXPECT_EQ(clean->text("haveFailures"), "false");

    EXPECT_EQ(post("/deleteHolidayList.xml", "deleteHolidayListReq", "<id>" + std::to_string(id) + "</id>").first, 200);
    lists = server->dateLists();
    // A deleted date list is gone entirely, unlike a deleted server, which stays marked.
    EXPECT_EQ(findBy(lists, [id](const AmsDateList &l) { return l.id == id; }), nullptr);
}

TEST_F(WritePages, ScheduleCreateChangeDelete)
{
    auto [status, created] = post("/createAlarmSuspensionSchedule.xml",
                                  "createAlarmSuspensionScheduleReq",
                                  "<id>5</id><name>Lunch</name>"
                                  "<scheduleEntry><dayOfWeek>1</dayOfWeek><startTime>12:00</startTime><endTime>13:00</endTime></scheduleEntry>"
                                  "<scheduleEntry><dayOfWeek>7</dayOfWeek><startTime>08:00</startTime><endTime>08:00</endTime></scheduleEntry>");
    ASSERT_EQ(status, 200) << created->text("message").value_or("");
    int id = std::stoi(created->text("id").value_or("0"));
    // The change sends one entry, which replaces both stored entries.
    EXPECT_EQ(post("/changeAlarmSuspensionSchedule.xml", "changeAlarmSuspensionScheduleReq",
                   "<id>" + std::to_string(id) + "</id><name>Long lunch</name>"
                   "<scheduleEntry><dayOfWeek>2</dayOfWeek><startTime>12:00</startTime><endTime>14:30</endTime></scheduleEntry>")
                  .first,
              200);
    auto schedules = server->schedules();
    const AmsSchedule *stored = findBy(schedules, [id](const AmsSchedule &s) { return s.id == id; });
    ASSERT_NE(stored, nullptr);
    // The stored entry is {day 2, 12:00 to 14:30} and nothing else.
    EXPECT_EQ(*stored, (AmsSchedule{id, "Long lunch", {{2, 12, 0, 14, 30}}}));
    EXPECT_EQ(post("/deleteAlarmSuspensionSchedule.xml", "deleteAlarmSuspensionScheduleReq",
                   "<id>" + std::to_string(id) + "</id>")
                  .first,
              200);
    EXPECT_EQ(server->schedules().size(), schedules.size() - 1);
}

// Every body carries id 77. By default it has one camera, server 1 channel 1; a caller may pass
// other camera XML.
std::string ruleBody(const std::string &name, const std::string &state, const std::string &timeSpec,
                     const std::string &cameras = "<camera><serverId>1</serverId><channelId>1</channelId></camera>")
{
    return "<id>77</id><name>" + name + "</name><state>" + state + "</state><timeSpec>" + timeSpec +
           "</timeSpec>" + cameras;
}

TEST_F(WritePages, RuleCreateAnswersItsIdOrTheCorrectedRule)
{
    // Accepted as sent: a plain answer with the AMS's id.
    auto [status, plain] = post("/createAlarmSuspensionRule.xml", "createAlarmSuspensionRuleReq",
                                ruleBody("Night exceptions", "Enabled",
                                         "<type>Exception</type><tzSel>AMS</tzSel><dateListId>3</dateListId>"
                                         "<exceptionTime><startTime>22:00</startTime><endTime>23:00</endTime></exceptionTime>"
                                         "<exceptionTime><startTime>01:00</startTime><endTime>02:00</endTime></exceptionTime>"));
    ASSERT_EQ(status, 200) << plain->text("message").value_or("");
    EXPECT_EQ(plain->rootName(), "commandStatus");
    int id = std::stoi(plain->text("id").value_or("0"));
    EXPECT_NE(id, 77); // the AMS assigns its own ids
    std::optional<AmsRule> stored;
    for (const AmsRule &rule : server->rules())
        if (rule.id == id)
            stored = rule;
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->exceptionTimes.size(), 2u);
    // The times were sent as 22:00 then 01:00. Stored in time order, the 01:00 range comes first.
    EXPECT_EQ(stored->exceptionTimes[0].startHour, 1); // kept in time order

    // An Hours rule whose end does not match its hours: the AMS computes it.
    auto [hours, corrected] = post("/createAlarmSuspensionRule.xml", "createAlarmSuspensionRuleReq",
                                   ruleBody("Two days", "Disabled",
                                            "<type>Hours</type><tzSel>GMT</tzSel><hours>48</hours>"
                                            "<startTime>2031-03-30T10:00:00.000</startTime>"
                                            "<endTime>2031-03-30T11:00:00.000</endTime>"));
    ASSERT_EQ(hours, 200) << corrected->text("message").value_or("");
    EXPECT_EQ(corrected->rootName(), "correctedRule");
    EXPECT_EQ(corrected->text("timeSpec/endTime"), "2031-04-01T10:00:00.000");
    // The corrected rule also carries the server's id, not the 77 sent.
    EXPECT_NE(corrected->text("id"), "77");

    // An enabled time range that has already ended is stored expired.
    auto [past, expired] = post("/createAlarmSuspensionRule.xml", "createAlarmSuspensionRuleReq",
                                ruleBody("Bygone", "Enabled",
                                         "<type>TimeRange</type><tzSel>GMT</tzSel>"
                                         "<startTime>2001-01-01T00:00:00.000</startTime>"
                                         "<endTime>2001-01-02T00:00:00.000</endTime>"));
    ASSERT_EQ(past, 200);
    EXPECT_EQ(expired->rootName(), "correctedRule");
    EXPECT_EQ(expired->text("state"), "Expired");
}

TEST_F(WritePages, RuleChangeAndDelete)
{
    // The first stored rule is changed from whatever type it had to a Schedule rule.
    AmsRule original = server->rules().front();
    std::string id = std::to_string(original.id);
    auto [status, answer] = post("/changeAlarmSuspensionRule.xml", "changeAlarmSuspensionRuleReq",
                                 "<id>" + id + "</id><name>Renamed</name><state>Disabled</state><timeSpec>"
                                 "<type>Schedule</type><tzSel>Camera</tzSel><scheduleId>1</scheduleId></timeSpec>"
                                 "<camera><serverId>2</serverId><channelId>3</channelId></camera>");
    ASSERT_EQ(status, 200) << answer->text("message").value_or("");
    EXPECT_EQ(answer->rootName(), "commandStatus");
    AmsRule changed = server->rules().front();
    EXPECT_EQ(changed.name, "Renamed");
    EXPECT_EQ(changed.type, AMS_RULE_SCHEDULE);
    // As a Schedule rule, the changed rule has dateListId 0.
    EXPECT_EQ(changed.dateListId, 0);
    // The camera list is replaced by the single camera sent.
    EXPECT_EQ(changed.cameras, (std::vector<std::pair<int, int>>{{2, 3}}));
    EXPECT_EQ(post("/deleteAlarmSuspensionRule.xml", "deleteAlarmSuspensionRuleReq", "<id>" + id + "</id>").first, 200);
    // After the delete, the first rule is a different one.
    EXPECT_NE(server->rules().front().id, original.id);
}

} // namespace
