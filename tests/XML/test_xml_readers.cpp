// The typed readers: statuses, accepted texts and error texts.
#include "xml_fixture.h"
#include "wk_log_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Wraps the text as the content of <value> under the root <answer>, so every reader error text
// below names "value node in answer"; doc_with("42") gives "<answer><value>42</value></answer>".
std::string doc_with(const std::string &value)
{
    return "<answer><value>" + value + "</value></answer>";
}

} // namespace

TEST(XmlReaders, IntegerTexts)
{
    // Status 0 means the text is accepted and value is what it yields; status 1 means it is
    // refused. The table accepts hex and octal prefixes ("0x10" gives 16, "010" gives 8) and
    // trailing non-digits ("12abc" gives 12), and refuses "0abc", "0 ", "08" and anything outside
    // the int range.
    struct Case {
        const char *text;
        int status;
        int value;
    } cases[] = {
        {"42", 0, 42},          {"0x10", 0, 16},        {"010", 0, 8},
        {"12abc", 0, 12},       {"-7", 0, -7},          {"0", 0, 0},
        {" 5", 0, 5},           {"2147483647", 0, 2147483647},
        {"-2147483648", 0, -2147483647 - 1}, {"2147483646abc", 0, 2147483646},
        {"2147483647abc", 1, 0}, {"-2147483648 ", 1, 0},
        {"abc", 1, 0},          {"0abc", 1, 0},         {"08", 1, 0},
        {"99999999999", 1, 0},  {"2147483648", 1, 0},   {"-2147483649", 1, 0},
        {"0x", 1, 0},           {"0 ", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        XmlFixtureDoc d(doc_with(c.text));
        CWKString error;
        // The -99 sentinel lets a refused case prove the output was not written.
        int value = -99;
        EXPECT_EQ(wk_xml_get_node_int(d.root(), "value", &value, true, error), c.status);
        if (c.status == 0) {
            EXPECT_EQ(value, c.value);
            EXPECT_STREQ(error.c_str(), "");
        } else {
            EXPECT_EQ(value, -99) << "a refused text leaves the result alone";
            // A refused text is quoted back in parentheses, so "abc" gives "Failed parsing int
            // (abc) from value node in answer".
            EXPECT_EQ(error.c_str(),
                      std::string("Failed parsing int (") + c.text + ") from value node in answer");
        }
    }
}

TEST(XmlReaders, OptionalAndRequiredElements)
{
    XmlFixtureDoc d("<answer><empty/><child><x/></child></answer>");
    // Each case reads one child of the shared document. An optional element that is missing or has
    // no text is accepted, and a required one is refused with a "finding" message naming the
    // element.
    struct Case {
        const char *name;
        bool required;
        int status;
        const char *error;
    } cases[] = {
        {"missing", false, 0, ""},
        {"empty", false, 0, ""},
        {"missing", true, 1, "Failed finding missing node in answer"},
        {"empty", true, 1, "Failed finding content of empty node in answer"},
        {"child", true, 1, "Failed finding content of child node in answer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.required ? " required" : " optional"));
        // Starting with "stale text" shows the reader always rewrites the error: it is cleared to
        // "" on success and replaced on failure.
        CWKString error("stale text");
        int value = -99;
        // "child" holds only the element <x/>, so, like "empty", it counts as having no content
        // when required.
        EXPECT_EQ(wk_xml_get_node_int(d.root(), c.name, &value, c.required, error), c.status);
        EXPECT_STREQ(error.c_str(), c.error);
        if (c.status == 0) {
            // An accepted optional element without text sets the value to 0, replacing the -99.
            EXPECT_EQ(value, 0);
        }
    }
    // The content reader itself: "" for an optional element without text,
    // null for a missing one.
    CWKString error;
    // The content reader is called with required false, so neither case should write an error; the
    // next check relies on that.
    EXPECT_STREQ(wk_xml_get_node_content(d.root(), "empty", false, error), "");
    EXPECT_EQ(wk_xml_get_node_content(d.root(), "missing", false, error), nullptr);
    EXPECT_STREQ(error.c_str(), "");
}

TEST(XmlReaders, BoolAndYesNo)
{
    // A value of -1 in the expected columns means the output was left untouched. The bool reader
    // accepts only true or false in any letter case, and the yes/no reader only yes or no; "true "
    // with a trailing space is refused by both.
    struct Case {
        const char *xml;   // content of <answer>
        int boolStatus;
        int boolValue;
        int yesnoStatus;
        int yesnoValue;
    } cases[] = {
        {"<value>TRUE</value>", 0, 1, 1, -1},
        {"<value>false</value>", 0, 0, 1, -1},
        {"<value>Yes</value>", 1, -1, 0, 1},
        {"<value>NO</value>", 1, -1, 0, 0},
        {"<value>1</value>", 1, -1, 1, -1},
        {"<value>true </value>", 1, -1, 1, -1},
        {"<value/>", 24, -1, 1, -1},
        {"", 24, -1, 1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml);
        XmlFixtureDoc d(std::string("<answer>") + c.xml + "</answer>");
        CWKString error;
        int value = -1;
        // The bool reader returns 24, not 1, when the element is empty or absent; only status 1
        // comes with the parsing message.
        EXPECT_EQ(wk_xml_get_node_bool(d.root(), "value", &value, error), c.boolStatus);
        EXPECT_EQ(value, c.boolValue);
        if (c.boolStatus == 1) {
            EXPECT_STREQ(error.c_str(), "Failed parsing bool from value node in answer");
        }
        // The value is reset so the yes/no result is not mistaken for what the bool reader left.
        value = -1;
        EXPECT_EQ(wk_xml_get_node_yesno(d.root(), "value", &value, error), c.yesnoStatus);
        EXPECT_EQ(value, c.yesnoValue);
    }
    // Besides the shared table, the yes/no reader gets its own texts: one for an unparsable value
    // and one for a missing element, both with status 1.
    XmlFixtureDoc d("<answer><value>maybe</value></answer>");
    CWKString error;
    int value;
    EXPECT_EQ(wk_xml_get_node_yesno(d.root(), "value", &value, error), 1);
    EXPECT_STREQ(error.c_str(), "Failed parsing yes/no from value node in answer");
    EXPECT_EQ(wk_xml_get_node_yesno(d.root(), "missing", &value, error), 1);
    EXPECT_STREQ(error.c_str(), "Failed finding missing node in answer");
}

TEST(XmlReaders, Timestamps)
{
    {
        // The fractional part is part of the accepted form: the same stamp without ".123" is
        // refused below.
        XmlFixtureDoc d(doc_with("2010-09-03T14:05:09.123"));
        wk_time t{};
        CWKString error;
        ASSERT_EQ(wk_xml_get_node_timestamp(d.root(), "value", &t, error), 0);
        EXPECT_EQ(t.year, 2010);
        EXPECT_EQ(t.month, 9);
        EXPECT_EQ(t.day, 3);
        EXPECT_EQ(t.hour, 14);
        EXPECT_EQ(t.minute, 5);
        EXPECT_EQ(t.second, 9);
        EXPECT_EQ(t.millisecond, 123);
        EXPECT_TRUE(wk_time_is_valid(&t));
    }
    // Out-of-range fields (month 13, hour 24, year 0) are refused and logged, while texts of the
    // wrong shape are refused silently, as logged null shows.
    struct Case {
        const char *text;
        const char *logged; // expected log text, or null
    } refused[] = {
        {"2010-13-03T14:05:09.123", "invalid month"},
        {"2010-09-03T24:00:00.000", "invalid hour"},
        {"0-09-03T14:05:09.123", "invalid time string (years = 0)"},
        {"2010-09-03T14:05:09", nullptr},
        {"2010-09-03 14:05:09.123", nullptr},
        {"yesterday", nullptr},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.text);
        XmlFixtureDoc d(doc_with(c.text));
        WkLogCapture log;
        // Zero-initialised, so a ticks value of 0 after the call shows the reader did not write
        // the result.
        wk_time t{};
        CWKString error;
        EXPECT_NE(wk_xml_get_node_timestamp(d.root(), "value", &t, error), 0);
        EXPECT_EQ(t.ticks, 0u) << "the result is left alone";
        // The error joins the parent and element names with the raw text, for example "Failed
        // parsing timecode: answer<value>=yesterday".
        EXPECT_EQ(error.c_str(), std::string("Failed parsing timecode: answer<value>=") + c.text);
        if (c.logged)
            EXPECT_TRUE(log.contains(c.logged)) << log.dump();
        else
            EXPECT_EQ(log.lines().size(), 0u) << "a malformed text is not logged";
    }
}

TEST(XmlReaders, HourMinuteAndDateHaveNoRangeTest)
{
    // The hour:minute and date readers only check the shape, so 25:99 and month 13, day 45 are
    // accepted as read.
    XmlFixtureDoc d("<answer><hm>25:99</hm><bad>12</bad><date>2010-13-45</date><bd>2010/01/02</bd>"
                    "</answer>");
    CWKString error;
    int h = 0, m = 0;
    EXPECT_EQ(wk_xml_get_node_hour_minute(d.root(), "hm", &h, &m, error), 0);
    EXPECT_EQ(h, 25);
    EXPECT_EQ(m, 99);
    EXPECT_EQ(wk_xml_get_node_hour_minute(d.root(), "bad", &h, &m, error), 1);
    EXPECT_STREQ(error.c_str(), "Failed parsing hour:minute : answer<bad>=12");
    // A missing element gives status 1 here, whereas the date reader returns 24 for the same case.
    EXPECT_EQ(wk_xml_get_node_hour_minute(d.root(), "none", &h, &m, error), 1);

    int y = 0, mo = 0, day = 0;
    EXPECT_EQ(wk_xml_get_node_date(d.root(), "date", &y, &mo, &day, error), 0);
    // Packs the three fields so one comparison checks them all: 2010*10000 + 13*100 + 45 =
    // 20101345.
    EXPECT_EQ(y * 10000 + mo * 100 + day, 20101345);
    EXPECT_EQ(wk_xml_get_node_date(d.root(), "bd", &y, &mo, &day, error), 1);
    EXPECT_STREQ(error.c_str(), "Failed parsing YYYY-MM-DD : answer<bd>=2010/01/02");
    EXPECT_EQ(wk_xml_get_node_date(d.root(), "none", &y, &mo, &day, error), 24);
    EXPECT_STREQ(error.c_str(), "Failed finding none node in answer");
}

TEST(XmlReaders, BadParametersAreLoggedWithTheirTexts)
{
    // Each call below passes exactly one null or empty argument and expects the reader to log a
    // "bad parameter" line instead of dereferencing it.
    XmlFixtureDoc d(doc_with("1"));
    xmlNodePtr root = d.root();
    WkLogCapture log;
    int i;
    wk_time t;
    CWKString error;
    EXPECT_EQ(wk_xml_get_node_content(nullptr, "value", true, error), nullptr);
    EXPECT_EQ(wk_xml_get_node_content(root, "", true, error), nullptr);
    EXPECT_EQ(wk_xml_get_node_int(root, "value", nullptr, true, error), 1);
    EXPECT_EQ(wk_xml_get_node_bool(nullptr, "value", &i, error), 1);
    EXPECT_EQ(wk_xml_get_node_yesno(root, nullptr, &i, error), 1);
    EXPECT_EQ(wk_xml_get_node_timestamp(root, "value", nullptr, error), 1);
    EXPECT_EQ(wk_xml_get_node_hour_minute(root, "value", &i, nullptr, error), 1);
    EXPECT_EQ(wk_xml_get_node_date(root, "value", &i, &i, nullptr, error), 1);
    EXPECT_EQ(wk_xml_find_attr_content(error, nullptr, "a"), nullptr);
    EXPECT_EQ(wk_xml_find_attr_int(root, "a", nullptr, error), 1);
    (void)t;
    // The timestamp and hour:minute readers are left out of this list; they are counted together
    // below.
    for (const char *text :
         {"wk_xml_get_node_content: bad parameter", "wk_xml_get_node_int: bad parameter",
          "wk_xml_get_node_bool: bad parameter", "wk_xml_get_node_yesno: bad parameter",
          "wk_xml_get_node_date: bad parameter", "wk_xml_find_attr_content: bad parameter",
          "wk_xml_find_attr_int: bad parameter"})
        EXPECT_TRUE(log.contains(text)) << text << "\n" << log.dump();
    // The timestamp and hour:minute readers share one text.
    EXPECT_EQ(log.count("wk_xml_get_timestamp: bad parameter"), 2) << log.dump();
    // Each of the ten calls writes one ERROR line that carries its source location, so the total
    // must be exactly ten.
    EXPECT_EQ(log.count("ERROR   at wk_xml.cpp:"), 10) << log.dump();
}
