/*
 * Turns the AMS XML answers into the rule set and the server and camera directory. Small readers
 * wrap the wk_xml node getters and throw CWK_StatusMsg when a getter reports a status. The record
 * readers build one holiday list, schedule, rule or server from them. Lists and schedules go into
 * the set before their entries are read and are deleted again if an entry fails. Rules are fully
 * parsed before they are added, and servers before they replace the old entry. Each record reader
 * has two callers: one loops over a whole parsed document, the other reads records from a stream
 * and runs each one under the caller's locks.
 */
#include "AmsRuleSetReaders.h"

#include "CAmsHolidayExceptionList.h"
#include "CAmsSchedule.h"
#include "CXmlParsedFailure.h"
#include "wk_gui.h"
#include "wk_log.h"
#include "wk_status.h"
#include "wk_xml_parsers.h"

#include <strings.h>

#include <cstdio>
#include <new>

namespace {

// Throws without logging; the default empty text leaves the explanation to whatever the node
// reader put in errorText.
[[noreturn]] void fail(int status, const char *text = "")
{
    throw CWK_StatusMsg(status, text);
}

// A reader's status other than 0 ends the parse with that status; the
// reader's explanation is in the error text.
void check(int status)
{
    // Any status other than WK_OK ends the parse with that same status.
    if (status != WK_OK)
        fail(status);
}

// The texts that name a value the AMS should never send are logged too.
[[noreturn]] void fail_value(const char *prefix, const char *value)
{
    // A null value is logged and thrown as the prefix alone.
    std::string text = std::string(prefix) + (value ? value : "");
    wk_log_message(WK_LOG_ERROR, "%s", text.c_str());
    throw CWK_StatusMsg(WK_BAD_PARAMETER, text);
}

int read_int(xmlNodePtr parent, const char *name, CWKString &errorText, bool required = true)
{
    int value = 0;
    // required is passed through to the getter. The dateListId read of a schedule rule is the only
    // caller that passes false, and it treats a result below 1 as having no list.
    check(wk_xml_get_node_int(parent, name, &value, required, errorText));
    return value;
}

bool read_bool(xmlNodePtr parent, const char *name, CWKString &errorText)
{
    int value = 0;
    check(wk_xml_get_node_bool(parent, name, &value, errorText));
    // Any nonzero value reads as true.
    return value != 0;
}

// A required text; missing, the given status-1 text.
std::string read_text(xmlNodePtr parent, const char *name, const char *missingText, CWKString &errorText)
{
    // The content is copied into the returned string before anything else runs.
    const char *text = wk_xml_get_node_content(parent, name, true, errorText);
    if (!text)
        fail(WK_BAD_PARAMETER, missingText);
    return text;
}

CWKDate read_date(xmlNodePtr parent, const char *name, CWKString &errorText)
{
    int year = 0, month = 0, day = 0;
    check(wk_xml_get_node_date(parent, name, &year, &month, &day, errorText));
    return CWKDate(year, month, day);
}

CWKTimeOfDayRange read_time_of_day_range(xmlNodePtr parent, int day, CWKString &errorText)
{
    int startHour = 0, startMinute = 0, endHour = 0, endMinute = 0;
    // The day is not read here but supplied by the caller; exception time ranges all get day 0.
    check(wk_xml_get_node_hour_minute(parent, "startTime", &startHour, &startMinute, errorText));
    check(wk_xml_get_node_hour_minute(parent, "endTime", &endHour, &endMinute, errorText));
    return CWKTimeOfDayRange(day, startHour, startMinute, endHour, endMinute);
}

wk_time read_timestamp(xmlNodePtr parent, const char *name, CWKString &errorText)
{
    wk_time t{};
    check(wk_xml_get_node_timestamp(parent, name, &t, errorText));
    return t;
}

wk_time_zone read_time_zone(xmlNodePtr element, CWKString &errorText)
{
    wk_time_zone zone{};
    check(wk_xml_parse_time_zone(element, errorText, &zone));
    return zone;
}

// Calls body for the first element of that name found depth-first below
// parent and then for each following sibling of that name.
template <class Body> void for_each_element(xmlNodePtr parent, const char *name, Body &&body)
{
    // A parent with no such element runs the body zero times.
    for (xmlNodePtr node = wk_xml_find_node(parent, name); node; node = wk_xml_next_sibling(node, name))
        body(node);
}

// The comparison ignores case, so "gmt" matches "GMT" and returns WK_RULE_TZ_GMT. A null value
// matches nothing and falls through to the throw.
int match_word(const char *value, std::initializer_list<std::pair<const char *, int>> words, const char *invalid)
{
    for (const auto &[word, code] : words)
        if (value && strcasecmp(value, word) == 0)
            return code;
    fail_value(invalid, value);
}

// Used only for the wording of the change log lines.
const char *list_kind(bool isHoliday)
{
    return isHoliday ? "holiday" : "exception";
}

} // namespace

// ---- holiday lists, schedules, rules --------------------------------------------------------

namespace {

// The id, name and isHoliday are read before anything is added, so a failure there leaves the set
// unchanged. Once the list is added, the set owns it and the entries are added through the stored
// pointer. If any entry fails, that list is deleted and the same exception is thrown again. Lists
// read before it stay.
void read_holiday_list(CAmsAlarmSuspensionRules &set, xmlNodePtr node, CWKString &errorText)
{
    const int id = read_int(node, "id", errorText);
    std::string name = read_text(node, "name", "HandleResponseFromGetHolidayLists: name not found", errorText);
    const bool isHoliday = read_bool(node, "isHoliday", errorText);
    CHolidayExceptionList *stored = set.AddDateList(std::make_unique<CAmsHolidayExceptionList>(id, name, isHoliday), id);
    try {
        for_each_element(node, "dateEntry", [&](xmlNodePtr entry) {
            CWKDate date = read_date(entry, "date", errorText);
            // The description is optional and may be null.
            const char *description = wk_xml_get_node_content(entry, "description", false, errorText);
            check(stored->AddDate(date, description));
        });
    } catch (...) {
        set.DeleteDateList(stored);
        throw;
    }
}

// Follows the same pattern as the holiday list reader. Each entry carries its own dayOfWeek, which
// goes into the range.
void read_schedule(CAmsAlarmSuspensionRules &set, xmlNodePtr node, CWKString &errorText)
{
    const int id = read_int(node, "id", errorText);
    std::string name = read_text(node, "name", "HandleResponseFromGetSchedules: name not found", errorText);
    CWKSchedule *stored = set.AddSchedule(std::make_unique<CAmsSchedule>(id, name), id);
    try {
        for_each_element(node, "scheduleEntry", [&](xmlNodePtr entry) {
            const int day = read_int(entry, "dayOfWeek", errorText);
            check(stored->AddTimeRange(read_time_of_day_range(entry, day, errorText)));
        });
    } catch (...) {
        set.DeleteSchedule(stored, false);
        throw;
    }
}

// wk_ams_parse_rule throws before the set is touched, so a parse failure only destroys the
// unique_ptr.
void read_rule(CAmsAlarmSuspensionRules &set, xmlNodePtr node, CWKString &errorText)
{
    std::unique_ptr<CAmsAlarmSuspensionRule> rule = wk_ams_parse_rule(node, set, errorText);
    CAmsAlarmSuspensionRule *built = rule.get();
    // The id is taken before the move, because rule may be empty afterwards.
    const int id = built->GetId();
    try {
        set.AddRule(std::move(rule), id);
    } catch (...) {
        // A refused activation leaves the rule in the set; the rule being
        // built does not stay.
        if (!rule && set.GetRule(id) == built)
            set.DeleteRule(built);
        throw;
    }
}

// The records of an answer read as it arrives, each read and applied under
// the caller's locks.
void stream_records(CWkXmlStream &stream, const char *name, const WkAmsLocked &locked,
                    const std::function<void(xmlNodePtr)> &read)
{
    // Each node is read inside locked, so the locks are taken once per record and released between
    // records. An exception from a record passes through locked and ForEach to the caller.
    stream.ForEach(name, [&](xmlNodePtr node) { locked([&] { read(node); }); });
}

} // namespace

void wk_ams_read_holiday_lists(CAmsAlarmSuspensionRules &set, xmlNodePtr root, CWKString &errorText)
{
    // Each list is complete in the set before the next one is read.
    for_each_element(root, "holidayList", [&](xmlNodePtr node) { read_holiday_list(set, node, errorText); });
}

void wk_ams_read_schedules(CAmsAlarmSuspensionRules &set, xmlNodePtr root, CWKString &errorText)
{
    for_each_element(root, "schedule", [&](xmlNodePtr node) { read_schedule(set, node, errorText); });
}

void wk_ams_stream_holiday_lists(CAmsAlarmSuspensionRules &set, CWkXmlStream &stream, CWKString &errorText,
                                 const WkAmsLocked &locked)
{
    stream_records(stream, "holidayList", locked, [&](xmlNodePtr node) { read_holiday_list(set, node, errorText); });
}

void wk_ams_stream_schedules(CAmsAlarmSuspensionRules &set, CWkXmlStream &stream, CWKString &errorText,
                             const WkAmsLocked &locked)
{
    stream_records(stream, "schedule", locked, [&](xmlNodePtr node) { read_schedule(set, node, errorText); });
}

void wk_ams_stream_rules(CAmsAlarmSuspensionRules &set, CWkXmlStream &stream, CWKString &errorText,
                         const WkAmsLocked &locked)
{
    stream_records(stream, "rule", locked, [&](xmlNodePtr node) { read_rule(set, node, errorText); });
}

void wk_ams_stream_camera_lists(CAmsAlarmSuspensionRuleServerMap &directory, CWkXmlStream &stream,
                                CWKString &errorText, const WkAmsLocked &locked)
{
    // The record name is written as the AMS sends it.
    stream_records(stream, "izoSeverCameras", locked,
                   [&](xmlNodePtr node) { wk_ams_parse_server_cameras(directory, node, errorText); });
}

// Reads, in order: id, name, time spec, cameras, state. The rule is held only in the local
// unique_ptr until it is returned, so every failure destroys it.
std::unique_ptr<CAmsAlarmSuspensionRule> wk_ams_parse_rule(xmlNodePtr node, CAlarmSuspensionRules &set,
                                                           CWKString &errorText)
{
    const int id = read_int(node, "id", errorText);
    std::string name = read_text(node, "name", "ParseRuleFromXml: name not found", errorText);
    std::unique_ptr<CAmsAlarmSuspensionRule> rule;
    try {
        // An allocation failure becomes a WK_OUT_OF_MEMORY status rather than a std::bad_alloc.
        rule = std::make_unique<CAmsAlarmSuspensionRule>(id, name);
    } catch (const std::bad_alloc &) {
        fail(WK_OUT_OF_MEMORY, "new CAmsAlarmSuspensionRule failed");
    }

    xmlNodePtr timeSpec = wk_xml_find_node(node, "timeSpec");
    // A missing timeSpec gives the same error as a missing tzSel, so timeSpec is known to be
    // non-null from here on.
    const char *tzSel = timeSpec ? wk_xml_get_node_content(timeSpec, "tzSel", true, errorText) : nullptr;
    if (!tzSel)
        fail(WK_BAD_PARAMETER, "ParseRuleFromXml: tzsel not found");
    rule->SetTimeZoneSelection(match_word(
        tzSel, {{"AMS", WK_RULE_TZ_AMS}, {"Camera", WK_RULE_TZ_CAMERA}, {"GMT", WK_RULE_TZ_GMT}},
        "Invalid tzsel value "));

    const char *type = wk_xml_get_node_content(timeSpec, "type", true, errorText);
    if (!type)
        fail(WK_BAD_PARAMETER);
    const int timeType = match_word(type,
                                    {{"Hours", WK_RULE_TIME_TYPE_HOURS},
                                     {"TimeRange", WK_RULE_TIME_TYPE_TIME_RANGE},
                                     {"Schedule", WK_RULE_TIME_TYPE_SCHEDULE},
                                     {"Exception", WK_RULE_TIME_TYPE_EXCEPTION}},
                                    "Invalid type value ");
    // match_word returns only the four listed codes, so default handles the Exception type.
    switch (timeType) {
    case WK_RULE_TIME_TYPE_HOURS: {
        // Reading into locals fixes the order of the reads, which a single argument list would
        // leave unspecified, so the first missing item is the one that gets reported.
        const int hours = read_int(timeSpec, "hours", errorText);
        // The end is computed from the hours; an "endTime" sent along is not read.
        rule->SetTimeNextXhours(read_timestamp(timeSpec, "startTime", errorText), hours);
        break;
    }
    case WK_RULE_TIME_TYPE_TIME_RANGE: {
        wk_time start = read_timestamp(timeSpec, "startTime", errorText);
        rule->SetTimeRange(start, read_timestamp(timeSpec, "endTime", errorText));
        break;
    }
    case WK_RULE_TIME_TYPE_SCHEDULE: {
        CWKSchedule *schedule = set.GetSchedule(read_int(timeSpec, "scheduleId", errorText));
        if (!schedule)
            fail(WK_BAD_PARAMETER, "ParseRuleFromXml: invalid scheduleId");
        // dateListId is optional. A value below 1 means no list: 0 gives the schedule without a
        // list, while 5 with no list 5 in the set fails.
        const int listId = read_int(timeSpec, "dateListId", errorText, false);
        CHolidayExceptionList *list = nullptr;
        if (listId >= 1 && !(list = set.GetDateList(listId)))
            fail(WK_BAD_PARAMETER, "ParseRuleFromXml: invalid dateListId");
        rule->SetSchedule(schedule, list);
        break;
    }
    default: {
        CHolidayExceptionList *list = set.GetDateList(read_int(timeSpec, "dateListId", errorText));
        if (!list)
            fail(WK_BAD_PARAMETER, "ParseRuleFromXml: invalid dateListId");
        rule->SetExceptionDateList(list);
        // At least one exceptionTime is required, and its absence fails with WK_SYSTEM rather than
        // WK_BAD_PARAMETER.
        if (!wk_xml_find_node(timeSpec, "exceptionTime"))
            fail(WK_SYSTEM, "ParseRuleFromXml: exceptionTime node not found");
        for_each_element(timeSpec, "exceptionTime", [&](xmlNodePtr range) {
            rule->AddExceptionTimeRange(read_time_of_day_range(range, 0, errorText));
        });
        break;
    }
    }

    // There may be no camera elements at all. serverId is read before channelId for the same
    // ordering reason as above.
    for_each_element(node, "camera", [&](xmlNodePtr camera) {
        const int serverId = read_int(camera, "serverId", errorText);
        rule->AddCamera(serverId, read_int(camera, "channelId", errorText));
    });

    // The state comes last, so a rule with a bad state has already been fully built and is then
    // destroyed.
    const char *state = wk_xml_get_node_content(node, "state", true, errorText);
    if (!state)
        fail(WK_BAD_PARAMETER);
    rule->SetRuleState(match_word(state,
                                  {{"Enabled", WK_RULE_STATE_ENABLED},
                                   {"Disabled", WK_RULE_STATE_DISABLED},
                                   {"Expired", WK_RULE_STATE_EXPIRED}},
                                  "Invalid state value "));
    return rule;
}

void wk_ams_read_rules(CAmsAlarmSuspensionRules &set, xmlNodePtr root, CWKString &errorText)
{
    for_each_element(root, "rule", [&](xmlNodePtr node) { read_rule(set, node, errorText); });
}

// ---- server status and camera lists ----------------------------------------------------------

void wk_ams_read_server_status(CAmsAlarmSuspensionRules &set, xmlNodePtr root, bool suspension,
                               CWKString &errorText)
{
    // Every zone is cleared before anything is read, so a failure partway leaves only the zones
    // read before it.
    set.ClearTimeZones();
    if (suspension)
        set.SetAmsTimeZone(read_time_zone(root, errorText));
    xmlNodePtr list = wk_xml_find_node(root, "izoServerList");
    if (!list)
        fail(WK_BAD_PARAMETER, "HandleResponseFromGetServerStatus: izoServerList node not found");
    for_each_element(list, "izoServer", [&](xmlNodePtr server) {
        // A server without a timeZone child is skipped and keeps no zone.
        if (!wk_xml_find_child(server, "timeZone"))
            return;
        const int id = read_int(server, "id", errorText);
        set.SetServerTimeZone(id, read_time_zone(server, errorText));
    });
}

void wk_ams_parse_server_cameras(CAmsAlarmSuspensionRuleServerMap &directory, xmlNodePtr node,
                                 CWKString &errorText)
{
    // A missing serverId or serverName leaves the directory untouched. From RemoveServer on, a
    // failure leaves the directory without that server.
    const int serverId = read_int(node, "serverId", errorText);
    std::string name = read_text(node, "serverName", "ParseServerCameraList: serverName not found", errorText);
    directory.RemoveServer(serverId);
    const bool connectFailed = read_bool(node, "connectFailed", errorText);
    std::unique_ptr<CAmsAlarmSuspensionRuleServer> server;
    try {
        // The new server is held locally and reaches the directory only after every camera has
        // been read.
        server = std::make_unique<CAmsAlarmSuspensionRuleServer>(serverId, name, connectFailed);
    } catch (const std::bad_alloc &) {
        fail(WK_OUT_OF_MEMORY, "new CAmsAlarmSuspensionRuleServer failed");
    }
    for_each_element(node, "izoCamera", [&](xmlNodePtr camera) {
        const int channelId = read_int(camera, "channelId", errorText);
        std::string cameraName =
            read_text(camera, "name", "ParseServerCameraList: camera name not found", errorText);
        try {
            server->SetCamera(std::make_unique<CAmsAlarmSuspensionRuleCamera>(channelId, cameraName));
        } catch (const std::bad_alloc &) {
            fail(WK_OUT_OF_MEMORY, "new CAmsAlarmSuspensionRuleCamera failed");
        }
    });
    // The directory takes ownership of the server.
    directory.SetServer(std::move(server));
}

void wk_ams_read_camera_lists(CAmsAlarmSuspensionRuleServerMap &directory, xmlNodePtr root, CWKString &errorText)
{
    for_each_element(root, "izoSeverCameras",
                     [&](xmlNodePtr server) { wk_ams_parse_server_cameras(directory, server, errorText); });
}

void wk_ams_read_izo_status_update(CAmsAlarmSuspensionRules &set, xmlNodePtr root, CWKString &errorText)
{
    xmlNodePtr server = wk_xml_find_node(root, "izoServer");
    if (!server)
        fail(WK_BAD_PARAMETER, "HandleIzoServerStatusUpdate: izoServer node not found");
    // An update without a timeZone changes nothing and is not an error.
    if (!wk_xml_find_child(server, "timeZone"))
        return;
    const int id = read_int(server, "id", errorText);
    set.SetServerTimeZone(id, read_time_zone(server, errorText));
}

void wk_ams_read_ams_status_update(CAmsAlarmSuspensionRules &set, xmlNodePtr root, CWKString &errorText)
{
    set.SetAmsTimeZone(read_time_zone(root, errorText));
}

void wk_ams_read_camera_list_update(CAmsAlarmSuspensionRuleServerMap &directory, xmlNodePtr root,
                                    CWKString &errorText)
{
    // Only the first server found below root is read.
    xmlNodePtr server = wk_xml_find_node(root, "izoSeverCameras");
    if (!server)
        fail(WK_BAD_PARAMETER, "HandleCameraListUpdate: error getting izoSeverCameras node");
    wk_ams_parse_server_cameras(directory, server, errorText);
}

// ---- write answers ---------------------------------------------------------------------------

int wk_ams_read_new_id(xmlNodePtr root, CWKString &errorText)
{
    return read_int(root, "id", errorText);
}

std::string wk_ams_read_list_change(xmlNodePtr root, const std::string &previousName, bool previousIsHoliday,
                                    CWKString &errorText)
{
    // When there are no failures, the result is empty and nothing is logged.
    if (!read_bool(root, "haveFailures", errorText))
        return {};
    // The text starts with the catalogue message, and each failure appends to it.
    std::string text = wk_gui_format(WK_MSG_LIST_PARTLY_CHANGED);
    const char *kind = list_kind(previousIsHoliday);
    // Points into the caller's string, which outlives this call.
    const char *listName = previousName.c_str();

    // changeParams is optional and covers the name or type change.
    if (xmlNodePtr params = wk_xml_find_node(root, "changeParams")) {
        CXmlParsedFailure report(params, errorText);
        if (report.failed) {
            wk_log_message(WK_LOG_WARNING, "Failure changing %s list %s name or type: %s", kind, listName,
                           report.message.c_str());
            report.AppendFailureText(WK_MSG_ACTION_CHANGING, WK_MSG_SECTION_LIST_PARAMETERS, nullptr, text);
        }
    }
    struct DateItems {
        const char *element;
        const char *dateName;
        const char *logFormat;
        int action;
    };
    // The table drives three passes, in this order: deletes, adds, changes. A change is reported
    // by its old date.
    static const DateItems kItems[] = {
        {"deleteDate", "date", "Failure deleting date %s from %s list %s: %s", WK_MSG_ACTION_DELETING},
        {"addDate", "date", "Failure adding date %s to %s list %s: %s", WK_MSG_ACTION_ADDING},
        {"changeDate", "oldDate", "Failure changing date %s in %s list %s: %s", WK_MSG_ACTION_CHANGING},
    };
    for (const DateItems &items : kItems) {
        // Items whose report did not fail are skipped without reading their date.
        for_each_element(root, items.element, [&](xmlNodePtr item) {
            CXmlParsedFailure report(item, errorText);
            if (!report.failed)
                return;
            CWKDate date = read_date(item, items.dateName, errorText);
            char dateText[32];
            // 32 bytes hold any three int fields in this format. Year 7, month 3, day 5 prints as
            // 0007-03-05.
            snprintf(dateText, sizeof dateText, "%04d-%02d-%02d", date.GetYear(), date.GetMonth(), date.GetDay());
            wk_log_message(WK_LOG_WARNING, items.logFormat, dateText, kind, listName, report.message.c_str());
            report.AppendFailureText(items.action, WK_MSG_SECTION_DATE, dateText, text);
        });
    }
    return text;
}

std::string wk_ams_answer_error_text(const CWK_StatusMsg &error, const CWKString &errorText)
{
    // The node readers' explanation takes precedence over the exception text, which takes
    // precedence over the status catalogue.
    if (!errorText.empty())
        return std::string("Error parsing XML response: ") + errorText.c_str();
    if (!error.GetMessage().empty())
        return error.GetMessage();
    // A null catalogue text becomes an empty string.
    const char *text = wk_status_string(error.GetStatus(), 1);
    return text ? text : "";
}
