/*
 * Audits the alarm suspension rule set and returns a sorted list of findings, each with a
 * severity, a kind, the ids involved and a filled message. Check copies what it needs from the
 * rules, schedules, date lists and camera directory into plain structures. It also builds a
 * CSuspensionTimeline, and it does both under the set's lock; afterwards it works only on these
 * copies. The checks then run in order: per-rule checks (expiry, schedules that cannot fire,
 * exception lists with no date left, missing or unreachable cameras), duplicates by time key and
 * cameras, coverage of one rule by another through the timeline's spans, unused schedules and
 * lists, and names that fold to the same key. Texts, codes and default severities come from one
 * table, and each text's placeholders are filled per finding.
 */
#include "CRuleChecker.h"

#include "CSuspensionTimeline.h"
#include "CWK_StatusMsg.h"
#include "wk_log.h"
#include "wk_civil_time.h"
#include "wk_scheduling_util.h"
#include "wk_status.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cwctype>
#include <locale.h>
#include <wctype.h>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

using namespace wk_civil;

namespace {

// ---- What the checks read, copied under the set lock ----------------------

struct RuleInfo {
    // Plain copy of one rule, so the checks need no lock once collect has returned.
    int id = 0;
    std::string name;
    int state = 0;
    int type = 0;
    int selection = 0;
    int hours = 0;
    // start and end are raw ticks of the rule's time range and are compared against the rule's
    // local now; endTime holds the same end for display.
    int64_t start = 0;
    int64_t end = 0;
    wk_time endTime{};
    int zoneOffset = 0; // seconds, as the rule list judges expiry
    std::vector<WkCameraKey> cameras;
    // -1 means the rule has no schedule; listId uses -1 the same way for a rule with no list.
    int scheduleId = -1;
    int listId = -1;
    std::vector<std::pair<int, int>> exceptionMinutes; // first and last minute
};

struct ScheduleInfo {
    std::string name;
    // day, first minute, last minute, in key order
    std::vector<std::tuple<int, int, int>> ranges;
};

// Holds only dates that exist in the calendar, because collect drops the others before computing
// day numbers.
struct ListInfo {
    std::string name;
    bool isHoliday = true;
    std::vector<int64_t> days; // day numbers of the calendar dates, ascending
};

struct ServerInfo {
    std::string name;
    // When connectFailed is set, channels is not consulted: that server's cameras count neither as
    // absent nor as present.
    bool connectFailed = false;
    std::set<int> channels;
};

// The maps are keyed by id, so loops over them run in ascending id order.
struct Data {
    std::vector<RuleInfo> rules; // id order
    std::map<int, ScheduleInfo> schedules;
    std::map<int, ListInfo> lists;
    std::map<int, ServerInfo> servers;
};

// Minute of the day; for example, hour 13 and minute 30 give 810.
int minute_of(int hour, int minute)
{
    return hour * 60 + minute;
}

// Must run with the set locked, as Check ensures, because it reads the live rule, schedule, list
// and server objects.
Data collect(CAmsAlarmSuspensionRules &set)
{
    Data data;
    std::vector<CAlarmSuspensionRule *> rules;
    set.CollectRules(rules);
    for (const CAlarmSuspensionRule *rule : rules) {
        RuleInfo r;
        r.id = rule->GetId();
        r.name = rule->GetName();
        r.state = rule->GetState();
        r.type = rule->GetTimeType();
        r.selection = rule->GetTimeZoneSelection();
        r.hours = rule->GetHours();
        r.start = static_cast<int64_t>(rule->GetTimeRange().GetStart().ticks);
        r.end = static_cast<int64_t>(rule->GetTimeRange().GetEnd().ticks);
        r.endTime = rule->GetTimeRange().GetEnd();
        r.zoneOffset = set.RuleZoneOffset(*rule);
        r.cameras.assign(rule->GetCameras().begin(), rule->GetCameras().end());
        if (const CWKSchedule *schedule = rule->GetSchedule())
            r.scheduleId = schedule->GetId();
        if (const CHolidayExceptionList *list = rule->GetDateList())
            r.listId = list->GetId();
        for (const CWKTimeOfDayRange &range : rule->GetExceptionTimeRanges())
            r.exceptionMinutes.emplace_back(minute_of(range.GetStartHour(), range.GetStartMinute()),
                                            minute_of(range.GetEndHour(), range.GetEndMinute()));
        data.rules.push_back(std::move(r));
    }

    std::map<int, CWKSchedule *> schedules;
    set.CollectSchedules(schedules);
    for (const auto &[id, schedule] : schedules) {
        ScheduleInfo &s = data.schedules[id];
        s.name = schedule->GetName();
        for (const CWKTimeOfDayRange &range : schedule->GetTimeRanges())
            s.ranges.emplace_back(range.GetDayOfWeek(), minute_of(range.GetStartHour(), range.GetStartMinute()),
                                  minute_of(range.GetEndHour(), range.GetEndMinute()));
    }
    std::map<int, CHolidayExceptionList *> lists;
    set.CollectDateLists(lists);
    for (const auto &[id, list] : lists) {
        ListInfo &l = data.lists[id];
        l.name = list->GetName();
        l.isHoliday = list->IsHoliday();
        for (const auto &[date, description] : list->GetDates()) {
            const int y = date.GetYear(), m = date.GetMonth(), d = date.GetDay();
            // A date such as day 30 of month 2, or any date in month 13, is skipped, so only real
            // days get a day number.
            if (m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m))
                l.days.push_back(DaysFromCivil(y, m, d));
        }
        // Sorted so that back() is the last listed date, which the schedule and exception checks
        // rely on.
        std::sort(l.days.begin(), l.days.end());
    }

    CAmsAlarmSuspensionRuleServerMapIterator servers(set.GetServerMap());
    for (CAmsAlarmSuspensionRuleServer *server = servers.First(); server; server = servers.Next()) {
        ServerInfo &s = data.servers[server->GetServerId()];
        s.name = server->GetName();
        s.connectFailed = server->IsConnectFailed();
        // Only the channel numbers are kept; the camera objects themselves are not read.
        for (const auto &[channel, camera] : server->GetCameras())
            s.channels.insert(channel);
    }
    return data;
}

// ---- Texts -------------------------------------------------------------------

struct KindEntry {
    WkFindingKind kind;
    WkFindingSeverity severity;
    WkFindingObject object;
    const char *code;
    const char *text;
};

// One entry per finding kind: its default severity, the kind of object its id refers to, a stable
// code, and a text whose %name% placeholders fill replaces.
const KindEntry kKinds[] = {
    {WkFindingKind::RuleExpired, WkFindingSeverity::Warning, WkFindingObject::Rule, "rule-expired",
     "Rule \"%rule%\" is enabled but its time ended on %end%: it suspends nothing any more."},
    {WkFindingKind::RuleExpiresSoon, WkFindingSeverity::Info, WkFindingObject::Rule, "rule-expires-soon",
     "Rule \"%rule%\" ends on %end%, within %hours% hours."},
    {WkFindingKind::EmptySchedule, WkFindingSeverity::Error, WkFindingObject::Rule, "schedule-empty",
     "Rule \"%rule%\" follows schedule \"%schedule%\", which has no time range: it never suspends anything."},
    {WkFindingKind::HolidayOnlySchedule, WkFindingSeverity::Error, WkFindingObject::Rule, "holiday-times-only",
     "Rule \"%rule%\" follows schedule \"%schedule%\", which has times on holidays only, and the rule has no "
     "holiday to come: it never suspends anything."},
    {WkFindingKind::ExceptionDatesPast, WkFindingSeverity::Error, WkFindingObject::Rule, "exception-dates-past",
     "Rule \"%rule%\" uses exception list \"%list%\", which has no date from %today% on: it never suspends "
     "anything again."},
    {WkFindingKind::CamerasAbsent, WkFindingSeverity::Error, WkFindingObject::Rule, "cameras-absent",
     "None of the %count% cameras of rule \"%rule%\" exists any more (deleted cameras or servers): it never "
     "suspends anything."},
    {WkFindingKind::SomeCamerasAbsent, WkFindingSeverity::Info, WkFindingObject::Rule, "some-cameras-absent",
     "%count% of the %total% cameras of rule \"%rule%\" do not exist any more (deleted cameras or servers)."},
    {WkFindingKind::UnreachableServer, WkFindingSeverity::Warning, WkFindingObject::Rule, "server-unreachable",
     "Rule \"%rule%\" names cameras of Izo server \"%server%\", which the AMS cannot reach."},
    {WkFindingKind::DuplicateRule, WkFindingSeverity::Warning, WkFindingObject::Rule, "rule-duplicate",
     "Rule \"%rule%\" duplicates rule \"%other%\": the same time and the same cameras."},
    {WkFindingKind::CoveredRule, WkFindingSeverity::Info, WkFindingObject::Rule, "rule-covered",
     "Rule \"%rule%\" suspends nothing that rule \"%other%\" does not suspend as well on the same cameras in the "
     "next %days% days."},
    {WkFindingKind::UnusedSchedule, WkFindingSeverity::Info, WkFindingObject::Schedule, "schedule-unused",
     "Schedule \"%schedule%\" is used by no rule."},
    {WkFindingKind::UnusedDateList, WkFindingSeverity::Info, WkFindingObject::DateList, "list-unused",
     "List \"%list%\" is used by no rule."},
    {WkFindingKind::SimilarRuleNames, WkFindingSeverity::Warning, WkFindingObject::Rule, "rule-names-similar",
     "The names of rule \"%name%\" and rule \"%other%\" differ only by letter case or spaces."},
    {WkFindingKind::SimilarScheduleNames, WkFindingSeverity::Warning, WkFindingObject::Schedule,
     "schedule-names-similar",
     "The names of schedule \"%name%\" and schedule \"%other%\" differ only by letter case or spaces."},
    {WkFindingKind::SimilarDateListNames, WkFindingSeverity::Warning, WkFindingObject::DateList, "list-names-similar",
     "The names of list \"%name%\" and list \"%other%\" differ only by letter case or spaces."},
};

// Linear search of kKinds; a kind without an entry gets the first entry.
const KindEntry &entry_of(WkFindingKind kind)
{
    for (const KindEntry &e : kKinds)
        if (e.kind == kind)
            return e;
    return kKinds[0];
}

// Replaces each %name% whose name is in args with its value. A % with no closing %, or whose name
// is not in args, is copied as text and the scan resumes right after it, so its closing % may open
// a new placeholder. Example: "%x%rule%" with rule = "A" gives "%xA".
std::string fill(const std::string &text, const std::vector<std::pair<std::string, std::string>> &args)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '%') {
            const size_t close = text.find('%', i + 1);
            if (close != std::string::npos) {
                const std::string name = text.substr(i + 1, close - i - 1);
                auto it = std::find_if(args.begin(), args.end(), [&](const auto &a) { return a.first == name; });
                if (it != args.end()) {
                    out += it->second;
                    i = close + 1;
                    continue;
                }
            }
        }
        out += text[i++];
    }
    return out;
}

// text keeps the raw template and args keeps the values, so a client can render its own wording;
// message is the template filled once here.
WkRuleFinding make_finding(WkFindingKind kind, int id, int otherId,
                           std::vector<std::pair<std::string, std::string>> args)
{
    const KindEntry &e = entry_of(kind);
    WkRuleFinding f;
    f.severity = e.severity;
    f.kind = kind;
    f.object = e.object;
    f.id = id;
    f.otherId = otherId;
    f.code = e.code;
    f.text = e.text;
    f.message = fill(f.text, args);
    f.args = std::move(args);
    return f;
}

// Zero-padded minute precision; for example, hour 9 and minute 5 end the text with "09:05".
std::string time_text(const wk_time &t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
    return text;
}

// Turns a day number, as made by DaysFromCivil, back into year-month-day text.
std::string date_text(int64_t days)
{
    const Date d = CivilFromDays(days);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(d.year), d.month, d.day);
    return text;
}

// ---- Names -------------------------------------------------------------------

// Decodes one UTF-8 sequence; false for a malformed one.
bool decode_utf8(const std::string &text, size_t &pos, char32_t &cp)
{
    // The lead byte gives the sequence length and the first payload bits. For example, 0xC3 0xA9
    // gives (0x03 << 6) | 0x29 = 0xE9.
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    int extra;
    if (c < 0x80) {
        cp = c;
        extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
        cp = c & 0x1F;
        extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
        cp = c & 0x0F;
        extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
        cp = c & 0x07;
        extra = 3;
    } else {
        return false;
    }
    // A sequence cut short by the end of the text fails, and on every failure pos is left where it
    // was, so name_key can copy from there.
    if (pos + extra >= text.size())
        return false;
    for (int i = 1; i <= extra; ++i) {
        const unsigned char cc = static_cast<unsigned char>(text[pos + i]);
        if ((cc & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (cc & 0x3F);
    }
    pos += extra + 1;
    return true;
}

// Inverse of decode_utf8 for one code point, writing one to four bytes depending on its size.
void encode_utf8(char32_t cp, std::string &out)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Case mapping of the C.UTF-8 locale, whatever the process locale is: names
// must fold the same way for every user.
locale_t utf8_ctype()
{
    // Created once on first use. When newlocale fails it is null, and the callers fall back to the
    // process locale's wide-character functions.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

bool is_space(char32_t cp)
{
    // These three no-break spaces count as spaces whatever the locale reports, so names joined by
    // them fold like names with ordinary spaces.
    if (cp == 0xA0 || cp == 0x2007 || cp == 0x202F)
        return true;
    const locale_t locale = utf8_ctype();
    return locale ? ::iswspace_l(static_cast<wint_t>(cp), locale) : std::iswspace(static_cast<wint_t>(cp));
}

// Lower case after upper case, so that "ς", "σ" and "Σ" fold alike.
char32_t fold(char32_t cp)
{
    const locale_t locale = utf8_ctype();
    // Without the locale, only the process locale's lower-casing is applied.
    if (!locale)
        return static_cast<char32_t>(std::towlower(static_cast<wint_t>(cp)));
    return static_cast<char32_t>(::towlower_l(::towupper_l(static_cast<wint_t>(cp), locale), locale));
}

// The name without its spaces and folded to lower case. From the first byte
// that is not UTF-8 on, the rest is kept byte for byte, as the console's
// case-blind name lookups compare it.
std::string name_key(const std::string &name)
{
    // Example: "Night Shift" and "night  shift" both give "nightshift".
    std::string out;
    size_t pos = 0;
    while (pos < name.size()) {
        char32_t cp;
        const size_t before = pos;
        if (!decode_utf8(name, pos, cp)) {
            out.append(name, before, std::string::npos);
            break;
        }
        if (!is_space(cp))
            encode_utf8(fold(cp), out);
    }
    return out;
}

template <class Map>
void similar_names(const Map &items, WkFindingKind kind, std::vector<WkRuleFinding> &out)
{
    // The first name seen for each key becomes the reference. Each later name with the same key
    // yields one finding against it, with the later id as id and the first id as otherId. Three
    // names sharing one key give two findings, both against the first.
    std::map<std::string, std::pair<int, std::string>> first; // key -> first id and name
    for (const auto &[id, name] : items) {
        auto [it, inserted] = first.emplace(name_key(name), std::make_pair(id, name));
        if (!inserted)
            out.push_back(make_finding(kind, id, it->second.first, {{"name", name}, {"other", it->second.second}}));
    }
}

// ---- Time specifiers -----------------------------------------------------------

// Everything that decides when a rule suspends, as one comparable value:
// type, zone, and the times, schedule ranges, dates and times of day it uses.
std::vector<int64_t> time_key(const RuleInfo &r, const Data &data)
{
    // Starts with the type and the zone selection. Each list of values is preceded by its length,
    // so different lists cannot run together into the same sequence. -1 marks a schedule or list
    // id that was not found, and -2 marks a schedule rule without a list. Example: a schedule rule
    // with one range and no list gives {type, selection, 1, day, first, last, -2}.
    std::vector<int64_t> key{r.type, r.selection};
    const auto addList = [&](int listId) {
        auto it = data.lists.find(listId);
        key.push_back(it == data.lists.end() ? -1 : static_cast<int64_t>(it->second.days.size()));
        if (it != data.lists.end())
            key.insert(key.end(), it->second.days.begin(), it->second.days.end());
    };
    switch (r.type) {
    case WK_RULE_TIME_TYPE_HOURS:
        // An hours rule is compared by its start, its hour count and its end.
        key.insert(key.end(), {r.start, r.hours, r.end});
        break;
    case WK_RULE_TIME_TYPE_TIME_RANGE:
        key.insert(key.end(), {r.start, r.end});
        break;
    case WK_RULE_TIME_TYPE_SCHEDULE: {
        auto it = data.schedules.find(r.scheduleId);
        key.push_back(it == data.schedules.end() ? -1 : static_cast<int64_t>(it->second.ranges.size()));
        if (it != data.schedules.end())
            for (const auto &[day, first, last] : it->second.ranges)
                key.insert(key.end(), {day, first, last});
        if (r.listId >= 0)
            addList(r.listId);
        else
            key.push_back(-2);
        break;
    }
    // An exception rule is compared by its list's days and then by its time-of-day exceptions, in
    // their stored order.
    case WK_RULE_TIME_TYPE_EXCEPTION:
        addList(r.listId);
        for (const auto &[first, last] : r.exceptionMinutes)
            key.insert(key.end(), {first, last});
        break;
    // Other types are compared by type and selection alone.
    default:
        break;
    }
    return key;
}

using SpanList = std::vector<std::pair<uint64_t, uint64_t>>;

// Every instant of a is in b (both ascending and apart).
bool spans_within(const SpanList &a, const SpanList &b)
{
    // j only moves forward, because a b span ending at or before this a span's start cannot hold
    // it or any later a span. As b's spans are apart, each a span must fit inside a single one of
    // them. Example: a = {[10,20)} and b = {[0,15),[16,30)} stop at [0,15), which ends before 20,
    // so the result is false.
    size_t j = 0;
    for (const auto &[begin, end] : a) {
        while (j < b.size() && b[j].second <= begin)
            ++j;
        if (j == b.size() || b[j].first > begin || b[j].second < end)
            return false;
    }
    return true;
}

} // namespace

// ---- The checker -------------------------------------------------------------------

CRuleChecker::CRuleChecker(CAmsAlarmSuspensionRules &rules, const CWkClock &clock)
    : CRuleChecker(rules, clock, Options{})
{
}

CRuleChecker::CRuleChecker(CAmsAlarmSuspensionRules &rules, const CWkClock &clock, const Options &options)
    : m_rules(rules), m_clock(clock), m_options(options)
{
    // A negative notice becomes 0, which leaves only RuleExpired possible. coverageDays is forced
    // into 1..kMaxWindowDays, so 0 becomes 1.
    m_options.expiryNoticeHours = std::max(0, m_options.expiryNoticeHours);
    m_options.coverageDays = std::clamp(m_options.coverageDays, 1, CSuspensionTimeline::kMaxWindowDays);
}

// This is the table's severity; Check may still lower it to Info for a disabled rule.
WkFindingSeverity CRuleChecker::SeverityOf(WkFindingKind kind)
{
    return entry_of(kind).severity;
}

const char *CRuleChecker::CodeOf(WkFindingKind kind)
{
    return entry_of(kind).code;
}

const char *CRuleChecker::TextOf(WkFindingKind kind)
{
    return entry_of(kind).text;
}

std::vector<WkRuleFinding> CRuleChecker::Check() const
{
    Data data;
    std::unique_ptr<CSuspensionTimeline> timeline;
    {
        // One lock for both copies, so that they show the same set.
        CWkMutexLock lock(m_rules.GetLock());
        // If the lock cannot be taken, Check throws before anything is read.
        if (lock.status() != WK_OK)
            WK_SCHED_THROW(WK_BAD_PARAMETER, "CRuleChecker: unable to lock the rule set");
        data = collect(m_rules);
        timeline = std::make_unique<CSuspensionTimeline>(m_rules, m_clock);
    }
    // One now serves every check, and it is taken from the timeline.
    const wk_time now = timeline->Now();
    const int64_t nowTicks = static_cast<int64_t>(now.ticks);
    std::vector<WkRuleFinding> out;
    // These pointers into data.rules stay valid because the vector is not changed after collect.
    std::map<int, const RuleInfo *> byId;
    for (const RuleInfo &r : data.rules)
        byId[r.id] = &r;

    for (const RuleInfo &r : data.rules) {
        const std::string id = std::to_string(r.id);
        const bool timed = r.type == WK_RULE_TIME_TYPE_HOURS || r.type == WK_RULE_TIME_TYPE_TIME_RANGE;
        // The rule's local "now" as the rule list judges expiry: UTC minus the zone offset.
        const int64_t localNow = nowTicks - static_cast<int64_t>(r.zoneOffset) * kTicksPerSecond;

        if (r.state == WK_RULE_STATE_ENABLED && timed) {
            // Example with 24 notice hours: an end 5 hours after localNow gives RuleExpiresSoon,
            // and an end 1 hour before it gives RuleExpired. With 0 notice hours the second test
            // needs end <= localNow, which the first test already caught, so it never fires.
            if (r.end <= localNow) {
                out.push_back(make_finding(WkFindingKind::RuleExpired, r.id, 0,
                                           {{"rule", r.name}, {"end", time_text(r.endTime)}}));
            } else if (r.end <= localNow + m_options.expiryNoticeHours * 3600 * kTicksPerSecond) {
                out.push_back(make_finding(
                    WkFindingKind::RuleExpiresSoon, r.id, 0,
                    {{"rule", r.name},
                     {"end", time_text(r.endTime)},
                     {"hours", std::to_string(m_options.expiryNoticeHours)}}));
            }
        }
        // A rule the AMS has expired is done with; the rest concern rules that act or may act again.
        if (r.state == WK_RULE_STATE_EXPIRED)
            continue;

        // today is the rule's local day number, which can be compared directly with
        // ListInfo::days.
        const int64_t today = DayOfTicks(localNow);
        if (r.type == WK_RULE_TIME_TYPE_SCHEDULE && r.scheduleId >= 0) {
            auto schedule = data.schedules.find(r.scheduleId);
            if (schedule != data.schedules.end()) {
                const auto &ranges = schedule->second.ranges;
                // weekdays is true when some range has a day other than 7. A schedule with only
                // day-7 ranges can act only if its list still has a date from today on.
                const bool weekdays = std::any_of(ranges.begin(), ranges.end(),
                                                  [](const auto &range) { return std::get<0>(range) != 7; });
                auto list = data.lists.find(r.listId);
                // Because days is ascending, back() >= today means at least one listed date is
                // today or later. A missing or empty list gives false.
                const bool holidaysToCome = list != data.lists.end() && !list->second.days.empty() &&
                                            list->second.days.back() >= today;
                // An empty schedule is reported on its own; the day-7 test runs only for a
                // schedule with ranges.
                if (ranges.empty())
                    out.push_back(make_finding(WkFindingKind::EmptySchedule, r.id, 0,
                                               {{"rule", r.name}, {"schedule", schedule->second.name}}));
                else if (!weekdays && !holidaysToCome)
                    out.push_back(make_finding(WkFindingKind::HolidayOnlySchedule, r.id, 0,
                                               {{"rule", r.name}, {"schedule", schedule->second.name}}));
            }
        }
        if (r.type == WK_RULE_TIME_TYPE_EXCEPTION) {
            auto list = data.lists.find(r.listId);
            // A list that is not found gives no finding here. An empty list and a list whose last
            // date is before today are reported alike.
            if (list != data.lists.end() && (list->second.days.empty() || list->second.days.back() < today))
                out.push_back(make_finding(WkFindingKind::ExceptionDatesPast, r.id, 0,
                                           {{"rule", r.name},
                                            {"list", list->second.name},
                                            {"today", date_text(today)}}));
        }

        // Cameras against the directory. An empty directory has not been read
        // (or the AMS has no server): nothing can be told then.
        if (!data.servers.empty() && !r.cameras.empty()) {
            // Example: four cameras, with one on a server not in the directory, one on a channel
            // its server does not list, and two on a failed server, give absent = 2,
            // SomeCamerasAbsent "2 of the 4", and one UnreachableServer. Cameras on failed servers
            // still count in the total, so CamerasAbsent needs every camera to be found missing.
            int absent = 0;
            std::set<int> unreachable;
            for (const WkCameraKey &camera : r.cameras) {
                auto server = data.servers.find(camera.serverId);
                if (server == data.servers.end())
                    ++absent;
                else if (server->second.connectFailed)
                    unreachable.insert(camera.serverId); // its cameras are not listed: not absent
                else if (!server->second.channels.count(camera.channelId))
                    ++absent;
            }
            const std::string total = std::to_string(r.cameras.size());
            if (absent == static_cast<int>(r.cameras.size()))
                out.push_back(
                    make_finding(WkFindingKind::CamerasAbsent, r.id, 0, {{"rule", r.name}, {"count", total}}));
            else if (absent > 0)
                out.push_back(make_finding(WkFindingKind::SomeCamerasAbsent, r.id, 0,
                                           {{"rule", r.name}, {"count", std::to_string(absent)}, {"total", total}}));
            // otherId carries the server id. The server is present in data.servers because it was
            // found in the loop above.
            for (int server : unreachable)
                out.push_back(make_finding(WkFindingKind::UnreachableServer, r.id, server,
                                           {{"rule", r.name}, {"server", data.servers[server].name}}));
        }
    }

    // Duplicates: enabled rules with the same time specifier and the same cameras.
    std::map<std::pair<std::vector<int64_t>, std::vector<WkCameraKey>>, int> firstOf;
    std::set<std::pair<int, int>> duplicatePairs;
    // Only enabled rules with cameras take part. The first rule with a given time key and camera
    // list is the reference, and each later rule with the same pair is reported against it. Pairs
    // are stored as (reference id, later id) and looked up below as (smaller id, larger id).
    for (const RuleInfo &r : data.rules) {
        if (r.state != WK_RULE_STATE_ENABLED || r.cameras.empty())
            continue;
        auto [it, inserted] = firstOf.emplace(std::make_pair(time_key(r, data), r.cameras), r.id);
        if (inserted)
            continue;
        duplicatePairs.insert({it->second, r.id});
        out.push_back(make_finding(WkFindingKind::DuplicateRule, r.id, it->second,
                                   {{"rule", r.name}, {"other", byId[it->second]->name}}));
    }

    // Coverage: every instant a rule suspends one of its cameras in the
    // horizon, another rule naming all its cameras suspends it too. (A clock
    // outside the calendar gives no horizon; the other checks still stand.)
    wk_time horizonEnd{};
    // horizonEnd is now plus coverageDays days in milliseconds; for example, 7 days add 604800000
    // ms.
    wk_time_add_ms(&horizonEnd, &now, static_cast<int64_t>(m_options.coverageDays) * 86400000LL);
    std::unique_ptr<CSuspensionTimeline::CWindow> horizon;
    // The window may throw CWK_StatusMsg. In that case horizon stays null and only the coverage
    // check is skipped.
    try {
        horizon = std::make_unique<CSuspensionTimeline::CWindow>(*timeline, now, horizonEnd);
    } catch (const CWK_StatusMsg &) {
        WK_TRACE();
    }
    if (horizon) {
        CSuspensionTimeline::CWindow &window = *horizon;
        // The rule ids and their cameras here come from the timeline, not from data; both were
        // taken under the same lock.
        const std::vector<int> enabled = timeline->EnabledRuleIds();
        std::unordered_map<int, std::vector<WkCameraKey>> cameras;
        std::map<WkCameraKey, std::vector<int>> rulesOf;
        for (int id : enabled) {
            cameras[id] = timeline->RuleCameras(id);
            // rulesOf maps each camera to the enabled rules that name it.
            for (const WkCameraKey &c : cameras[id])
                rulesOf[c].push_back(id);
        }
        for (int a : enabled) {
            const std::vector<WkCameraKey> &mine = cameras[a];
            if (mine.empty())
                continue;
            // The candidates name the camera that has the fewest rules, and all the others.
            const std::vector<int> *fewest = nullptr;
            // A covering rule must name every camera of a, so it appears in every camera's list,
            // and scanning the shortest list loses no candidate. Example: a camera with five rules
            // and one with two give just those two candidates.
            for (const WkCameraKey &c : mine)
                if (!fewest || rulesOf[c].size() < fewest->size())
                    fewest = &rulesOf[c];
            bool anything = false, checked = false;
            for (int b : *fewest) {
                // A pair already reported as duplicates is not reported again as coverage.
                if (b == a || duplicatePairs.count({std::min(a, b), std::max(a, b)}))
                    continue;
                const std::vector<WkCameraKey> &theirs = cameras[b];
                // std::includes needs both camera lists in the same sorted order; b passes only if
                // it names all of a's cameras.
                if (!std::includes(theirs.begin(), theirs.end(), mine.begin(), mine.end()))
                    continue;
                // Whether a suspends anything in the horizon is computed once, and only when some
                // candidate passes the camera test.
                if (!checked) {
                    for (const WkCameraKey &c : mine)
                        anything = anything || !window.RuleSpans(a, c).empty();
                    checked = true;
                }
                if (!anything)
                    break; // suspends nothing in the horizon: not a matter of coverage
                // a counts as covered when, on each of its cameras, every one of its spans lies
                // inside b's spans on that camera.
                bool covered = true;
                for (const WkCameraKey &c : mine)
                    if (!spans_within(window.RuleSpans(a, c), window.RuleSpans(b, c))) {
                        covered = false;
                        break;
                    }
                if (!covered)
                    continue;
                // Two rules that cover each other: only the later one is redundant.
                if (b > a && theirs.size() == mine.size()) {
                    bool mutual = true;
                    for (const WkCameraKey &c : mine)
                        mutual = mutual && spans_within(window.RuleSpans(b, c), window.RuleSpans(a, c));
                    if (mutual)
                        continue;
                }
                out.push_back(make_finding(
                    WkFindingKind::CoveredRule, a, b,
                    {{"rule", byId[a]->name},
                     {"other", byId[b]->name},
                     {"days", std::to_string(m_options.coverageDays)}}));
                // At most one CoveredRule is reported per rule, against the first covering
                // candidate found.
                break;
            }
        }
    }

    // Schedules and lists no rule uses (rules of any state count).
    std::set<int> usedSchedules, usedLists;
    // A rule's schedule or list counts as used whatever the rule's state or type.
    for (const RuleInfo &r : data.rules) {
        if (r.scheduleId >= 0)
            usedSchedules.insert(r.scheduleId);
        if (r.listId >= 0)
            usedLists.insert(r.listId);
    }
    for (const auto &[id, schedule] : data.schedules)
        if (!usedSchedules.count(id))
            out.push_back(make_finding(WkFindingKind::UnusedSchedule, id, 0, {{"schedule", schedule.name}}));
    for (const auto &[id, list] : data.lists)
        if (!usedLists.count(id))
            out.push_back(make_finding(WkFindingKind::UnusedDateList, id, 0, {{"list", list.name}}));

    // Names the console's case-blind lookups cannot tell apart.
    std::map<int, std::string> ruleNames, scheduleNames, listNames;
    // Keyed by id, so similar_names reports each later id against the smallest id sharing its key.
    for (const RuleInfo &r : data.rules)
        ruleNames[r.id] = r.name;
    for (const auto &[id, schedule] : data.schedules)
        scheduleNames[id] = schedule.name;
    for (const auto &[id, list] : data.lists)
        listNames[id] = list.name;
    similar_names(ruleNames, WkFindingKind::SimilarRuleNames, out);
    similar_names(scheduleNames, WkFindingKind::SimilarScheduleNames, out);
    similar_names(listNames, WkFindingKind::SimilarDateListNames, out);

    // A disabled rule suspends nothing: what is wrong with it matters only
    // once it is enabled again, so its findings are information (a daily
    // check must not fail on a rule kept aside on purpose).
    std::set<int> disabled;
    for (const RuleInfo &r : data.rules)
        if (r.state == WK_RULE_STATE_DISABLED)
            disabled.insert(r.id);
    // Only findings whose id refers to a rule are lowered; schedule and list findings keep their
    // severity.
    for (WkRuleFinding &f : out)
        if (f.object == WkFindingObject::Rule && disabled.count(f.id))
            f.severity = WkFindingSeverity::Info;

    // Ordered by severity, then kind, then id, then otherId, following the enums' declared order.
    std::sort(out.begin(), out.end(), [](const WkRuleFinding &x, const WkRuleFinding &y) {
        return std::tie(x.severity, x.kind, x.id, x.otherId) < std::tie(y.severity, y.kind, y.id, y.otherId);
    });
    return out;
}
