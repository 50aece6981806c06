// The commands of the alarm suspension model: holiday and exception lists,
// weekly schedules and rules. They read the rule set the way the console's
// reload does (lists, then schedules, then rules, so that every reference
// resolves), with the directory of servers and cameras and the time zones
// when the command needs them, and send the console's write requests.
#include "AmsRuleSetReaders.h"
#include "CAmsHolidayExceptionList.h"
#include "CAmsSchedule.h"
#include "CCliAms.h"
#include "CWK_StatusMsg.h"
#include "CWkXmlDoc.h"
#include "CliCommands.h"
#include "CliRuleSet.h"
#include "CliSchedule.h"
#include "OrvUserRequests.h"
#include "wk_log.h"
#include "wk_status.h"
#include "wk_text.h"
#include "wk_xml.h"

#include <algorithm>
#include <cstring>

namespace {

// Builds the body of the camera list request. It is an XML document whose root is
// getIzoServerCameraListReq, with one serverId child set to 0, returned as exactly GetTextLength
// bytes of the document text. If the child cannot be added, a CWK_StatusMsg is thrown.
std::string CameraListBody()
{
    CWkXmlDoc document;
    document.NewDoc("getIzoServerCameraListReq");
    if (!xmlNewChildInt(document.GetRoot(), nullptr, "serverId", 0))
        throw CWK_StatusMsg(WK_SYSTEM, "Failed to create serverId node");
    return std::string(document.GetText(), static_cast<size_t>(document.GetTextLength()));
}

} // namespace

// Collects the pages to fetch and, at the same index, the reader that parses each page into the
// AMS's rule set; ReadEach then fetches them. pages and readers are always pushed together, so
// index i in the callback picks the reader of page i. Any failure to parse or read stops the
// command through CliUnreadable.
void CliReadRuleSetParts(CCliAms &ams, CliRuleSetParts parts)
{
    // Rules refer to lists and schedules, so asking for rules always reads those two as well.
    // Lists and schedules are pushed before rules below.
    if (parts.rules)
        parts.lists = parts.schedules = true;
    // The small independent pages first, then lists, schedules and rules in
    // the order the references need; each is read while the next arrives.
    std::vector<CliPage> pages;
    // Plain function pointers: the captureless lambdas below convert to this type, and the library
    // readers already have it.
    std::vector<void (*)(CAmsAlarmSuspensionRules &, xmlNodePtr, CWKString &)> readers;
    if (parts.zones) {
        pages.push_back({"/getAMServerStatus.xml", ""});
        readers.push_back([](CAmsAlarmSuspensionRules &set, xmlNodePtr root, CWKString &error) {
            // The status reader takes an extra flag, passed as true here; the lambda adapts it to
            // the common signature.
            wk_ams_read_server_status(set, root, true, error);
        });
    }
    if (parts.directory) {
        // The camera list is the only page sent with a body. Its reader fills the set's server
        // map, which FindServer and ResolveCameras search.
        pages.push_back({"/getIzoServerCameraList.xml", CameraListBody()});
        readers.push_back([](CAmsAlarmSuspensionRules &set, xmlNodePtr root, CWKString &error) {
            wk_ams_read_camera_lists(set.GetServerMap(), root, error);
        });
    }
    if (parts.lists) {
        pages.push_back({"/getHolidayLists.xml", ""});
        readers.push_back(wk_ams_read_holiday_lists);
    }
    if (parts.schedules) {
        pages.push_back({"/getAlarmSuspensionSchedules.xml", ""});
        readers.push_back(wk_ams_read_schedules);
    }
    if (parts.rules) {
        pages.push_back({"/getAlarmSuspensionRules.xml", ""});
        readers.push_back(wk_ams_read_rules);
    }
    CAmsAlarmSuspensionRules &set = ams.RuleSet();
    ams.ReadEach(pages, [&](size_t i, std::string &&body) {
        // Each reader changes the set, so the set's own lock is held while each page is parsed.
        CWkMutexLock lock(set.GetLock());
        CWKString error;
        try {
            CWkXmlDoc document(body.data(), static_cast<int>(body.size()));
            readers[i](set, document.GetRoot(), error);
        } catch (const CWK_StatusMsg &e) {
            // A status error is reported together with any text the reader put into error. Any
            // other std::exception reports its own message.
            CliUnreadable(wk_ams_answer_error_text(e, error));
        } catch (const std::exception &e) {
            CliUnreadable(e.what());
        }
    });
}

// Every call reads rules, and so also lists and schedules. The server and camera directory and the
// time zone page are read only when asked for.
void ReadRuleSet(CCliAms &ams, bool directory, bool timeZones)
{
    CliRuleSetParts parts;
    parts.rules = true;
    parts.directory = directory;
    parts.zones = timeZones;
    CliReadRuleSetParts(ams, parts);
}

namespace {

// ---- shared -------------------------------------------------------------------------------------

CliJson Result(int id, const std::string &name, const char *result)
{
    // The row shape shared by the result table of every change command.
    return {{"id", id}, {"name", name}, {"result", result}};
}

// Runs action on each item in order. When one fails with a CCliError, the rows already gathered
// are printed before the error is rethrown, so changes already made are reported and the remaining
// items are never tried. Other exception types pass through without printing.
template <class T, class Action>
void InTurn(CCliAms &ams, const std::vector<T> &items, CliJson &results, Action &&action)
{
    for (const T &item : items) {
        try {
            action(item);
        } catch (const CCliError &) {
            if (!results.empty())
                CliPrintChangeResults(ams, results);
            throw;
        }
    }
}

// The one item of a map by id whose id is the text or whose name equals it
// ignoring letter case.
template <class T> T *FindInMap(const std::map<int, T *> &items, const std::string &text, int kindMessage)
{
    // Ids are tried over the whole map first, then names ignoring letter case. A name that spells
    // another item's id loses to that id. Among equal names the lowest id wins, since std::map
    // iterates in ascending key order. No match ends in the not-found usage error naming the kind.
    for (const auto &[id, item] : items)
        if (std::to_string(id) == text)
            return item;
    for (const auto &[id, item] : items)
        if (wk_utf8_compare_nocase(item->GetName(), text) == 0)
            return item;
    CliUsageError(WK_MSG_CLI_NOT_FOUND,
                  {wk_arg_string("kind", CliWord(kindMessage).c_str()), wk_arg_string("name", text.c_str())});
}

CHolidayExceptionList *FindList(CAmsAlarmSuspensionRules &set, const std::string &text, int kindMessage)
{
    std::map<int, CHolidayExceptionList *> lists;
    // CollectDateLists fills a map keyed by id, the form FindInMap searches.
    set.CollectDateLists(lists);
    return FindInMap(lists, text, kindMessage);
}

CWKSchedule *FindSchedule(CAmsAlarmSuspensionRules &set, const std::string &text)
{
    std::map<int, CWKSchedule *> schedules;
    set.CollectSchedules(schedules);
    return FindInMap(schedules, text, WK_MSG_SCHEDULE);
}

CAmsAlarmSuspensionRule *FindRule(CAmsAlarmSuspensionRules &set, const std::string &text)
{
    // Rules arrive as a vector, so they are keyed by id here to share FindInMap's lookup rules.
    // The cast below relies on every rule in the set being a CAmsAlarmSuspensionRule, as
    // RulesList's cast does too.
    std::vector<CAlarmSuspensionRule *> all;
    set.CollectRules(all);
    std::map<int, CAlarmSuspensionRule *> rules;
    for (CAlarmSuspensionRule *r : all)
        rules[r->GetId()] = r;
    return static_cast<CAmsAlarmSuspensionRule *>(FindInMap(rules, text, WK_MSG_RULE));
}

// Usage errors of the model (a name too long, overlapping times...) carry the model's text.
template <class F> auto ModelStep(F &&step)
{
    // Returns whatever step returns, so it can also wrap object creation. A CWK_StatusMsg becomes
    // a usage exit with the model's message, or with the status's own text when the message is
    // empty.
    try {
        return step();
    } catch (const CWK_StatusMsg &e) {
        throw CCliError(CLI_EXIT_USAGE, e.GetMessage().empty() ? wk_status_string(e.GetStatus(), 1) : e.GetMessage());
    }
}

// ---- holiday and exception lists ----------------------------------------------------------------

CliJson ListJson(const CHolidayExceptionList &list, bool withDates)
{
    // The summary form carries only the number of dates; the detailed form lists each date with
    // its description.
    CliJson json = {
        {"id", list.GetId()}, {"name", list.GetName()}, {"kind", list.IsHoliday() ? "holiday" : "exception"}};
    if (!withDates) {
        json["dateCount"] = list.GetDates().size();
        return json;
    }
    CliJson dates = CliJson::array();
    for (const auto &[date, description] : list.GetDates())
        dates.push_back({{"date", date.ToString()}, {"description", description}});
    json["dates"] = dates;
    return json;
}

// Reads only the lists page; the list commands need no schedules, rules or directory.
void ReadLists(CCliAms &ams)
{
    CliRuleSetParts parts;
    parts.lists = true;
    CliReadRuleSetParts(ams, parts);
}

// Prints every list in ascending id. --holiday drops exception lists and --exception drops holiday
// lists.
int ListsList(CliContext &context, const CliArgs &args)
{
    CCliAms ams(context, false);
    ReadLists(ams);
    std::map<int, CHolidayExceptionList *> lists;
    ams.RuleSet().CollectDateLists(lists);
    CliJson rows = CliJson::array();
    for (const auto &[id, list] : lists)
        if ((!args.Has("--holiday") || list->IsHoliday()) && (!args.Has("--exception") || !list->IsHoliday()))
            rows.push_back(ListJson(*list, false));
    CliPrintRows(context, rows, {{"Id", "id"}, {"Name", "name"}, {"Type", "kind"}, {"Dates", "dateCount"}});
    return CLI_EXIT_OK;
}

int ListsShow(CliContext &context, const CliArgs &args)
{
    CCliAms ams(context, false);
    ReadLists(ams);
    // The kind message names holiday and exception lists in the not-found error.
    CliJson json = ListJson(*FindList(ams.RuleSet(), args.Positionals()[0], WK_MSG_HOLIDAYS_EXCEPTIONS), true);
    // JSON prints the whole object with its dates. A table prints the id, name and type first.
    // Every format except JSON then prints the dates as rows, which is the only output for CSV.
    if (context.format == CliFormat::Json) {
        CliPrintObject(context, json, {});
        return CLI_EXIT_OK;
    }
    if (context.format == CliFormat::Table)
        CliPrintObject(context, json, {{"Id", "id"}, {"Name", "name"}, {"Type", "kind"}});
    CliPrintRows(context, json["dates"], {{"Date", "date"}, {"Description", "description"}});
    return CLI_EXIT_OK;
}

// Adds "DATE" or "DATE=DESCRIPTION" arguments to the list; a date already
// listed stops everything with the console's message, naming the date.
std::vector<CWKDate> AddDates(CHolidayExceptionList &list, const std::vector<std::string> &arguments)
{
    std::vector<CWKDate> added;
    for (const std::string &argument : arguments) {
        // The date is the text before the first '='. The description is everything after it, so
        // "DATE=a=b" has the description "a=b". With no '=', the whole argument is the date and
        // the description is empty.
        size_t eq = argument.find('=');
        CWKDate date = CliParseDate(argument.substr(0, eq));
        std::string description = eq == std::string::npos ? std::string() : argument.substr(eq + 1);
        // The description is measured against WK_RULE_MAX_NAME_BYTES, and the error names the
        // whole argument.
        CliCheckText(argument, description, WK_RULE_MAX_NAME_BYTES);
        // Dates from earlier arguments are already in the list, so a date repeated within one
        // command is caught as well.
        if (list.FindDate(date))
            CliUsageError(WK_MSG_DATE_ALREADY_IN_LIST, {wk_arg_string("date", date.ToLocaleString().c_str())});
        // An empty description is passed as null; a nonzero result from AddDate is reported as a
        // description that is too long.
        if (list.AddDate(date, description.empty() ? nullptr : description.c_str()) != 0)
            CliUsageError(WK_MSG_CLI_TOO_LONG,
                          {wk_arg_string("option", argument.c_str()), wk_arg_int("max", WK_RULE_MAX_NAME_BYTES)});
        added.push_back(date);
    }
    // Returns only the dates this call added, for WarnPastDates.
    return added;
}

// The console asks before it adds dates that lie in the past; a script is told.
void WarnPastDates(const CliContext &context, const std::vector<CWKDate> &added)
{
    // Today is taken in local time. Only dates strictly before today are listed, joined with ", ",
    // and no note is written when there are none.
    wk_time now{};
    wk_time_now_local(&now);
    const CWKDate today(now);
    std::string dates;
    for (const CWKDate &d : added)
        if (d < today)
            dates += (dates.empty() ? "" : ", ") + d.ToString();
    if (!dates.empty())
        context.Note(CliMsg(WK_MSG_CLI_PAST_DATES, {wk_arg_string("dates", dates.c_str())}));
}

void CheckListName(CAmsAlarmSuspensionRules &set, const std::string &name, int ownId)
{
    // Length is checked first, then emptiness, then uniqueness. GetDateListIdByName gives a
    // negative id when no list has the name. ownId lets a rename keep the list's current name;
    // create passes -1, so any match there is a clash.
    CliCheckText("NAME", name, 32);
    if (name.empty())
        CliUsageError(WK_MSG_CLI_MISSING_ARGUMENT, {wk_arg_string("name", "NAME")});
    const int found = set.GetDateListIdByName(name);
    if (found >= 0 && found != ownId)
        CliUsageError(WK_MSG_LIST_NAME_EXISTS);
}

// Checks the options, reads the lists and builds the new list locally with its dates. It warns
// about past dates, then sends one create request; the id in the result comes from the AMS's
// answer.
int ListsCreate(CliContext &context, const CliArgs &args)
{
    // The two type flags exclude each other. With neither flag the list is a holiday list, because
    // only --exception changes that.
    if (args.Has("--holiday") && args.Has("--exception"))
        CliUsageError(WK_MSG_CLI_OPTION_CONFLICT,
                      {wk_arg_string("option", "--holiday"), wk_arg_string("other", "--exception")});
    const std::string name = args.Positionals()[0];
    // A list may start empty and be filled later (lists import).
    std::vector<std::string> dateArgs(args.Positionals().begin() + 1, args.Positionals().end());
    CCliAms ams(context, true);
    ReadLists(ams);
    CAmsAlarmSuspensionRules &set = ams.RuleSet();
    CheckListName(set, name, -1);
    // NewList may reject the name with a model status, which ModelStep turns into a usage error.
    auto list = ModelStep([&] { return CAmsHolidayExceptionList::NewList(set, name, !args.Has("--exception")); });
    std::vector<CWKDate> added = AddDates(*list, dateArgs);
    WarnPastDates(context, added);
    CliJson results = CliJson::array();
    // Change returns the answer only on success; the id in it is the one the AMS gave the new
    // list.
    if (auto done = ams.Change(Orv::CreateHolidayList{*list}, WK_MSG_LIST_CREATE_FAILED)) {
        results.push_back(Result(std::get<Orv::OnHolidayListCreated>(*done).newId, name, "created"));
        context.Note(CliMsg(WK_MSG_LIST_ADDED));
    }
    CliPrintChangeResults(ams, results);
    return CLI_EXIT_OK;
}

// Sends a changed list; a change that the AMS applied only in part is a refusal.
int SendListChange(CCliAms &ams, const CHolidayExceptionList &edited, const CHolidayExceptionList &previous,
                   const char *result)
{
    // Sends the edited copy together with the stored list. The AMS may answer success with a
    // failureText; that is treated as a refusal before any row is printed.
    CliJson results = CliJson::array();
    if (auto done = ams.Change(Orv::ChangeHolidayList{edited, previous}, WK_MSG_LIST_MODIFY_FAILED)) {
        const std::string &failures = std::get<Orv::OnHolidayListChanged>(*done).failureText;
        if (!failures.empty())
            throw CCliError(CLI_EXIT_REFUSED, failures);
        results.push_back(Result(edited.GetId(), edited.GetName(), result));
        ams.Context().Note(CliMsg(WK_MSG_LIST_CHANGED));
    }
    CliPrintChangeResults(ams, results);
    return CLI_EXIT_OK;
}

int ListsAddDates(CliContext &context, const CliArgs &args)
{
    CCliAms ams(context, true);
    ReadLists(ams);
    const CHolidayExceptionList &previous = *FindList(ams.RuleSet(), args.Positionals()[0], WK_MSG_HOLIDAYS_EXCEPTIONS);
    // The stored list stays as it was read. The copy takes the new dates, and both go to
    // SendListChange.
    CAmsHolidayExceptionList edited(previous);
    std::vector<CWKDate> added =
        AddDates(edited, std::vector<std::string>(args.Positionals().begin() + 1, args.Positionals().end()));
    WarnPastDates(context, added);
    return SendListChange(ams, edited, previous, "changed");
}

int ListsDeleteDates(CliContext &context, const CliArgs &args)
{
    CCliAms ams(context, true);
    ReadLists(ams);
    const CHolidayExceptionList &previous = *FindList(ams.RuleSet(), args.Positionals()[0], WK_MSG_HOLIDAYS_EXCEPTIONS);
    CAmsHolidayExceptionList edited(previous);
    // The positionals after the first are dates. Each must be in the list, and the first missing
    // one stops the command before anything is sent.
    for (size_t i = 1; i < args.Positionals().size(); ++i) {
        CWKDate date = CliParseDate(args.Positionals()[i]);
        if (edited.DeleteDate(date) != 0)
            CliUsageError(WK_MSG_CLI_DATE_NOT_IN_LIST, {wk_arg_string("date", date.ToString().c_str())});
    }
    // A change may not leave a list without dates, although create may make an empty list.
    if (edited.GetDates().empty())
        CliUsageError(WK_MSG_CLI_LIST_NEEDS_DATE);
    return SendListChange(ams, edited, previous, "changed");
}

int ListsRename(CliContext &context, const CliArgs &args)
{
    CCliAms ams(context, true);
    ReadLists(ams);
    const CHolidayExceptionList &previous = *FindList(ams.RuleSet(), args.Positionals()[0], WK_MSG_HOLIDAYS_EXCEPTIONS);
    const std::string name = args.Positionals()[1];
    // The list's own id is passed, so renaming a list to its current name is not a clash.
    CheckListName(ams.RuleSet(), name, previous.GetId());
    CAmsHolidayExceptionList edited(previous);
    edited.SetName(name);
    return SendListChange(ams, edited, previous, "renamed");
}

int ListsDelete(CliContext &context, const CliArgs &args)
{
    CCliAms ams(context, true);
    ReadLists(ams);
    std::vector<CHolidayExceptionList *> chosen;
    // Every name is resolved before the first delete, so an unknown name stops the command with
    // nothing deleted; the deletions then run in turn.
    for (const std::string &text : args.Positionals())
        chosen.push_back(FindList(ams.RuleSet(), text, WK_MSG_HOLIDAYS_EXCEPTIONS));
    CliJson results = CliJson::array();
    InTurn(ams, chosen, results, [&](CHolidayExceptionList *list) {
        if (ams.Change(Orv::DeleteHolidayList{*list}, WK_MSG_LIST_DELETE_FAILED)) {
            results.push_back(Result(list->GetId(), list->GetName(), "deleted"));
            context.Note(CliMsg(WK_MSG_LIST_DELETED));
        }
    });
    CliPrintChangeResults(ams, results);
    return CLI_EXIT_OK;
}

// ---- schedules ------------------------------------------------------------------------------------

CliJson RangeJson(const CWKTimeOfDayRange &r)
{
    // Each range gives its day both as a word and as a number.
    return {{"day", CliDayWord(r.GetDayOfWeek())},
            {"dayNumber", r.GetDayOfWeek()},
            {"start", r.StartText()},
            {"end", r.EndText()}};
}

CliJson ScheduleJson(const CWKSchedule &schedule, bool withRanges)
{
    // Follows ListJson's pattern: the summary form has a count, the detailed form has the ranges
    // themselves.
    CliJson json = {{"id", schedule.GetId()}, {"name", schedule.GetName()}};
    if (!withRanges) {
        json["rangeCount"] = schedule.GetTimeRanges().size();
        return json;
    }
    CliJson ranges = CliJson::array();
    for (const CWKTimeOfDayRange &r : schedule.GetTimeRanges())
        ranges.push_back(RangeJson(r));
    json["ranges"] = ranges;
    return json;
}

void ReadSchedules(CCliAms &ams)
{
    CliRuleSetParts parts;
    parts.schedules = true;
    CliReadRuleSetParts(ams, parts);
}

// One row per schedule in ascending id, each with its range count.
int SchedulesList(CliContext &context, const CliArgs &)
{
    CCliAms ams(context, false);
    ReadSchedules(ams);
    std::map<int, CWKSchedule *> schedules;
    ams.RuleSet().CollectSchedules(schedules);
    CliJson rows = CliJson::array();
    for (const auto &[id, schedule] : schedules)
        rows.push_back(ScheduleJson(*schedule, false));
    CliPrintRows(context, rows, {{"Id", "id"}, {"Name", "name"}, {"Ranges", "rangeCount"}});
    return CLI_EXIT_OK;
}

int SchedulesShow(CliContext &context, const CliArgs &args)
{
    CCliAms ams(context, false);
    ReadSchedules(ams);
    const CWKSchedule &schedule = *FindSchedule(ams.RuleSet(), args.Positionals()[0]);
    CliJson json = ScheduleJson(schedule, true);
    // JSON gives the ranges and CSV one row per range. Every other format prints the id and name
    // followed by the grid lines of CliScheduleGrid.
    if (context.format == CliFormat::Json) {
        CliPrintObject(context, json, {});
    } else if (context.format == CliFormat::Csv) {
        CliPrintRows(context, json["ranges"], {{"Day", "day"}, {"Start", "start"}, {"End", "end"}});
    } else {
        // The name passes through CliSafeText before it is printed.
        fprintf(context.out, "%d  %s\n", schedule.GetId(), CliSafeText(schedule.GetName(), true).c_str());
        for (const std::string &line : CliScheduleGrid(schedule))
            fprintf(context.out, "%s\n", line.c_str());
    }
    return CLI_EXIT_OK;
}

int SchedulesCreate(CliContext &context, const CliArgs &args)
{
    // The name and ranges are parsed and checked before connecting, so bad input fails without
    // contacting the AMS.
    const std::string name = args.Positionals()[0];
    std::vector<CWKTimeOfDayRange> ranges =
        CliParseScheduleRanges(std::vector<std::string>(args.Positionals().begin() + 1, args.Positionals().end()));
    CliCheckText("NAME", name, 32);
    CCliAms ams(context, true);
    ReadSchedules(ams);
    CAmsAlarmSuspensionRules &set = ams.RuleSet();
    // A negative id from GetScheduleIdByName means the name is free.
    if (set.GetScheduleIdByName(name) >= 0)
        CliUsageError(WK_MSG_SCHEDULE_NAME_EXISTS);
    auto schedule = ModelStep([&] { return CAmsSchedule::NewSchedule(set, name); });
    // Ranges are added to the new schedule one by one; the first nonzero status stops the command
    // with that status's text.
    for (const CWKTimeOfDayRange &r : ranges)
        if (int status = schedule->AddTimeRange(r))
            throw CCliError(CLI_EXIT_USAGE, wk_status_string(status, 1));
    CliJson results = CliJson::array();
    if (auto done = ams.Change(Orv::CreateSchedule{*schedule}, WK_MSG_SCHEDULE_CREATE_FAILED)) {
        results.push_back(Result(std::get<Orv::OnScheduleCreated>(*done).newId, name, "created"));
        context.Note(CliMsg(WK_MSG_SCHEDULE_ADDED));
    }
    CliPrintChangeResults(ams, results);
    return CLI_EXIT_OK;
}

int SchedulesDelete(CliContext &context, const CliArgs &args)
{
    CCliAms ams(context, true);
    ReadSchedules(ams);
    std::vector<CWKSchedule *> chosen;
    // All names are resolved before any delete, as in ListsDelete.
    for (const std::string &text : args.Positionals())
        chosen.push_back(FindSchedule(ams.RuleSet(), text));
    CliJson results = CliJson::array();
    InTurn(ams, chosen, results, [&](CWKSchedule *schedule) {
        if (ams.Change(Orv::DeleteSchedule{*schedule}, WK_MSG_SCHEDULE_DELETE_FAILED)) {
            results.push_back(Result(schedule->GetId(), schedule->GetName(), "deleted"));
            context.Note(CliMsg(WK_MSG_SCHEDULE_DELETED));
        }
    });
    CliPrintChangeResults(ams, results);
    return CLI_EXIT_OK;
}

// ---- rules ----------------------------------------------------------------------------------------

const char *StateWord(int state)
{
    // Any state other than enabled or expired is shown as disabled.
    switch (state) {
    case WK_RULE_STATE_ENABLED: return "enabled";
    case WK_RULE_STATE_EXPIRED: return "expired";
    default: return "disabled";
    }
}

const char *TimeTypeWord(int type)
{
    // Any other time type is named as an exception rule, which matches RuleJson's default branch.
    switch (type) {
    case WK_RULE_TIME_TYPE_HOURS: return "hours";
    case WK_RULE_TIME_TYPE_TIME_RANGE: return "timeRange";
    case WK_RULE_TIME_TYPE_SCHEDULE: return "schedule";
    default: return "exception";
    }
}

const char *ZoneWord(int selection)
{
    // Any other selection is named as ams.
    switch (selection) {
    case WK_RULE_TZ_CAMERA: return "camera";
    case WK_RULE_TZ_GMT: return "gmt";
    default: return "ams";
    }
}

const char *ScopeWord(int message)
{
    // Maps the message id that ScopeText returns to a word; any other id is named
    // allServersDeleted.
    switch (message) {
    case WK_MSG_SYSTEM: return "system";
    case WK_MSG_SELECTED_CAMERAS: return "selectedCameras";
    case WK_MSG_SOME_SERVERS_DELETED: return "someServersDeleted";
    default: return "allServersDeleted";
    }
}

// The state as the console shows it: the rule's state judged in the offset of its own time zone,
// so a timed rule past its end reads as expired.
int DisplayState(CAmsAlarmSuspensionRules &set, const CAmsAlarmSuspensionRule &rule)
{
    return rule.GetRuleState(set.RuleZoneOffset(rule));
}

CliJson RuleJson(CAmsAlarmSuspensionRules &set, const CAmsAlarmSuspensionRule &rule, bool detailed)
{
    CliJson json = {{"id", rule.GetId()},
                    {"name", rule.GetName()},
                    {"state", StateWord(DisplayState(set, rule))},
                    {"timeType", TimeTypeWord(rule.GetTimeType())},
                    {"timeZone", ZoneWord(rule.GetTimeZoneSelection())},
                    {"description", rule.DescriptionText()}};
    switch (rule.GetTimeType()) {
    // An hours rule also has a start and an end, so it falls through to the time range fields.
    case WK_RULE_TIME_TYPE_HOURS: json["hours"] = rule.GetHours(); [[fallthrough]];
    case WK_RULE_TIME_TYPE_TIME_RANGE:
        json["start"] = CliTimeText(rule.GetTimeRange().GetStart());
        json["end"] = CliTimeText(rule.GetTimeRange().GetEnd());
        break;
    case WK_RULE_TIME_TYPE_SCHEDULE:
        if (const CWKSchedule *s = rule.GetSchedule())
            json["schedule"] = {{"id", s->GetId()}, {"name", s->GetName()}};
        // A schedule rule also carries its optional holiday list, so it falls through to the list
        // fields that exception rules use.
        [[fallthrough]];
    default:
        if (const CHolidayExceptionList *l = rule.GetDateList())
            json["dateList"] = {{"id", l->GetId()}, {"name", l->GetName()}};
        break;
    }
    // Only exception rules carry times of day.
    if (rule.GetTimeType() == WK_RULE_TIME_TYPE_EXCEPTION) {
        CliJson times = CliJson::array();
        for (const CWKTimeOfDayRange &r : rule.GetExceptionTimeRanges())
            times.push_back({{"start", r.StartText()}, {"end", r.EndText()}});
        json["exceptionTimes"] = times;
    }
    CliJson cameras = CliJson::array();
    const CAmsAlarmSuspensionRuleServerMap &directory = set.GetServerMap();
    for (const WkCameraKey &key : rule.GetCameras()) {
        CliJson camera = {{"serverId", key.serverId}, {"channelId", key.channelId}};
        // Names come from the directory, which holds data only when the caller read it. A server
        // or camera that is missing from it gives null.
        if (detailed) {
            const CAmsAlarmSuspensionRuleServer *server = directory.FindServer(key.serverId);
            const CAmsAlarmSuspensionRuleCamera *found = server ? server->FindCamera(key.channelId) : nullptr;
            camera["server"] = server ? CliJson(server->GetName()) : CliJson();
            camera["camera"] = found ? CliJson(found->GetName()) : CliJson();
        }
        cameras.push_back(camera);
    }
    json["cameras"] = cameras;
    // The scope appears only in the detailed form.
    if (detailed)
        json["scope"] = ScopeWord(set.ScopeText(rule));
    return json;
}

std::vector<CliColumn> RuleColumns()
{
    // The headers are the console's words. RuleJson sets none of timeZoneText, stateText and
    // cameraCount, so callers add them before printing.
    return {{"Id", "id"},
            {CliWord(WK_MSG_RULE), "name"},
            {CliWord(WK_MSG_TIME_SPECIFIER), "description"},
            {CliWord(WK_MSG_TIME_ZONE), "timeZoneText"},
            {CliWord(WK_MSG_CAMERAS), "cameraCount"},
            {CliWord(WK_MSG_STATE), "stateText"}};
}

// The console's texts of the rule list, for tables and CSV.
void AddDisplayTexts(CAmsAlarmSuspensionRules &set, const CAmsAlarmSuspensionRule &rule, CliJson &json)
{
    // scopeText is added only when the detailed JSON already has a scope.
    json["timeZoneText"] = rule.TimeZoneText();
    json["stateText"] = rule.StateText(set);
    if (json.contains("scope"))
        json["scopeText"] = CliWord(set.ScopeText(rule));
}

// A server of the directory by id or name.
const CAmsAlarmSuspensionRuleServer &FindServer(CAmsAlarmSuspensionRules &set, const std::string &text)
{
    // Uses the same lookup order as FindInMap: ids over all servers first, then names ignoring
    // letter case. First restarts the iterator for the second pass.
    CAmsAlarmSuspensionRuleServerMapIterator servers(set.GetServerMap());
    for (CAmsAlarmSuspensionRuleServer *s = servers.First(); s; s = servers.Next())
        if (std::to_string(s->GetServerId()) == text)
            return *s;
    for (CAmsAlarmSuspensionRuleServer *s = servers.First(); s; s = servers.Next())
        if (wk_utf8_compare_nocase(s->GetName(), text) == 0)
            return *s;
    CliUsageError(WK_MSG_CLI_NOT_FOUND, {wk_arg_string("kind", CliWord(WK_MSG_ANALYTICS_SERVER).c_str()),
                                         wk_arg_string("name", text.c_str())});
}

// The cameras of "SERVER/CAMERA": a camera by channel number or name, or
// every camera of the server for "*".
WkCameraKeySet ResolveCameras(CAmsAlarmSuspensionRules &set, const std::string &text, bool forRule)
{
    // The last slash splits server from camera, so a server name may itself contain slashes; for
    // "Lobby/2" the server is Lobby and the camera 2. An empty server part or camera part is
    // refused.
    size_t slash = text.rfind('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == text.size())
        CliUsageError(WK_MSG_CLI_BAD_CAMERA, {wk_arg_string("value", text.c_str())});
    const CAmsAlarmSuspensionRuleServer &server = FindServer(set, text.substr(0, slash));
    const std::string camera = text.substr(slash + 1);
    // A rule refuses a server whose connection failed; the list filter accepts it.
    if (forRule && server.IsConnectFailed())
        CliUsageError(WK_MSG_CLI_EVENT_UNREACHABLE, {wk_arg_string("server", server.GetName().c_str())});
    WkCameraKeySet keys;
    // "*" takes every camera of the server. A rule needs at least one camera, while the filter
    // simply gets an empty set.
    if (camera == "*") {
        if (forRule && server.GetCameras().empty())
            CliUsageError(WK_MSG_SERVER_HAS_NO_CAMERAS);
        for (const auto &[channel, c] : server.GetCameras())
            keys.insert({server.GetServerId(), channel});
        return keys;
    }
    // Channel numbers are tried before camera names, and the first match is the only key returned.
    for (const auto &[channel, c] : server.GetCameras())
        if (std::to_string(channel) == camera)
            return {{server.GetServerId(), channel}};
    for (const auto &[channel, c] : server.GetCameras())
        if (wk_utf8_compare_nocase(c->GetName(), camera) == 0)
            return {{server.GetServerId(), channel}};
    CliUsageError(WK_MSG_CLI_CAMERA_NOT_FOUND,
                  {wk_arg_string("camera", camera.c_str()), wk_arg_string("server", server.GetName().c_str())});
}

// Validates --state, then reads the rule set. Time zones are always read, because the state
// depends on them; the directory is read only when a server or camera filter needs it. Rules that
// pass every given filter are kept. Unlike show and create, this holds the set lock while it
// filters and prints.
int RulesList(CliContext &context, const CliArgs &args)
{
    std::optional<std::string> state = args.Find("--state");
    if (state && *state != "enabled" && *state != "disabled" && *state != "expired")
        CliUsageError(WK_MSG_CLI_BAD_CHOICE,
                      {wk_arg_string("option", "--state"), wk_arg_string("value", state->c_str()),
                       wk_arg_string("choices", "enabled, disabled, expired")});
    const bool filtersCameras = args.Has("--server") || args.Has("--camera");
    CCliAms ams(context, false);
    ReadRuleSet(ams, filtersCameras, true);
    CAmsAlarmSuspensionRules &set = ams.RuleSet();
    // The lock is held until the function returns, across the lookups, the filtering and the
    // printing.
    CWkMutexLock lock(set.GetLock());
    std::optional<int> serverId;
    if (std::optional<std::string> server = args.Find("--server"))
        serverId = FindServer(set, *server).GetServerId();
    WkCameraKeySet cameras;
    if (std::optional<std::string> camera = args.Find("--camera"))
        cameras = ResolveCameras(set, *camera, false);
    std::vector<CAlarmSuspensionRule *> rules;
    set.CollectRules(rules);
    CliJson rows = CliJson::array();
    for (CAlarmSuspensionRule *r : rules) {
        const auto &rule = static_cast<const CAmsAlarmSuspensionRule &>(*r);
        // The filters combine: a rule must reference the server, hold at least one of the resolved
        // cameras, and be in the requested state.
        if (serverId && !rule.ReferencesServer(*serverId))
            continue;
        if (!cameras.empty() &&
            std::none_of(cameras.begin(), cameras.end(), [&](const WkCameraKey &k) { return rule.HasCameraKey(k); }))
            continue;
        if (state && *state != StateWord(DisplayState(set, rule)))
            continue;
        CliJson json = RuleJson(set, rule, false);
        // cameraCount and the display texts are added after RuleJson, which sets neither; JSON
        // output gets no display texts.
        json["cameraCount"] = rule.GetCameraCount();
        if (context.format != CliFormat::Json)
            AddDisplayTexts(set, rule, json);
        rows.push_back(std::move(json));
    }
    CliPrintRows(context, rows, RuleColumns());
    return CLI_EXIT_OK;
}

int RulesShow(CliContext &context, const CliArgs &args)
{
    CCliAms ams(context, false);
    ReadRuleSet(ams, true, true);
    // No lock is held from here on: once read, the set is this thread's
    // alone, and the answer of a change takes the set lock on its worker.
    CAmsAlarmSuspensionRules &set = ams.RuleSet();
    // FindRule reports the not-found usage error for an unknown id or name.
    const CAmsAlarmSuspensionRule &rule = *FindRule(set, args.Positionals()[0]);
    CliJson json = RuleJson(set, rule, true);
    json["cameraCount"] = rule.GetCameraCount();
    if (context.format == CliFormat::Json) {
        CliPrintObject(context, json, {});
        return CLI_EXIT_OK;
    }
    // Non-JSON formats get the display texts and an extra scope column. A table also prints the
    // rule's cameras as rows, with their server and camera names.
    AddDisplayTexts(set, rule, json);
    std::vector<CliColumn> fields = RuleColumns();
    fields.push_back({CliWord(WK_MSG_SCOPE), "scopeText"});
    if (context.format == CliFormat::Table) {
        CliPrintObject(context, json, fields);
        CliPrintRows(context, json["cameras"],
                     {{"Server", "serverId"},
                      {CliWord(WK_MSG_ANALYTICS_SERVER), "server"},
                      {"Channel", "channelId"},
                      {CliWord(WK_MSG_CAMERAS), "camera"}});
    } else {
        CliPrintObject(context, json, fields);
    }
    return CLI_EXIT_OK;
}

// The times of the wizard's first page, checked in its order; the rule is
// built from them.
struct RuleTime {
    // One of the WK_RULE_TIME_TYPE values, chosen by ParseRuleTime.
    int type = 0;
    // Total hours of an hours rule, with days already converted.
    int hours = 0;
    // True unless --start gives a time; RulesCreate then computes the start from the current time.
    bool startNow = true;
    wk_time start{};
    // Set here for a time range; for an hours rule, RulesCreate sets it to start plus hours.
    wk_time end{};
};

RuleTime ParseRuleTime(const CliArgs &args)
{
    // --hours or --days mean an hours rule, and --from or --to a time range. Exactly one kind may
    // be named, so the four bools must add up to 1; --hours with --schedule adds up to 2 and is
    // refused.
    const bool hours = args.Has("--hours") || args.Has("--days");
    const bool range = args.Has("--from") || args.Has("--to");
    const bool schedule = args.Has("--schedule");
    const bool exception = args.Has("--exceptions");
    if (hours + range + schedule + exception != 1)
        CliUsageError(WK_MSG_CLI_TIME_TYPE_NEEDED);
    RuleTime time;
    if (hours) {
        time.type = WK_RULE_TIME_TYPE_HOURS;
        // Days count as 24 hours each, so --days 2 --hours 3 gives 51. Each option is bounded
        // alone here; RulesCreate checks the total.
        time.hours = static_cast<int>(args.Int("--days", 0, 30).value_or(0) * 24 +
                                      args.Int("--hours", 0, WK_RULE_MAX_HOURS).value_or(0));
        std::string start = args.Get("--start", "now");
        time.startNow = start == "now";
        if (!time.startNow)
            time.start = CliParseDateTime("--start", start);
    } else if (range) {
        time.type = WK_RULE_TIME_TYPE_TIME_RANGE;
        // A range needs both ends; the message names whichever one is missing.
        if (!args.Has("--from") || !args.Has("--to"))
            CliUsageError(WK_MSG_CLI_MISSING_ARGUMENT, {wk_arg_string("name", args.Has("--from") ? "--to" : "--from")});
        time.start = CliParseDateTime("--from", args.Get("--from"));
        time.end = CliParseDateTime("--to", args.Get("--to"));
    } else {
        // --schedule and --exceptions only choose the type here. Their schedule and list are
        // resolved after the set has been read.
        time.type = schedule ? WK_RULE_TIME_TYPE_SCHEDULE : WK_RULE_TIME_TYPE_EXCEPTION;
    }
    return time;
}

int ParseZone(const CliArgs &args, const RuleTime &time)
{
    std::optional<std::string> zone = args.Find("--zone");
    // Without --zone, schedule and exception rules follow the camera's zone and timed rules follow
    // the AMS's zone.
    if (!zone)
        return time.type == WK_RULE_TIME_TYPE_SCHEDULE || time.type == WK_RULE_TIME_TYPE_EXCEPTION ? WK_RULE_TZ_CAMERA
                                                                                                   : WK_RULE_TZ_AMS;
    if (*zone == "ams")
        return WK_RULE_TZ_AMS;
    if (*zone == "camera")
        return WK_RULE_TZ_CAMERA;
    if (*zone == "gmt")
        return WK_RULE_TZ_GMT;
    // Any other word is a usage error that lists the three choices.
    CliUsageError(WK_MSG_CLI_BAD_CHOICE, {wk_arg_string("option", "--zone"), wk_arg_string("value", zone->c_str()),
                                          wk_arg_string("choices", "ams, camera, gmt")});
}

int RulesCreate(CliContext &context, const CliArgs &args)
{
    // Arguments that need no AMS are checked first, then those that need the read set. The rule is
    // built and sent last.
    const std::string name = args.Positionals()[0];
    RuleTime time = ParseRuleTime(args);
    const int zone = ParseZone(args, time);
    const bool enabled = !args.Has("--disabled");
    CliCheckText("NAME", name, WK_RULE_MAX_NAME_BYTES);
    // An exception rule needs at least one --period, and every rule needs at least one --camera.
    if (time.type == WK_RULE_TIME_TYPE_EXCEPTION && !args.Has("--period"))
        CliUsageError(WK_MSG_NO_TIME_PERIOD_SELECTED);
    if (!args.Has("--camera"))
        CliUsageError(WK_MSG_NO_CAMERA_CHECKED);

    CCliAms ams(context, true);
    ReadRuleSet(ams, true, true);
    // No lock is held from here on: once read, the set is this thread's
    // alone, and the answer of a change takes the set lock on its worker.
    CAmsAlarmSuspensionRules &set = ams.RuleSet();
    // The wizard's checks, page by page.
    if (wk_orv_trim(name).empty())
        CliUsageError(WK_MSG_RULE_NAME_BLANK);
    // GetRuleIdByName gives a negative id when the name is free; any other result refuses the
    // name.
    if (set.GetRuleIdByName(name) >= 0)
        CliUsageError(WK_MSG_RULE_NAME_EXISTS);
    // A range whose start is not strictly earlier than its end is refused.
    if (time.type == WK_RULE_TIME_TYPE_TIME_RANGE && !wk_time_earlier(&time.start, &time.end))
        CliUsageError(WK_MSG_RULE_TIME_RANGE_INVALID);
    // Checks the combined total: --days 0 --hours 0 gives 0 and is refused.
    if (time.type == WK_RULE_TIME_TYPE_HOURS && (time.hours < 1 || time.hours > WK_RULE_MAX_HOURS))
        CliUsageError(WK_MSG_RULE_DURATION_INVALID);
    WkCameraKeySet cameras;
    // The cameras of all --camera options merge into one set, so a camera named twice, or also
    // covered by *, counts once.
    for (const std::string &camera : args.All("--camera"))
        for (const WkCameraKey &key : ResolveCameras(set, camera, true))
            cameras.insert(key);
    if (time.type == WK_RULE_TIME_TYPE_HOURS) {
        if (time.startNow) {
            // The current local time in the rule's zone (the AMS's unless
            // --zone says otherwise), as the wizard computes "now".
            wk_time_now_utc(&time.start);
            wk_time_sub_seconds(&time.start, set.ZoneOffset(zone, cameras));
        }
        // The end is the start plus the hours in milliseconds: 5 hours adds 18000000 ms.
        wk_time_add_ms(&time.end, &time.start, static_cast<int64_t>(time.hours) * 3600000);
    }
    // Only an enabled timed rule must still lie ahead. Its end is compared with the current time
    // in the rule's zone, computed as for the start; a disabled rule may be stored with an end
    // already past.
    if (enabled && (time.type == WK_RULE_TIME_TYPE_HOURS || time.type == WK_RULE_TIME_TYPE_TIME_RANGE)) {
        wk_time now{};
        wk_time_now_utc(&now);
        wk_time_sub_seconds(&now, set.ZoneOffset(zone, cameras));
        if (wk_time_later(&now, &time.end))
            CliUsageError(time.type == WK_RULE_TIME_TYPE_HOURS ? WK_MSG_RULE_TIME_RANGE_PAST
                                                               : WK_MSG_RULE_TIME_RANGE_EXPIRED);
    }
    CWKSchedule *schedule = nullptr;
    CHolidayExceptionList *list = nullptr;
    // A schedule rule may take a holiday list, which must be a holiday list. An exception rule
    // needs its list, which must not be a holiday list.
    if (time.type == WK_RULE_TIME_TYPE_SCHEDULE) {
        schedule = FindSchedule(set, args.Get("--schedule"));
        if (std::optional<std::string> holidays = args.Find("--holidays"))
            list = FindList(set, *holidays, WK_MSG_HOLIDAY_LIST);
        if (list && !list->IsHoliday())
            CliUsageError(WK_MSG_HOLIDAY_LIST_NOT_SELECTED);
    } else if (time.type == WK_RULE_TIME_TYPE_EXCEPTION) {
        list = FindList(set, args.Get("--exceptions"), WK_MSG_EXCEPTION_LIST);
        if (list->IsHoliday())
            CliUsageError(WK_MSG_EXCEPTION_LIST_NOT_SELECTED);
    }

    // Both model steps turn model errors into usage errors. The second returns 0 only so that
    // ModelStep has a value to return.
    std::unique_ptr<CAmsAlarmSuspensionRule> rule = ModelStep([&] { return set.NewRule(name); });
    ModelStep([&] {
        switch (time.type) {
        case WK_RULE_TIME_TYPE_HOURS: rule->SetTimeNextXhours(time.start, time.hours); break;
        case WK_RULE_TIME_TYPE_TIME_RANGE: rule->SetTimeRange(time.start, time.end); break;
        case WK_RULE_TIME_TYPE_SCHEDULE: rule->SetSchedule(schedule, list); break;
        default:
            rule->SetExceptionDateList(list);
            for (const std::string &period : args.All("--period")) {
                // A period splits at its first '-'. A missing dash or an unparsable side gives -1,
                // which leads to the bad-range error.
                size_t dash = period.find('-');
                int start = dash == std::string::npos ? -1 : CliParseMinuteOfDay(period.substr(0, dash), false);
                int end = dash == std::string::npos ? -1 : CliParseMinuteOfDay(period.substr(dash + 1), true);
                if (start < 0 || end < 0)
                    CliUsageError(WK_MSG_CLI_BAD_DAY_RANGE, {wk_arg_string("value", period.c_str())});
                // Equal ends make an empty range; an end before the start is reported with its own
                // message.
                if (end <= start)
                    CliUsageError(end == start ? WK_MSG_CLI_RANGE_EMPTY : WK_MSG_CLI_RANGE_END_BEFORE_START,
                                  {wk_arg_string("value", period.c_str())});
                // The end is exclusive, as in a schedule: 08:00-10:00 ends at 09:59.
                rule->AddExceptionTimeRange(
                    CWKTimeOfDayRange(0, start / 60, start % 60, (end - 1) / 60, (end - 1) % 60));
            }
            break;
        }
        // The zone, cameras and state are applied after the time, inside the same model step.
        rule->SetTimeZoneSelection(zone);
        for (const WkCameraKey &key : cameras)
            rule->AddCamera(key.serverId, key.channelId);
        rule->SetRuleState(enabled ? WK_RULE_STATE_ENABLED : WK_RULE_STATE_DISABLED);
        return 0;
    });
    CliJson results = CliJson::array();
    if (auto done = ams.Change(Orv::CreateRule{*rule}, WK_MSG_RULE_CREATE_FAILED)) {
        const auto &created = std::get<Orv::OnRuleCreated>(*done);
        results.push_back(Result(created.newId, name, "created"));
        // The answer may say that the AMS corrected the rule; that is noted in addition to the
        // "added" message.
        if (created.correctedRule)
            context.Note(CliMsg(WK_MSG_RULE_CORRECTED_BY_SERVER));
        context.Note(CliMsg(WK_MSG_RULE_ADDED));
    }
    CliPrintChangeResults(ams, results);
    return CLI_EXIT_OK;
}

// Every rule is resolved and checked before any change, so an expired rule named for enable stops
// the command with nothing sent. A rule already in the requested state is noted and skipped
// without a row. The others are sent as changed copies.
int RulesSetEnabled(CliContext &context, const CliArgs &args, bool enable)
{
    CCliAms ams(context, true);
    // With the directory: the journal names each camera of the rule by its server.
    ReadRuleSet(ams, true, true);
    // No lock is held from here on: once read, the set is this thread's
    // alone, and the answer of a change takes the set lock on its worker.
    CAmsAlarmSuspensionRules &set = ams.RuleSet();
    std::vector<CAmsAlarmSuspensionRule *> chosen;
    for (const std::string &text : args.Positionals()) {
        CAmsAlarmSuspensionRule *rule = FindRule(set, text);
        // As the rules tab: a timed rule whose end has passed in its zone
        // must be changed before it can be enabled.
        if (enable && DisplayState(set, *rule) == WK_RULE_STATE_EXPIRED)
            CliUsageError(WK_MSG_RULES_EXPIRED_CANNOT_ENABLE);
        chosen.push_back(rule);
    }
    CliJson results = CliJson::array();
    InTurn(ams, chosen, results, [&](CAmsAlarmSuspensionRule *stored) {
        // The state is judged as displayed. An expired rule counts as not enabled, so disabling it
        // finds it already disabled and sends nothing.
        const bool isEnabled = DisplayState(set, *stored) == WK_RULE_STATE_ENABLED;
        if (isEnabled == enable) {
            context.Note(CliMsg(WK_MSG_CLI_SAME_STATE,
                                {wk_arg_string("kind", CliWord(WK_MSG_RULE).c_str()),
                                 wk_arg_string("name", stored->GetName().c_str()),
                                 wk_arg_string("state", CliWord(enable ? WK_MSG_ENABLED : WK_MSG_DISABLED).c_str())}));
            return;
        }
        // The stored rule stays unchanged; the copy carries the new state in the request.
        CAmsAlarmSuspensionRule changed(*stored);
        ModelStep([&] {
            changed.SetRuleState(enable ? WK_RULE_STATE_ENABLED : WK_RULE_STATE_DISABLED);
            return 0;
        });
        if (ams.Change(Orv::ChangeRule{changed}, WK_MSG_RULE_MODIFY_FAILED)) {
            results.push_back(Result(changed.GetId(), changed.GetName(), enable ? "enabled" : "disabled"));
            context.Note(CliMsg(WK_MSG_RULE_CHANGED));
        }
    });
    CliPrintChangeResults(ams, results);
    return CLI_EXIT_OK;
}

int RulesEnable(CliContext &context, const CliArgs &args) { return RulesSetEnabled(context, args, true); }

int RulesDisable(CliContext &context, const CliArgs &args) { return RulesSetEnabled(context, args, false); }

int RulesDelete(CliContext &context, const CliArgs &args)
{
    CCliAms ams(context, true);
    // With the directory: the journal names each camera of the rule by its server.
    ReadRuleSet(ams, true, false);
    // No lock is held from here on: once read, the set is this thread's
    // alone, and the answer of a change takes the set lock on its worker.
    CAmsAlarmSuspensionRules &set = ams.RuleSet();
    std::vector<CAmsAlarmSuspensionRule *> chosen;
    for (const std::string &text : args.Positionals())
        chosen.push_back(FindRule(set, text));
    CliJson results = CliJson::array();
    InTurn(ams, chosen, results, [&](CAmsAlarmSuspensionRule *rule) {
        if (ams.Change(Orv::DeleteRule{*rule}, WK_MSG_RULE_DELETE_FAILED)) {
            results.push_back(Result(rule->GetId(), rule->GetName(), "deleted"));
            context.Note(CliMsg(WK_MSG_RULE_DELETED));
        }
    });
    CliPrintChangeResults(ams, results);
    return CLI_EXIT_OK;
}

} // namespace

std::vector<CliCommand> CliRuleSetCommands()
{
    // These two flag definitions are used by lists list only; lists create defines its own, with
    // other help texts.
    const CliOptionDef holiday{"--holiday", false, nullptr, "holiday lists"};
    const CliOptionDef exception{"--exception", false, nullptr, "exception lists"};
    // Each entry lists: command, subcommand, usage, help, options, the least and most positionals
    // (kCliManyArgs for no upper bound), a flag that is true for the commands that change the AMS,
    // and the handler.
    return {
        {"lists",
         "list",
         "[--holiday|--exception]",
         "Lists the holiday and exception lists.",
         {holiday, exception},
         0,
         0,
         false,
         ListsList},
        {"lists", "show", "ID|NAME", "Shows a list with its dates.", {}, 1, 1, false, ListsShow},
        {"lists",
         "create",
         "NAME [--holiday|--exception] [DATE[=DESCRIPTION]...]",
         "Creates a holiday list (an exception list with --exception) with its dates (YYYY-MM-DD), or empty.",
         {{"--holiday", false, nullptr, "a holiday list (the default)"},
          {"--exception", false, nullptr, "an exception list"}},
         1,
         kCliManyArgs,
         true,
         ListsCreate},
        {"lists",
         "add-dates",
         "ID|NAME DATE[=DESCRIPTION]...",
         "Adds dates to a list.",
         {},
         2,
         kCliManyArgs,
         true,
         ListsAddDates},
        {"lists",
         "delete-dates",
         "ID|NAME DATE...",
         "Removes dates from a list.",
         {},
         2,
         kCliManyArgs,
         true,
         ListsDeleteDates},
        {"lists", "rename", "ID|NAME NEW-NAME", "Renames a list.", {}, 2, 2, true, ListsRename},
        {"lists", "delete", "ID|NAME...", "Deletes lists, one after another.", {}, 1, kCliManyArgs, true, ListsDelete},
        {"schedules", "list", "", "Lists the weekly schedules.", {}, 0, 0, false, SchedulesList},
        {"schedules",
         "show",
         "ID|NAME",
         "Shows a schedule as a grid of quarter hours (JSON: its ranges).",
         {},
         1,
         1,
         false,
         SchedulesShow},
        {"schedules",
         "create",
         "NAME RANGE...",
         "Creates a schedule. A RANGE is days and an optional time range: \"mon-fri 18:00-08:00\", \"sat,sun\", "
         "\"daily 12:00-13:00\", \"holiday\"; end times are exclusive and a range may cross midnight.",
         {},
         2,
         kCliManyArgs,
         true,
         SchedulesCreate},
        {"schedules",
         "delete",
         "ID|NAME...",
         "Deletes schedules, one after another.",
         {},
         1,
         kCliManyArgs,
         true,
         SchedulesDelete},
        {"rules",
         "list",
         "[--server NAME] [--camera SERVER/CAMERA] [--state enabled|disabled|expired]",
         "Lists the alarm suspension rules, filtered by server, camera or state (the state as the console shows it: "
         "a timed rule whose end has passed in its zone is expired).",
         {{"--server", true, "NAME", "rules with a camera of this Izo server (name or id)"},
          {"--camera", true, "SERVER/CAMERA", "rules with this camera (camera name or number)"},
          {"--state", true, "STATE", "enabled, disabled or expired"}},
         0,
         0,
         false,
         RulesList},
        {"rules", "show", "ID|NAME", "Shows a rule with its cameras and scope.", {}, 1, 1, false, RulesShow},
        {"rules",
         "create",
         "NAME (--hours N [--days D] [--start now|DATE-TIME] | --from DATE-TIME --to DATE-TIME | --schedule NAME "
         "[--holidays LIST] | --exceptions LIST --period HH:MM-HH:MM...) [--zone ams|camera|gmt] --camera "
         "SERVER/CAMERA... [--disabled]",
         "Creates a rule, enabled unless --disabled. DATE-TIME is \"YYYY-MM-DD HH:MM\" in the rule's zone; CAMERA is a "
         "camera name, a channel number or * for every camera of the server.",
         {{"--hours", true, "N", "suspend for N hours (with --days: days and hours, 1 to 744 hours in all)"},
          {"--days", true, "D", "suspend for D days (0 to 30)"},
          {"--start", true, "now|DATE-TIME", "start of an hours rule (default now, in the rule's zone)"},
          {"--from", true, "DATE-TIME", "start of a time range"},
          {"--to", true, "DATE-TIME", "end of a time range"},
          {"--schedule", true, "NAME", "suspend by this weekly schedule"},
          {"--holidays", true, "LIST", "holiday list of a schedule rule"},
          {"--exceptions", true, "LIST", "suspend on the dates of this exception list"},
          {"--period", true, "HH:MM-HH:MM", "times of day of an exception rule (end exclusive); repeatable"},
          {"--zone", true, "ZONE", "ams, camera or gmt"},
          {"--camera", true, "SERVER/CAMERA", "a camera the rule covers; repeatable"},
          {"--disabled", false, nullptr, "store the rule disabled"}},
         1,
         1,
         true,
         RulesCreate},
        {"rules", "enable", "ID|NAME...", "Enables rules, one after another.", {}, 1, kCliManyArgs, true, RulesEnable},
        {"rules",
         "disable",
         "ID|NAME...",
         "Disables rules, one after another.",
         {},
         1,
         kCliManyArgs,
         true,
         RulesDisable},
        {"rules", "delete", "ID|NAME...", "Deletes rules, one after another.", {}, 1, kCliManyArgs, true, RulesDelete},
    };
}
