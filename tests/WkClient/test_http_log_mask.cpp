// What of a request body goes into the log.
#include "wk_http_log_mask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What is logged of a body that is not a well-formed XML document.
std::string length_only(const std::string &body)
{
    // Stands in for any body that is not a well-formed XML document: only its byte count is
    // logged, never its content.
    return "(" + std::to_string(body.size()) + " bytes, not XML: not shown)";
}

// A multipart body with a password field. It is not XML, so nothing in it can be masked
// selectively.
const std::string kMultipart = "--b\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\nsecret\r\n--b--";
// Lacks the closing </a>, so it is not well-formed even though the tags before it are.
const std::string kBroken = "<a><password>secret</password>";

} // namespace

// For each body, every text in kept must appear in the logged text and no text in gone may appear.
TEST(HttpLogMask, CredentialsAreMaskedAndTheStructureKept)
{
    struct Case {
        const char *name;
        std::string body;
        std::vector<std::string> kept;
        std::vector<std::string> gone;
    } cases[] = {
        {"Izo server change",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<changeIzoServer version=\"5.24\"><sessionID>abc123</sessionID>"
         "<izoServer><id>4</id><name>Hall</name><username>0A1B2C3D</username><password>0123ABCD</password>"
         "</izoServer></changeIzoServer>",
         {"<changeIzoServer version=\"5.24\">", "<sessionID>***</sessionID>", "<izoServer>", "<id>4</id>",
          "<name>Hall</name>", "<username>***</username>", "<password>***</password>"},
         {"abc123", "0A1B2C3D", "0123ABCD"}},
        {"user change, names in other case",
         "<changeUser><SESSIONID>s-1</SESSIONID><user><UserName>bob</UserName><newusername>rob</newusername>"
         "<Password>pw&amp;1</Password><isEnabled>yes</isEnabled></user></changeUser>",
         {"<SESSIONID>***</SESSIONID>", "<UserName>***</UserName>", "<newusername>***</newusername>",
          "<Password>***</Password>", "<isEnabled>yes</isEnabled>"},
         {"s-1", "bob", "rob", "pw&amp;1", "pw&1"}},
        {"logoff, end tag with a space", "<orvLogoff>\r\n    <sessionID>xyz789</sessionID>\r\n</orvLogoff >",
         {"<orvLogoff>", "<sessionID>***</sessionID>"},
         {"xyz789"}},
        {"attributes, CDATA and nested elements",
         "<a password=\"p1\" name=\"n\"><oldPassword><![CDATA[p2]]></oldPassword><username><x>p3</x></username>"
         "<passwdHint>p4</passwdHint></a>",
         {"password=\"***\"", "name=\"n\"", "<oldPassword>***</oldPassword>", "<username>***</username>",
          "<passwdHint>***</passwdHint>"},
         {"p1", "p2", "p3", "p4"}},
        // Without a well-formed document nothing can be told apart: the length only.
        {"not XML", kMultipart, {length_only(kMultipart)}, {"secret", "password"}},
        {"broken XML", kBroken, {length_only(kBroken)}, {"secret"}},
        {"entity declarations", "<!DOCTYPE a [<!ENTITY e \"secret\">]><a><x>&e;</x></a>", {"not XML"}, {"secret"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The body goes in as a pointer and a length, so it does not need to be NUL-terminated.
        const std::string logged = wk_http_loggable_body(c.body.data(), static_cast<int>(c.body.size()));
        for (const std::string &text : c.kept)
            EXPECT_NE(logged.find(text), std::string::npos) << text << " in " << logged;
        for (const std::string &text : c.gone)
            EXPECT_EQ(logged.find(text), std::string::npos) << text << " in " << logged;
    }
    // A null pointer with a nonzero length, or a zero length, gives an empty string and not the
    // length-only note.
    EXPECT_EQ(wk_http_loggable_body(nullptr, 5), "");
    EXPECT_EQ(wk_http_loggable_body("<a/>", 0), "");
}
