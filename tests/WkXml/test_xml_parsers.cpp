// The shared parsers: database properties and time zone.
#include "CWkXmlDoc.h"
#include "wk_log_capture.h"
#include "wk_xml_parsers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Holds every output of one parse. config is owned through WkSysConfigPtr, so each result releases
// its configuration when it goes out of scope.
struct DbPropsResult {
    int status;
    const char *error;
    int changed;
    int hostOrPortChanged;
    WkSysConfigPtr config;
};

// Creates a configuration with its default values for each call. The outputs start at -1 and
// unset, so an output the parser never writes stays visible.
DbPropsResult parse_db_props(const std::string &text)
{
    wk_sys_config *raw = nullptr;
    EXPECT_EQ(wk_sys_config_create(&raw), 0);
    DbPropsResult r{-1, "unset", -1, -1, WkSysConfigPtr(raw)};
    r.status = wk_xml_parse_database_properties(text.data(), static_cast<int>(text.size()),
                                                r.config.get(), &r.error, &r.changed,
                                                &r.hostOrPortChanged);
    return r;
}

// Wraps the children in answer and databaseProperties, so the parser must find the element below
// the root.
std::string props(const std::string &children)
{
    return "<?xml version=\"1.0\"?><answer><databaseProperties>" + children +
           "</databaseProperties></answer>";
}

} // namespace

TEST(DatabaseProperties, FieldsPresentAreSet)
{
    // Only keepRecordsDays is given, so changed is 1 but hostOrPortChanged stays 0.
    // minFreeDiskSpace, dbMaintenanceTime and dbHost keep the values from wk_sys_config_create.
    auto only = parse_db_props(props("<keepRecordsDays>30</keepRecordsDays>"));
    EXPECT_EQ(only.status, 0);
    EXPECT_EQ(only.error, nullptr);
    EXPECT_EQ(only.changed, 1);
    EXPECT_EQ(only.hostOrPortChanged, 0);
    EXPECT_EQ(only.config->keepRecordsDays, 30);
    EXPECT_EQ(only.config->minFreeDiskSpace, 10000);
    EXPECT_EQ(only.config->dbMaintenanceTime, 0);
    EXPECT_STREQ(only.config->dbHost, "localhost");

    // The host is given as HostName, in mixed case, and is still applied. Numbers are read from
    // their leading digits: abc gives 0 and 7days gives 7. A new host or port sets
    // hostOrPortChanged.
    auto all = parse_db_props(props("<HostName>db.example</HostName><port>3307</port>"
                                    "<minFreeDiskSpace>abc</minFreeDiskSpace>"
                                    "<keepRecordsDays>7days</keepRecordsDays>"
                                    "<dbMaintenanceTime>23</dbMaintenanceTime>"));
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.changed, 1);
    EXPECT_EQ(all.hostOrPortChanged, 1);
    EXPECT_STREQ(all.config->dbHost, "db.example");
    EXPECT_EQ(all.config->port, 3307);
    EXPECT_EQ(all.config->minFreeDiskSpace, 0) << "a text that is no number counts as 0";
    EXPECT_EQ(all.config->keepRecordsDays, 7);
    EXPECT_EQ(all.config->dbMaintenanceTime, 23);
    // The database account never comes from an answer.
    EXPECT_STREQ(all.config->dbName, "AMS44");
    EXPECT_STREQ(all.config->dbUserName, "VeltriaInternal");

    // The root itself may be databaseProperties. With no children the parse succeeds and neither
    // change flag is set.
    auto none = parse_db_props("<databaseProperties/>");
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.changed, 0);
    EXPECT_EQ(none.hostOrPortChanged, 0);
}

TEST(DatabaseProperties, Failures)
{
    struct Case {
        std::string text;
        const char *error;
    } cases[] = {
        {props("<port>0</port>"), "Invalid port"},
        {props("<port>abc</port>"), "Invalid port"},
        {props("<port/>"), "Invalid port"},
        {props("<port>70000</port>"), "Error setting new port number"},
        {props("<dbMaintenanceTime>24</dbMaintenanceTime>"), "Error setting new dbMaintenanceTime"},
        {props("<keepRecordsDays>-1</keepRecordsDays>"), "Error setting new keepRecordsDays"},
        {props("<minFreeDiskSpace>-5</minFreeDiskSpace>"), "Error setting new minFreeDiskSpace"},
        {"<answer><databaseProperties>", "Bad XML Post Data"},
        {"<answer><other/></answer>", " Missing databaseProperties tag"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        WkLogCapture log;
        auto r = parse_db_props(c.text);
        EXPECT_EQ(r.status, 1);
        EXPECT_STREQ(r.error, c.error);
        // Every failure is also logged with the same error text after a fixed prefix.
        EXPECT_TRUE(log.contains(std::string("ERROR  : Failed to parse databaseProperties: ") +
                                 c.error))
            << log.dump();
    }
}

TEST(DatabaseProperties, FirstFailureStopsButEarlierFieldsStay)
{
    // The host is applied before the port fails with status 1. The port keeps its default of 3306
    // and keepRecordsDays its default of 60, so nothing is rolled back and nothing more is
    // applied.
    auto r = parse_db_props(props("<hostname>h2</hostname><port>0</port>"
                                  "<keepRecordsDays>5</keepRecordsDays>"));
    EXPECT_EQ(r.status, 1);
    EXPECT_STREQ(r.error, "Invalid port");
    EXPECT_STREQ(r.config->dbHost, "h2");
    EXPECT_EQ(r.config->port, 3306);
    EXPECT_EQ(r.config->keepRecordsDays, 60);
}

TEST(DatabaseProperties, NullParameters)
{
    WkLogCapture log;
    wk_sys_config *raw = nullptr;
    ASSERT_EQ(wk_sys_config_create(&raw), 0);
    WkSysConfigPtr config(raw);
    // A null text is refused even with a non-zero length, and the next call refuses a null
    // configuration. Each logs one NULL parameter line.
    EXPECT_EQ(wk_xml_parse_database_properties(nullptr, 3, config.get(), nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(wk_xml_parse_database_properties("<a/>", 4, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(log.count("wk_xml_parse_database_properties: NULL parameter"), 2) << log.dump();
    // The out pointers are optional.
    const std::string text = "<databaseProperties><port>1</port></databaseProperties>";
    EXPECT_EQ(wk_xml_parse_database_properties(text.data(), static_cast<int>(text.size()),
                                               config.get(), nullptr, nullptr, nullptr),
              0);
    // Port 1 is accepted, the smallest value that is not refused.
    EXPECT_EQ(config->port, 1);
}

namespace {

struct ZoneResult {
    int status;
    std::string error;
    wk_time_zone zone;
};

// start names an element to look up below the root first; without it the root is handed to the
// time zone parser.
ZoneResult parse_zone(const std::string &xml, const char *start = nullptr)
{
    CWkXmlDoc doc(xml.data(), static_cast<int>(xml.size()));
    xmlNodePtr element = start ? wk_xml_find_node(doc.GetRoot(), start) : doc.GetRoot();
    ZoneResult r{};
    // Any value but -7 after a failure would show that the parser wrote into the zone.
    r.zone.inDST = -7; // sentinel: untouched on failure
    CWKString error;
    r.status = wk_xml_parse_time_zone(element, error, &r.zone);
    r.error = error.c_str();
    return r;
}

std::string zone(const std::string &name, const std::string &offset, const std::string &dst)
{
    return "<serverInfo><timeZone><name>" + name + "</name><gmtOffset>" + offset +
           "</gmtOffset><inDST>" + dst + "</inDST></timeZone></serverInfo>";
}

} // namespace

TEST(TimeZone, ReadsTheElement)
{
    struct Case {
        const char *dst;
        int inDST;
    } cases[] = {{"yes", 1}, {"Yes", 1}, {"NO", 0}, {"maybe", -1}, {"true", -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dst);
        auto r = parse_zone(zone("Europe/Paris", "-3600", c.dst));
        EXPECT_EQ(r.status, 0);
        EXPECT_STREQ(r.zone.name, "Europe/Paris");
        // The abbreviation is filled with the name.
        EXPECT_STREQ(r.zone.abbreviation, "Europe/Paris");
        // bias is the gmtOffset value as given, sign included.
        EXPECT_EQ(r.zone.bias, -3600);
        EXPECT_EQ(r.zone.inDST, c.inDST);
    }
    // The element itself may be the time zone.
    EXPECT_EQ(parse_zone(zone("UTC", "0", "no"), "timeZone").status, 0);
}

TEST(TimeZone, LongNamesAreCut)
{
    const std::string sixty(60, 'z');
    auto r = parse_zone(zone(sixty, "0", "no"));
    EXPECT_EQ(r.status, 0);
    // A 60-character name keeps its first 49 bytes, in both the name and the abbreviation.
    EXPECT_EQ(std::string(r.zone.name), sixty.substr(0, 49));
    EXPECT_EQ(std::string(r.zone.abbreviation), sixty.substr(0, 49));
    // A cut never splits a multi-byte character: 48 ASCII bytes and a
    // two-byte letter keep 48 bytes.
    auto utf8 = parse_zone(zone(std::string(48, 'a') + "\xC3\xA9xyz", "0", "no"));
    EXPECT_EQ(std::string(utf8.zone.name), std::string(48, 'a'));
}

TEST(TimeZone, Failures)
{
    struct Case {
        std::string xml;
        int status;
        const char *error;
    } cases[] = {
        {"<serverInfo><zone/></serverInfo>", 1, "Unable to find timeZone"},
        {"<serverInfo><x><timeZone/></x></serverInfo>", 1, "Unable to find timeZone"},
        {"<serverInfo><timeZone><gmtOffset>0</gmtOffset><inDST>no</inDST></timeZone></serverInfo>", 1,
         "Failed finding name node in timeZone"},
        {zone("UTC", "abc", "no"), 1, "Failed parsing int (abc) from gmtOffset node in timeZone"},
        {zone("UTC", "", "no"), 1, "Failed finding content of gmtOffset node in timeZone"},
        {zone("UTC", "0", ""), 1, "Failed finding content of inDST node in timeZone"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml);
        auto r = parse_zone(c.xml);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.error, c.error);
        // The zone is written only after every field has been read.
        EXPECT_EQ(r.zone.inDST, -7) << "a failed read leaves the time zone alone";
    }
    CWKString error;
    // A null element is refused with status 1 before the null zone is used.
    EXPECT_EQ(wk_xml_parse_time_zone(nullptr, error, nullptr), 1);
}
