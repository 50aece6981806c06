// timeline: when the alarms of a camera, an Izo server or the whole system
// are suspended over a window of days, and by which rules, from the rule
// set's own evaluation (CSuspensionTimeline). check: the rule checker's
// findings, exit status 1 when one of them is an error (for cron jobs).
#include "CCliAms.h"
#include "CRuleChecker.h"
#include "CSuspensionTimeline.h"
#include "CWK_StatusMsg.h"
#include "CliCommands.h"
#include "CliRuleSet.h"
#include "CliSchedule.h"
#include "wk_status.h"
#include "wk_text.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>

namespace {

// Used when --days is absent; the window then covers a week.
constexpr int kDefaultDays = 7;

// The first instant of the window: --from as a date (midnight) or a date
// with a time, in UTC; now, to the minute, without it.
wk_time WindowStart(const CliArgs &args)
{
    std::optional<std::string> text = args.Find("--from");
    // Without --from, the window starts at the current UTC minute, with seconds and below set to
    // zero.
    if (!text) {
        wk_time now{};
        wk_time_now_utc(&now);
        wk_time start{};
        wk_time_init_full(&start, now.year, now.month, now.day, now.hour, now.minute, 0, 0);
        return start;
    }
    // A ten-character value is read as a date alone and starts at midnight UTC; any other length
    // goes to CliParseDateTime.
    if (text->size() == 10) {
        const CWKDate date = CliParseDate(*text);
        wk_time start{};
        wk_time_init_full(&start, date.GetYear(), date.GetMonth(), date.GetDay(), 0, 0, 0, 0);
        return start;
    }
    return CliParseDateTime("--from", *text);
}

std::string UtcText(const wk_time &t) { return CliTimeText(t) + "Z"; }

// Ids are checked against every server before any name is compared, so a server named "5" is never
// chosen when some server has id 5.
const CAmsAlarmSuspensionRuleServer *FindServer(CAmsAlarmSuspensionRules &set, const std::string &text)
{
    CAmsAlarmSuspensionRuleServerMapIterator it(set.GetServerMap());
    for (CAmsAlarmSuspensionRuleServer *s = it.First(); s; s = it.Next())
        if (std::to_string(s->GetServerId()) == text)
            return s;
    for (CAmsAlarmSuspensionRuleServer *s = it.First(); s; s = it.Next())
        if (wk_utf8_compare_nocase(s->GetName(), text) == 0)
            return s;
    return nullptr;
}

// [[noreturn]], so the callers go on only with a server that was found.
[[noreturn]] void ServerNotFound(const std::string &text)
{
    CliUsageError(WK_MSG_CLI_NOT_FOUND, {wk_arg_string("kind", CliWord(WK_MSG_ANALYTICS_SERVER).c_str()),
                                         wk_arg_string("name", text.c_str())});
}

// "SERVER/CAMERA": the server by id or name, the camera by channel number or
// name. A camera that the directory does not list may still be named by its
// number when its server is unreachable (its list is not known) or a rule
// names it; any other number is not a camera.
WkCameraKey ResolveCamera(CAmsAlarmSuspensionRules &set, const std::string &text)
{
    // The last slash splits the text, so "a/b/3" means server "a/b" and camera "3". "srv", "/3"
    // and "srv/" are rejected.
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == text.size())
        CliUsageError(WK_MSG_CLI_BAD_CAMERA, {wk_arg_string("value", text.c_str())});
    const std::string serverText = text.substr(0, slash);
    const std::string camera = text.substr(slash + 1);
    const CAmsAlarmSuspensionRuleServer *server = FindServer(set, serverText);
    if (!server)
        ServerNotFound(serverText);
    // A channel number is tried before camera names, so a camera named "2" on channel 7 cannot be
    // reached by the text "2" when channel 2 exists.
    for (const auto &[channel, c] : server->GetCameras())
        if (std::to_string(channel) == camera)
            return {server->GetServerId(), channel};
    for (const auto &[channel, c] : server->GetCameras())
        if (wk_utf8_compare_nocase(c->GetName(), camera) == 0)
            return {server->GetServerId(), channel};
    char *end = nullptr;
    const long channel = strtol(camera.c_str(), &end, 10);
    // The whole text must be digits, from 1 to INT32_MAX; "0", "-3" and "7a" fall through to the
    // not-found error.
    if (end && *end == 0 && channel > 0 && channel <= INT32_MAX) {
        const WkCameraKey key{server->GetServerId(), static_cast<int>(channel)};
        std::vector<CAlarmSuspensionRule *> rules;
        set.CollectRules(rules);
        if (server->IsConnectFailed() ||
            std::any_of(rules.begin(), rules.end(), [&](const CAlarmSuspensionRule *r) { return r->HasCameraKey(key); }))
            return key;
    }
    CliUsageError(WK_MSG_CLI_CAMERA_NOT_FOUND,
                  {wk_arg_string("camera", camera.c_str()), wk_arg_string("server", server->GetName().c_str())});
}

// No interval is empty, and two that meet with the same rules (and the
// same number of cameras) are one: where a rule ends as another begins, an
// interval of no length can come out of the evaluation.
template <class Interval, class Same> std::vector<Interval> Tidy(const std::vector<Interval> &in, Same &&same)
{
    std::vector<Interval> out;
    for (const Interval &i : in) {
        // An interval whose begin is not before its end is dropped.
        if (!wk_time_earlier(&i.begin, &i.end))
            continue;
        // Merges when the next interval starts at or before the last one's end and `same` holds.
        // For example, [10:00,12:00) with rules {1} and [12:00,14:00) with rules {1} become
        // [10:00,14:00).
        if (!out.empty() && !wk_time_earlier(&out.back().end, &i.begin) && same(out.back(), i)) {
            out.back().end = i.end;
            continue;
        }
        out.push_back(i);
    }
    return out;
}

CliJson RuleRefs(const std::vector<int> &ids, const std::map<int, std::string> &names)
{
    CliJson refs = CliJson::array();
    for (int id : ids) {
        auto it = names.find(id);
        // A rule id that is not in the name map gets an empty name instead of failing.
        refs.push_back({{"id", id}, {"name", it != names.end() ? it->second : std::string()}});
    }
    return refs;
}

std::string RuleNamesText(const CliJson &refs)
{
    std::string text;
    for (const CliJson &ref : refs)
        text += (text.empty() ? "" : "; ") + ref["name"].get<std::string>();
    return text;
}

int Timeline(CliContext &context, const CliArgs &args)
{
    // Exactly one of the three scopes must be given; none, or two, is a usage error.
    const int scopes = int(args.Has("--camera")) + int(args.Has("--server")) + int(args.Has("--system"));
    if (scopes != 1)
        CliUsageError(WK_MSG_CLI_MISSING_ARGUMENT, {wk_arg_string("name", "--camera S/C | --server S | --system")});
    // Values outside 1 to kMaxWindowDays are left to args.Int; without --days the window is 7
    // days.
    const int days =
        static_cast<int>(args.Int("--days", 1, CSuspensionTimeline::kMaxWindowDays).value_or(kDefaultDays));
    const wk_time from = WindowStart(args);
    wk_time to{};
    // The end is from plus days whole days in ticks; for example, 7 days adds 7 *
    // WK_TICKS_PER_DAY.
    wk_time_from_int64(&to, from.ticks + static_cast<uint64_t>(days) * WK_TICKS_PER_DAY);
    // An end that is not a valid time, or lies past year 9998, is blamed on --from, which is the
    // only input that can push it there.
    if (!wk_time_is_valid(&to) || to.year > 9998)
        CliUsageError(WK_MSG_CLI_BAD_DATE_TIME,
                      {wk_arg_string("option", "--from"), wk_arg_string("value", args.Get("--from").c_str())});

    CCliAms ams(context, false);
    CliRuleSetParts parts;
    parts.rules = parts.directory = parts.zones = true;
    CliReadRuleSetParts(ams, parts);
    CAmsAlarmSuspensionRules &set = ams.RuleSet();

    std::map<int, std::string> ruleNames;
    CliJson scope;
    WkCameraKey camera{};
    int serverId = 0;
    {
        // Rule names are collected and the scope is resolved under the lock; the timeline is built
        // after the lock is released.
        CWkMutexLock lock(set.GetLock());
        std::vector<CAlarmSuspensionRule *> rules;
        set.CollectRules(rules);
        for (const CAlarmSuspensionRule *rule : rules)
            ruleNames[rule->GetId()] = rule->GetName();
        if (std::optional<std::string> text = args.Find("--camera")) {
            camera = ResolveCamera(set, *text);
            scope = {{"kind", "camera"}, {"serverId", camera.serverId}, {"channelId", camera.channelId}};
        } else if (std::optional<std::string> server = args.Find("--server")) {
            const CAmsAlarmSuspensionRuleServer *found = FindServer(set, *server);
            if (!found)
                ServerNotFound(*server);
            serverId = found->GetServerId();
            scope = {{"kind", "server"}, {"serverId", serverId}};
        } else {
            scope = {{"kind", "system"}};
        }
    }
    const CSuspensionTimeline timeline(set);
    // Notes from the timeline about the zones are passed on to the context before any output is
    // printed.
    for (const std::string &note : timeline.ZoneNotes())
        context.Note(note);

    CliJson intervals = CliJson::array();
    const std::string kind = scope["kind"].get<std::string>();
    if (kind == "camera") {
        for (const WkSuspensionInterval &i :
             Tidy(timeline.ForCamera(camera, from, to),
                  [](const WkSuspensionInterval &a, const WkSuspensionInterval &b) { return a.ruleIds == b.ruleIds; }))
            intervals.push_back(
                {{"begin", UtcText(i.begin)}, {"end", UtcText(i.end)}, {"rules", RuleRefs(i.ruleIds, ruleNames)}});
    } else {
        // The whole system's intervals carry no rules: thousands of rules at
        // once would make every line a list of thousands.
        const bool withRules = kind == "server";
        // Only the server scope asks for rules; the system scope uses ForSystem, and its rows
        // carry cameras alone.
        const WkGroupTimeline group = withRules ? timeline.ForServer(serverId, from, to, false, true)
                                                : timeline.ForSystem(from, to, false, false);
        // The scope records how many cameras the group covers, next to the intervals.
        scope["cameraCount"] = group.cameras.size();
        // Group intervals merge only when both the rules and the cameras are equal.
        const auto same = [](const WkGroupSuspensionInterval &a, const WkGroupSuspensionInterval &b) {
            return a.ruleIds == b.ruleIds && a.cameras == b.cameras;
        };
        for (const WkGroupSuspensionInterval &i : Tidy(group.intervals, same)) {
            CliJson row = {{"begin", UtcText(i.begin)}, {"end", UtcText(i.end)}, {"cameras", i.cameras}};
            if (withRules)
                row["rules"] = RuleRefs(i.ruleIds, ruleNames);
            intervals.push_back(std::move(row));
        }
    }

    if (context.format == CliFormat::Json) {
        CliPrintObject(context,
                       {{"scope", scope}, {"from", UtcText(from)}, {"to", UtcText(to)}, {"intervals", intervals}}, {});
        return CLI_EXIT_OK;
    }
    // A camera row has no cameras column, and a system row has no rules column.
    std::vector<CliColumn> columns = {{"Begin (UTC)", "begin"}, {"End (UTC)", "end"}};
    if (kind != "camera")
        columns.push_back({CliWord(WK_MSG_CAMERAS), "cameras"});
    if (kind != "system")
        columns.push_back({"Rules", "ruleNames"});
    // Rule names are joined into ruleNames only where a row has rules, which leaves the system
    // scope's rows untouched.
    for (CliJson &row : intervals)
        if (row.contains("rules"))
            row["ruleNames"] = RuleNamesText(row["rules"]);
    CliPrintRows(context, intervals, columns);
    return CLI_EXIT_OK;
}

// ---- check ------------------------------------------------------------------------------------

const char *SeverityWord(WkFindingSeverity severity)
{
    // Info falls through to "info", like any value that is not listed.
    switch (severity) {
    case WkFindingSeverity::Error: return "error";
    case WkFindingSeverity::Warning: return "warning";
    case WkFindingSeverity::Info: break;
    }
    return "info";
}

const char *ObjectWord(WkFindingObject object)
{
    // DateList falls through to "dateList", like any value that is not listed.
    switch (object) {
    case WkFindingObject::Rule: return "rule";
    case WkFindingObject::Schedule: return "schedule";
    case WkFindingObject::DateList: break;
    }
    return "dateList";
}

int Check(CliContext &context, const CliArgs &)
{
    CCliAms ams(context, false);
    CliRuleSetParts parts;
    parts.rules = parts.directory = parts.zones = true;
    CliReadRuleSetParts(ams, parts);
    const std::vector<WkRuleFinding> findings = CRuleChecker(ams.RuleSet()).Check();
    CliJson rows = CliJson::array();
    bool error = false;
    for (const WkRuleFinding &f : findings) {
        // Stays true once any finding is an error; the loop still goes on, so every finding is
        // printed.
        error = error || f.severity == WkFindingSeverity::Error;
        std::string message = f.message;
        const int kind = static_cast<int>(f.kind);
        // Kinds from RuleExpired to SimilarDateListNames are replaced by catalogue text; kinds
        // outside that range keep the checker's own message.
        if (kind >= static_cast<int>(WkFindingKind::RuleExpired) &&
            kind <= static_cast<int>(WkFindingKind::SimilarDateListNames)) {
            // The catalogue holds the kinds' texts in their order.
            std::vector<WkGuiArg> args;
            for (const auto &[name, value] : f.args)
                args.push_back(wk_arg_string(name.c_str(), value.c_str()));
            // Offset from the first finding message: a kind two past RuleExpired takes the message
            // id two past WK_MSG_FINDING_RULE_EXPIRED.
            message = CliMsg(WK_MSG_FINDING_RULE_EXPIRED + kind - static_cast<int>(WkFindingKind::RuleExpired), args);
        }
        rows.push_back({{"severity", SeverityWord(f.severity)},
                        {"code", f.code},
                        {"object", ObjectWord(f.object)},
                        {"id", f.id},
                        {"otherId", f.otherId},
                        {"message", message}});
    }
    CliPrintRows(context, rows, {{"Severity", "severity"}, {"Code", "code"}, {"Id", "id"}, {"Finding", "message"}});
    // Any error finding gives CLI_EXIT_REFUSED, even when it comes with warnings and info
    // findings.
    return error ? CLI_EXIT_REFUSED : CLI_EXIT_OK;
}

} // namespace

std::vector<CliCommand> CliTimelineCommands()
{
    return {
        {"timeline",
         "",
         "--camera SERVER/CAMERA|--server SERVER|--system [--from T] [--days N]",
         "Prints when alarms are suspended and by which rules: for a camera, an Izo server (the cameras "
         "suspended and the rules) or the whole system (the cameras suspended), from T (YYYY-MM-DD or "
         "\"YYYY-MM-DD HH:MM\", UTC; default now) for N days (1 to 366, default 7). Times are UTC.",
         {{"--camera", true, "SERVER/CAMERA", "one camera (camera name or number)"},
          {"--server", true, "SERVER", "every camera of an Izo server (name or id)"},
          {"--system", false, nullptr, "every camera of the system"},
          {"--from", true, "T", "the start, UTC (default: now)"},
          {"--days", true, "N", "the days shown (default 7)"}},
         0,
         0,
         false,
         Timeline},
        {"check",
         "",
         "",
         "Checks the rules, schedules and lists: expired and expiring rules, rules that never suspend anything, "
         "rules on unreachable servers, duplicate and covered rules, unused schedules and lists, names that "
         "differ only by case or spaces. Exit status 1 when a finding is an error.",
         {},
         0,
         0,
         false,
         Check},
    };
}
