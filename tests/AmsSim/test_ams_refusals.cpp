// Refusals: each one answers its HTTP status with a commandStatus of the
// right code, and leaves every stored object as it was.
#include "ams_test_client.h"
#include "ams_test_server.h"

#include "wk_protocol.h"

#include <gtest/gtest.h>

namespace {

struct Snapshot {
    std::vector<AmsIzoServer> servers;
    std::vector<AmsUser> users;
    std::vector<AmsAckState> states;
    AmsDbProperties properties;
    std::vector<AmsDateList> lists;
    std::vector<AmsSchedule> schedules;
    std::vector<AmsRule> rules;
    bool operator==(const Snapshot &) const = default;
};

Snapshot snapshot(const AmsServer &server)
{
    return {server.servers(),   server.users(),     server.ackStates(), server.dbProperties(),
            server.dateLists(), server.schedules(), server.rules()};
}

struct Refusal {
    const char *name;
    const char *page;
    const char *root; // null: body is raw text ({S} stands for the session id)
    std::string body;
    int httpStatus;
    int code;
};

std::string rule(const std::string &name, const std::string &state, const std::string &timeSpec,
                 const std::string &cameras = "<camera><serverId>1</serverId><channelId>1</channelId></camera>")
{
    return "<id>50</id><name>" + name + "</name><state>" + state + "</state><timeSpec>" + timeSpec +
           "</timeSpec>" + cameras;
}

const std::string NS = std::string(" xmlns=\"") + WK_PROTOCOL_NAMESPACE + "\"";

// Demo data: servers 1-5 (4 unreachable, 5 deleted), lists 1-2 holiday and
// 3-4 exception, schedules 1-4, all used by rules except 4.
const std::vector<Refusal> REFUSALS = {
    {"unknown server", "/serverManager.xml", "changeIzoServer",
     "<izoServer><id>99</id><name>x</name><hostname>h</hostname><port>1</port><username>" +
         xml_credential("u") + "</username></izoServer>",
     404, 24},
    {"server name in use (any case)", "/serverManager.xml", "addIzoServer",
     "<izoServer><name>PARIS Siège</name><hostname>other</hostname><port>1</port><username>" +
         xml_credential("u") + "</username></izoServer>",
     409, 34},
    {"host and port of an active server", "/serverManager.xml", "addIzoServer",
     "<izoServer><name>New</name><hostname>IZO-PARIS.demo.lan</hostname><port>18081</port><username>" +
         xml_credential("u") + "</username></izoServer>",
     409, 34},
    {"credential not encrypted", "/serverManager.xml", "addIzoServer",
     "<izoServer><name>New</name><hostname>h</hostname><port>1</port><username>plain</username></izoServer>",
     400, 1},
    {"port out of range", "/serverManager.xml", "addIzoServer",
     "<izoServer><name>New</name><hostname>h</hostname><port>70000</port><username>" + xml_credential("u") +
         "</username></izoServer>",
     400, 1},
    {"unknown user", "/userManager.xml", "changeUser",
     "<user><username>ghost</username><userID>99</userID><isEnabled>yes</isEnabled><permissions/>"
     "<removePermissions/></user>",
     404, 24},
    {"user name in use", "/userManager.xml", "addUser",
     "<user><username>M.Durand</username><isEnabled>yes</isEnabled><password>" + xml_credential("pw") +
         "</password><permissions/><removePermissions/></user>",
     409, 23},
    {"unknown permission", "/userManager.xml", "addUser",
     "<user><username>new</username><isEnabled>yes</isEnabled><password>" + xml_credential("pw") +
         "</password><permissions><permission>admin</permission></permissions><removePermissions/></user>",
     400, 1},
    {"acknowledgement state in use", "/ackStateManager.xml", "addState",
     "<ackState><name>NOUVELLE</name><isEnabled>yes</isEnabled></ackState>", 409, 34},
    {"unknown acknowledgement state", "/ackStateManager.xml", "changeState",
     "<ackState><id>99</id><name>x</name><isEnabled>yes</isEnabled></ackState>", 404, 24},
    {"database property out of range", "/setDatabaseProperties.xml", nullptr,
     "<?xml version=\"1.0\"?><databaseProperties" + NS +
         " version=\"5.24\"><keepRecordsDays>0</keepRecordsDays></databaseProperties>",
     400, 1},
    {"list name in use", "/createHolidayList.xml", "createHolidayListReq",
     "<id>9</id><name>JOURS fériés</name><isHoliday>true</isHoliday>", 409, 34},
    {"date listed twice", "/createHolidayList.xml", "createHolidayListReq",
     "<id>9</id><name>Twice</name><isHoliday>true</isHoliday><dateEntry><date>2030-01-01</date></dateEntry>"
     "<dateEntry><date>2030-01-01</date></dateEntry>",
     409, 34},
    {"date out of range", "/createHolidayList.xml", "createHolidayListReq",
     "<id>9</id><name>Bad</name><isHoliday>true</isHoliday><dateEntry><date>2030-13-01</date></dateEntry>", 400, 1},
    {"unknown list", "/changeHolidayList.xml", "changeHolidayListReq", "<id>99</id>", 404, 24},
    {"list used by a rule", "/deleteHolidayList.xml", "deleteHolidayListReq", "<id>1</id>", 409, 41},
    {"schedule name in use", "/createAlarmSuspensionSchedule.xml", "createAlarmSuspensionScheduleReq",
     "<id>9</id><name>HEURES DE BUREAU</name>", 409, 34},
    {"ranges that touch", "/createAlarmSuspensionSchedule.xml", "createAlarmSuspensionScheduleReq",
     "<id>9</id><name>Touching</name>"
     "<scheduleEntry><dayOfWeek>1</dayOfWeek><startTime>08:00</startTime><endTime>12:00</endTime></scheduleEntry>"
     "<scheduleEntry><dayOfWeek>1</dayOfWeek><startTime>12:00</startTime><endTime>13:00</endTime></scheduleEntry>",
     409, 43},
    {"range ending before it starts", "/changeAlarmSuspensionSchedule.xml", "changeAlarmSuspensionScheduleReq",
     "<id>4</id><name>Équipe de ménage</name>"
     "<scheduleEntry><dayOfWeek>1</dayOfWeek><startTime>08:01</startTime><endTime>08:00</endTime></scheduleEntry>",
     400, 1},
    {"unknown schedule", "/changeAlarmSuspensionSchedule.xml", "changeAlarmSuspensionScheduleReq",
     "<id>99</id><name>x</name>", 404, 24},
    {"schedule used by a rule", "/deleteAlarmSuspensionSchedule.xml", "deleteAlarmSuspensionScheduleReq",
     "<id>1</id>", 409, 41},
    {"rule name in use", "/createAlarmSuspensionRule.xml", "createAlarmSuspensionRuleReq",
     rule("WEEK-END CALME", "Disabled", "<type>Schedule</type><tzSel>AMS</tzSel><scheduleId>1</scheduleId>"), 409, 34},
    {"rule with an unknown schedule", "/createAlarmSuspensionRule.xml", "createAlarmSuspensionRuleReq",
     rule("R", "Disabled", "<type>Schedule</type><tzSel>AMS</tzSel><scheduleId>99</scheduleId>"), 404, 24},
    {"schedule rule with an exception list", "/createAlarmSuspensionRule.xml", "createAlarmSuspensionRuleReq",
     rule("R", "Disabled", "<type>Schedule</type><tzSel>AMS</tzSel><scheduleId>1</scheduleId><dateListId>3</dateListId>"),
     400, 1},
    {"exception rule without times", "/createAlarmSuspensionRule.xml", "createAlarmSuspensionRuleReq",
     rule("R", "Disabled", "<type>Exception</type><tzSel>AMS</tzSel><dateListId>3</dateListId>"), 400, 1},
    {"overlapping exception times", "/createAlarmSuspensionRule.xml", "createAlarmSuspensionRuleReq",
     rule("R", "Disabled",
          "<type>Exception</type><tzSel>AMS</tzSel><dateListId>3</dateListId>"
          "<exceptionTime><startTime>01:00</startTime><endTime>02:00</endTime></exceptionTime>"
          "<exceptionTime><startTime>02:00</startTime><endTime>03:00</endTime></exceptionTime>"),
     409, 43},
    {"enabled rule without cameras", "/createAlarmSuspensionRule.xml", "createAlarmSuspensionRuleReq",
     rule("R", "Enabled", "<type>Schedule</type><tzSel>AMS</tzSel><scheduleId>1</scheduleId>", ""), 400, 1},
    {"hours out of range", "/createAlarmSuspensionRule.xml", "createAlarmSuspensionRuleReq",
     rule("R", "Disabled", "<type>Hours</type><tzSel>GMT</tzSel><hours>745</hours>"
                           "<startTime>2030-01-01T00:00:00.000</startTime>"),
     400, 1},
    {"camera listed twice", "/createAlarmSuspensionRule.xml", "createAlarmSuspensionRuleReq",
     rule("R", "Disabled", "<type>Schedule</type><tzSel>AMS</tzSel><scheduleId>1</scheduleId>",
          "<camera><serverId>1</serverId><channelId>1</channelId></camera>"
          "<camera><serverId>1</serverId><channelId>1</channelId></camera>"),
     409, 34},
    {"camera of an unknown server", "/createAlarmSuspensionRule.xml", "createAlarmSuspensionRuleReq",
     rule("R", "Disabled", "<type>Schedule</type><tzSel>AMS</tzSel><scheduleId>1</scheduleId>",
          "<camera><serverId>99</serverId><channelId>1</channelId></camera>"),
     404, 24},
    {"bad state word", "/createAlarmSuspensionRule.xml", "createAlarmSuspensionRuleReq",
     rule("R", "enabled", "<type>Schedule</type><tzSel>AMS</tzSel><scheduleId>1</scheduleId>"), 400, 1},
    {"unknown rule", "/deleteAlarmSuspensionRule.xml", "deleteAlarmSuspensionRuleReq", "<id>99</id>", 404, 24},
    {"not well-formed", "/deleteAlarmSuspensionRule.xml", nullptr, "<deleteAlarmSuspensionRuleReq", 400, 1},
    {"another root", "/deleteAlarmSuspensionRule.xml", "deleteAlarmSuspensionScheduleReq", "<id>1</id>", 400, 1},
    {"no namespace", "/deleteAlarmSuspensionRule.xml", nullptr,
     "<deleteAlarmSuspensionRuleReq version=\"5.24\"><sessionID>{S}</sessionID><id>1</id></deleteAlarmSuspensionRuleReq>",
     400, 1},
    {"another version", "/deleteAlarmSuspensionRule.xml", nullptr,
     "<deleteAlarmSuspensionRuleReq" + NS +
         " version=\"5.23\"><sessionID>{S}</sessionID><id>1</id></deleteAlarmSuspensionRuleReq>",
     400, 42},
    {"missing element", "/deleteAlarmSuspensionRule.xml", "deleteAlarmSuspensionRuleReq", "", 400, 1},
    {"unknown session", "/deleteAlarmSuspensionRule.xml", nullptr,
     "<deleteAlarmSuspensionRuleReq" + NS +
         " version=\"5.24\"><sessionID>0123456789abcdef</sessionID><id>1</id></deleteAlarmSuspensionRuleReq>",
     403, 25},
    {"no session", "/deleteAlarmSuspensionRule.xml", nullptr,
     "<deleteAlarmSuspensionRuleReq" + NS + " version=\"5.24\"><id>1</id></deleteAlarmSuspensionRuleReq>", 400, 1},
    {"camera list of an unknown server", "/getIzoServerCameraList.xml", nullptr,
     "<getIzoServerCameraListReq" + NS + " version=\"5.24\"><serverId>99</serverId></getIzoServerCameraListReq>",
     404, 24},
};

class Refusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refusals, AnswerTheirStatusAndChangeNothing)
{
    const Refusal &refusal = GetParam();
    auto server = start_server();
    LogonSession session(server->port(), admin_auth());
    ASSERT_TRUE(session.ok());
    Snapshot before = snapshot(*server);
    std::string body = refusal.root ? session_document(refusal.root, session.id(), refusal.body) : refusal.body;
    if (size_t at = body.find("{S}"); at != std::string::npos)
        body.replace(at, 3, session.id());
    std::optional<RawAnswer> answer =
        http_post(server->port(), refusal.page, body, {admin_auth(), "Accept-Language: fr-FR"});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, refusal.httpStatus) << answer->body;
    XmlAnswer doc(answer->body);
    EXPECT_EQ(doc.rootName(), "commandStatus");
    EXPECT_EQ(doc.text("code"), std::to_string(refusal.code)) << doc.text("message").value_or("");
    EXPECT_FALSE(doc.text("message").value_or("").empty());
    EXPECT_FALSE(doc.text("messageAlt").value_or("").empty());
    EXPECT_TRUE(snapshot(*server) == before);
}

INSTANTIATE_TEST_SUITE_P(Amsim, Refusals, ::testing::ValuesIn(REFUSALS),
                         [](const ::testing::TestParamInfo<Refusal> &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c; ++c)
                                 if (isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

TEST(RefusalTexts, MessageIsEnglishAndMessageAltFollowsTheRequestLanguage)
{
    auto server = start_server();
    std::string body = request_document("getIzoServerCameraListReq", "<serverId>99</serverId>");
    XmlAnswer english(http_post(server->port(), "/getIzoServerCameraList.xml", body, {admin_auth()})->body);
    EXPECT_EQ(english.text("message")->rfind("Requested data/image not found", 0), 0u);
    EXPECT_EQ(english.text("messageAlt"), english.text("message"));
    XmlAnswer french(http_post(server->port(), "/getIzoServerCameraList.xml", body,
                               {admin_auth(), "Accept-Language: fr-FR"})
                         ->body);
    EXPECT_EQ(french.text("message"), english.text("message"));
    EXPECT_NE(french.text("messageAlt"), english.text("messageAlt"));
    // A language the catalogue does not have falls back to English.
    XmlAnswer other(http_post(server->port(), "/getIzoServerCameraList.xml", body,
                              {admin_auth(), "Accept-Language: pt-BR"})
                        ->body);
    EXPECT_EQ(other.text("messageAlt"), english.text("messageAlt"));
}

TEST(RefusalTexts, QuotedRequestBytesStillMakeAShortWellFormedAnswer)
{
    // A refusal's message quotes what was wrong; whatever the client sent,
    // the answer stays a well-formed document that the console can read.
    auto server = start_server();
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const struct {
        const char *name;
        std::string request;
        int httpStatus;
    } cases[] = {
        {"a path of broken UTF-8", get_request("/caf\xC3(.xml", {admin_auth()}), 404},
        {"a tag name the XML parser quotes",
         post_request("/createHolidayList.xml",
                      declaration + "<createHolidayListReq" + NS + " version=\"5.24\"><description\xE2>" +
                          "</description></createHolidayListReq>",
                      {admin_auth()}),
         400},
        {"a value of a megabyte",
         post_request(
             "/getIzoServerCameraList.xml",
             request_document("getIzoServerCameraListReq", "<serverId>" + std::string(1 << 20, '7') + "</serverId>"),
             {admin_auth()}),
         400},
    };
    for (const auto &c : cases) {
        RawConnection connection(server->port());
        connection.send(c.request);
        std::optional<RawAnswer> answer = connection.read();
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->status, c.httpStatus) << c.name;
        XmlAnswer doc(answer->body);
        EXPECT_EQ(doc.rootName(), "commandStatus") << c.name << "\n" << answer->body;
        EXPECT_NE(doc.text("code").value_or("0"), "0") << c.name;
        EXPECT_LT(answer->body.size(), 4096u) << c.name;
    }
}

TEST(RefusalRights, WritesNeedConfigurationRightsAndSessionsTheirOwner)
{
    auto server = start_server();
    const std::string operatorAuth = basic_auth("m.durand", "durand1");
    LogonSession operatorSession(server->port(), operatorAuth);
    ASSERT_TRUE(operatorSession.ok());
    std::optional<RawAnswer> answer =
        http_post(server->port(), "/deleteAlarmSuspensionRule.xml",
                  session_document("deleteAlarmSuspensionRuleReq", operatorSession.id(), "<id>1</id>"), {operatorAuth});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 403);
    EXPECT_EQ(XmlAnswer(answer->body).text("code"), "21");
    // The operator may read.
    EXPECT_EQ(http_get(server->port(), "/getServerList.xml", {operatorAuth})->status, 200);
    // The administrator may not use the operator's session.
    answer = http_post(server->port(), "/deleteAlarmSuspensionRule.xml",
                       session_document("deleteAlarmSuspensionRuleReq", operatorSession.id(), "<id>1</id>"),
                       {admin_auth()});
    EXPECT_EQ(answer->status, 403);
    EXPECT_EQ(server->rules().size(), 9u);
}

TEST(RefusalRights, TheLastAdministratorCannotBeDisabled)
{
    AmsServerOptions options;
    options.seedDemo = false; // the administrator alone
    auto server = start_server(options);
    LogonSession session(server->port(), admin_auth());
    ASSERT_TRUE(session.ok());
    int id = server->users().at(0).id;
    std::string change = "<user><username>admin</username><userID>" + std::to_string(id) +
                         "</userID><isEnabled>no</isEnabled><permissions/><removePermissions/></user>";
    std::optional<RawAnswer> answer = http_post(server->port(), "/userManager.xml",
                                                session_document("changeUser", session.id(), change), {admin_auth()});
    EXPECT_EQ(answer->status, 403);
    EXPECT_EQ(XmlAnswer(answer->body).text("code"), "21");
    EXPECT_TRUE(server->users().at(0).enabled);
}

} // namespace
