// Every read page answers in the format the console's parsers read: root,
// namespace, version, and each element checked against the store's data.
#include "ams_test_client.h"
#include "ams_test_server.h"

#include "wk_protocol.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Names = std::vector<std::string>;

class ReadPages : public ::testing::Test {
protected:
    std::unique_ptr<AmsServer> server = start_server();
    int port = server->port();

    // GET with the administrator's credentials; the answer must be a 200
    // text/xml document in the protocol's namespace and version.
    std::unique_ptr<XmlAnswer> read(const std::string &target, const std::string &expectedRoot)
    {
        std::optional<RawAnswer> answer = http_get(port, target, {admin_auth()});
        EXPECT_TRUE(answer.has_value());
        if (!answer)
            return std::make_unique<XmlAnswer>("");
        EXPECT_EQ(answer->status, 200) << answer->body;
        EXPECT_EQ(answer->contentType, "text/xml");
        EXPECT_EQ(answer->body.rfind("<?xml", 0), 0u);
        auto doc = std::make_unique<XmlAnswer>(answer->body);
        EXPECT_EQ(doc->rootName(), expectedRoot);
        EXPECT_EQ(doc->ns(), WK_PROTOCOL_NAMESPACE);
        EXPECT_EQ(doc->version(), WK_PROTOCOL_VERSION);
        return doc;
    }
};

TEST_F(ReadPages, ProbeListsSchemesThenLanguagesWithoutAuthentication)
{
    std::optional<RawAnswer> answer = http_get(port, "/getAuthTypes.xml");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    XmlAnswer doc(answer->body);
    xmlNodePtr types = doc.find("authTypes");
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(doc.childNames(types), (Names{"authType", "authType", "authType", "language", "language"}));
    EXPECT_EQ(*doc.text("authType", types), "UsernameTokenSHA1");

    AmsServerOptions options;
    options.authTypes = {"Basic"};
    options.languages = {"fr-FR", "ja-JP"};
    auto other = start_server(options);
    XmlAnswer configured(http_get(other->port(), "/getAuthTypes.xml")->body);
    types = configured.find("authTypes");
    std::vector<std::string> texts;
    for (xmlNodePtr child = types ? types->children : nullptr; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            texts.push_back(*configured.text("", child));
    EXPECT_EQ(texts, (Names{"Basic", "fr-FR", "ja-JP"}));
}

TEST_F(ReadPages, ServerInformationOffersAlarmSuspensionUnlessSwitchedOff)
{
    auto doc = read("/getAMServerInfo.xml?version=5.24", "AMServerInfo");
    EXPECT_EQ(doc->text("serverOptions/serverOption"), "ALARM_SUSPENSION");

    AmsServerOptions options;
    options.suspension = false;
    auto other = start_server(options);
    XmlAnswer plain(http_get(other->port(), "/getAMServerInfo.xml?version=5.24", {admin_auth()})->body);
    ASSERT_NE(plain.find("serverOptions"), nullptr);
    EXPECT_TRUE(plain.childNames(plain.find("serverOptions")).empty());
}

TEST_F(ReadPages, ServerStatusGivesTheZonesOfTheAmsAndOfEachActiveServer)
{
    auto doc = read("/getAMServerStatus.xml", "AMServerStatus");
    AmsTimeZone ams = server->amsTimeZone();
    EXPECT_EQ(doc->text("timeZone/name"), ams.name);
    EXPECT_EQ(doc->text("timeZone/gmtOffset"), std::to_string(ams.gmtOffset));
    EXPECT_EQ(doc->text("timeZone/inDST"), ams.inDst ? "yes" : "no");

    std::vector<AmsIzoServer> active;
    for (const AmsIzoServer &s : server->servers())
        if (!s.deleted())
            active.push_back(s);
    std::vector<xmlNodePtr> listed = doc->children(doc->find("izoServerList"), "izoServer");
    ASSERT_EQ(listed.size(), active.size());
    bool sawUnknownZone = false;
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(doc->text("id", listed[i]), std::to_string(active[i].id));
        if (!active[i].timeZone) {
            // A server whose zone is unknown has no timeZone element at all.
            EXPECT_EQ(doc->find("timeZone", listed[i]), nullptr);
            sawUnknownZone = true;
            continue;
        }
        EXPECT_EQ(doc->text("timeZone/name", listed[i]), active[i].timeZone->name);
        EXPECT_EQ(doc->text("timeZone/gmtOffset", listed[i]), std::to_string(active[i].timeZone->gmtOffset));
    }
    EXPECT_TRUE(sawUnknownZone);
}

TEST_F(ReadPages, CameraListSpellsTheServerElementAsOnTheWire)
{
    std::string body = request_document("getIzoServerCameraListReq", "    <serverId>0</serverId>");
    std::optional<RawAnswer> answer = http_post(port, "/getIzoServerCameraList.xml", body, {admin_auth()});
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    XmlAnswer doc(answer->body);
    std::vector<xmlNodePtr> listed = doc.children(doc.root(), "izoSeverCameras");
    std::vector<AmsIzoServer> active;
    for (const AmsIzoServer &s : server->servers())
        if (!s.deleted())
            active.push_back(s);
    ASSERT_EQ(listed.size(), active.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        const AmsIzoServer &expected = active[i];
        EXPECT_EQ(doc.childNames(listed[i]).at(0), "serverId");
        EXPECT_EQ(doc.text("serverId", listed[i]), std::to_string(expected.id));
        EXPECT_EQ(doc.text("serverName", listed[i]), expected.name);
        EXPECT_EQ(doc.text("connectFailed", listed[i]), expected.connectFailed ? "true" : "false");
        std::vector<xmlNodePtr> cameras = doc.children(listed[i], "izoCamera");
        // An unreachable server lists no cameras even though the AMS knows some.
        ASSERT_EQ(cameras.size(), expected.connectFailed ? 0u : expected.cameras.size()) << expected.name;
        for (size_t c = 0; c < cameras.size(); ++c) {
            EXPECT_EQ(doc.text("channelId", cameras[c]), std::to_string(expected.cameras[c].channelId));
            EXPECT_EQ(doc.text("name", cameras[c]), expected.cameras[c].name);
        }
    }

    body = request_document("getIzoServerCameraListReq", "<serverId>2</serverId>");
    XmlAnswer one(http_post(port, "/getIzoServerCameraList.xml", body, {admin_auth()})->body);
    ASSERT_EQ(one.children(one.root(), "izoSeverCameras").size(), 1u);
    EXPECT_EQ(one.text("izoSeverCameras/serverId"), "2");
}

TEST_F(ReadPages, ServerListCarriesEncryptedCredentialsAndTheDeletedTime)
{
    auto doc = read("/getServerList.xml", "izoServerList");
    std::vector<AmsIzoServer> servers = server->servers();
    std::vector<xmlNodePtr> listed = doc->children(doc->root(), "izoServer");
    ASSERT_EQ(listed.size(), servers.size());
    bool sawDeleted = false;
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(doc->childNames(listed[i]),
                  (Names{"id", "name", "hostname", "port", "username", "password", "deletedTime"}));
        EXPECT_EQ(doc->text("name", listed[i]), servers[i].name);
        EXPECT_EQ(doc->text("hostname", listed[i]), servers[i].hostname);
        EXPECT_EQ(doc->text("port", listed[i]), std::to_string(servers[i].port));
        std::string username = *doc->text("username", listed[i]);
        EXPECT_NE(username, servers[i].username);
        EXPECT_EQ(decrypt_credential(username), servers[i].username);
        EXPECT_EQ(decrypt_credential(*doc->text("password", listed[i])), servers[i].password);
        EXPECT_EQ(doc->text("deletedTime", listed[i]), servers[i].deletedTime);
        sawDeleted = sawDeleted || servers[i].deleted();
    }
    EXPECT_TRUE(sawDeleted);
}

TEST_F(ReadPages, UserListNamesPermissionsAndNeverAPassword)
{
    auto doc = read("/userList.xml", "userList");
    std::vector<AmsUser> users = server->users();
    std::vector<xmlNodePtr> listed = doc->children(doc->root(), "user");
    ASSERT_EQ(listed.size(), users.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(doc->childNames(listed[i]), (Names{"userID", "username", "isEnabled", "permissions"}));
        EXPECT_EQ(doc->text("userID", listed[i]), std::to_string(users[i].id));
        EXPECT_EQ(doc->text("username", listed[i]), users[i].username);
        EXPECT_EQ(doc->text("isEnabled", listed[i]), users[i].enabled ? "yes" : "no");
        std::vector<std::string> names;
        for (xmlNodePtr permission : doc->children(doc->find("permissions", listed[i]), "permission"))
            names.push_back(*doc->text("", permission));
        std::vector<std::string> expected;
        for (unsigned bit = 0; bit < 7; ++bit)
            if (users[i].permissions & (1u << bit))
                expected.push_back(AMS_PERMISSION_NAMES[bit]);
        EXPECT_EQ(names, expected) << users[i].username;
    }
}

TEST_F(ReadPages, AckStatesDatabasePropertiesAndLists)
{
    auto states = read("/getAlarmAckStates.xml", "ackStates");
    std::vector<AmsAckState> expectedStates = server->ackStates();
    std::vector<xmlNodePtr> listed = states->children(states->root(), "ackState");
    ASSERT_EQ(listed.size(), expectedStates.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(states->text("id", listed[i]), std::to_string(expectedStates[i].id));
        EXPECT_EQ(states->text("name", listed[i]), expectedStates[i].name);
        EXPECT_EQ(states->text("isEnabled", listed[i]), expectedStates[i].enabled ? "yes" : "no");
    }

    auto properties = read("/getDatabaseProperties.xml", "databaseProperties");
    AmsDbProperties expected = server->dbProperties();
    EXPECT_EQ(properties->childNames(properties->root()),
              (Names{"hostname", "port", "minFreeDiskSpace", "keepRecordsDays", "dbMaintenanceTime"}));
    EXPECT_EQ(properties->text("keepRecordsDays"), std::to_string(expected.keepRecordsDays));
    EXPECT_EQ(properties->text("dbMaintenanceTime"), std::to_string(expected.dbMaintenanceTime));

    auto lists = read("/getHolidayLists.xml", "holidayLists");
    std::vector<AmsDateList> expectedLists = server->dateLists();
    std::vector<xmlNodePtr> listedLists = lists->children(lists->root(), "holidayList");
    ASSERT_EQ(listedLists.size(), expectedLists.size());
    bool sawException = false;
    for (size_t i = 0; i < listedLists.size(); ++i) {
        EXPECT_EQ(lists->text("name", listedLists[i]), expectedLists[i].name);
        EXPECT_EQ(lists->text("isHoliday", listedLists[i]), expectedLists[i].isHoliday ? "true" : "false");
        sawException = sawException || !expectedLists[i].isHoliday;
        std::vector<xmlNodePtr> dates = lists->children(listedLists[i], "dateEntry");
        ASSERT_EQ(dates.size(), expectedLists[i].dates.size());
        for (size_t d = 0; d < dates.size(); ++d) {
            EXPECT_EQ(lists->childNames(dates[d]), (Names{"date", "description"}));
            EXPECT_EQ(lists->text("date", dates[d]), expectedLists[i].dates[d].date);
            EXPECT_EQ(lists->text("description", dates[d]), expectedLists[i].dates[d].description);
        }
    }
    EXPECT_TRUE(sawException);
}

TEST_F(ReadPages, SchedulesIncludeHolidayDayRanges)
{
    auto doc = read("/getAlarmSuspensionSchedules.xml", "alarmSuspensionSchedules");
    std::vector<AmsSchedule> schedules = server->schedules();
    std::vector<xmlNodePtr> listed = doc->children(doc->root(), "schedule");
    ASSERT_EQ(listed.size(), schedules.size());
    bool sawHolidayDay = false;
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(doc->text("id", listed[i]), std::to_string(schedules[i].id));
        EXPECT_EQ(doc->text("name", listed[i]), schedules[i].name);
        std::vector<xmlNodePtr> entries = doc->children(listed[i], "scheduleEntry");
        ASSERT_EQ(entries.size(), schedules[i].entries.size());
        for (size_t e = 0; e < entries.size(); ++e) {
            const AmsScheduleEntry &range = schedules[i].entries[e];
            char start[8], end[8];
            snprintf(start, sizeof start, "%02d:%02d", range.startHour, range.startMinute);
            snprintf(end, sizeof end, "%02d:%02d", range.endHour, range.endMinute);
            EXPECT_EQ(doc->childNames(entries[e]), (Names{"dayOfWeek", "startTime", "endTime"}));
            EXPECT_EQ(doc->text("dayOfWeek", entries[e]), std::to_string(range.day));
            EXPECT_EQ(doc->text("startTime", entries[e]), start);
            EXPECT_EQ(doc->text("endTime", entries[e]), end);
            sawHolidayDay = sawHolidayDay || range.day == 7;
        }
    }
    EXPECT_TRUE(sawHolidayDay);
}

TEST_F(ReadPages, RulesWriteExactlyTheTimeSpecElementsOfTheirType)
{
    auto doc = read("/getAlarmSuspensionRules.xml", "alarmSuspensionRules");
    std::vector<AmsRule> rules = server->rules();
    std::vector<xmlNodePtr> listed = doc->children(doc->root(), "rule");
    ASSERT_EQ(listed.size(), rules.size());
    std::set<int> typesSeen;
    for (size_t i = 0; i < listed.size(); ++i) {
        const AmsRule &rule = rules[i];
        Names children = doc->childNames(listed[i]);
        Names expectedChildren = {"id", "name", "state", "timeSpec"};
        expectedChildren.insert(expectedChildren.end(), rule.cameras.size(), "camera");
        EXPECT_EQ(children, expectedChildren) << rule.name;
        EXPECT_EQ(doc->text("state", listed[i]),
                  rule.state == AMS_RULE_ENABLED ? "Enabled" : rule.state == AMS_RULE_EXPIRED ? "Expired" : "Disabled");
        xmlNodePtr timeSpec = doc->find("timeSpec", listed[i]);
        Names timeSpecNames;
        switch (rule.type) {
        case AMS_RULE_HOURS:
            timeSpecNames = {"type", "tzSel", "hours", "startTime", "endTime"};
            EXPECT_EQ(doc->text("hours", timeSpec), std::to_string(rule.hours));
            break;
        case AMS_RULE_TIME_RANGE:
            timeSpecNames = {"type", "tzSel", "startTime", "endTime"};
            break;
        case AMS_RULE_SCHEDULE:
            timeSpecNames = {"type", "tzSel", "scheduleId"};
            if (rule.dateListId)
                timeSpecNames.push_back("dateListId");
            break;
        default:
            timeSpecNames = {"type", "tzSel", "dateListId"};
            timeSpecNames.insert(timeSpecNames.end(), rule.exceptionTimes.size(), "exceptionTime");
            EXPECT_FALSE(rule.exceptionTimes.empty());
            EXPECT_EQ(doc->childNames(doc->find("exceptionTime", timeSpec)), (Names{"startTime", "endTime"}));
            break;
        }
        typesSeen.insert(rule.type);
        EXPECT_EQ(doc->childNames(timeSpec), timeSpecNames) << rule.name;
        if (rule.type <= AMS_RULE_TIME_RANGE) {
            EXPECT_EQ(doc->text("startTime", timeSpec), rule.startTime);
            EXPECT_EQ(doc->text("endTime", timeSpec), rule.endTime);
            EXPECT_EQ(rule.startTime.size(), 23u) << "%d-%02d-%02dT%02d:%02d:%02d.%03d";
        }
        xmlNodePtr camera = doc->find("camera", listed[i]);
        if (camera) {
            EXPECT_EQ(doc->childNames(camera), (Names{"serverId", "channelId"}));
            EXPECT_EQ(doc->text("serverId", camera), std::to_string(rule.cameras[0].first));
        }
    }
    EXPECT_EQ(typesSeen.size(), 4u);
}

} // namespace
