// The document wrapper: request shape, text caching, parsing and the root rule.
#include "CWkXmlDoc.h"
#include "wk_log_capture.h"
#include "wk_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Runs f, expecting a CWK_StatusMsg with that status and message.
template <typename F> void expect_throw(F f, int status, const std::string &message)
{
    try {
        f();
        // Reached only when f returns normally. The failure is recorded and the test goes on,
        // while an exception of another type escapes to gtest.
        ADD_FAILURE() << "nothing thrown, expected " << message;
    } catch (const CWK_StatusMsg &e) {
        EXPECT_EQ(e.GetStatus(), status);
        EXPECT_EQ(e.GetMessage(), message);
    }
}

// Hands the text to TextToXml with its length as an int, so the text need not end in a NUL.
void parse(CWkXmlDoc &doc, const std::string &text)
{
    doc.TextToXml(text.data(), static_cast<int>(text.size()));
}

} // namespace

TEST(XmlDoc, RequestDocumentShape)
{
    // Three root names show that the document shape does not depend on the name.
    for (const char *rootName : {"logon", "getServerList", "databaseProperties"}) {
        CWkXmlDoc doc;
        doc.NewDoc(rootName);
        // The integer is written as decimal text content of the new child.
        xmlNewChildInt(doc.GetRoot(), nullptr, "minFreeDiskSpace", 1000);
        // The root carries the version attribute and the protocol namespace, and the output has an
        // XML declaration, two-space indentation and a final newline.
        EXPECT_EQ(doc.GetText(), std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<") +
                                     rootName + " version=\"5.24\" xmlns=\"" + WK_PROTOCOL_NAMESPACE +
                                     "\">\n  <minFreeDiskSpace>1000</minFreeDiskSpace>\n</" +
                                     rootName + ">\n");
        // The reported length matches strlen of the text, so nothing past the terminating NUL is
        // counted.
        EXPECT_EQ(doc.GetTextLength(), static_cast<int>(strlen(doc.GetText())));
    }
}

TEST(XmlDoc, TextIsSerialisedOnceUntilTheDocumentIsReplaced)
{
    CWkXmlDoc doc;
    doc.NewDoc("request");
    // The pointer is kept to check below that the same buffer comes back, not a fresh
    // serialisation.
    const char *first = doc.GetText();
    const std::string firstText = first;
    // A later change to the tree is not reflected: the kept text is returned.
    xmlNewChildInt(doc.GetRoot(), nullptr, "late", 1);
    // The comparison is of pointers, so the cached buffer itself is returned after the tree has
    // changed.
    EXPECT_EQ(doc.GetText(), first);
    EXPECT_EQ(firstText, doc.GetText());
    // An explicit serialisation, or a new document, refreshes it.
    doc.XmlToText();
    EXPECT_NE(std::string(doc.GetText()).find("<late>1</late>"), std::string::npos);
    doc.NewDoc("other");
    EXPECT_NE(std::string(doc.GetText()).find("<other "), std::string::npos);
}

TEST(XmlDoc, MisuseThrowsTheDocumentedTexts)
{
    WkLogCapture log;
    // A default-constructed document has no tree, so serialising or reading its text fails.
    CWkXmlDoc empty;
    expect_throw([&] { empty.XmlToText(); }, 1, "CWkXmlDoc::XmlToText: m_doc is NULL");
    // GetText serialises on demand, which is why its error names XmlToText.
    expect_throw([&] { empty.GetText(); }, 1, "CWkXmlDoc::XmlToText: m_doc is NULL");
    // A null and an empty root name are refused alike, with status 7 rather than 1.
    expect_throw([&] { empty.NewDoc(nullptr); }, 7, "Failed to create root xml node");
    expect_throw([&] { empty.NewDoc(""); }, 7, "Failed to create root xml node");
    // Each of the four calls logs exactly one ERROR line from CWkXmlDoc.cpp.
    EXPECT_EQ(log.count("ERROR   at CWkXmlDoc.cpp:"), 4) << log.dump();
}

TEST(XmlDoc, ParsesAnswersKeepingWhitespace)
{
    CWkXmlDoc doc;
    parse(doc, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Answer version=\"5.24\">\n"
               "  <sessionID>abc</sessionID>\n</Answer>\n");
    ASSERT_NE(doc.GetRoot(), nullptr);
    EXPECT_STREQ(reinterpret_cast<const char *>(doc.GetRoot()->name), "Answer");
    ASSERT_NE(doc.GetRoot()->children, nullptr);
    // The first child of the root is the whitespace text before sessionID, so blank text nodes are
    // not stripped while parsing.
    EXPECT_EQ(doc.GetRoot()->children->type, XML_TEXT_NODE);
    CWKString error;
    // The upper-case name still finds sessionID, so this lookup ignores letter case.
    EXPECT_STREQ(wk_xml_get_node_content(doc.GetRoot(), "SESSIONID", true, error), "abc");

    // The constructor from text, and a second parse replacing the first.
    const std::string text = "<a><b>1</b></a>";
    CWkXmlDoc fromText(text.data(), static_cast<int>(text.size()));
    EXPECT_STREQ(reinterpret_cast<const char *>(fromText.GetRoot()->name), "a");
    // Caching the text of the first tree checks that the second parse drops it; the text checked
    // at the end belongs to c.
    fromText.GetText();
    parse(fromText, "<c/>");
    EXPECT_STREQ(reinterpret_cast<const char *>(fromText.GetRoot()->name), "c");
    EXPECT_EQ(std::string(fromText.GetText()), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<c/>\n");
}

TEST(XmlDoc, RefusedAnswers)
{
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"<a><b>1</a>", "CWkXmlDoc::TextToXml parse failed"},
        {"", "CWkXmlDoc::TextToXml parse failed"},
        {"<!-- generated --><answer/>", "CWkXmlDoc::TextToXml Unable to get root node"},
        {"<?style x?><answer/>", "CWkXmlDoc::TextToXml Unable to get root node"},
        {"<!DOCTYPE answer><answer/>", "CWkXmlDoc::TextToXml Unable to get root node"},
        {"<!DOCTYPE answer [<!ELEMENT answer ANY>]><answer/>",
         "CWkXmlDoc::TextToXml Unable to get root node"},
        // Declared entities are refused by the parser itself.
        {"<!DOCTYPE answer [<!ENTITY e \"x\">]><answer>&e;</answer>",
         "CWkXmlDoc::TextToXml parse failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        WkLogCapture log;
        CWkXmlDoc doc;
        // A document already exists before the failing parse, so the checks below show that the
        // failure releases it rather than leaving it or a partial tree in place.
        doc.NewDoc("previous");
        expect_throw([&] { parse(doc, c.text); }, 1, c.message);
        EXPECT_TRUE(log.contains(c.message)) << log.dump();
        // Nothing half-parsed is left behind.
        EXPECT_EQ(doc.GetDoc(), nullptr);
        EXPECT_EQ(doc.GetRoot(), nullptr);
    }
}

TEST(XmlDoc, ParseFailureLogsTheParserMessageAndTheText)
{
    WkLogCapture log;
    CWkXmlDoc doc;
    expect_throw([&] { parse(doc, "<answer><x></answer>"); }, 1,
                 "CWkXmlDoc::TextToXml parse failed");
    // On a parse failure the parser's own message is logged first, and then the whole received
    // text under XML message.
    EXPECT_TRUE(log.contains("ERROR  : XML parser error: ")) << log.dump();
    EXPECT_FALSE(log.contains("XML parser error: ??")) << log.dump();
    EXPECT_TRUE(log.contains("XML message:\n<answer><x></answer>")) << log.dump();
    // The text is logged once as a message and not as a dump.
    EXPECT_FALSE(log.contains("DUMP")) << log.dump();
}
