// Creating children and attributes, serialising and parsing with a report.
#include "xml_fixture.h"
#include "wk_log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// libxml2 takes strings as xmlChar pointers; this only casts plain character strings to that type.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

struct NewDoc {
    // Every test document has version 1.0 and a root element named request, to which the creators
    // add children.
    NewDoc() : doc(xmlNewDoc(X("1.0")))
    {
        root = xmlNewDocNode(doc.get(), nullptr, X("request"), nullptr);
        xmlDocSetRootElement(doc.get(), root);
    }
    std::string text() const
    {
        int length = 0;
        // WkXmlTextPtr owns the serialised text; the length comes back through the out parameter.
        WkXmlTextPtr text(wk_xml_doc_to_text(doc.get(), &length));
        EXPECT_NE(text, nullptr);
        // The string is built from the returned length instead of a terminating zero.
        return text ? std::string(text.get(), static_cast<size_t>(length)) : "";
    }
    WkXmlDocPtr doc;
    xmlNodePtr root;
};

} // namespace

TEST(XmlDocuments, CreatorsWriteTypedEscapedContentIndented)
{
    NewDoc d;
    ASSERT_NE(xmlNewChildChar(d.root, nullptr, "name", "a < b & \"c\""), nullptr);
    // The lowest int is written as -2147483647 - 1 because the literal 2147483648 does not fit in
    // an int.
    ASSERT_NE(xmlNewChildInt(d.root, nullptr, "count", -2147483647 - 1), nullptr);
    ASSERT_NE(xmlNewChildBool(d.root, nullptr, "isHoliday", true), nullptr);
    ASSERT_NE(xmlNewChildBool(d.root, nullptr, "other", false), nullptr);
    wk_time t;
    // The last field comes out as the three-digit millisecond part of the written time; every
    // other field is zero-padded to two digits.
    ASSERT_EQ(wk_time_init_full(&t, 2010, 9, 3, 7, 5, 0, 42), 0);
    ASSERT_NE(xmlNewChildTime(d.root, &t, "start"), nullptr);
    ASSERT_NE(xmlNewAttrChar(d.root, "id", "x\"y<"), nullptr);
    // Element text escapes < and & but keeps quotes, while the attribute value also escapes the
    // double quote; children are indented by two spaces.
    EXPECT_EQ(d.text(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<request id=\"x&quot;y&lt;\">\n"
                        "  <name>a &lt; b &amp; \"c\"</name>\n"
                        "  <count>-2147483648</count>\n"
                        "  <isHoliday>true</isHoliday>\n"
                        "  <other>false</other>\n"
                        "  <start>2010-09-03T07:05:00.042</start>\n"
                        "</request>\n");
}

TEST(XmlDocuments, WrittenDocumentReadsBack)
{
    NewDoc d;
    // Non-ASCII characters and markup characters must come back unchanged after escaping and
    // parsing.
    xmlNewChildChar(d.root, nullptr, "name", "Ünïcode & <tags>");
    xmlNewChildInt(d.root, nullptr, "port", 18084);
    const std::string text = d.text();
    XmlFixtureDoc back(text);
    CWKString error;
    int port = 0;
    EXPECT_STREQ(wk_xml_get_node_content(back.root(), "name", true, error), "Ünïcode & <tags>");
    // A return of 0 means the integer was found and parsed.
    EXPECT_EQ(wk_xml_get_node_int(back.root(), "port", &port, true, error), 0);
    EXPECT_EQ(port, 18084);
}

TEST(XmlDocuments, CreatorFailuresAreLoggedAndAddNothing)
{
    NewDoc d;
    WkLogCapture log;
    // A zero-filled wk_time is refused with "Invalid time" instead of being written.
    wk_time invalid{};
    EXPECT_EQ(xmlNewChildChar(nullptr, nullptr, "a", "b"), nullptr);
    EXPECT_EQ(xmlNewChildChar(d.root, nullptr, "a", nullptr), nullptr);
    EXPECT_EQ(xmlNewChildInt(d.root, nullptr, nullptr, 1), nullptr);
    EXPECT_EQ(xmlNewChildBool(nullptr, nullptr, "a", true), nullptr);
    EXPECT_EQ(xmlNewChildTime(d.root, nullptr, "a"), nullptr);
    EXPECT_EQ(xmlNewChildTime(d.root, &invalid, "start"), nullptr);
    EXPECT_EQ(xmlNewAttrChar(d.root, "a", nullptr), nullptr);
    // Each creator logs its own message, and the failures also log a stack trace.
    for (const char *text : {"Bad parameter to xmlNewChildChar", "Bad parameter to xmlNewChildInt",
                             "Bad parameter to xmlNewChildBool", "Bad parameter to xmlNewChildTime",
                             "Bad parameter to xmlNewAttrChar", "Invalid time", "STACK_TRACE"})
        EXPECT_TRUE(log.contains(text)) << text << "\n" << log.dump();
    // None of the refused calls left a child or an attribute on the root.
    EXPECT_EQ(d.root->children, nullptr);
    EXPECT_EQ(d.root->properties, nullptr);
}

TEST(XmlDocuments, ParseFailureIsReportedWithColumnAndText)
{
    // Not terminated: the parser must stay inside the given length.
    const std::string body = "<a><b>1</b></c>";
    // Copied into a vector so no terminating zero follows the bytes, as a std::string's data would
    // have.
    std::vector<char> bytes(body.begin(), body.end());
    WkLogCapture log;
    // stderr is captured to prove libxml2 prints nothing there itself.
    testing::internal::CaptureStderr();
    WkXmlDocPtr doc(wk_xml_parse_text(bytes.data(), static_cast<int>(bytes.size()), true, false));
    std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_EQ(doc, nullptr);
    auto lines = log.lines();
    // The report is exactly three lines: the parser's message, the column, and the text that
    // failed.
    ASSERT_EQ(lines.size(), 3u) << log.dump();
    // libxml2's own message follows the prefix.
    EXPECT_NE(lines[0].find("ERROR  : XML parser error: "), std::string::npos) << lines[0];
    // The prefix is followed by libxml2's real message, not by question marks.
    EXPECT_EQ(lines[0].find("XML parser error: ??"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("INFO   :     Error occurred at column "), std::string::npos);
    EXPECT_NE(lines[2].find("INFO   : XML message:\n" + body), std::string::npos) << lines[2];
    // The parser's own messages do not bypass the log.
    EXPECT_EQ(stderrText, "");

    // Without the report nothing is logged; with the dump a hex dump follows.
    log.clear();
    // With the report turned off a failed parse logs nothing at all.
    EXPECT_EQ(wk_xml_parse_text(bytes.data(), static_cast<int>(bytes.size()), false, false), nullptr);
    EXPECT_EQ(log.lines().size(), 0u);
    EXPECT_EQ(wk_xml_parse_text(bytes.data(), static_cast<int>(bytes.size()), true, true), nullptr);
    EXPECT_TRUE(log.contains("DUMP")) << log.dump();
}

TEST(XmlDocuments, EmptyAndBadInputIsRefused)
{
    WkLogCapture log;
    // Empty input still goes to the parser and logs its error.
    EXPECT_EQ(wk_xml_parse_text("", 0, true, false), nullptr);
    EXPECT_TRUE(log.contains("XML parser error: ")) << log.dump();
    // A null pointer and a negative length are both refused with a null result.
    EXPECT_EQ(wk_xml_parse_text(nullptr, 5, true, false), nullptr);
    EXPECT_EQ(wk_xml_parse_text("<a/>", -1, true, false), nullptr);
    // Serialising a null document gives null.
    EXPECT_EQ(wk_xml_doc_to_text(nullptr), nullptr);
}
