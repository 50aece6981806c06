// The rule set and the server and camera directory against amsim: what the
// load chain reads, the write requests of lists, schedules and rules, the
// status stream updates, and failed reads.
#include "AmsServer.h"
#include "CAmsHolidayExceptionList.h"
#include "CAmsSchedule.h"
#include "CWkXmlDoc.h"
#include "test_client_support.h"
#include "wk_log_capture.h"
#include "wk_gui.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

namespace {

std::string time_text(const wk_time &t)
{
    char text[64];
    snprintf(text, sizeof text, "%d-%02d-%02dT%02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour, t.minute,
             t.second, t.millisecond);
    return text;
}

wk_time make_time(int year, int month, int day, int hour, int minute)
{
    wk_time t{};
    EXPECT_EQ(wk_time_init_full(&t, year, month, day, hour, minute, 0, 0), 0);
    return t;
}

std::vector<std::tuple<int, int, int, int, int>> ranges_of(const CWKSchedule::RangeSet &ranges)
{
    std::vector<std::tuple<int, int, int, int, int>> out;
    for (const CWKTimeOfDayRange &r : ranges)
        out.emplace_back(r.GetDayOfWeek(), r.GetStartHour(), r.GetStartMinute(), r.GetEndHour(), r.GetEndMinute());
    return out;
}

std::vector<std::tuple<int, int, int, int, int>> ranges_of(const std::vector<AmsScheduleEntry> &entries)
{
    std::vector<std::tuple<int, int, int, int, int>> out;
    for (const AmsScheduleEntry &e : entries)
        out.emplace_back(e.day, e.startHour, e.startMinute, e.endHour, e.endMinute);
    return out;
}

void expect_list(const CHolidayExceptionList &list, const AmsDateList &expected)
{
    SCOPED_TRACE(expected.name);
    EXPECT_EQ(list.GetId(), expected.id);
    EXPECT_EQ(list.GetName(), expected.name);
    EXPECT_EQ(list.IsHoliday(), expected.isHoliday);
    std::vector<AmsDateEntry> dates;
    for (const auto &[date, description] : list.GetDates())
        dates.push_back({date.ToString(), description});
    std::vector<AmsDateEntry> wanted = expected.dates;
    for (AmsDateEntry &entry : wanted)
        if (entry.description.empty())
            entry.description = entry.date;
    EXPECT_EQ(dates, wanted);
}

void expect_rule(const CAlarmSuspensionRule &rule, const AmsRule &expected)
{
    SCOPED_TRACE(expected.name);
    EXPECT_EQ(rule.GetId(), expected.id);
    EXPECT_EQ(rule.GetName(), expected.name);
    EXPECT_EQ(rule.GetState(), expected.state);
    EXPECT_EQ(rule.GetTimeType(), expected.type);
    EXPECT_EQ(rule.GetTimeZoneSelection(), expected.tzSel);
    if (expected.type == AMS_RULE_HOURS) {
        EXPECT_EQ(rule.GetHours(), expected.hours);
    }
    if (expected.type == AMS_RULE_HOURS || expected.type == AMS_RULE_TIME_RANGE) {
        EXPECT_EQ(time_text(rule.GetTimeRange().GetStart()), expected.startTime);
        EXPECT_EQ(time_text(rule.GetTimeRange().GetEnd()), expected.endTime);
    }
    if (expected.type == AMS_RULE_SCHEDULE) {
        ASSERT_NE(rule.GetSchedule(), nullptr);
        EXPECT_EQ(rule.GetSchedule()->GetId(), expected.scheduleId);
    }
    if (expected.type == AMS_RULE_SCHEDULE || expected.type == AMS_RULE_EXCEPTION) {
        EXPECT_EQ(rule.GetDateList() ? rule.GetDateList()->GetId() : 0, expected.dateListId);
    }
    EXPECT_EQ(ranges_of(rule.GetExceptionTimeRanges()), ranges_of(expected.exceptionTimes));
    std::vector<std::pair<int, int>> cameras;
    for (const WkCameraKey &key : rule.GetCameras())
        cameras.emplace_back(key.serverId, key.channelId);
    EXPECT_EQ(cameras, expected.cameras);
}

class RuleSet : public ClientSession {
protected:
    // Reads the camera list and the rule set again, as the rules tab's refresh does.
    void Reload()
    {
        relay.clear();
        client->GetCameraList(0);
        ASSERT_TRUE(relay.wait("OnLoadComplete")) << Describe();
    }
    // The one result of the write request just started, and no failure.
    RelayCall Result(const std::string &name)
    {
        EXPECT_TRUE(relay.wait(name)) << Describe();
        auto calls = relay.calls(name);
        EXPECT_EQ(calls.size(), 1u) << Describe();
        EXPECT_EQ(client->GetPendingEdit(), 0);
        return calls.empty() ? RelayCall{} : calls[0];
    }
    // The body of the last request to that page as the server saw it: its
    // root, then "sessionID" with this session's id, then the given
    // elements (each name once per run of equal names) straight under the root.
    void ExpectBody(const std::string &page, const char *root, const std::vector<std::string> &children)
    {
        SCOPED_TRACE(page);
        auto sent = Requests(page);
        ASSERT_FALSE(sent.empty());
        const std::string &body = sent.back().body;
        CWkXmlDoc document(body.data(), static_cast<int>(body.size()));
        EXPECT_STREQ(reinterpret_cast<const char *>(document.GetRoot()->name), root);
        std::vector<std::string> names;
        for (xmlNodePtr child = document.GetRoot()->children; child; child = child->next)
            if (child->type == XML_ELEMENT_NODE &&
                (names.empty() || names.back() != reinterpret_cast<const char *>(child->name)))
                names.push_back(reinterpret_cast<const char *>(child->name));
        std::vector<std::string> expected = {"sessionID"};
        expected.insert(expected.end(), children.begin(), children.end());
        EXPECT_EQ(names, expected) << body;
        EXPECT_STREQ(wk_xml_node_text(wk_xml_find_child(document.GetRoot(), "sessionID")),
                     client->GetSessionId().c_str());
    }
    template <class T, class F> std::optional<T> Find(const std::vector<T> &items, F &&match)
    {
        for (const T &item : items)
            if (match(item))
                return item;
        return std::nullopt;
    }
    std::optional<AmsDateList> ServerList(int id)
    {
        return Find(server->dateLists(), [&](const AmsDateList &l) { return l.id == id; });
    }
    std::optional<AmsSchedule> ServerSchedule(int id)
    {
        return Find(server->schedules(), [&](const AmsSchedule &s) { return s.id == id; });
    }
    std::optional<AmsRule> ServerRule(int id)
    {
        return Find(server->rules(), [&](const AmsRule &r) { return r.id == id; });
    }
};

} // namespace

// After logon the client holds exactly what amsim holds: lists, schedules,
// rules, the directory and the time zones, object by object.
TEST_F(RuleSet, LoadHoldsWhatTheServerHolds)
{
    LogOn();
    CWkMutexLock lock(ruleSet.GetLock());

    auto lists = server->dateLists();
    ASSERT_FALSE(lists.empty());
    std::map<int, CHolidayExceptionList *> heldLists;
    ruleSet.CollectDateLists(heldLists);
    EXPECT_EQ(heldLists.size(), lists.size());
    for (const AmsDateList &list : lists) {
        ASSERT_NE(ruleSet.GetDateList(list.id), nullptr) << list.name;
        expect_list(*ruleSet.GetDateList(list.id), list);
    }

    auto schedules = server->schedules();
    ASSERT_FALSE(schedules.empty());
    std::map<int, CWKSchedule *> heldSchedules;
    ruleSet.CollectSchedules(heldSchedules);
    EXPECT_EQ(heldSchedules.size(), schedules.size());
    for (const AmsSchedule &schedule : schedules) {
        CWKSchedule *held = ruleSet.GetSchedule(schedule.id);
        ASSERT_NE(held, nullptr) << schedule.name;
        EXPECT_EQ(held->GetName(), schedule.name);
        EXPECT_EQ(ranges_of(held->GetTimeRanges()), ranges_of(schedule.entries)) << schedule.name;
    }

    auto rules = server->rules();
    ASSERT_FALSE(rules.empty());
    std::set<int> types;
    std::vector<CAlarmSuspensionRule *> heldRules;
    ruleSet.CollectRules(heldRules);
    EXPECT_EQ(heldRules.size(), rules.size());
    for (const AmsRule &rule : rules) {
        ASSERT_NE(ruleSet.GetRule(rule.id), nullptr) << rule.name;
        expect_rule(*ruleSet.GetRule(rule.id), rule);
        types.insert(rule.type);
    }
    EXPECT_EQ(types.size(), 4u); // the demo data has every kind of rule

    // The directory: every server that is not deleted, with its cameras
    // (none for a server the AMS cannot reach), and the time zones.
    const CAmsAlarmSuspensionRuleServerMap &directory = ruleSet.GetServerMap();
    int active = 0;
    bool someUnreachable = false, someWithoutZone = false;
    for (const AmsIzoServer &s : server->servers()) {
        if (s.deleted()) {
            EXPECT_EQ(directory.FindServer(s.id), nullptr);
            continue;
        }
        ++active;
        SCOPED_TRACE(s.name);
        CAmsAlarmSuspensionRuleServer *held = directory.FindServer(s.id);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->GetName(), s.name);
        EXPECT_EQ(held->IsConnectFailed(), s.connectFailed);
        EXPECT_TRUE(held->IsChecked());
        std::vector<AmsCamera> cameras;
        for (const auto &[channel, camera] : held->GetCameras())
            cameras.push_back({channel, camera->GetName()});
        EXPECT_EQ(cameras, s.connectFailed ? std::vector<AmsCamera>{} : s.cameras);
        someUnreachable |= s.connectFailed;
        auto zone = ruleSet.GetServerTimeZone(s.id);
        ASSERT_EQ(zone.has_value(), s.timeZone.has_value());
        someWithoutZone |= !zone;
        if (zone) {
            EXPECT_STREQ(zone->name, s.timeZone->name.c_str());
            EXPECT_EQ(zone->bias, s.timeZone->gmtOffset);
            EXPECT_EQ(zone->inDST, s.timeZone->inDst ? 1 : 0);
        }
    }
    EXPECT_EQ(directory.GetServerCount(), active);
    EXPECT_TRUE(someUnreachable);
    EXPECT_TRUE(someWithoutZone);
    AmsTimeZone ams = server->amsTimeZone();
    EXPECT_STREQ(ruleSet.GetAmsTimeZone().name, ams.name.c_str());
    EXPECT_EQ(ruleSet.GetAmsTimeZone().bias, ams.gmtOffset);
}

// A reload empties the set first: nothing is duplicated or left over, and
// the camera list of all servers is sent without a session id.
TEST_F(RuleSet, ReloadReplacesTheSetAndTheDirectory)
{
    LogOn();
    size_t rules = server->rules().size();
    Reload();
    std::vector<CAlarmSuspensionRule *> held;
    ruleSet.CollectRules(held);
    EXPECT_EQ(held.size(), rules);
    EXPECT_EQ(relay.names(), (std::vector<std::string>{"OnRulesReloaded", "OnLoadComplete"}));
    auto cameraRequests = Requests("/getIzoServerCameraList.xml");
    ASSERT_EQ(cameraRequests.size(), 2u);
    EXPECT_NE(cameraRequests[1].body.find("<serverId>0</serverId>"), std::string::npos);
    EXPECT_EQ(cameraRequests[1].body.find("sessionID"), std::string::npos);
    EXPECT_FALSE(client->IsReloadInProgress());
}

TEST_F(RuleSet, HolidayListsRoundTrip)
{
    LogOn();
    // Create: the server's id comes back, and a reload shows the list.
    auto list = CAmsHolidayExceptionList::NewList(ruleSet, "Fermetures 2027", true);
    ASSERT_EQ(list->AddDate(CWKDate(2027, 1, 1), "Nouvel an"), 0);
    ASSERT_EQ(list->AddDate(CWKDate(2027, 12, 25), nullptr), 0);
    server->clearRequests();
    client->Send(Orv::CreateHolidayList{*list});
    EXPECT_EQ(client->GetPendingEdit(), COrvAmsClient::kCreateHolidayList);
    int id = Result("OnHolidayListCreated").a;
    ExpectBody("/createHolidayList.xml", "createHolidayListReq", {"id", "name", "isHoliday", "dateEntry"});
    ASSERT_TRUE(ServerList(id)) << Describe();
    EXPECT_EQ(ServerList(id)->name, "Fermetures 2027");
    Reload();
    ASSERT_NE(ruleSet.GetDateList(id), nullptr);
    expect_list(*ruleSet.GetDateList(id), *ServerList(id));

    // Change: only the differences go out; every part applied gives no text.
    CAmsHolidayExceptionList previous(*ruleSet.GetDateList(id));
    CAmsHolidayExceptionList edited(previous);
    edited.SetName("Fermetures du parc");
    ASSERT_EQ(edited.DeleteDate(CWKDate(2027, 1, 1)), 0);
    ASSERT_EQ(edited.AddDate(CWKDate(2027, 5, 1), "Fête du travail"), 0);
    relay.clear();
    client->Send(Orv::ChangeHolidayList{edited, previous});
    EXPECT_EQ(Result("OnHolidayListChanged").text, "");
    ExpectBody("/changeHolidayList.xml", "changeHolidayListReq", {"id", "changeParams", "addDate", "deleteDate"});
    Reload();
    expect_list(*ruleSet.GetDateList(id), *ServerList(id));
    EXPECT_EQ(ServerList(id)->name, "Fermetures du parc");
    EXPECT_EQ(ServerList(id)->dates.size(), 2u);

    // A change with a refused item: message 917 and the failure line of
    // that date; the other items are applied.
    CAmsHolidayExceptionList stale(*ruleSet.GetDateList(id));
    ASSERT_EQ(stale.AddDate(CWKDate(2027, 7, 14), "absente du serveur"), 0);
    CAmsHolidayExceptionList edited2(*ruleSet.GetDateList(id));
    ASSERT_EQ(edited2.AddDate(CWKDate(2027, 8, 15), "Assomption"), 0);
    relay.clear();
    client->Send(Orv::ChangeHolidayList{edited2, stale});
    std::string text = Result("OnHolidayListChanged").text;
    EXPECT_EQ(text.rfind(wk_gui_format(WK_MSG_LIST_PARTLY_CHANGED), 0), 0u) << text;
    EXPECT_NE(text.find("2027-07-14"), std::string::npos) << text;
    EXPECT_NE(text.find(wk_get_gui_string(WK_MSG_ACTION_DELETING, 1)), std::string::npos) << text;
    EXPECT_EQ(text.find("2027-08-15"), std::string::npos) << text;
    EXPECT_EQ(ServerList(id)->dates.size(), 3u);

    // Delete.
    relay.clear();
    client->Send(Orv::DeleteHolidayList{*ruleSet.GetDateList(id)});
    Result("OnHolidayListDeleted");
    ExpectBody("/deleteHolidayList.xml", "deleteHolidayListReq", {"id"});
    EXPECT_FALSE(ServerList(id));
}

TEST_F(RuleSet, SchedulesRoundTripAndAScheduleInUseIsRefused)
{
    LogOn();
    auto schedule = CAmsSchedule::NewSchedule(ruleSet, "Astreinte");
    ASSERT_EQ(schedule->AddTimeRange(CWKTimeOfDayRange(1, 8, 0, 12, 30)), 0);
    ASSERT_EQ(schedule->AddTimeRange(CWKTimeOfDayRange(7, 0, 0, 23, 59)), 0);
    client->Send(Orv::CreateSchedule{*schedule});
    EXPECT_EQ(client->GetPendingEdit(), COrvAmsClient::kCreateSchedule);
    int id = Result("OnScheduleCreated").a;
    ExpectBody("/createAlarmSuspensionSchedule.xml", "createAlarmSuspensionScheduleReq",
               {"id", "name", "scheduleEntry"});
    ASSERT_TRUE(ServerSchedule(id)) << Describe();
    EXPECT_EQ(ranges_of(ServerSchedule(id)->entries), ranges_of(schedule->GetTimeRanges()));

    CAmsSchedule changed(*schedule);
    changed.SetId(id);
    changed.SetName("Astreinte de nuit");
    ASSERT_EQ(changed.AddTimeRange(CWKTimeOfDayRange(5, 20, 0, 23, 0)), 0);
    relay.clear();
    client->Send(Orv::ChangeSchedule{changed});
    Result("OnScheduleChanged");
    ExpectBody("/changeAlarmSuspensionSchedule.xml", "changeAlarmSuspensionScheduleReq",
               {"id", "name", "scheduleEntry"});
    EXPECT_EQ(ServerSchedule(id)->name, "Astreinte de nuit");
    EXPECT_EQ(ranges_of(ServerSchedule(id)->entries), ranges_of(changed.GetTimeRanges()));

    // A schedule that a rule uses: the server's refusal reaches the
    // schedules tab as a failed delete; the session goes on.
    int used = 0;
    for (const AmsRule &rule : server->rules())
        if (rule.type == AMS_RULE_SCHEDULE)
            used = rule.scheduleId;
    ASSERT_NE(used, 0);
    relay.clear();
    client->Send(Orv::DeleteSchedule{*ruleSet.GetSchedule(used)});
    ASSERT_TRUE(relay.wait("OnScheduleFailed")) << Describe();
    auto failed = relay.calls("OnScheduleFailed")[0];
    EXPECT_NE(failed.text.find("still used by a rule"), std::string::npos) << failed.text;
    EXPECT_EQ(failed.a, 1);
    EXPECT_EQ(relay.count("OnRequestFailed"), 0);
    EXPECT_EQ(client->GetPendingEdit(), 0);
    EXPECT_TRUE(ServerSchedule(used));

    relay.clear();
    client->Send(Orv::DeleteSchedule{changed});
    Result("OnScheduleDeleted");
    ExpectBody("/deleteAlarmSuspensionSchedule.xml", "deleteAlarmSuspensionScheduleReq", {"id"});
    EXPECT_FALSE(ServerSchedule(id));
    EXPECT_TRUE(client->IsLoggedOn());
}

TEST_F(RuleSet, RulesRoundTripWithACorrectedRule)
{
    LogOn();
    const AmsIzoServer *camServer = nullptr;
    auto servers = server->servers();
    for (const AmsIzoServer &s : servers)
        if (!s.deleted() && !s.connectFailed && !s.cameras.empty())
            camServer = &s;
    ASSERT_NE(camServer, nullptr);

    // An enabled time range in the future is stored as sent: only the id
    // comes back.
    auto rule = ruleSet.NewRule("Travaux parking");
    rule->SetTimeZoneSelection(WK_RULE_TZ_GMT);
    rule->SetTimeRange(make_time(2031, 3, 1, 8, 0), make_time(2031, 3, 2, 18, 0));
    rule->AddCamera(camServer->id, camServer->cameras[0].channelId);
    rule->SetRuleState(WK_RULE_STATE_ENABLED);
    client->Send(Orv::CreateRule{*rule});
    EXPECT_EQ(client->GetPendingEdit(), COrvAmsClient::kCreateRule);
    RelayCall created = Result("OnRuleCreated");
    int id = created.a;
    ExpectBody("/createAlarmSuspensionRule.xml", "createAlarmSuspensionRuleReq",
               {"id", "name", "state", "timeSpec", "camera"});
    EXPECT_EQ(created.b, 0);
    ASSERT_TRUE(ServerRule(id)) << Describe();
    Reload();
    ASSERT_NE(ruleSet.GetRule(id), nullptr);
    expect_rule(*ruleSet.GetRule(id), *ServerRule(id));

    // A change that the AMS stores otherwise (a range already over is
    // stored expired) answers with the corrected rule.
    CAmsAlarmSuspensionRule changed(*static_cast<CAmsAlarmSuspensionRule *>(ruleSet.GetRule(id)));
    changed.SetName("Travaux parking (fin)");
    changed.SetTimeRange(make_time(2020, 3, 1, 8, 0), make_time(2020, 3, 2, 18, 0));
    relay.clear();
    client->Send(Orv::ChangeRule{changed});
    EXPECT_EQ(Result("OnRuleChanged").b, 1);
    ExpectBody("/changeAlarmSuspensionRule.xml", "changeAlarmSuspensionRuleReq",
               {"id", "name", "state", "timeSpec", "camera"});
    // The corrected rule came as plain values: made again in the set here.
    auto correctedValue = relay.correctedRule();
    ASSERT_TRUE(correctedValue);
    auto corrected = correctedValue->MakeRule(ruleSet);
    expect_rule(*corrected, *ServerRule(id));
    EXPECT_EQ(corrected->GetState(), WK_RULE_STATE_EXPIRED);

    // A new rule that the AMS corrects: the id and the corrected rule.
    auto past = ruleSet.NewRule("Audit 2020");
    past->SetTimeZoneSelection(WK_RULE_TZ_GMT);
    past->SetTimeRange(make_time(2020, 1, 1, 8, 0), make_time(2020, 1, 1, 9, 0));
    past->AddCamera(camServer->id, camServer->cameras[0].channelId);
    past->SetRuleState(WK_RULE_STATE_ENABLED);
    relay.clear();
    client->Send(Orv::CreateRule{*past});
    RelayCall pastCreated = Result("OnRuleCreated");
    EXPECT_EQ(pastCreated.b, 1);
    correctedValue = relay.correctedRule();
    ASSERT_TRUE(correctedValue);
    corrected = correctedValue->MakeRule(ruleSet);
    EXPECT_EQ(corrected->GetId(), pastCreated.a);
    ASSERT_TRUE(ServerRule(pastCreated.a));
    expect_rule(*corrected, *ServerRule(pastCreated.a));

    relay.clear();
    client->Send(Orv::DeleteRule{changed});
    Result("OnRuleDeleted");
    ExpectBody("/deleteAlarmSuspensionRule.xml", "deleteAlarmSuspensionRuleReq", {"id"});
    EXPECT_FALSE(ServerRule(id));
}

// A body that cannot be built is refused before anything is queued, and
// the pending edit stays clear.
TEST_F(RuleSet, UnbuildableBodyQueuesNothing)
{
    LogOn();
    server->clearRequests();
    CAmsAlarmSuspensionRule noSchedule(1, "r");
    noSchedule.SetTimeType(WK_RULE_TIME_TYPE_SCHEDULE);
    EXPECT_THROW(client->Send(Orv::CreateRule{noSchedule}), CWK_StatusMsg);
    EXPECT_EQ(client->GetPendingEdit(), 0);
    EXPECT_TRUE(server->requests().empty());
}

// Changes made on amsim reach the directory and the time zones through the
// status stream.
TEST_F(RuleSet, StreamUpdatesReachTheDirectory)
{
    LogOn();
    ASSERT_TRUE(server->waitForStatusStreams(1, 10000));
    int id = 0;
    for (const AmsIzoServer &s : server->servers())
        if (!s.deleted() && !s.connectFailed && !s.cameras.empty())
            id = s.id;
    ASSERT_NE(id, 0);
    auto cameras = [&] {
        CWkMutexLock lock(ruleSet.GetLock());
        std::vector<AmsCamera> out;
        if (CAmsAlarmSuspensionRuleServer *s = ruleSet.GetServerMap().FindServer(id))
            for (const auto &[channel, camera] : s->GetCameras())
                out.push_back({channel, camera->GetName()});
        return out;
    };

    relay.clear();
    const std::vector<AmsCamera> replaced = {{1, "Quai nord"}, {7, "Quai sud"}};
    server->setServerCameras(id, replaced);
    ASSERT_TRUE(relay.wait("OnRulesReloaded")) << Describe();
    EXPECT_EQ(cameras(), replaced);

    relay.clear();
    server->setServerReachable(id, false);
    ASSERT_TRUE(relay.wait("OnRulesReloaded")) << Describe();
    {
        CWkMutexLock lock(ruleSet.GetLock());
        ASSERT_NE(ruleSet.GetServerMap().FindServer(id), nullptr);
        EXPECT_TRUE(ruleSet.GetServerMap().FindServer(id)->IsConnectFailed());
    }
    EXPECT_TRUE(cameras().empty());

    server->setServerTimeZone(id, AmsTimeZone{"Pacific/Auckland", -46800, true});
    EXPECT_TRUE(WaitUntil([&] {
        auto zone = ruleSet.GetServerTimeZone(id);
        return zone && zone->bias == -46800 && zone->inDST == 1;
    }));
    server->setAmsTimeZone(AmsTimeZone{"America/Denver", 25200, false});
    EXPECT_TRUE(WaitUntil([&] { return ruleSet.GetAmsTimeZone().bias == 25200; }));
    EXPECT_STREQ(ruleSet.GetAmsTimeZone().name, "America/Denver");
    EXPECT_EQ(relay.count("OnRequestFailed"), 0);
}

// A stream message that cannot be read takes the fatal parse-error path:
// the text reaches the relay with the severe flag and the session ends.
TEST_F(RuleSet, UnreadableStreamMessageIsFatal)
{
    LogOn();
    ASSERT_TRUE(server->waitForStatusStreams(1, 10000));
    relay.clear();
    WkLogCapture log;
    server->pushRaw(8, "<?xml version=\"1.0\"?><IzoCameraListChange><other/></IzoCameraListChange>");
    ASSERT_TRUE(relay.wait("OnRequestFailed")) << Describe();
    auto failed = relay.calls("OnRequestFailed")[0];
    EXPECT_EQ(failed.text, wk_gui_format(WK_MSG_ANSWER_UNREADABLE));
    EXPECT_TRUE(log.contains("HandleCameraListUpdate: error getting izoSeverCameras node")) << log.dump();
    EXPECT_EQ(failed.a, 1);
    EXPECT_EQ(relay.count("OnRulesReloaded"), 0);
}

// On the status stream, a well-formed message of a kind the console does
// not know is ignored; one that is not well-formed XML is unreadable.
TEST_F(RuleSet, MalformedStreamMessageIsFatalAnUnknownOneIsIgnored)
{
    LogOn();
    ASSERT_TRUE(server->waitForStatusStreams(1, 10000));
    relay.clear();
    WkLogCapture log;
    server->pushRaw(8, "<?xml version=\"1.0\"?><somethingNew><item/></somethingNew>");
    server->pushRaw(8, "<?xml version=\"1.0\"?><malformed><notClosed></malformed>");
    ASSERT_TRUE(relay.wait("OnRequestFailed")) << Describe();
    EXPECT_EQ(relay.count("OnRequestFailed"), 1);
    auto failed = relay.calls("OnRequestFailed")[0];
    EXPECT_EQ(failed.text, wk_gui_format(WK_MSG_ANSWER_UNREADABLE));
    EXPECT_EQ(failed.a, 1);
    EXPECT_TRUE(log.contains("Ignoring unexpected message on the status stream: <?xml version=\"1.0\"?><somethingNew>"))
        << log.dump();
}

// A malformed answer to any read of the rule-set load is fatal and stops
// the chain there: the next page is never asked for and the load never
// completes.
// A read that fails ends the chain, and its text names the data that
// could not be read (none for the logon, which reads no data).
TEST_F(RuleSet, MalformedReadAnswerIsFatalAndStopsTheChain)
{
    const std::vector<std::tuple<std::string, std::string, int>> pages = {
        // Not a message of another kind to ignore: the logon would wait for ever.
        {"/orvLogon.xml", "/getAMServerInfo.xml", 0},
        {"/getAMServerStatus.xml", "/getServerList.xml", WK_MSG_LOAD_WHAT_SERVER_STATUS},
        {"/getServerList.xml", "/userList.xml", WK_MSG_LOAD_WHAT_SERVERS},
        {"/getDatabaseProperties.xml", "/getIzoServerCameraList.xml", WK_MSG_LOAD_WHAT_DATABASE},
        {"/getIzoServerCameraList.xml", "/getHolidayLists.xml", WK_MSG_LOAD_WHAT_CAMERAS},
        {"/getHolidayLists.xml", "/getAlarmSuspensionSchedules.xml", WK_MSG_LOAD_WHAT_LISTS},
        {"/getAlarmSuspensionSchedules.xml", "/getAlarmSuspensionRules.xml", WK_MSG_LOAD_WHAT_SCHEDULES},
        {"/getAlarmSuspensionRules.xml", "", WK_MSG_LOAD_WHAT_RULES},
    };
    for (const auto &[page, next, what] : pages) {
        SCOPED_TRACE(page);
        TearDown();
        relay.clear();
        StartServer();
        AmsFault fault;
        fault.malformedBody = true;
        server->setFault(page, fault);
        Connect();
        ASSERT_TRUE(relay.wait("OnRequestFailed")) << Describe();
        auto failed = relay.calls("OnRequestFailed")[0];
        EXPECT_EQ(failed.a, 1);
        EXPECT_FALSE(failed.text.empty());
        const std::string named = wk_gui_format(WK_MSG_LOAD_READ_FAILED, {wk_arg_string("what", "@")});
        const std::string opening = named.substr(0, named.find('@'));
        EXPECT_EQ(failed.text.rfind(opening, 0) == 0, what != 0) << failed.text;
        if (what) {
            EXPECT_NE(failed.text.find(wk_gui_format(what)), std::string::npos) << failed.text;
        }
        EXPECT_EQ(relay.count("OnLoadComplete"), 0);
        EXPECT_FALSE(client->IsReloadInProgress());
        if (!next.empty()) {
            EXPECT_TRUE(Requests(next).empty()) << Describe();
        }
    }
}

// A write that fails while a reload of the rule set runs (sent before it,
// answered during it) leaves the reload to end: the set is read whole and
// the load completes.
TEST_F(RuleSet, AWriteErrorNeverEndsAReloadItDidNotStart)
{
    LogOn();
    int used = 0;
    for (const AmsRule &rule : server->rules())
        if (rule.type == AMS_RULE_SCHEDULE)
            used = rule.scheduleId;
    ASSERT_NE(used, 0);
    // The reload empties the set at once: the delete names the schedule by its id.
    auto doomed = CAmsSchedule::NewSchedule(ruleSet, "En service");
    doomed->SetId(used);
    const size_t rules = server->rules().size();
    AmsFault late;
    late.delayMs = 1500;
    late.times = 1;
    server->setFault("/getHolidayLists.xml", late);
    relay.clear();
    client->Send(Orv::ReloadRules{});
    ASSERT_TRUE(server->waitForRequests("/getHolidayLists.xml", 2, 20000)) << Describe();
    // Refused at once: the schedule is still in use.
    client->Send(Orv::DeleteSchedule{*doomed});
    ASSERT_TRUE(relay.wait("OnScheduleFailed")) << Describe();
    ASSERT_TRUE(relay.wait("OnLoadComplete")) << Describe();
    EXPECT_FALSE(client->IsReloadInProgress());
    CWkMutexLock lock(ruleSet.GetLock());
    std::vector<CAlarmSuspensionRule *> held;
    ruleSet.CollectRules(held);
    EXPECT_EQ(held.size(), rules);
}
