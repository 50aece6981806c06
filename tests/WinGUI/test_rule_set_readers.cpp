// The readers of the rule-set and directory answers, without a server:
// good answers, the edge cases of the formats, and malformed, truncated or
// wrongly typed answers, which fail with their texts, keep what was
// complete before the failure and drop what was being built. Every case
// runs twice: with the whole answer parsed into a tree, and with the
// streaming readers fed the answer in small pieces, which must give the same
// records and the same texts.
#include "AmsDocuments.h"
#include "AmsRuleSetReaders.h"
#include "AmsStore.h"
#include "CAmsAlarmSuspensionRules.h"
#include "CWkXmlDoc.h"
#include "wk_gui.h"
#include "wk_status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Whether run() uses the streaming readers where there are some.
bool g_streamed = false;

// Runs each record directly: the tests hold no locks.
const WkAmsLocked kUnlocked = [](const std::function<void()> &record) { record(); };

// Pairs the reader of a whole parsed document with an optional streaming reader of the same
// answer. run() uses the streaming one only when one was given, so a Reader built from a single
// function is read as a whole document in both instances of the suite.
struct Reader {
    using Whole = std::function<void(CAmsAlarmSuspensionRules &, xmlNodePtr, CWKString &)>;
    using Streamed = std::function<void(CAmsAlarmSuspensionRules &, CWkXmlStream &, CWKString &)>;
    // Takes both readers. The streaming one defaults to empty, which makes run() fall back to the
    // whole-document path.
    Reader(Whole whole, Streamed streamed = {}) : whole(std::move(whole)), streamed(std::move(streamed)) {}
    // Lets a plain function or lambda become a Reader with only the whole-document reader, as in
    // `const Reader kStatus = lambda`. Copy-initialization allows only one user-defined
    // conversion, so lambda to Whole to Reader would not compile. Taking F directly skips the
    // middle step.
    template <class F> Reader(F f) : whole(f) {}
    Whole whole;
    Streamed streamed;
};

// Each streaming wrapper passes kUnlocked, so every record the stream reader completes is applied
// at once on this thread.
const Reader kLists{wk_ams_read_holiday_lists, [](CAmsAlarmSuspensionRules &s, CWkXmlStream &x, CWKString &e) {
                        wk_ams_stream_holiday_lists(s, x, e, kUnlocked);
                    }};
const Reader kSchedules{wk_ams_read_schedules, [](CAmsAlarmSuspensionRules &s, CWkXmlStream &x, CWKString &e) {
                            wk_ams_stream_schedules(s, x, e, kUnlocked);
                        }};
const Reader kRules{wk_ams_read_rules, [](CAmsAlarmSuspensionRules &s, CWkXmlStream &x, CWKString &e) {
                        wk_ams_stream_rules(s, x, e, kUnlocked);
                    }};
// The third argument is true here. ServerStatusAndTimeZones shows that with false the AMS's own
// zone is left zero, while the servers' zones are still read.
const Reader kStatus = [](CAmsAlarmSuspensionRules &s, xmlNodePtr r, CWKString &e) {
    wk_ams_read_server_status(s, r, true, e);
};
// Camera lists are read into the rule set's server map, not into the rule set itself. Both readers
// therefore reach it through GetServerMap().
const Reader kCameras{[](CAmsAlarmSuspensionRules &s, xmlNodePtr r, CWKString &e) {
                          wk_ams_read_camera_lists(s.GetServerMap(), r, e);
                      },
                      [](CAmsAlarmSuspensionRules &s, CWkXmlStream &x, CWKString &e) {
                          wk_ams_stream_camera_lists(s.GetServerMap(), x, e, kUnlocked);
                      }};
// The two status updates have no streaming reader, so the Streamed instance of the suite also
// parses them as whole documents.
const Reader kIzoUpdate = wk_ams_read_izo_status_update;
const Reader kAmsUpdate = wk_ams_read_ams_status_update;
const Reader kCameraUpdate = [](CAmsAlarmSuspensionRules &s, xmlNodePtr r, CWKString &e) {
    wk_ams_read_camera_list_update(s.GetServerMap(), r, e);
};
// The new-id answer touches no rule set. The set argument is ignored, so only the error text can
// show its outcome.
const Reader kNewId = [](CAmsAlarmSuspensionRules &, xmlNodePtr r, CWKString &e) { wk_ams_read_new_id(r, e); };

// An answer handed out in pieces of a few bytes, as a slow connection
// would deliver it.
CWkXmlStream::Source pieces_of(const std::string &answer, size_t piece = 7)
{
    // Captures the answer by reference: the string must outlive the stream, which holds in run(),
    // where both live for the whole call. `at` is the read position, kept across calls through
    // `mutable`.
    return [&answer, piece, at = size_t(0)](char *buffer, int size) mutable {
        // Gives the smallest of the piece size, the room the stream offers, and what is left. For
        // a 20-byte answer with pieces of 7, the calls return 7, 7, 6 and then 0. `at` never
        // passes the answer's size, so the subtraction cannot wrap.
        size_t n = std::min({piece, static_cast<size_t>(size), answer.size() - at});
        answer.copy(buffer, n, at);
        at += n;
        return static_cast<int>(n);
    };
}

// The error text of the failure path, or "" when the answer was applied.
std::string run(const Reader &reader, CAmsAlarmSuspensionRules &set, const std::string &answer)
{
    // Filled by the readers as they go. wk_ams_answer_error_text merges it with the thrown status
    // into the single text that the cases compare.
    CWKString errorText;
    try {
        if (g_streamed && reader.streamed) {
            // The stream pulls its input from pieces_of, which refers to `answer`; `answer` stays
            // alive for this whole block.
            CWkXmlStream stream(pieces_of(answer), 1000000);
            reader.streamed(set, stream, errorText);
            // Finish runs only after the reader returns, so "applied" is reported only once the
            // stream has also been ended. A throw from either the reader or Finish lands in the
            // catch below.
            stream.Finish();
            return "";
        }
        // Parse errors throw from this constructor, before any reader runs. The "not xml",
        // "truncated" and "empty" cases expect the CWkXmlDoc::TextToXml texts for that reason.
        CWkXmlDoc document(answer.data(), static_cast<int>(answer.size()));
        reader.whole(set, document.GetRoot(), errorText);
        return "";
    } catch (const CWK_StatusMsg &e) {
        std::string text = wk_ams_answer_error_text(e, errorText);
        // A failure must never produce an empty text. Otherwise "" could not tell an applied
        // answer from a failed one.
        EXPECT_FALSE(text.empty());
        return text;
    }
}

// The kind is written as given ("true", "FALSE", "yes"), so the cases can test how isHoliday is
// parsed. The dates are spliced in raw.
std::string list(int id, const char *name, const char *kind, const std::string &dates = "")
{
    return "<holidayList><id>" + std::to_string(id) + "</id><name>" + name + "</name><isHoliday>" + kind +
           "</isHoliday>" + dates + "</holidayList>";
}

// With nullptr the description element is left out. An empty string writes an empty element, and
// GoodListsAndSchedules shows that such a date reads back as the date's own text.
std::string date(const char *day, const char *description = nullptr)
{
    return std::string("<dateEntry><date>") + day + "</date>" +
           (description ? std::string("<description>") + description + "</description>" : "") + "</dateEntry>";
}

std::string schedule(int id, const char *name, const std::string &entries)
{
    return "<schedule><id>" + std::to_string(id) + "</id><name>" + name + "</name>" + entries + "</schedule>";
}

// The day is written as a number and the times as raw text, so out-of-range days and malformed
// times can be fed in.
std::string entry(int day, const char *start, const char *end)
{
    return "<scheduleEntry><dayOfWeek>" + std::to_string(day) + "</dayOfWeek><startTime>" + start +
           "</startTime><endTime>" + end + "</endTime></scheduleEntry>";
}

// One camera, server 1 channel 2. It is the default camera list of rule(), because an enabled rule
// without a camera is refused.
const char kCamera[] = "<camera><serverId>1</serverId><channelId>2</channelId></camera>";

// Every rule is named "R" plus its id. Passing "" as cameras gives a rule with no camera element.
std::string rule(int id, const char *state, const std::string &timeSpec, const std::string &cameras = kCamera)
{
    return "<rule><id>" + std::to_string(id) + "</id><name>R" + std::to_string(id) + "</name><state>" + state +
           "</state><timeSpec>" + timeSpec + "</timeSpec>" + cameras + "</rule>";
}

// The root name is free. The bad cases read lists under "l" and schedules under "s" and still
// expect "", so the list and schedule readers do not check the root's name.
std::string doc(const char *root, const std::string &body)
{
    return std::string("<?xml version=\"1.0\"?><") + root + ">" + body + "</" + root + ">";
}

// A TimeRange in the AMS zone running 24 hours, from 2030-01-01 08:00 to 2030-01-02 08:00. Cases
// copy it and edit one value with find and replace.
const char kRange[] = "<type>TimeRange</type><tzSel>AMS</tzSel><startTime>2030-01-01T08:00:00.000</startTime>"
                      "<endTime>2030-01-02T08:00:00.000</endTime>";

std::string zone(const char *name, int offset, const char *dst)
{
    return std::string("<timeZone><name>") + name + "</name><gmtOffset>" + std::to_string(offset) +
           "</gmtOffset><inDST>" + dst + "</inDST></timeZone>";
}

// The element name izoSeverCameras is used exactly as the readers expect it, including in the
// error texts.
std::string cameras(int id, const char *name, const char *failed, const std::string &list)
{
    return "<izoSeverCameras><serverId>" + std::to_string(id) + "</serverId><serverName>" + name +
           "</serverName><connectFailed>" + failed + "</connectFailed>" + list + "</izoSeverCameras>";
}

std::string camera(int channel, const char *name)
{
    return "<izoCamera><channelId>" + std::to_string(channel) + "</channelId><name>" + name + "</name></izoCamera>";
}

// A rule set holding holiday list 1, exception list 2 and schedule 3, read
// through the readers.
class RuleSetReaders : public ::testing::TestWithParam<bool> {
protected:
    // g_streamed is set before the fixture's own reads. The lists and schedule every test starts
    // from therefore also go through the mode under test.
    void SetUp() override
    {
        g_streamed = GetParam();
        // List 2's kind is the upper-case "FALSE". GoodListsAndSchedules checks it reads as not a
        // holiday. List 1's second date has an empty description.
        ASSERT_EQ(run(kLists, set,
                      doc("holidayLists", list(1, "Fériés", "true", date("2027-12-25", "Noël") + date("2027-01-01", "")) +
                                              list(2, "Maintenance", "FALSE", date("2027-03-03")))),
                  "");
        // Schedule 3, with entries on days 1 and 7, is the one the rule tests refer to by
        // scheduleId.
        ASSERT_EQ(run(kSchedules, set,
                      doc("alarmSuspensionSchedules",
                          schedule(3, "Bureau", entry(1, "08:00", "12:00") + entry(7, "00:00", "23:59")))),
                  "");
    }
    int RuleCount()
    {
        std::vector<CAlarmSuspensionRule *> rules;
        set.CollectRules(rules);
        return static_cast<int>(rules.size());
    }

    CAmsAlarmSuspensionRules set;
};

} // namespace

// Runs every RuleSetReaders test twice: false is named Whole and true is named Streamed.
INSTANTIATE_TEST_SUITE_P(WholeAndStreamed, RuleSetReaders, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Streamed" : "Whole"; });

TEST_P(RuleSetReaders, GoodListsAndSchedules)
{
    CHolidayExceptionList *holidays = set.GetDateList(1);
    ASSERT_NE(holidays, nullptr);
    EXPECT_TRUE(holidays->IsHoliday());
    EXPECT_EQ(*holidays->FindDate(CWKDate(2027, 12, 25)), "Noël");
    // FindDate returns a pointer to the stored description. It is dereferenced directly because
    // the ASSERT above already proved the list exists.
    EXPECT_EQ(*holidays->FindDate(CWKDate(2027, 1, 1)), "2027-01-01"); // empty description: the date's text
    EXPECT_EQ(*set.GetDateList(2)->FindDate(CWKDate(2027, 3, 3)), "2027-03-03");
    EXPECT_FALSE(set.GetDateList(2)->IsHoliday());
    ASSERT_NE(set.GetSchedule(3), nullptr);
    // Each of schedule 3's two entries becomes one time range.
    EXPECT_EQ(set.GetSchedule(3)->GetTimeRanges().size(), 2u);
}

// Each bad answer fails with its text; what was complete stays, the item
// being built goes.
TEST_P(RuleSetReaders, BadListsAndSchedules)
{
    const std::string parseFailed = "CWkXmlDoc::TextToXml parse failed";
    // reader is a reference. That is valid because every Reader it names is a namespace-level
    // constant that outlives the array.
    struct Case {
        const char *label;
        const Reader &reader;
        std::string answer;
        std::string error;
    } cases[] = {
        {"not xml", kLists, "holidayLists", parseFailed},
        {"truncated", kLists, "<?xml version=\"1.0\"?><holidayLists><holidayList><id>9", parseFailed},
        {"empty", kSchedules, "", parseFailed},
        {"comment before the root", kLists, "<!-- lists --><holidayLists/>", "CWkXmlDoc::TextToXml Unable to get root node"},
        {"document type before the root", kLists, "<!DOCTYPE l><l/>", "CWkXmlDoc::TextToXml Unable to get root node"},
        {"garbage after the lists", kLists, doc("l", list(7, "L", "true")) + "<more/>", parseFailed},
        {"list without name", kLists, doc("holidayLists", "<holidayList><id>9</id><isHoliday>true</isHoliday></holidayList>"),
         "Error parsing XML response: Failed finding name node in holidayList"},
        {"list kind not a bool", kLists, doc("holidayLists", list(9, "L", "yes")),
         "Error parsing XML response: Failed parsing bool from isHoliday node in holidayList"},
        {"list id not a number", kLists, doc("holidayLists", "<holidayList><id>x</id><name>L</name></holidayList>"),
         "Error parsing XML response: Failed parsing int (x) from id node in holidayList"},
        {"date listed twice", kLists, doc("holidayLists", list(8, "Good", "true") + list(9, "L", "true", date("2027-05-01") + date("2027-05-01"))),
         wk_status_string(WK_DUPLICATE_ENTRY, 1)},
        {"bad date", kLists, doc("holidayLists", list(9, "L", "true", date("01/05/2027"))),
         "Error parsing XML response: Failed parsing YYYY-MM-DD : dateEntry<date>=01/05/2027"},
        {"list id taken", kLists, doc("holidayLists", list(1, "Again", "true")), "AddDateList:: List ID already in rule set"},
        {"schedule without name", kSchedules, doc("s", "<schedule><id>9</id></schedule>"),
         "Error parsing XML response: Failed finding name node in schedule"},
        {"overlapping entries", kSchedules,
         doc("s", schedule(8, "Good", entry(2, "01:00", "02:00")) + schedule(9, "S", entry(1, "08:00", "10:00") + entry(1, "09:00", "11:00"))),
         wk_status_string(43, 1)},
        {"bad time", kSchedules, doc("s", schedule(9, "S", entry(1, "8h00", "10:00"))),
         "Error parsing XML response: Failed parsing hour:minute : scheduleEntry<startTime>=8h00"},
        {"day out of range", kSchedules, doc("s", schedule(9, "S", entry(9, "08:00", "10:00"))), wk_status_string(1, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        CAmsAlarmSuspensionRules fresh;
        // Uses the short root "l", relying on the root name not being checked.
        ASSERT_EQ(run(kLists, fresh, doc("l", list(1, "Fériés", "true"))), "");
        EXPECT_EQ(run(c.reader, fresh, c.answer), c.error);
        // Id 9 is the item being built in every case, so neither a list nor a schedule with that
        // id may survive the failure.
        EXPECT_EQ(fresh.GetDateList(9), nullptr);
        EXPECT_EQ(fresh.GetSchedule(9), nullptr);
        EXPECT_NE(fresh.GetDateList(1), nullptr);
    }
    // Items complete before the failure stay.
    CAmsAlarmSuspensionRules fresh;
    // Only the overlapping-entries answer is replayed here. Its schedule 8 is complete before
    // schedule 9 fails, so schedule 8 must stay. The text is not checked again because the loop
    // above already did.
    for (const Case &c : cases)
        if (std::string(c.label) == "overlapping entries")
            run(kSchedules, fresh, c.answer);
    EXPECT_NE(fresh.GetSchedule(8), nullptr);
}

TEST_P(RuleSetReaders, GoodRulesOfEveryType)
{
    // Rule 10's endTime of 1999 is ignored for the hours type. The states are spelled "Enabled",
    // "disabled" and "Disabled", and rule 16 is Expired with no camera, which is accepted because
    // it is not enabled.
    const std::string answer = doc(
        "alarmSuspensionRules",
        rule(10, "Enabled",
             "<type>hours</type><tzSel>gmt</tzSel><hours>5</hours><startTime>2030-01-01T08:00:00.000</startTime>"
             "<endTime>1999-01-01T00:00:00.000</endTime>") +
            rule(11, "disabled", kRange) +
            rule(12, "Enabled", "<type>Schedule</type><tzSel>Camera</tzSel><scheduleId>3</scheduleId>") +
            rule(13, "Enabled", "<type>Schedule</type><tzSel>AMS</tzSel><scheduleId>3</scheduleId><dateListId>0</dateListId>") +
            rule(14, "Enabled", "<type>Schedule</type><tzSel>AMS</tzSel><scheduleId>3</scheduleId><dateListId>1</dateListId>") +
            rule(15, "Disabled",
                 "<type>Exception</type><tzSel>AMS</tzSel><dateListId>2</dateListId>"
                 "<exceptionTime><startTime>22:00</startTime><endTime>23:00</endTime></exceptionTime>") +
            rule(16, "Expired", kRange, ""));
    ASSERT_EQ(run(kRules, set, answer), "");
    // Seven rules are expected, ids 10 to 16 inclusive.
    ASSERT_EQ(RuleCount(), 7);
    CAlarmSuspensionRule *hours = set.GetRule(10);
    EXPECT_EQ(hours->GetTimeZoneSelection(), WK_RULE_TZ_GMT);
    EXPECT_EQ(hours->GetHours(), 5);
    // The end comes from the start and the hours: 08:00 plus 5 hours gives hour 13.
    EXPECT_EQ(hours->GetTimeRange().GetEnd().hour, 13); // computed, not read
    EXPECT_EQ(hours->GetCameraCount(), 1);
    EXPECT_EQ(set.GetRule(11)->GetState(), WK_RULE_STATE_DISABLED);
    EXPECT_EQ(set.GetRule(12)->GetDateList(), nullptr);
    // A dateListId of 0 gives no date list, the same as leaving the element out in rule 12.
    EXPECT_EQ(set.GetRule(13)->GetDateList(), nullptr);
    EXPECT_EQ(set.GetRule(14)->GetDateList(), set.GetDateList(1));
    // Rules 12, 13 and 14 each use schedule 3, so its use count is 3.
    EXPECT_EQ(set.GetSchedule(3)->GetUseCount(), 3);
    EXPECT_EQ(set.GetRule(15)->GetExceptionTimeRanges().size(), 1u);
    EXPECT_EQ(set.GetRule(16)->GetState(), WK_RULE_STATE_EXPIRED);
}

// Each bad rule sits between rules 1 and 2. Rule 1 must stay, while the bad rule 9 and the
// following rule 2 must both be missing: reading stops at the first failure.
TEST_P(RuleSetReaders, BadRulesStopAfterTheRulesBeforeThem)
{
    const std::string schedule3 = "<type>Schedule</type><tzSel>AMS</tzSel><scheduleId>3</scheduleId>";
    struct Case {
        const char *label;
        std::string rule;
        std::string error;
    } cases[] = {
        {"tzSel UTC", rule(9, "Enabled", std::string(kRange).replace(std::string(kRange).find("AMS"), 3, "UTC")),
         "Invalid tzsel value UTC"},
        {"no tzSel", rule(9, "Enabled", "<type>TimeRange</type>"),
         "Error parsing XML response: Failed finding tzSel node in timeSpec"},
        {"no timeSpec", "<rule><id>9</id><name>R</name><state>Enabled</state></rule>", "ParseRuleFromXml: tzsel not found"},
        {"no name", "<rule><id>9</id></rule>", "Error parsing XML response: Failed finding name node in rule"},
        {"unknown type", rule(9, "Enabled", "<type>Weekly</type><tzSel>AMS</tzSel>"), "Invalid type value Weekly"},
        {"unknown state", rule(9, "On", kRange), "Invalid state value On"},
        {"unknown schedule", rule(9, "Enabled", "<type>Schedule</type><tzSel>AMS</tzSel><scheduleId>42</scheduleId>"),
         "ParseRuleFromXml: invalid scheduleId"},
        {"unknown holiday list", rule(9, "Enabled", schedule3 + "<dateListId>99</dateListId>"),
         "ParseRuleFromXml: invalid dateListId"},
        {"exception without list", rule(9, "Enabled", "<type>Exception</type><tzSel>AMS</tzSel>"),
         "Error parsing XML response: Failed finding dateListId node in timeSpec"},
        {"exception without times", rule(9, "Disabled", "<type>Exception</type><tzSel>AMS</tzSel><dateListId>2</dateListId>"),
         "ParseRuleFromXml: exceptionTime node not found"},
        {"enabled without camera", rule(9, "Enabled", kRange, ""), "SetRuleState: Need at least 1 camera/server"},
        {"camera listed twice", rule(9, "Enabled", kRange, std::string(kCamera) + kCamera),
         "CAlarmSuspensionRule::AddCamera camera already in list"},
        {"bad start time", rule(9, "Enabled", std::string(kRange).replace(std::string(kRange).find("2030-01-01"), 10, "2030-13-01")),
         "Error parsing XML response: Failed parsing timecode: timeSpec<startTime>=2030-13-01T08:00:00.000"},
        {"end before start", rule(9, "Enabled", "<type>TimeRange</type><tzSel>AMS</tzSel><startTime>2030-01-02T08:00:00.000</startTime>"
                                                "<endTime>2030-01-01T08:00:00.000</endTime>"), ""},
        {"camera id not a number", rule(9, "Enabled", kRange, "<camera><serverId>one</serverId><channelId>2</channelId></camera>"),
         "Error parsing XML response: Failed parsing int (one) from serverId node in camera"},
        {"rule id taken", rule(1, "Enabled", kRange), "AddRule:: Rule ID already in rule set"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        CAmsAlarmSuspensionRules fresh;
        // Seeds list 2 and schedule 3 so that the cases naming them fail for their own fault, not
        // for a missing reference.
        ASSERT_EQ(run(kLists, fresh, doc("l", list(2, "Maintenance", "false"))), "");
        ASSERT_EQ(run(kSchedules, fresh, doc("s", schedule(3, "Bureau", entry(1, "08:00", "09:00")))), "");
        // Rule 1 is read first, which is also what makes "rule id taken" collide.
        std::string text = run(kRules, fresh, doc("alarmSuspensionRules", rule(1, "Enabled", kRange) + c.rule + rule(2, "Enabled", kRange)));
        // An empty expected text means only that some failure text is required, as in "end before
        // start".
        if (c.error.empty())
            EXPECT_FALSE(text.empty());
        else
            EXPECT_EQ(text, c.error);
        EXPECT_NE(fresh.GetRule(1), nullptr);
        EXPECT_EQ(fresh.GetRule(9), nullptr);
        EXPECT_EQ(fresh.GetRule(2), nullptr);
        // Both use counts stay 0 even where the failed rule named schedule 3 or list 2. Rule 1
        // uses neither, so the failed rule left no use behind.
        EXPECT_EQ(fresh.GetSchedule(3)->GetUseCount(), 0);
        EXPECT_EQ(fresh.GetDateList(2)->GetUseCount(), 0);
    }
}

TEST_P(RuleSetReaders, ServerStatusAndTimeZones)
{
    const std::string answer =
        doc("AMServerStatus", zone("Europe/Paris", -3600, "no") +
                                  "<izoServerList><izoServer><id>4</id>" + zone("Asia/Tokyo", -32400, "Yes") +
                                  "</izoServer><izoServer><id>5</id></izoServer></izoServerList>");
    set.SetServerTimeZone(99, wk_time_zone{});
    ASSERT_EQ(run(kStatus, set, answer), "");
    EXPECT_EQ(set.GetAmsTimeZone().bias, -3600);
    EXPECT_STREQ(set.GetAmsTimeZone().name, "Europe/Paris");
    ASSERT_TRUE(set.GetServerTimeZone(4));
    EXPECT_EQ(set.GetServerTimeZone(4)->bias, -32400);
    // "Yes" reads as 1. StatusStreamUpdates shows that "maybe" reads as -1.
    EXPECT_EQ(set.GetServerTimeZone(4)->inDST, 1);
    EXPECT_FALSE(set.GetServerTimeZone(5)); // no zone reported
    EXPECT_FALSE(set.GetServerTimeZone(99)); // forgotten

    // Without alarm suspension the AMS's zone stays zero.
    CWKString errorText;
    // Called directly with false, so this read always parses the whole document, whichever
    // instance runs.
    CWkXmlDoc document(answer.data(), static_cast<int>(answer.size()));
    wk_ams_read_server_status(set, document.GetRoot(), false, errorText);
    EXPECT_EQ(set.GetAmsTimeZone().bias, 0);
    EXPECT_STREQ(set.GetAmsTimeZone().name, "");
    EXPECT_TRUE(set.GetServerTimeZone(4));

    // Each of these answers lacks one part the status needs, either the server list or the AMS's
    // own zone, or has an offset that is not a number.
    EXPECT_EQ(run(kStatus, set, doc("AMServerStatus", zone("UTC", 0, "no"))),
              "HandleResponseFromGetServerStatus: izoServerList node not found");
    EXPECT_EQ(run(kStatus, set, doc("AMServerStatus", "<izoServerList/>")),
              "Error parsing XML response: Unable to find timeZone");
    EXPECT_EQ(run(kStatus, set,
                  doc("AMServerStatus", zone("UTC", 0, "no") + "<izoServerList><izoServer><id>4</id>" +
                                            "<timeZone><name>X</name><gmtOffset>east</gmtOffset><inDST>no</inDST>"
                                            "</timeZone></izoServer></izoServerList>")),
              "Error parsing XML response: Failed parsing int (east) from gmtOffset node in timeZone");
}

TEST_P(RuleSetReaders, CameraListsAndTheirUpdates)
{
    CAmsAlarmSuspensionRuleServerMap &directory = set.GetServerMap();
    // Server 1 is listed twice. The second listing replaces the first as a whole: its name and
    // cameras win, and camera 1 disappears.
    ASSERT_EQ(run(kCameras, set,
                  doc("izoServerCameraList",
                      cameras(1, "Old", "false", camera(1, "a")) + cameras(2, "Port", "true", "") +
                          cameras(1, "Lobby", "false", camera(2, "b") + camera(3, "c")))),
              "");
    ASSERT_EQ(directory.GetServerCount(), 2);
    EXPECT_EQ(directory.FindServer(1)->GetName(), "Lobby"); // the second listing wins
    EXPECT_EQ(directory.FindCamera(1, 1), nullptr);
    EXPECT_EQ(directory.FindCamera(1, 3)->GetName(), "c");
    EXPECT_TRUE(directory.FindServer(2)->GetCameras().empty());
    // Server 2 failed to connect, so its display text is the unreachable message formatted with
    // its name.
    EXPECT_EQ(directory.FindServer(2)->DisplayText(),
              wk_gui_format(WK_MSG_SERVER_UNREACHABLE_NAME, {wk_arg_string("servername", "Port")}));

    // A change for a known server replaces its cameras, all checked again;
    // one for an unknown server adds it.
    directory.FindServer(1)->SetChecked(false);
    directory.FindCamera(1, 2)->SetChecked(false);
    ASSERT_EQ(run(kCameraUpdate, set, doc("IzoCameraListChange", cameras(1, "Lobby", "false", camera(2, "b2")))), "");
    EXPECT_TRUE(directory.FindServer(1)->IsChecked());
    EXPECT_TRUE(directory.FindCamera(1, 2)->IsChecked());
    EXPECT_EQ(directory.FindCamera(1, 2)->GetName(), "b2");
    EXPECT_EQ(directory.FindCamera(1, 3), nullptr);
    ASSERT_EQ(run(kCameraUpdate, set, doc("IzoCameraListChange", cameras(7, "New", "false", ""))), "");
    EXPECT_NE(directory.FindServer(7), nullptr);

    // Failures: servers entered before stay, the one being built does not.
    EXPECT_EQ(run(kCameras, set, doc("l", cameras(8, "Eight", "false", "") + "<izoSeverCameras><serverId>9</serverId></izoSeverCameras>")),
              "Error parsing XML response: Failed finding serverName node in izoSeverCameras");
    EXPECT_NE(directory.FindServer(8), nullptr);
    EXPECT_EQ(directory.FindServer(9), nullptr);
    // A camera missing its name also keeps its server out, even though the server's own fields are
    // complete.
    EXPECT_EQ(run(kCameras, set, doc("l", cameras(9, "Nine", "false", "<izoCamera><channelId>1</channelId></izoCamera>"))),
              "Error parsing XML response: Failed finding name node in izoCamera");
    EXPECT_EQ(directory.FindServer(9), nullptr);
    EXPECT_EQ(run(kCameras, set, doc("l", cameras(9, "Nine", "maybe", ""))),
              "Error parsing XML response: Failed parsing bool from connectFailed node in izoSeverCameras");
    EXPECT_EQ(run(kCameraUpdate, set, doc("IzoCameraListChange", "")),
              "HandleCameraListUpdate: error getting izoSeverCameras node");
}

TEST_P(RuleSetReaders, StatusStreamUpdates)
{
    // The second update has no zone and leaves server 4's bias at 7200.
    ASSERT_EQ(run(kIzoUpdate, set, doc("izoServerStatus", "<izoServer><id>4</id>" + zone("Z", 7200, "no") + "</izoServer>")), "");
    EXPECT_EQ(set.GetServerTimeZone(4)->bias, 7200);
    ASSERT_EQ(run(kIzoUpdate, set, doc("izoServerStatus", "<izoServer><id>4</id></izoServer>")), "");
    EXPECT_EQ(set.GetServerTimeZone(4)->bias, 7200); // no zone: unchanged
    EXPECT_EQ(run(kIzoUpdate, set, doc("izoServerStatus", "")), "HandleIzoServerStatusUpdate: izoServer node not found");
    // The inDST text "maybe" is accepted and stored as -1, not refused.
    ASSERT_EQ(run(kAmsUpdate, set, doc("AMServerStatus", zone("A", -600, "maybe"))), "");
    EXPECT_EQ(set.GetAmsTimeZone().bias, -600);
    EXPECT_EQ(set.GetAmsTimeZone().inDST, -1);
    EXPECT_EQ(run(kAmsUpdate, set, doc("AMServerStatus", "")), "Error parsing XML response: Unable to find timeZone");
}

TEST_P(RuleSetReaders, WriteAnswers)
{
    EXPECT_EQ(run(kNewId, set, doc("commandStatus", "<code>0</code><id>17</id>")), "");
    EXPECT_EQ(run(kNewId, set, doc("commandStatus", "<code>0</code>")),
              "Error parsing XML response: Failed finding id node in commandStatus");

    // Parses a commandStatus answer and reads it as a change to the list named Fériés. It returns
    // "thrown" on a CWK_StatusMsg and fills *error when a place for it is given. Only whole
    // documents are used here.
    auto change = [&](const std::string &body, std::string *error = nullptr) {
        std::string answer = doc("commandStatus", body);
        CWkXmlDoc document(answer.data(), static_cast<int>(answer.size()));
        CWKString errorText;
        try {
            return wk_ams_read_list_change(document.GetRoot(), "Fériés", true, errorText);
        } catch (const CWK_StatusMsg &e) {
            if (error)
                *error = wk_ams_answer_error_text(e, errorText);
            return std::string("thrown");
        }
    };
    const std::string partly = wk_gui_format(WK_MSG_LIST_PARTLY_CHANGED);
    // haveFailures false gives "" even though an addDate reports a failure, so that flag alone
    // decides whether any text is made.
    EXPECT_EQ(change("<haveFailures>false</haveFailures><addDate><date>2027-01-01</date><failed>true</failed></addDate>"), "");
    // With no detailed entries, the text is exactly the "partly changed" message.
    EXPECT_EQ(change("<haveFailures>true</haveFailures>"), partly);
    std::string text = change("<haveFailures>true</haveFailures>"
                              "<changeDate><oldDate>2027-02-02</oldDate><failed>true</failed><messageAlt>c</messageAlt></changeDate>"
                              "<addDate><date>2027-01-01</date><failed>false</failed></addDate>"
                              "<addDate><date>2027-03-03</date><failed>true</failed><messageAlt>dup</messageAlt></addDate>"
                              "<changeParams><failed>true</failed><messageAlt>name</messageAlt></changeParams>");
    // rfind from position 0 succeeds only at 0, so this checks that the text starts with the
    // "partly changed" message.
    ASSERT_EQ(text.rfind(partly, 0), 0u) << text;
    // Order: the parameters, deleted, added, then changed dates.
    size_t params = text.find(wk_get_gui_string(WK_MSG_SECTION_LIST_PARAMETERS, 1));
    size_t added = text.find("2027-03-03");
    size_t changed = text.find("2027-02-02");
    EXPECT_LT(params, added);
    EXPECT_LT(added, changed);
    // Needed because npos is the largest size_t: a missing changed date would let the check above
    // pass on its own.
    EXPECT_NE(changed, std::string::npos);
    // The date whose add succeeded must not be mentioned.
    EXPECT_EQ(text.find("2027-01-01"), std::string::npos);
    std::string error;
    EXPECT_EQ(change("<haveFailures>true</haveFailures><addDate><date>2027-01-01</date><failed>maybe</failed></addDate>", &error),
              "thrown");
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(change("", &error), "thrown");
    EXPECT_EQ(error, "Error parsing XML response: Failed finding haveFailures node in commandStatus");
}

namespace {

// Everything the readers built, as the console would write it back.
std::string snapshot(CAmsAlarmSuspensionRules &set)
{
    CWkXmlDoc document;
    document.NewDoc("snapshot");
    xmlNodePtr root = document.GetRoot();
    std::map<int, CHolidayExceptionList *> lists;
    set.CollectDateLists(lists);
    for (const auto &[id, list] : lists)
        list->ToXml(root, "holidayList");
    std::map<int, CWKSchedule *> schedules;
    set.CollectSchedules(schedules);
    for (const auto &[id, schedule] : schedules)
        schedule->ToXml(root, "schedule");
    std::vector<CAlarmSuspensionRule *> rules;
    set.CollectRules(rules);
    // Rules are sorted by id, so both sets are written in the same order whatever order
    // CollectRules gives.
    std::sort(rules.begin(), rules.end(), [](auto *a, auto *b) { return a->GetId() < b->GetId(); });
    for (const CAlarmSuspensionRule *rule : rules)
        rule->ToXml(root, "rule");
    CAmsAlarmSuspensionRuleServerMapIterator servers(set.GetServerMap());
    for (CAmsAlarmSuspensionRuleServer *server = servers.First(); server; server = servers.Next()) {
        // Each server is written with its id, its display text and one "channel name" line per
        // camera.
        xmlNodePtr node = xmlNewChildInt(root, nullptr, "server", server->GetServerId());
        xmlNewChildChar(node, nullptr, "name", server->DisplayText().c_str());
        for (const auto &[channel, camera] : server->GetCameras())
            xmlNewChildChar(node, nullptr, "camera", (std::to_string(channel) + " " + camera->GetName()).c_str());
    }
    return std::string(document.GetText(), static_cast<size_t>(document.GetTextLength()));
}

// An answer of amsim, written as amsim writes it while producing it.
template <class Records, class Write> std::string amsim_answer(const char *root, const Records &records, Write write)
{
    std::string text;
    AmsXmlTextWriter doc(root, [&text](std::string_view part) { text.append(part); });
    for (const auto &record : records)
        write(doc, record);
    doc.finish();
    return text;
}

} // namespace

// The answers of amsim --large 50 (1,600 cameras, 250 rules of every kind):
// the streaming readers, fed in small pieces, build what the readers of
// whole documents build.
TEST(LargeAnswers, StreamedReadersBuildTheSameRecords)
{
    // The store lives only in memory, and seedLarge fills it with the data the answers below are
    // written from.
    AmsStore store(":memory:");
    store.seedLarge(50, "admin", "admin123", 1900000000000);
    const std::string lists = amsim_answer("holidayLists", store.dateLists(), [](auto &doc, const AmsDateList &list) {
        ams_doc_holiday_list(doc, doc.root(), list);
    });
    const std::string schedules = amsim_answer("alarmSuspensionSchedules", store.schedules(),
                                               [](auto &doc, const AmsSchedule &s) { ams_doc_schedule(doc, doc.root(), s); });
    const std::string rules = amsim_answer("alarmSuspensionRules", store.rules(), [](auto &doc, const AmsRule &rule) {
        // Unlike the other three writers, the rule writer is given a rule element added here for
        // each record.
        ams_doc_rule(doc, doc.add(doc.root(), "rule"), rule);
    });
    const std::string cameras = amsim_answer("izoServerCameraList", store.servers(), [](auto &doc, const AmsIzoServer &s) {
        ams_doc_server_cameras(doc, doc.root(), s);
    });

    // Indexed by the bool: 0 holds the whole-document build and 1 the streamed build.
    std::string built[2];
    for (bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "whole");
        // This TEST is not parameterized, so the global is set by hand for each pass.
        g_streamed = streamed;
        CAmsAlarmSuspensionRules set;
        ASSERT_EQ(run(kLists, set, lists), "");
        ASSERT_EQ(run(kSchedules, set, schedules), "");
        ASSERT_EQ(run(kRules, set, rules), "");
        ASSERT_EQ(run(kCameras, set, cameras), "");
        std::vector<CAlarmSuspensionRule *> read;
        set.CollectRules(read);
        EXPECT_EQ(read.size(), 250u);
        EXPECT_EQ(set.GetServerMap().GetServerCount(), 50);
        built[streamed] = snapshot(set);
    }
    // Resets the global so streamed mode does not carry over into any later test that calls run()
    // without setting it.
    g_streamed = false;
    // A large snapshot shows the sets really hold the data, so the equality below cannot pass on
    // two near-empty texts.
    EXPECT_GT(built[0].size(), 100000u);
    // EXPECT_TRUE on == is used so that a failure does not print two snapshots of over 100,000
    // characters.
    EXPECT_TRUE(built[0] == built[1]);
}
