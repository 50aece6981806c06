// Finding elements and attributes, and the "text of the first child" rule.
#include "xml_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A null text is shown as "<null>", so it cannot be confused with an empty string.
std::string text_of(xmlNodePtr node)
{
    const char *text = wk_xml_node_text(node);
    return text ? text : "<null>";
}

} // namespace

TEST(XmlFind, NamesIgnoreCaseAndSearchIsDepthFirstInDocumentOrder)
{
    XmlFixtureDoc d("<Answer><list><item><Name>deep</Name></item></list><name>shallow</name>"
                    "<SessionID>s1</SessionID></Answer>");
    xmlNodePtr root = d.root();
    // Depth first: the nested Name comes before the later direct child.
    EXPECT_EQ(text_of(wk_xml_find_node(root, "name")), "deep");
    // Direct children only: the nested one is skipped.
    EXPECT_EQ(text_of(wk_xml_find_child(root, "NAME")), "shallow");
    EXPECT_EQ(text_of(wk_xml_find_child(root, "sessionID")), "s1");
    // The node itself counts when it carries the name.
    EXPECT_EQ(wk_xml_find_node(root, "answer"), root);
    EXPECT_EQ(wk_xml_find_child(root, "ANSWER"), root);
    // item exists only below list, so a search of direct children finds nothing.
    EXPECT_EQ(wk_xml_find_child(root, "item"), nullptr);
    // Misses and null starting nodes give null instead of an error.
    EXPECT_EQ(wk_xml_find_node(root, "missing"), nullptr);
    EXPECT_EQ(wk_xml_find_node(nullptr, "name"), nullptr);
    EXPECT_EQ(wk_xml_find_child(nullptr, "name"), nullptr);
}

TEST(XmlFind, SearchStaysInsideTheStartingSubtree)
{
    XmlFixtureDoc d("<r><a><x/></a><b><y>in b</y></b><y>after</y></r>");
    // d.find locates a node by name anywhere in the fixture document, here the first a.
    xmlNodePtr a = d.find("a");
    ASSERT_NE(a, nullptr);
    // "y" exists after a, but not below it.
    EXPECT_EQ(wk_xml_find_node(a, "y"), nullptr);
    EXPECT_EQ(text_of(wk_xml_find_node(d.find("b"), "y")), "in b");
}

TEST(XmlFind, NextSiblingWalksRepeatedElements)
{
    // The sibling walk must skip the other element, the comment and the loose text, and must match
    // ITEM regardless of case.
    XmlFixtureDoc d("<list><item>1</item><other/><!-- c --><ITEM>2</ITEM>text<item>3</item></list>");
    std::string seen;
    // The walk starts at the first matching child and then moves on through matching siblings
    // until none is left.
    for (xmlNodePtr n = wk_xml_find_child(d.root(), "item"); n; n = wk_xml_next_sibling(n, "item"))
        seen += text_of(n);
    EXPECT_EQ(seen, "123");
}

TEST(XmlFind, TextIsTheFirstChildOnlyWhenItIsText)
{
    XmlFixtureDoc d("<r><plain>abc</plain><empty/><elem><x/>tail</elem><comment><!--c-->t</comment>"
                    "<cdata><![CDATA[raw]]></cdata><mixed>head<x/>tail</mixed>"
                    "<escaped>a &lt; b &amp; c</escaped></r>");
    // Text is returned only when the first child is a text node: an empty element, a leading
    // element, a leading comment and CDATA all give null.
    EXPECT_EQ(text_of(d.find("plain")), "abc");
    EXPECT_EQ(text_of(d.find("empty")), "<null>");
    EXPECT_EQ(text_of(d.find("elem")), "<null>");
    EXPECT_EQ(text_of(d.find("comment")), "<null>");
    EXPECT_EQ(text_of(d.find("cdata")), "<null>");
    // Only the leading text node counts; the tail after x is ignored.
    EXPECT_EQ(text_of(d.find("mixed")), "head");
    // Entities are already decoded in the returned text.
    EXPECT_EQ(text_of(d.find("escaped")), "a < b & c");
}

TEST(XmlFind, AttributesIgnoreCase)
{
    XmlFixtureDoc d("<r Version=\"5.24\" empty=\"\" id=\" 17x\"/>");
    xmlNodePtr root = d.root();
    xmlAttrPtr version = wk_xml_find_attr(root, "version");
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(wk_xml_attr_text(version), "5.24");
    EXPECT_EQ(wk_xml_find_attr(root, "missing"), nullptr);
    EXPECT_EQ(wk_xml_find_attr(nullptr, "version"), nullptr);

    CWKString error;
    // Attribute names also match regardless of case, and a success leaves the error string empty.
    EXPECT_STREQ(wk_xml_find_attr_content(error, root, "VERSION"), "5.24");
    EXPECT_STREQ(error.c_str(), "");
    EXPECT_EQ(wk_xml_find_attr_content(error, root, "nope"), nullptr);
    // The error names the element first and then the attribute in angle brackets.
    EXPECT_STREQ(error.c_str(), "Failed finding attribute: r<nope>");
    // A parsed empty value is an empty text; an attribute without any child
    // (built in memory) has no content.
    EXPECT_STREQ(wk_xml_find_attr_content(error, root, "empty"), "");
    // A property created with a null value has no child node, which is the case the next call
    // refuses.
    xmlNewProp(root, reinterpret_cast<const xmlChar *>("bare"), nullptr);
    EXPECT_EQ(wk_xml_find_attr_content(error, root, "bare"), nullptr);
    EXPECT_STREQ(error.c_str(), "Failed getting content: r<bare>");
}

TEST(XmlFind, AttributeIntegers)
{
    // A leading space and trailing junk are accepted, so " 17x" reads as 17; a non-numeric start
    // and a value too large for an int fail.
    XmlFixtureDoc d("<r a=\" 17x\" b=\"-5\" c=\"x1\" d=\"99999999999\"/>");
    struct Case {
        const char *name;
        int status;
        int value;
        const char *error;
    } cases[] = {
        {"a", 0, 17, ""},
        {"b", 0, -5, ""},
        {"c", 1, 0, "Failed parsing int: r<c>='x1'"},
        {"d", 1, 0, "Failed parsing int: r<d>='99999999999'"},
        {"e", 1, 0, "Failed finding attribute: r<e>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CWKString error;
        int value = 0;
        // A status of 0 means success and 1 means failure; on failure the value stays 0 and the
        // error text gives the element, attribute and raw value.
        EXPECT_EQ(wk_xml_find_attr_int(d.root(), c.name, &value, error), c.status);
        EXPECT_EQ(value, c.value);
        EXPECT_STREQ(error.c_str(), c.error);
    }
}
