// Received documents come from the network: parsing must never fetch, load
// or expand anything a document asks for, and refuses documents that ask.
#include "wk_xml.h"
#include "wk_log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// A file whose content must never show up in a parsed document.
class SecretFile {
public:
    SecretFile()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "wk_xml_secretXXXXXX").string();
        int fd = mkstemp(pattern.data());
        EXPECT_GE(fd, 0);
        close(fd);
        m_path = pattern;
        std::ofstream(m_path) << "TOP-SECRET-CONTENT";
    }
    ~SecretFile() { unlink(m_path.c_str()); }
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

// Entities nested `levels` deep, each holding ten references to the one
// below: 10^levels copies of "lol" when expanded.
std::string laughs(int levels)
{
    std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol0 \"lol\">\n";
    for (int i = 1; i <= levels; ++i) {
        doc += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            doc += "&lol" + std::to_string(i - 1) + ";";
        doc += "\">\n";
    }
    return doc + "]>\n<lolz><value>&lol" + std::to_string(levels) + ";</value></lolz>";
}

// One large entity referenced many times: quadratic growth.
std::string quadratic()
{
    std::string doc = "<!DOCTYPE q [<!ENTITY big \"" + std::string(20000, 'x') + "\">]><q>";
    for (int i = 0; i < 2000; ++i)
        doc += "&big;";
    return doc + "</q>";
}

// Parses with the report and expects the parse-failure path: no document and
// the parser error logged, without the given secret anywhere in the log.
void expect_refused(const std::string &text, const char *reason, const char *secret = nullptr)
{
    WkLogCapture log;
    WkXmlDocPtr doc(wk_xml_parse_text(text.data(), static_cast<int>(text.size()), true, false));
    EXPECT_EQ(doc, nullptr);
    EXPECT_TRUE(log.contains(std::string("XML parser error: ") + reason)) << log.dump();
    EXPECT_TRUE(log.contains("XML message:")) << log.dump();
    if (secret) {
        EXPECT_FALSE(log.contains(secret)) << log.dump();
    }
}

} // namespace

TEST(XmlSecurity, EntityExpansionIsRefusedPromptly)
{
    // The deep bomb, a small one the parser's own amplification limit would
    // let through, and quadratic growth from one large entity.
    for (const std::string &text : {laughs(9), laughs(2), quadratic()}) {
        SCOPED_TRACE(text.substr(0, 80));
        expect_refused(text, "Entity declarations are not accepted (entity ");
    }
}

TEST(XmlSecurity, ExternalEntitiesAreRefusedAndNeverLoaded)
{
    SecretFile secret;
    const std::string uri = "file://" + secret.path();
    struct Case {
        std::string text;
        const char *reason;
    } cases[] = {
        // A general entity used in content.
        {"<!DOCTYPE a [<!ENTITY ext SYSTEM \"" + uri + "\">]><a><b>&ext;</b></a>",
         "Entity declarations are not accepted (entity ext)"},
        // A parameter entity pulling declarations from outside.
        {"<!DOCTYPE a [<!ENTITY % ext SYSTEM \"" + uri + "\"> %ext;]><a><b>x</b></a>",
         "Entity declarations are not accepted (entity ext)"},
        // A general entity in an attribute value.
        {"<!DOCTYPE a [<!ENTITY ext SYSTEM \"" + uri + "\">]><a v=\"&ext;\"/>",
         "Entity declarations are not accepted (entity ext)"},
        // An external document type definition, by file and over the network.
        {"<!DOCTYPE a SYSTEM \"" + uri + "\"><a><b>x</b></a>",
         "External document type definitions are not accepted (file://"},
        {"<!DOCTYPE a PUBLIC \"-//X//Y//EN\" \"http://127.0.0.1:9/a.dtd\"><a/>",
         "External document type definitions are not accepted (http://127.0.0.1:9/a.dtd)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        expect_refused(c.text, c.reason, "TOP-SECRET-CONTENT");
    }
}

TEST(XmlSecurity, AfterARefusalTheNextDocumentParsesAndReportsItsOwnError)
{
    expect_refused(laughs(1), "Entity declarations are not accepted (entity lol");
    // A document type without declarations is harmless and still parses.
    const std::string plain = "<!DOCTYPE a [<!ELEMENT a ANY>]><a>1</a>";
    WkXmlDocPtr doc(wk_xml_parse_text(plain.data(), static_cast<int>(plain.size()), true, false));
    EXPECT_NE(doc, nullptr);
    // A later plain syntax error is reported with the parser's message, not
    // with the earlier refusal.
    WkLogCapture log;
    EXPECT_EQ(wk_xml_parse_text("<a><b></a>", 10, true, false), nullptr);
    EXPECT_FALSE(log.contains("not accepted")) << log.dump();
    EXPECT_TRUE(log.contains("XML parser error: Premature end of data in tag a")) << log.dump();
}

TEST(XmlSecurity, RefusalOnOneThreadLeavesAnotherThreadsParseAlone)
{
    // The refusal belongs to the parse that saw the declaration: a document
    // parsed at the same time on another thread is kept.
    const std::string refused = laughs(1);
    const std::string good = "<answer><value>1</value></answer>";
    std::atomic<int> wrong{0};
    auto run = [&wrong](const std::string &text, bool expectDoc) {
        for (int i = 0; i < 3000; ++i) {
            WkXmlDocPtr doc(
                wk_xml_parse_text(text.data(), static_cast<int>(text.size()), false, false));
            if ((doc != nullptr) != expectDoc)
                ++wrong;
        }
    };
    std::thread a(run, std::cref(refused), false);
    std::thread b(run, std::cref(good), true);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A received document that does not parse is logged with its credentials
// masked, found by a scan of its tags.
TEST(XmlSecurity, UnparsedMessagesAreLoggedWithoutTheirCredentials)
{
    struct {
        const char *text;
        const char *shown;
    } cases[] = {
        {"<a><sessionID>abc123</sessionID><b>", "<a><sessionID>***</sessionID><b>"},
        {"<s><USERNAME>bob</USERNAME><userPassword x='1'>0123ABCD</userPassword></s",
         "<s><USERNAME>***</USERNAME><userPassword x='1'>***</userPassword></s"},
        {"<ns:password>secret", "<ns:password>***"},
        {"<password/>after<name>kept</name>", "<password/>after<name>kept</name>"},
        {"<p>1 < 2 <password>s</password>", "<p>1 < 2 <password>***</password>"},
        {"no tags at all", "no tags at all"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wk_xml_mask_secrets_text(c.text, int(strlen(c.text))), c.shown) << c.text;

    WkLogCapture log;
    const char broken[] = "<izoServerList><izoServer><username>0123ABCD</username><password>4567EF";
    EXPECT_EQ(wk_xml_parse_text(broken, int(sizeof broken - 1), true, true), nullptr);
    EXPECT_TRUE(log.contains("XML message:")) << log.dump();
    EXPECT_FALSE(log.contains("0123ABCD")) << log.dump();
    EXPECT_FALSE(log.contains("4567EF")) << log.dump();
}
