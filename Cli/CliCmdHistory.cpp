// The journal of changes on the command line: history lists its entries,
// undo gives back what an entry changed (a deleted object created again, a
// changed one changed back, a created one deleted), after the same checks
// and plan as an import.
//
// Every change command writes the journal (--journal FILE, by default
// journal.db in the state folder) through the observer that CliJournalInstall
// puts in place for the run.
#include "CCliAms.h"
#include "CJournal.h"
#include "CJournalRecorder.h"
#include "CliCommands.h"
#include "COrvAmsClient.h"
#include "ExApply.h"
#include "ExPlan.h"
#include "ExSession.h"
#include "ExSite.h"
#include "JournalObjects.h"
#include "JournalUndo.h"
#include "OrvDbPropRequests.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <ctime>
#include <limits>

namespace {

// A blank --journal path is refused as a usage error before any file is touched; otherwise the
// CJournal is built on that path and handed to the caller, who owns it through the returned
// pointer.
std::unique_ptr<CJournal> OpenJournal(const CliContext &context)
{
    if (context.journal.empty())
        CliUsageError(WK_MSG_CLI_MISSING_ARGUMENT, {wk_arg_string("name", "--journal")});
    try {
        return std::make_unique<CJournal>(context.journal);
    } catch (const CJournalError &e) {
        // A CJournalError raised while opening becomes a usage exit that carries the journal's own
        // reason text, so it is reported like a bad argument instead of escaping as a raw
        // exception.
        throw CCliError(CLI_EXIT_USAGE, CliMsg(WK_MSG_JOURNAL_UNAVAILABLE, {wk_arg_string("reason", e.what())}));
    }
}

// "YYYY-MM-DD" (midnight) or "YYYY-MM-DD HH:MM" (or with a T), UTC.
int64_t ParseSince(const std::string &text)
{
    // sscanf returns how many fields matched. A bare date gives 3, and the length check of 10
    // refuses anything after it: a trailing space or letter would make n equal 4. A date, one
    // separator character, hours and minutes give 6. Any text after the minutes fills rest and
    // makes n equal 7, which is refused.
    struct tm t {};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    char separator = ' ';
    char rest = 0;
    const int n = sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d%c", &year, &month, &day, &separator, &hour, &minute, &rest);
    // The separator is read as any character, so it is checked here: only a space or 'T' may join
    // the date and the time.
    const bool ok = (n == 3 && text.size() == 10) || (n == 6 && (separator == ' ' || separator == 'T'));
    // Month, day, hour and minute are bounded here. Years before 1970 are refused, so the count of
    // milliseconds computed below is never negative.
    if (!ok || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || year < 1970)
        CliUsageError(WK_MSG_JOURNAL_BAD_DATE, {wk_arg_string("value", text.c_str())});
    // struct tm counts years from 1900 and months from 0, so the parsed calendar values are
    // shifted before timegm reads them.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // timegm reads the fields as UTC and returns seconds since the epoch; times 1000 gives the
    // milliseconds of sinceMs and of entry times, e.g. one hour after the epoch is 3600 s, so
    // 3600000 ms.
    return static_cast<int64_t>(timegm(&t)) * 1000;
}

// Turns an entry's millisecond time back into UTC text with a trailing Z. The division drops the
// milliseconds, so 1500 ms prints as one second past the epoch. The 32-byte buffer holds the 20
// characters of this format.
std::string TimeText(int64_t ms)
{
    const time_t seconds = static_cast<time_t>(ms / 1000);
    struct tm t {};
    gmtime_r(&seconds, &t);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &t);
    return text;
}

// An empty before or after text becomes JSON null instead of being parsed. The false argument of
// parse turns off parse exceptions, so stored text that is not valid JSON does not abort the
// listing.
CliJson JsonOrNull(const std::string &text)
{
    return text.empty() ? CliJson() : CliJson::parse(text, nullptr, false);
}

// These are the only --kind values History accepts, in the order the error message lists them;
// kJournalDbKind is the same word Undo compares entry kinds with.
const char *const kKinds[] = {"izoServers", "ackStates", "users", "lists", "schedules", "rules", kJournalDbKind};

// Builds a JournalFilter from the options, reads the matching entries in one call and prints one
// row per entry. Every row carries objectId, before and after, but the column list below leaves
// them out; the help text names JSON output for them.
int History(CliContext &context, const CliArgs &args)
{
    JournalFilter filter;
    // Without --since, sinceMs keeps its default value.
    if (std::optional<std::string> since = args.Find("--since"))
        filter.sinceMs = ParseSince(*since);
    filter.kind = args.Get("--kind");
    // An empty kind means no kind filter. A non-empty one must equal one of kKinds exactly, letter
    // case included.
    if (!filter.kind.empty() &&
        std::none_of(std::begin(kKinds), std::end(kKinds), [&](const char *k) { return filter.kind == k; })) {
        std::string choices;
        for (const char *k : kKinds)
            choices += (choices.empty() ? "" : ", ") + std::string(k);
        CliUsageError(WK_MSG_CLI_BAD_CHOICE, {wk_arg_string("option", "--kind"),
                                              wk_arg_string("value", filter.kind.c_str()),
                                              wk_arg_string("choices", choices.c_str())});
    }
    filter.name = args.Get("--name");
    filter.ams = args.Get("--ams");
    // --limit must lie between 1 and 1000000; when the option is absent, value_or gives 0 and the
    // filter gets 0.
    filter.limit = static_cast<size_t>(args.Int("--limit", 1, 1000000).value_or(0));
    std::vector<JournalEntry> entries;
    try {
        // The journal is open only for this statement: the temporary pointer destroys it once List
        // has returned its entries by value.
        entries = OpenJournal(context)->List(filter);
    } catch (const CJournalError &e) {
        // Failures of List are reported the same way as failures to open the journal.
        throw CCliError(CLI_EXIT_USAGE, CliMsg(WK_MSG_JOURNAL_UNAVAILABLE, {wk_arg_string("reason", e.what())}));
    }
    CliJson rows = CliJson::array();
    for (const JournalEntry &e : entries)
        rows.push_back({{"id", e.id},
                        {"time", TimeText(e.timeMs)},
                        {"ams", e.ams},
                        {"user", e.user},
                        {"operation", e.operation},
                        {"kind", e.kind},
                        {"objectId", e.objectId},
                        {"name", e.name},
                        {"outcome", JournalOutcomeWord(e.outcome)},
                        {"reason", e.reason},
                        {"before", JsonOrNull(e.before)},
                        {"after", JsonOrNull(e.after)}});
    CliPrintRows(context, rows,
                 {{"Id", "id"},
                  {"Time", "time"},
                  {"AMS", "ams"},
                  {"User", "user"},
                  {"Operation", "operation"},
                  {"Kind", "kind"},
                  {"Name", "name"},
                  {"Outcome", "outcome"},
                  {"Reason", "reason"}});
    return CLI_EXIT_OK;
}

// ---- undo ----------------------------------------------------------------------------------

[[noreturn]] void CannotUndo(int64_t id, const std::string &reason, int exitStatus = CLI_EXIT_REFUSED)
{
    // Every refusal to undo names the entry id and a reason. The exit status defaults to
    // CLI_EXIT_REFUSED, and [[noreturn]] lets callers treat the call as the end of their path.
    throw CCliError(exitStatus, CliMsg(WK_MSG_JOURNAL_CANNOT_UNDO,
                                       {wk_arg_string("id", std::to_string(id).c_str()),
                                        wk_arg_string("reason", reason.c_str())}));
}

// The request that a direct undo sends; the site's objects stand for the AMS's.
OrvRequest DirectRequest(const JournalUndoPlan &plan, const JournalEntry &entry, CAmsAlarmSuspensionRules &set)
{
    using Action = JournalUndoPlan::Action;
    // Undo calls this only when the plan's action is not Import. Server restore, server delete and
    // the database change map straight to their requests. Any other action falls through to a
    // delete chosen by the entry's kind. Each Get lookup is dereferenced directly, so the object
    // with plan.siteId must be in the set passed in.
    switch (plan.action) {
    case Action::RestoreServer: return Orv::RestoreIzoServer{plan.siteId};
    case Action::DeleteServer: return Orv::DeleteIzoServer{plan.siteId};
    case Action::SetDatabase: return Orv::SetDatabaseProperties{plan.database};
    default: break;
    }
    if (entry.kind == ExPartWord(ExPart::Lists))
        return Orv::DeleteHolidayList{*set.GetDateList(plan.siteId)};
    if (entry.kind == ExPartWord(ExPart::Schedules))
        return Orv::DeleteSchedule{*set.GetSchedule(plan.siteId)};
    // Every kind other than lists and schedules reaches this line, so the entry is sent as a rule
    // deletion.
    return Orv::DeleteRule{*set.GetRule(plan.siteId)};
}

// Builds one display row per item of the import plan; it is used only for the dry-run listing.
CliJson UndoPlanRows(const ExPlan &plan)
{
    CliJson rows = CliJson::array();
    for (const ExPlanItem &item : plan.items)
        rows.push_back({{"part", ExPartWord(item.part)},
                        {"name", item.name},
                        {"action", ExActionWord(item.action)},
                        {"details", item.DetailText()}});
    return rows;
}

// Undoes through the import machinery. The entry's bundle is planned against the site read earlier
// and checked, then applied over its own exchange session instead of the CCliAms connection that a
// direct undo uses.
int UndoByImport(CliContext &context, const JournalEntry &entry, JournalUndoPlan &plan, ExSite &site)
{
    const ExPlan imported = ExMakePlan(plan.bundle, site);
    // A conflict in the import plan refuses the whole undo before anything is sent, with or
    // without --force. --force is checked only against the journal plan's own conflict.
    for (const ExPlanItem &item : imported.items)
        if (item.action == ExAction::Conflict)
            CannotUndo(entry.id, item.conflict);
    const std::vector<CliColumn> columns = {
        {"Part", "part"}, {"Name", "name"}, {"Action", "action"}, {"Details", "details"}};
    // A dry run prints the plan and returns before any session is opened.
    if (context.dryRun) {
        CliPrintRows(context, UndoPlanRows(imported), columns);
        return CLI_EXIT_OK;
    }
    std::unique_ptr<CExSession> session;
    try {
        session = std::make_unique<CExSession>(context.connection.host, context.connection.port,
                                               context.connection.user, context.connection.password,
                                               context.Remaining());
        // The plan is applied only after logon completes; a refusal while connecting or logging on
        // becomes the connect exit status.
        session->WaitLoggedOn();
    } catch (const CExchangeRefusal &e) {
        throw CCliError(CLI_EXIT_CONNECT, e.what());
    }
    const ExReport report = ExApplyPlan(imported, plan.bundle, site, *session);
    // When the apply stopped, the text of the first refused item becomes the error. A stop with no
    // refused item falls through to the normal result listing.
    if (report.stopped)
        for (const ExItemResult &r : report.items)
            if (r.result == ExResult::Refused)
                throw CCliError(CLI_EXIT_REFUSED, r.text);
    CliJson results = CliJson::array();
    // report.items is read with the indices of imported.items, one result per plan item in the
    // same order. Only applied items become rows: "created" for a Create action and "changed"
    // otherwise.
    for (size_t i = 0; i < imported.items.size(); ++i)
        if (report.items[i].result == ExResult::Applied)
            results.push_back({{"id", report.items[i].id},
                               {"name", imported.items[i].name},
                               {"result", imported.items[i].action == ExAction::Create ? "created" : "changed"}});
    // --quiet drops the result table but leaves the exit status unchanged.
    if (!context.quiet)
        CliPrintRows(context, results, {{"Id", "id"}, {"Name", "name"}, {"Result", "result"}});
    return CLI_EXIT_OK;
}

// Reads the entry and checks that it belongs to the connected AMS. It then reads the current state
// of what the entry touched and asks JournalPlanUndo what to do. The undo runs through the import
// path or as one direct request, and the notes are written last.
int Undo(CliContext &context, const CliArgs &args)
{
    // ENTRY must be a whole number from 1 to the largest 32-bit int; the command table allows
    // exactly one positional.
    const int64_t id =
        CliParseInt("ENTRY", args.Positionals()[0], 1, std::numeric_limits<int32_t>::max());
    std::optional<JournalEntry> entry;
    try {
        entry = OpenJournal(context)->Get(id);
    } catch (const CJournalError &e) {
        throw CCliError(CLI_EXIT_USAGE, CliMsg(WK_MSG_JOURNAL_UNAVAILABLE, {wk_arg_string("reason", e.what())}));
    }
    // An unknown id is a usage error, not a refusal.
    if (!entry)
        CliUsageError(WK_MSG_JOURNAL_NO_ENTRY, {wk_arg_string("id", std::to_string(id).c_str())});
    const CliConnectionSettings &c = context.connection;
    // The current connection is rendered by CJournalRecorder::AmsOf, the same form the entry's ams
    // text is compared in. An entry from another AMS is refused before anything is read from the
    // server.
    if (entry->ams != CJournalRecorder::AmsOf(c.host, c.port))
        CliUsageError(WK_MSG_JOURNAL_OTHER_AMS, {wk_arg_string("id", std::to_string(id).c_str()),
                                                 wk_arg_string("ams", entry->ams.c_str())});

    // The site as the AMS holds it now.
    ExSite site;
    // Filled only for a database entry; every other entry leaves it empty and fills site instead.
    std::optional<COrvDatabaseProperties> database;
    {
        // A separate read connection that closes at the end of this block, before any change
        // session is opened.
        CCliAms reader(context, false);
        if (entry->kind == kJournalDbKind) {
            const std::string body = reader.Read({{"/getDatabaseProperties.xml", ""}}).front();
            COrvDatabaseProperties read;
            std::string error;
            // A nonzero result from the property parser means the answer could not be read, and
            // the parser's error text is reported.
            if (wk_orv_parse_dbprop_xml(body.data(), static_cast<int>(body.size()), &read, &error) != 0)
                CliUnreadable(error);
            database = read;
        } else {
            // Lists are read for every object kind. The entry's own part is added when its kind
            // word names one; ExPartOfWord gives nothing for other words.
            std::set<ExPart> parts = {ExPart::Lists};
            if (std::optional<ExPart> part = ExPartOfWord(entry->kind))
                parts.insert(*part);
            CliReadSite(reader, parts, site);
        }
    }
    // The plan decides everything below. A refusal stops the command, alreadyDone ends it with a
    // note and nothing sent, a conflict needs --force, and the action picks the path.
    JournalUndoPlan plan = JournalPlanUndo(*entry, site, database);
    if (!plan.refusal.empty())
        CannotUndo(id, plan.refusal);
    // Nothing is sent here. The empty result table keeps the output shape of a real undo, and
    // plan.notes and the "undone" note are both skipped.
    if (plan.alreadyDone) {
        context.Note(CliMsg(WK_MSG_JOURNAL_NOTHING_TO_UNDO, {wk_arg_string("name", entry->name.c_str()),
                                                             wk_arg_string("id", std::to_string(id).c_str())}));
        if (!context.quiet && !context.dryRun)
            CliPrintRows(context, CliJson::array(), {{"Id", "id"}, {"Name", "name"}, {"Result", "result"}});
        return CLI_EXIT_OK;
    }
    // The conflict text gets the --force hint on a second line.
    if (!plan.conflict.empty() && !args.Has("--force"))
        CannotUndo(id, plan.conflict + "\n" + CliMsg(WK_MSG_JOURNAL_FORCE_HINT));
    int status;
    if (plan.action == JournalUndoPlan::Action::Import) {
        status = UndoByImport(context, *entry, plan, site);
    } else {
        CCliAms ams(context, true);
        // The live set of the session names what the request holds, as the
        // journal writes it.
        ExCopyRuleSet(site.ruleSet, ams.RuleSet(), site.servers);
        CliJson results = CliJson::array();
        // RestoreServer is reported as "restored" and SetDatabase as "changed". Every other direct
        // action is a deletion and is reported as "deleted".
        const char *result = plan.action == JournalUndoPlan::Action::RestoreServer ? "restored"
                             : plan.action == JournalUndoPlan::Action::SetDatabase ? "changed"
                                                                                   : "deleted";
        // A row is added only when Change returns a value; otherwise the results stay empty.
        if (ams.Change(DirectRequest(plan, *entry, ams.RuleSet())))
            results.push_back({{"id", plan.siteId}, {"name", entry->name}, {"result", result}});
        CliPrintChangeResults(ams, results);
        status = CLI_EXIT_OK;
    }
    // The plan's notes follow the change. The final "undone" note is left out on a dry run.
    for (const std::string &note : plan.notes)
        context.Note(note);
    if (!context.dryRun)
        context.Note(CliMsg(WK_MSG_JOURNAL_UNDONE, {wk_arg_string("id", std::to_string(id).c_str())}));
    return status;
}

} // namespace

// Records changes to the journal while this object lives, but only for a change command that is
// not a dry run and has a journal path. The recorder becomes the process-wide write observer of
// COrvAmsClient, and it prints its own problems on the error stream with the program's prefix.
CliJournal::CliJournal(const CliContext &context, bool change)
{
    if (!change || context.dryRun || context.journal.empty())
        return;
    // The stream pointer is captured by value, so the callback does not reach back into context.
    FILE *err = context.err;
    m_recorder = std::make_unique<CJournalRecorder>(context.journal, [err](const std::string &text) {
        fprintf(err, "tarnwick-cli: %s\n", text.c_str());
    });
    COrvAmsClient::SetWriteObserver(m_recorder.get());
}

CliJournal::~CliJournal()
{
    // The observer is cleared only when this object installed one.
    if (m_recorder)
        COrvAmsClient::SetWriteObserver(nullptr);
}

// The default --journal path comes from CJournal.
std::string CliDefaultJournal() { return CJournal::DefaultPath(); }

// Each entry lists: name, subcommand, usage, help, options, the least and most positionals, a
// flag, and the handler. The flag is false for history and true for undo, as it is for every
// changing command in the rule set table.
std::vector<CliCommand> CliHistoryCommands()
{
    return {
        {"history",
         "",
         "[--since DATE] [--kind KIND] [--name TEXT] [--ams HOST:PORT] [--limit N]",
         "Lists the journal of changes, newest first: every change that the console or tarnwick-cli sent, when, "
         "to which AMS and as which user, the object before and after it (JSON output), and its outcome (done, "
         "refused, failed, or unknown when no answer came). DATE is YYYY-MM-DD or \"YYYY-MM-DD HH:MM\", UTC; "
         "KIND is izoServers, ackStates, users, lists, schedules, rules or dbProperties.",
         {{"--since", true, "DATE", "entries from then on"},
          {"--kind", true, "KIND", "entries of one kind of object"},
          {"--name", true, "TEXT", "entries whose name holds the text (letter case ignored)"},
          {"--ams", true, "HOST:PORT", "entries of one AMS"},
          {"--limit", true, "N", "the newest N entries"}},
         0,
         0,
         false,
         History},
        {"undo",
         "",
         "ENTRY [--dry-run] [--force]",
         "Undoes a journal entry on its AMS: a deleted list, schedule or rule is created again (with its schedule "
         "and list, by name), a deleted Izo server restored, a changed object changed back, a created one "
         "deleted. The plan is checked as an import's; an object changed on the AMS since the entry is a "
         "conflict and is left alone unless --force is given. Passwords are never in the journal: they are not "
         "restored.",
         {{"--force", false, nullptr, "overwrite an object changed since the entry"}},
         1,
         1,
         true,
         Undo},
    };
}
