// Received documents come from the network: parsing must never fetch, load
// or expand anything a document asks for.
#include "wk_xml.h"
#include "wk_log_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string serialise(xmlDocPtr doc)
{
    WkXmlTextPtr text(wk_xml_doc_to_text(doc));
    return text ? text.get() : "";
}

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

std::string billion_laughs()
{
    std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
    std::string previous = "lol";
    for (int i = 1; i <= 9; ++i) {
        std::string name = "lol" + std::to_string(i);
        doc += "<!ENTITY " + name + " \"";
        for (int j = 0; j < 10; ++j)
            doc += "&" + previous + ";";
        doc += "\">\n";
        previous = name;
    }
    doc += "]>\n<lolz><value>&lol9;</value></lolz>";
    return doc;
}

} // namespace

TEST(XmlSecurity, EntityExpansionBombIsRefusedPromptly)
{
    WkLogCapture log;
    const std::string text = billion_laughs();
    auto start = std::chrono::steady_clock::now();
    WkXmlDocPtr doc(wk_xml_parse_text(text.data(), static_cast<int>(text.size()), true, false));
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::seconds(2));
    if (doc) {
        // Kept as an unexpanded reference at most: nothing readable grew.
        xmlNodePtr value = wk_xml_find_node(xmlDocGetRootElement(doc.get()), "value");
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(wk_xml_node_text(value), nullptr);
        EXPECT_LT(serialise(doc.get()).size(), 4096u);
    } else {
        EXPECT_TRUE(log.contains("XML parser error:")) << log.dump();
    }
}

TEST(XmlSecurity, ExternalEntitiesAreNeverLoaded)
{
    SecretFile secret;
    const std::string uri = "file://" + secret.path();
    const std::string cases[] = {
        // A general entity used in content.
        "<!DOCTYPE a [<!ENTITY ext SYSTEM \"" + uri + "\">]><a><b>&ext;</b></a>",
        // A parameter entity pulling declarations from outside.
        "<!DOCTYPE a [<!ENTITY % ext SYSTEM \"" + uri + "\"> %ext;]><a><b>x</b></a>",
        // An external DTD.
        "<!DOCTYPE a SYSTEM \"" + uri + "\"><a><b>x</b></a>",
        // A general entity in an attribute value (not allowed at all).
        "<!DOCTYPE a [<!ENTITY ext SYSTEM \"" + uri + "\">]><a v=\"&ext;\"/>",
    };
    for (const std::string &text : cases) {
        SCOPED_TRACE(text);
        WkLogCapture log;
        WkXmlDocPtr doc(wk_xml_parse_text(text.data(), static_cast<int>(text.size()), true, false));
        EXPECT_FALSE(log.contains("TOP-SECRET-CONTENT")) << log.dump();
        if (!doc)
            continue;
        EXPECT_EQ(serialise(doc.get()).find("TOP-SECRET-CONTENT"), std::string::npos);
        xmlNodePtr b = wk_xml_find_node(xmlDocGetRootElement(doc.get()), "b");
        const char *bText = b ? wk_xml_node_text(b) : nullptr;
        EXPECT_EQ(std::string(bText ? bText : "").find("TOP-SECRET"), std::string::npos);
    }
}
