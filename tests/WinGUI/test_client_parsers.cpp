// The answer parsers of the session and administration requests: good
// answers, and malformed, truncated or wrongly typed ones, which must fail
// with their texts and never crash.
#include "OrvAlarmStateRequests.h"
#include "OrvDbPropRequests.h"
#include "OrvIzoRequests.h"
#include "OrvSessionRequests.h"
#include "OrvUserRequests.h"
#include "wk_crypt.h"
#include "wk_log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A credential as the AMS sends it: encrypted with its terminating zero
// (so an empty one is one block) and escaped for XML.
std::string encrypted(const char *plain)
{
    // The plain text is passed with its terminating zero (strlen + 1), so even "" yields cipher
    // text of more than one byte.
    char cipher[512];
    char out[2048];
    int n = wk_crypt_credential(plain, static_cast<int>(strlen(plain)) + 1, 0, cipher, sizeof cipher);
    EXPECT_GT(n, 1);
    // The first n - 1 bytes of the cipher output are escaped into out. The escape must report 0
    // and write a terminated string, which is returned.
    EXPECT_EQ(wk_xml_escape(sizeof out, out, cipher, n - 1), 0);
    return out;
}

std::string izo(const std::string &servers)
{
    // Wraps the given izoServer elements in the getServerList / izoServerList pair the list parser
    // looks for.
    return "<?xml version=\"1.0\"?><getServerList><izoServerList>" + servers + "</izoServerList></getServerList>";
}

std::string izo_server(int id, const char *name, const std::string &deleted = "")
{
    // Builds a complete entry with user name "user" and an empty password, both encrypted. The
    // optional text is placed after the password so callers can add a deletedTime element.
    return "<izoServer><id>" + std::to_string(id) + "</id><name>" + name +
           "</name><hostname>h</hostname><port>18081</port><username>" + encrypted("user") +
           "</username><password>" + encrypted("") + "</password>" + deleted + "</izoServer>";
}

std::string users(const std::string &body)
{
    // The userList element is nested under an ams root, so the parser has to find it below the
    // root.
    return "<?xml version=\"1.0\"?><ams><userList>" + body + "</userList></ams>";
}

std::string user(const char *name, const char *enabled, const std::string &permissions)
{
    // Every user gets userID 4, and isEnabled comes before username. The permissions text is
    // inserted as given, so callers can omit it or wrap it.
    return std::string("<user><userID>4</userID><isEnabled>") + enabled + "</isEnabled><username>" + name +
           "</username>" + permissions + "</user>";
}

using Parser = std::function<int(const std::string &, std::string *)>;

// One malformed answer, the parser to feed it to, and the exact failure text expected.
struct BadAnswer {
    const char *label;
    Parser parse;
    std::string document;
    // An empty expected text means only that some non-empty text must be produced.
    std::string error; // the whole text handed to the failure path
};

// Each Parser adapts one answer parser to a common signature. The parsed value is thrown away, and
// only the status and error text are returned.
Parser logon = [](const std::string &d, std::string *e) {
    std::string id;
    return wk_orv_parse_logon_xml(d.data(), static_cast<int>(d.size()), &id, e);
};
Parser info = [](const std::string &d, std::string *e) {
    bool supported;
    return wk_orv_parse_server_info_xml(d.data(), static_cast<int>(d.size()), &supported, e);
};
Parser izoList = [](const std::string &d, std::string *e) {
    std::vector<CIzoServerParams> v;
    int status = wk_orv_parse_izo_get_servers_xml(d.data(), static_cast<int>(d.size()), &v, e);
    // A failed list parse must leave the output vector empty; a good entry before the bad one must
    // not survive.
    EXPECT_TRUE(status == 0 || v.empty());
    return status;
};
Parser izoAdd = [](const std::string &d, std::string *e) {
    int id;
    return wk_orv_parse_izo_add_xml(d.data(), static_cast<int>(d.size()), &id, e);
};
Parser userList = [](const std::string &d, std::string *e) {
    std::vector<COrvUserParams> v;
    int status = wk_orv_parse_userlist_xml(d.data(), static_cast<int>(d.size()), &v, e);
    // Same rule as the server list: on failure no partly filled user list may remain.
    EXPECT_TRUE(status == 0 || v.empty());
    return status;
};
Parser userAdd = [](const std::string &d, std::string *e) {
    int id;
    return wk_orv_parse_user_add_xml(d.data(), static_cast<int>(d.size()), &id, e);
};
Parser ackStates = [](const std::string &d, std::string *e) {
    std::vector<CAlarmStateParams> v;
    return wk_orv_parse_ackstates_xml(d.data(), static_cast<int>(d.size()), &v, e);
};
Parser stateAdd = [](const std::string &d, std::string *e) {
    int id;
    return wk_orv_parse_alarmstate_add_xml(d.data(), static_cast<int>(d.size()), &id, e);
};
Parser dbProps = [](const std::string &d, std::string *e) {
    COrvDatabaseProperties p;
    return wk_orv_parse_dbprop_xml(d.data(), static_cast<int>(d.size()), &p, e);
};

} // namespace

TEST(ClientParsers, BadAnswersFailWithTheirTexts)
{
    const std::string perms = "<permissions><permission>ADMIN</permission></permissions>";
    // Several expected texts end in a space. Since the comparison is exact, that space is part of
    // the pinned message.
    const BadAnswer cases[] = {
        {"logon garbage", logon, "not xml", "Failed to parse orvLogon XML: Unable to parse orvLogon XML data "},
        {"logon truncated", logon, "<?xml version=\"1.0\"?><orvLogon><sessionID>ab",
         "Failed to parse orvLogon XML: Unable to parse orvLogon XML data "},
        {"logon other root", logon, "<?xml version=\"1.0\"?><x><orvLogon><sessionID>1</sessionID></orvLogon></x>",
         "Failed to parse orvLogon XML: Missing <orvLogon> tag "},
        {"logon no id", logon, "<?xml version=\"1.0\"?><orvLogon/>",
         "Failed to parse orvLogon XML: Unable to get <sessionID> Failed finding sessionID node in orvLogon"},
        {"logon empty", logon, "", "Failed to parse orvLogon XML: Unable to parse orvLogon XML data "},
        {"info empty option", info,
         "<?xml version=\"1.0\"?><i><serverOptions><serverOption>X</serverOption><serverOption/></serverOptions></i>",
         "XML parse error: empty serverOption node"},
        {"info garbage", info, "<i>", "Unable to parse getAMServerInfo XML data"},
        {"izo garbage", izoList, "\x01\x02", "Failed to parse izoServerList XML: Unable to parse izoServerList XML data "},
        {"izo no list", izoList, "<?xml version=\"1.0\"?><getServerList/>",
         "Failed to parse izoServerList XML: Missing <izoServerList> tag "},
        {"izo bad id", izoList, izo(izo_server(1, "a") + "<izoServer><id>x1</id></izoServer>"),
         "Failed to parse izoServerList XML: Unable to get <id> Failed parsing int (x1) from id node in izoServer"},
        {"izo no port", izoList, izo("<izoServer><id>1</id><name>a</name><hostname>h</hostname></izoServer>"),
         "Failed to parse izoServerList XML: Unable to get <port> Failed finding port node in izoServer"},
        {"izo undecryptable", izoList,
         izo("<izoServer><id>1</id><name>a</name><hostname>h</hostname><port>1</port><username>0</username>"
             "<password>00</password></izoServer>"),
         "Failed to parse izoServerList XML: Unable to decrypt username "},
        {"izo add no id", izoAdd, "<?xml version=\"1.0\"?><r><addIzoServer/></r>",
         "Failed to parse addIzoServer XML: Unable to get <id> from <addIzoServer> Failed finding id node in "
         "addIzoServer"},
        {"izo add wrong root", izoAdd, "<?xml version=\"1.0\"?><r><id>3</id></r>",
         "Failed to parse addIzoServer XML: Missing <addIzoServer> tag "},
        {"users missing", userList, "<?xml version=\"1.0\"?><ams/>",
         "Failed to parse userList XML: Missing <userList> tag "},
        {"users enabled true", userList, users(user("a", "true", perms)),
         "Failed to parse userList XML: Unable to parse <isEnabled> value Failed parsing yes/no from isEnabled node "
         "in user"},
        {"users no permissions", userList, users(user("a", "yes", "")),
         "Failed to parse userList XML: Unable to find <permissions> node "},
        {"users wrong case", userList,
         users(user("a", "yes", perms) + user("b", "no", "<permissions><permission>admin</permission></permissions>")),
         "Failed to parse userList XML: Unable to understand <permission> value "},
        {"user add", userAdd, "<?xml version=\"1.0\"?><commandStatus><code>0</code></commandStatus>",
         "Failed to parse commandStatus XML: Unable to get <userID> Failed finding userID node in commandStatus"},
        {"user add garbage", userAdd, "<commandStatus>",
         "Failed to parse commandStatus XML: Unable to parse commandStatus XML data "},
        {"states true", ackStates,
         "<?xml version=\"1.0\"?><r><ackStates><ackState><id>1</id><isEnabled>true</isEnabled><name>a</name>"
         "</ackState></ackStates></r>",
         "Failed to parse ackStates XML: Unable to parse <isEnabled> value Failed parsing yes/no from isEnabled node "
         "in ackState"},
        {"states no name", ackStates,
         "<?xml version=\"1.0\"?><ackStates><ackState><id>1</id><isEnabled>no</isEnabled></ackState></ackStates>",
         "Failed to parse ackStates XML: Unable to get <name> Failed finding name node in ackState"},
        {"states missing", ackStates, "<?xml version=\"1.0\"?><states/>",
         "Failed to parse ackStates XML: Missing <ackStates> tag "},
        {"state add", stateAdd, "<?xml version=\"1.0\"?><commandStatus/>",
         "Failed to parse addState XML: Missing <addState> element "},
        {"state add id", stateAdd, "<?xml version=\"1.0\"?><addState><id>9999999999</id></addState>",
         "Failed to parse addState XML: Unable to get <id> Failed parsing int (9999999999) from id node in addState"},
        {"db port 0", dbProps, "<?xml version=\"1.0\"?><databaseProperties><port>0</port></databaseProperties>", ""},
        {"db garbage", dbProps, "<databaseProperties", ""},
    };
    // The capture lives across the whole loop, so a message logged by an earlier case would also
    // satisfy a later check. The texts here are distinct enough for that not to matter.
    WkLogCapture capture;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        std::string error;
        // Every case must fail with a non-zero status; the comparison does not care which non-zero
        // value.
        EXPECT_NE(c.parse(c.document, &error), 0);
        if (!c.error.empty())
            EXPECT_EQ(error, c.error);
        else
            EXPECT_FALSE(error.empty());
        // Every failure is logged.
        EXPECT_TRUE(capture.contains(error)) << capture.dump();
    }
}

TEST(ClientParsers, ServerListWithDecryptedCredentials)
{
    // The second entry has an escaped name, a user name containing '<', a non-ASCII password and a
    // filled deletedTime. The third has an empty deletedTime.
    std::string doc = izo(izo_server(3, "Cam10") +
                          "<izoServer><id>8</id><name>A&amp;B</name><hostname>10.0.0.8</hostname><port>18082</port>"
                          "<username>" + encrypted("ad<min") + "</username><password>" + encrypted("pä55") +
                          "</password><deletedTime>2024-01-02T03:04:05.000</deletedTime></izoServer>" +
                          izo_server(9, "x", "<deletedTime></deletedTime>"));
    std::vector<CIzoServerParams> servers;
    std::string error;
    // The parse must succeed, and the error text is printed if it does not.
    ASSERT_EQ(wk_orv_parse_izo_get_servers_xml(doc.data(), static_cast<int>(doc.size()), &servers, &error), 0)
        << error;
    ASSERT_EQ(servers.size(), 3u);
    EXPECT_EQ(servers[0].id, 3);
    EXPECT_EQ(servers[0].username, "user");
    EXPECT_EQ(servers[0].password, "");
    // The sort key splits "Cam10" into its letter part "Cam" and its digit part "10".
    EXPECT_EQ(servers[0].sortKey, (std::vector<std::string>{"Cam", "10"}));
    EXPECT_FALSE(servers[0].deleted);
    EXPECT_EQ(servers[1].name, "A&B");
    EXPECT_EQ(servers[1].port, 18082u);
    EXPECT_EQ(servers[1].username, "ad<min");
    EXPECT_EQ(servers[1].password, "pä55");
    // A deletedTime with a value marks the server deleted.
    EXPECT_TRUE(servers[1].deleted);
    EXPECT_FALSE(servers[2].deleted); // an empty deletedTime is an active server

    std::string empty = izo("");
    // The same vector, holding three entries, comes back empty. A good parse replaces the list
    // rather than appending to it.
    EXPECT_EQ(wk_orv_parse_izo_get_servers_xml(empty.data(), static_cast<int>(empty.size()), &servers, &error), 0);
    EXPECT_TRUE(servers.empty());
}

TEST(ClientParsers, UserListPermissions)
{
    // The first user mixes the forms the parser accepts: a plain permission name, an unknown one
    // (READ_CONFIG), one wrapped in permissionType, and an empty element. The second user's
    // permissions sit one level deeper, inside <x>.
    std::string doc = users(
        user("admin", "YES",
             "<permissions><permission>ADMIN</permission><permission>READ_CONFIG</permission>"
             "<permission><permissionType>SEARCH</permissionType></permission><permission/>"
             "<permission>MODIFY_ALARM_DATA</permission></permissions>") +
        user("viewer", "no", "<x><permissions><permission>LIVE_VIEW</permission></permissions></x>"));
    std::vector<COrvUserParams> list;
    std::string error;
    ASSERT_EQ(wk_orv_parse_userlist_xml(doc.data(), static_cast<int>(doc.size()), &list, &error), 0) << error;
    ASSERT_EQ(list.size(), 2u);
    // "YES" reads as enabled, so yes/no is matched without regard to case. Permission names are
    // matched only in upper case, as the "wrong case" failure above shows.
    EXPECT_TRUE(list[0].enabled);
    EXPECT_TRUE(list[0].admin && list[0].search && list[0].modifyAlarmData);
    // READ_CONFIG is accepted, but it sets none of the four flags, so liveView stays false.
    EXPECT_FALSE(list[0].liveView);
    EXPECT_EQ(list[1].username, "viewer");
    EXPECT_FALSE(list[1].enabled);
    EXPECT_TRUE(list[1].liveView);
    EXPECT_FALSE(list[1].admin);
    // Fields the list never sends (new name, password) stay empty after parsing.
    EXPECT_TRUE(list[1].newUsername.empty() && list[1].password.empty());

    int id = 0;
    // The commandStatus element is found below another root, and userID is read from inside it.
    std::string added = "<?xml version=\"1.0\"?><r><commandStatus><code>0</code><userID>41</userID></commandStatus></r>";
    ASSERT_EQ(wk_orv_parse_user_add_xml(added.data(), static_cast<int>(added.size()), &id, &error), 0);
    EXPECT_EQ(id, 41);
}

TEST(ClientParsers, AckStatesKeepTheServerOrder)
{
    // The ids come in descending order and the names are not sorted: the parser keeps document
    // order, so B is first.
    std::string doc = "<?xml version=\"1.0\"?><getAlarmAckStates><ackStates>"
                      "<ackState><id>2</id><isEnabled>no</isEnabled><name>B</name></ackState>"
                      "<ackState><id>1</id><isEnabled>Yes</isEnabled><name>A</name></ackState>"
                      "</ackStates></getAlarmAckStates>";
    std::vector<CAlarmStateParams> states;
    std::string error;
    ASSERT_EQ(wk_orv_parse_ackstates_xml(doc.data(), static_cast<int>(doc.size()), &states, &error), 0);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].name, "B");
    EXPECT_FALSE(states[0].enabled);
    EXPECT_EQ(states[1].id, 1);
    // "Yes" in mixed case also reads as enabled.
    EXPECT_TRUE(states[1].enabled);
    // A document whose root is an empty ackStates is accepted and clears the vector filled by the
    // previous parse.
    std::string none = "<?xml version=\"1.0\"?><ackStates/>";
    EXPECT_EQ(wk_orv_parse_ackstates_xml(none.data(), static_cast<int>(none.size()), &states, &error), 0);
    EXPECT_TRUE(states.empty());
}

TEST(ClientParsers, LogonServerInfoAndDatabaseProperties)
{
    std::string id;
    std::string error;
    // The logon answer has a CRLF after the declaration and a version attribute on the root;
    // neither may disturb the parse.
    std::string logonDoc = "<?xml version=\"1.0\"?>\r\n<orvLogon version=\"5.24\"><sessionID>S1</sessionID></orvLogon>";
    ASSERT_EQ(wk_orv_parse_logon_xml(logonDoc.data(), static_cast<int>(logonDoc.size()), &id, &error), 0);
    EXPECT_EQ(id, "S1");

    struct {
        const char *options;
        bool supported;
    } infos[] = {
        {"<serverOptions><serverOption>X</serverOption><serverOption>ALARM_SUSPENSION</serverOption></serverOptions>",
         true},
        {"<serverOptions><serverOption>alarm_suspension</serverOption></serverOptions>", false},
        {"<serverOptions><serverOption>ALARM_SUSPENSION </serverOption></serverOptions>", false},
        {"", false},
    };
    for (const auto &c : infos) {
        SCOPED_TRACE(c.options);
        std::string doc = std::string("<?xml version=\"1.0\"?><getAMServerInfo>") + c.options + "</getAMServerInfo>";
        // The flag starts at the opposite of the expected value, so the test proves the parser
        // writes it in every case.
        bool supported = !c.supported;
        ASSERT_EQ(wk_orv_parse_server_info_xml(doc.data(), static_cast<int>(doc.size()), &supported, &error), 0);
        EXPECT_EQ(supported, c.supported);
    }

    // Missing elements keep the record's defaults; a non-number reads as 0.
    COrvDatabaseProperties p;
    std::string db = "<?xml version=\"1.0\"?><databaseProperties><keepRecordsDays>30</keepRecordsDays>"
                     "</databaseProperties>";
    ASSERT_EQ(wk_orv_parse_dbprop_xml(db.data(), static_cast<int>(db.size()), &p, &error), 0) << error;
    // The elements map onto fields with other names: keepRecordsDays to keepDays, minFreeDiskSpace
    // to freeSpaceMB, dbMaintenanceTime to maintenanceHour.
    EXPECT_EQ(p.keepDays, 30);
    // minFreeDiskSpace is absent, so the record keeps its default of 10000 and maintenanceHour its
    // default of 0.
    EXPECT_EQ(p.freeSpaceMB, 10000);
    EXPECT_EQ(p.maintenanceHour, 0);
    db = "<?xml version=\"1.0\"?><databaseProperties><minFreeDiskSpace>lots</minFreeDiskSpace>"
         "<dbMaintenanceTime>13</dbMaintenanceTime></databaseProperties>";
    // The same record is parsed again: "lots" becomes 0 and the maintenance hour 13. keepDays is
    // absent here, so it keeps the 30 from the first parse.
    ASSERT_EQ(wk_orv_parse_dbprop_xml(db.data(), static_cast<int>(db.size()), &p, &error), 0) << error;
    EXPECT_EQ(p.freeSpaceMB, 0);
    EXPECT_EQ(p.maintenanceHour, 13);
}
