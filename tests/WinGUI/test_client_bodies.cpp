// Request bodies byte for byte, credentials encrypted, and text that would
// break a document.
#include "CWK_StatusMsg.h"
#include "OrvAlarmStateRequests.h"
#include "OrvDbPropRequests.h"
#include "OrvIzoRequests.h"
#include "OrvSessionRequests.h"
#include "OrvUserRequests.h"
#include "wk_crypt.h"
#include "wk_protocol.h"
#include "wk_xml.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

std::string start(const char *root)
{
    return std::string("<") + root + " xmlns=\"" + WK_PROTOCOL_NAMESPACE + "\" version=\"5.24\">\r\n";
}

std::string decrypt(const std::string &cipher)
{
    char plain[512] = {};
    // The direction flag 1 is the one this helper passes to turn cipher text back into plain text.
    // The output limit is one byte short of the buffer, so the zeroed last byte always terminates
    // the result.
    int n = wk_crypt_credential(cipher.c_str(), static_cast<int>(cipher.size()), 1, plain, sizeof plain - 1);
    // A count below 1 becomes the marker "<failed>", so a failed decryption shows up in the
    // assertion message instead of as an empty or partial string.
    return n < 1 ? "<failed>" : std::string(plain);
}

// Reads an element's text back from a body, as the server would.
std::string read_back(const std::string &body, const char *name)
{
    // A body that does not parse yields "<not well-formed>". The escaping tests below use this to
    // catch output a server could not read.
    WkXmlDocPtr doc(wk_xml_parse_text(body.data(), static_cast<int>(body.size()), false, false));
    if (!doc)
        return "<not well-formed>";
    // The element is looked up under the root element. An element with no text gives "<missing>",
    // so an absent element and an empty one can be told apart in failures.
    const char *text = wk_xml_node_text(wk_xml_find_node(xmlDocGetRootElement(doc.get()), name));
    return text ? text : "<missing>";
}

// Replaces the encrypted text between <name> and </name> by "#", after
// checking that it decrypts to the expected plaintext.
std::string mask_credential(std::string body, const std::string &name, const std::string &plain)
{
    // Only the first <name>...</name> pair is masked. A body without the opening tag comes back
    // unchanged, which lets the change body below be checked without a password.
    std::string open = "<" + name + ">", close = "</" + name + ">";
    size_t from = body.find(open);
    if (from == std::string::npos)
        return body;
    from += open.size();
    size_t to = body.find(close, from);
    // The credential is read back through the XML parser, so the comparison is made after
    // unescaping, on the same text a server would decrypt.
    EXPECT_EQ(decrypt(read_back(body, name.c_str())), plain) << name;
    return body.replace(from, to - from, "#");
}

} // namespace

TEST(ClientBodies, RenewAndLogoffAreByteExact)
{
    // Renew and logoff bodies end at the closing tag with no trailing CRLF, unlike the
    // administration bodies below.
    EXPECT_EQ(wk_orv_renew_body("S-42"), kDecl + "<orvRenewLogon xmlns=\"" + WK_PROTOCOL_NAMESPACE +
                                             "\" version=\"5.24\">\r\n    <sessionID>S-42</sessionID>\r\n"
                                             "</orvRenewLogon>");
    // The expected text keeps the doubled space before xmlns and the space inside the end tag,
    // because the comparison is byte for byte.
    EXPECT_EQ(wk_orv_logoff_body("S-42"), kDecl + "<orvLogoff  xmlns=\"" + WK_PROTOCOL_NAMESPACE +
                                              "\" version=\"5.24\">\r\n    <sessionID>S-42</sessionID>\r\n"
                                              "</orvLogoff >");
}

TEST(ClientBodies, IzoServerBodies)
{
    CIzoServerParams s;
    s.id = 12;
    s.name = "Entrepôt 2";
    s.hostname = "izo2.local";
    s.port = 18081;
    s.username = "operator";
    s.password = "s3cret";

    std::string add = wk_orv_izo_add_change_body("SID", s, false);
    // Both credentials are checked by decryption and then replaced by "#", so the rest of the body
    // can be compared as a literal.
    add = mask_credential(mask_credential(add, "username", "operator"), "password", "s3cret");
    EXPECT_EQ(add, kDecl + start("addIzoServer") +
                       "    <sessionID>SID</sessionID>\r\n"
                       "    <izoServer>\r\n"
                       "        <name>Entrepôt 2</name>\r\n"
                       "        <hostname>izo2.local</hostname>\r\n"
                       "        <port>18081</port>\r\n"
                       "        <username>#</username>\r\n"
                       "        <password>#</password>\r\n"
                       "    </izoServer>\r\n"
                       "</addIzoServer>\r\n");

    // A change carries the id; an empty password is left out.
    s.password.clear();
    // Only the user name is masked: with the password cleared, the expected body has no password
    // element at all.
    std::string change = mask_credential(wk_orv_izo_add_change_body("SID", s, true), "username", "operator");
    EXPECT_EQ(change, kDecl + start("changeIzoServer") +
                          "    <sessionID>SID</sessionID>\r\n"
                          "    <izoServer>\r\n"
                          "        <id>12</id>\r\n"
                          "        <name>Entrepôt 2</name>\r\n"
                          "        <hostname>izo2.local</hostname>\r\n"
                          "        <port>18081</port>\r\n"
                          "        <username>#</username>\r\n"
                          "    </izoServer>\r\n"
                          "</changeIzoServer>\r\n");

    // The id body carries the element name given by the caller as its root, with the id nested in
    // an izoServer element.
    EXPECT_EQ(wk_orv_izo_id_body("undeleteIzoServer", "SID", 7),
              kDecl + start("undeleteIzoServer") +
                  "    <sessionID>SID</sessionID>\r\n    <izoServer>\r\n        <id>7</id>\r\n    </izoServer>\r\n"
                  "</undeleteIzoServer>\r\n");
}

TEST(ClientBodies, LongCredentialsAlwaysEncrypt)
{
    // Credentials whose cipher text is full of '<' and '>' grow fourfold when
    // escaped; every length the dialogs allow must still encrypt.
    CIzoServerParams s;
    s.name = "n";
    s.hostname = "h";
    // The lengths sit on both sides of 32 and 64 and include one long value. Each body must still
    // yield both credentials when decrypted.
    for (size_t length : {1u, 31u, 32u, 63u, 64u, 200u}) {
        s.username = std::string(length, 'u');
        s.password = std::string(length, '~');
        std::string body = wk_orv_izo_add_change_body("SID", s, false);
        EXPECT_EQ(decrypt(read_back(body, "username")), s.username);
        EXPECT_EQ(decrypt(read_back(body, "password")), s.password);
    }
}

TEST(ClientBodies, UserBodies)
{
    COrvUserParams u;
    u.id = 5;
    // The leading and trailing spaces are trimmed: the expected body sends "jdoe".
    u.username = "  jdoe ";
    u.enabled = false;
    u.admin = true;
    u.search = true;
    // Every permission not granted is listed under removePermissions. With admin and search set,
    // LIVE_VIEW and MODIFY_ALARM_DATA go there, in that fixed order.
    std::string add = wk_orv_user_add_change_body("SID", u, false);
    EXPECT_EQ(add, kDecl + start("addUser") +
                       "    <sessionID>SID</sessionID>\r\n"
                       "    <user>\r\n"
                       "        <username>jdoe</username>\r\n"
                       "        <isEnabled>no</isEnabled>\r\n"
                       "        <permissions>\r\n"
                       "            <permission>ADMIN</permission>\r\n"
                       "            <permission>SEARCH</permission>\r\n"
                       "        </permissions>\r\n"
                       "        <removePermissions>\r\n"
                       "            <permission>LIVE_VIEW</permission>\r\n"
                       "            <permission>MODIFY_ALARM_DATA</permission>\r\n"
                       "        </removePermissions>\r\n"
                       "    </user>\r\n"
                       "</addUser>\r\n");

    u.newUsername = "john";
    u.password = "pw";
    u.enabled = true;
    u.liveView = u.modifyAlarmData = true;
    // With all four permissions granted, the removePermissions element is still written, only
    // empty. A change adds userID after username, and puts newUsername and the password after
    // isEnabled.
    std::string change = mask_credential(wk_orv_user_add_change_body("SID", u, true), "password", "pw");
    EXPECT_EQ(change, kDecl + start("changeUser") +
                          "    <sessionID>SID</sessionID>\r\n"
                          "    <user>\r\n"
                          "        <username>jdoe</username>\r\n"
                          "        <userID>5</userID>\r\n"
                          "        <isEnabled>yes</isEnabled>\r\n"
                          "        <newUsername>john</newUsername>\r\n"
                          "        <password>#</password>\r\n"
                          "        <permissions>\r\n"
                          "            <permission>ADMIN</permission>\r\n"
                          "            <permission>LIVE_VIEW</permission>\r\n"
                          "            <permission>SEARCH</permission>\r\n"
                          "            <permission>MODIFY_ALARM_DATA</permission>\r\n"
                          "        </permissions>\r\n"
                          "        <removePermissions>\r\n"
                          "        </removePermissions>\r\n"
                          "    </user>\r\n"
                          "</changeUser>\r\n");
    // A new name is never sent with an add.
    EXPECT_EQ(wk_orv_user_add_change_body("SID", u, false).find("newUsername"), std::string::npos);
}

TEST(ClientBodies, AlarmStateAndDatabaseBodies)
{
    CAlarmStateParams state{3, "Traité", true};
    EXPECT_EQ(wk_orv_alarmstate_add_change_body("SID", state, true),
              kDecl + start("changeState") +
                  "    <sessionID>SID</sessionID>\r\n    <ackState>\r\n        <id>3</id>\r\n"
                  "        <name>Traité</name>\r\n        <isEnabled>yes</isEnabled>\r\n    </ackState>\r\n"
                  "</changeState>\r\n");
    // An add body leaves out the id element, whatever id the record holds (3 here).
    EXPECT_EQ(wk_orv_alarmstate_add_change_body("SID", state, false).find("<id>"), std::string::npos);

    // The database body has no sessionID, and its three values go out in the order of the record's
    // fields.
    EXPECT_EQ(wk_orv_dbprop_set_body({5000, 90, 13}),
              kDecl + start("databaseProperties") +
                  "    <minFreeDiskSpace>5000</minFreeDiskSpace>\r\n    <keepRecordsDays>90</keepRecordsDays>\r\n"
                  "    <dbMaintenanceTime>13</dbMaintenanceTime>\r\n</databaseProperties>\r\n");
}

// Markup in a name is escaped, so the document stays well-formed and the
// server reads the name as it was typed; text XML cannot hold is refused.
TEST(ClientBodies, NoBodyIsEverMalformed)
{
    // Every XML special character appears once here, so the read-back proves each is escaped and
    // restored.
    CAlarmStateParams state{1, "A&B <x> \"q\" 'a'", true};
    std::string body = wk_orv_alarmstate_add_change_body("SID", state, false);
    EXPECT_EQ(read_back(body, "name"), state.name);
    // The session ID goes through the same escaping as the names.
    EXPECT_EQ(read_back(wk_orv_renew_body("a<b&c"), "sessionID"), "a<b&c");

    // Each string carries bytes that XML text cannot hold as typed. Both the alarm-state builder
    // and the server builder (through the host name) must throw CWK_StatusMsg rather than emit
    // them.
    const char *unusable[] = {"bell\x07", "esc\x1b[1m", "\xff\xfe", "cut\xc3"};
    for (const char *name : unusable) {
        SCOPED_TRACE(name);
        state.name = name;
        EXPECT_THROW(wk_orv_alarmstate_add_change_body("SID", state, false), CWK_StatusMsg);
        CIzoServerParams s;
        s.name = "ok";
        s.hostname = name;
        s.username = "u";
        EXPECT_THROW(wk_orv_izo_add_change_body("SID", s, false), CWK_StatusMsg);
    }
    // The explicit length keeps the embedded zero byte in the string; a plain literal would stop
    // at it.
    state.name = std::string("zero\0byte", 9);
    EXPECT_THROW(wk_orv_alarmstate_add_change_body("SID", state, false), CWK_StatusMsg);
}
