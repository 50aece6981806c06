// The commands of import and export: a site's configuration as a bundle
// (export, import) and a holiday or exception list as an iCalendar or CSV
// file (lists import, lists export).
//
// The site is read without a session. An import plans first and logs on
// only when the plan has something to send, so that importing a bundle the
// AMS already holds sends no request at all.
#include "CAmsHolidayExceptionList.h"
#include "CCliAms.h"
#include "CliCommands.h"
#include "CliRuleSet.h"
#include "ExApply.h"
#include "ExDateFile.h"
#include "ExPlan.h"
#include "ExSession.h"
#include "ExSite.h"
#include "ExText.h"
#include "CliSettle.h"
#include "OrvAlarmStateRequests.h"
#include "OrvIzoRequests.h"
#include "OrvRecords.h"
#include "OrvUserRequests.h"
#include "wk_mutex.h"
#include "wk_text.h"

#include <map>

namespace {

// ---- shared ---------------------------------------------------------------------------------

// A bad file or a bad value of the user: a usage error, nothing was sent.
[[noreturn]] void BadInput(const CExchangeError &e) { throw CCliError(CLI_EXIT_USAGE, e.what()); }

// "-o FILE" (the parser hands single-dash words on as arguments): takes it
// out of the arguments. "--file FILE" says the same.
struct Arguments {
    // The words left after "-o FILE" is taken out, in their order.
    std::vector<std::string> positionals;
    // Set by "--file" and then by each "-o", so an "-o" beats "--file" and the last "-o" of
    // several wins.
    std::optional<std::string> file;
};
// Reads "--file" first, then walks the positionals and lifts each "-o" with the word after it. For
// example ["x", "-o", "a.json"] gives positionals ["x"] and file "a.json". An "-o" as the last
// word has no value and is a usage error.
Arguments SplitArguments(const CliArgs &args)
{
    Arguments split;
    split.file = args.Find("--file");
    const std::vector<std::string> &all = args.Positionals();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] == "-o") {
            if (i + 1 >= all.size())
                CliUsageError(WK_MSG_CLI_OPTION_NEEDS_VALUE, {wk_arg_string("option", "-o")});
            split.file = all[++i];
            continue;
        }
        split.positionals.push_back(all[i]);
    }
    return split;
}

// Reads one page and returns the first body that CCliAms::Read hands back.
std::string ReadPage(CCliAms &ams, const char *page) { return ams.Read({{page, ""}}).front(); }

// Reads what the parts need into a site of its own: the rule set with the
// directory and the time zones, the Izo server records (they name the
// cameras of deleted servers), and the optional records.
void ReadSite(CCliAms &ams, const std::set<ExPart> &parts, ExSite &site)
{
    // Recorded so the export and import code can tell which user this tool is logged on as.
    site.loggedOnUser = ams.Context().connection.user;
    // The Izo server list is read for every choice of parts, since ExCopyRuleSet below takes
    // site.servers to name cameras.
    std::string body = ReadPage(ams, "/getServerList.xml");
    std::string error;
    if (wk_orv_parse_izo_get_servers_xml(body.data(), static_cast<int>(body.size()), &site.servers, &error) != 0)
        CliUnreadable(error);
    // Acknowledgement states and users stay empty optionals unless asked for, so an unread part
    // can be told from a part read as empty.
    if (parts.count(ExPart::AckStates)) {
        body = ReadPage(ams, "/getAlarmAckStates.xml");
        site.ackStates.emplace();
        if (wk_orv_parse_ackstates_xml(body.data(), static_cast<int>(body.size()), &*site.ackStates, &error) != 0)
            CliUnreadable(error);
    }
    if (parts.count(ExPart::Users)) {
        body = ReadPage(ams, "/userList.xml");
        site.users.emplace();
        if (wk_orv_parse_userlist_xml(body.data(), static_cast<int>(body.size()), &*site.users, &error) != 0)
            CliUnreadable(error);
    }
    // Lists, schedules and rules all come from the rule set, so any one of them needs it read and
    // then copied into the site.
    if (parts.count(ExPart::Lists) || parts.count(ExPart::Schedules) || parts.count(ExPart::Rules)) {
        ReadRuleSet(ams, true, true);
        ExCopyRuleSet(ams.RuleSet(), site.ruleSet, site.servers);
    }
}

// The parts a bundle actually holds, so an import reads from the AMS only what its plan will
// compare.
std::set<ExPart> PartsOf(const ExBundle &bundle)
{
    std::set<ExPart> parts;
    for (ExPart part : kExAllParts)
        if (bundle.Has(part))
            parts.insert(part);
    return parts;
}

// ---- export ----------------------------------------------------------------------------------

std::set<ExPart> ParseOnly(const std::optional<std::string> &only)
{
    // Without --only, the export writes the default parts.
    if (!only)
        return kExDefaultParts;
    std::set<ExPart> parts;
    // The full list of part words, joined by ", ", is built only for the error message.
    std::string choices;
    for (ExPart part : kExAllParts)
        choices += (choices.empty() ? "" : ", ") + std::string(ExPartWord(part));
    size_t start = 0;
    // Splits on commas, and "<=" lets the word after a trailing comma be checked too.
    // "lists,rules" gives "lists" (start becomes 6), then "rules" (comma clamped to size 11, start
    // 12, loop ends). "lists," gives "lists" and then "", which goes to ExPartOfWord. Repeated
    // words collapse in the set.
    while (start <= only->size()) {
        const size_t comma = std::min(only->find(',', start), only->size());
        const std::string word = only->substr(start, comma - start);
        const std::optional<ExPart> part = ExPartOfWord(word);
        if (!part)
            throw CCliError(CLI_EXIT_USAGE, ExMsg(WK_MSG_EX_BAD_CHOICE, {wk_arg_string("path", "--only"),
                                                                         wk_arg_string("value", word.c_str()),
                                                                         wk_arg_string("choices", choices.c_str())}));
        parts.insert(*part);
        start = comma + 1;
    }
    return parts;
}

// Takes no positionals, reads the site without logging on, and writes one JSON bundle. Notes go to
// the context, so standard output ("-") carries only the JSON. A failed write is a usage error,
// because nothing was sent.
int Export(CliContext &context, const CliArgs &args)
{
    const Arguments split = SplitArguments(args);
    if (!split.positionals.empty())
        CliUsageError(WK_MSG_CLI_UNEXPECTED_ARGUMENT, {wk_arg_string("value", split.positionals[0].c_str())});
    const std::set<ExPart> parts = ParseOnly(args.Find("--only"));
    CCliAms ams(context, false);
    ExSite site;
    ReadSite(ams, parts, site);
    const ExExport exported = ExExportSite(site, parts);
    for (const std::string &warning : exported.warnings)
        context.Note(warning);
    for (const std::string &item : ExItemsWithInvalidText(exported.bundle))
        context.Note(CliMsg(WK_MSG_CLI_TEXT_MADE_SAFE, {wk_arg_string("object", item.c_str())}));
    const std::string path = split.file.value_or("-");
    try {
        ExWriteFile(path, ExBundleToJson(exported.bundle));
    } catch (const CExchangeError &e) {
        throw CCliError(CLI_EXIT_USAGE, e.what());
    }
    // The count note is given only for a real file, so it never mixes with JSON on standard
    // output.
    if (path != "-")
        context.Note(ExMsg(WK_MSG_EX_EXPORTED, {wk_arg_int("count", static_cast<int>(exported.Count())),
                                                wk_arg_string("file", path.c_str())}));
    return CLI_EXIT_OK;
}

// ---- import ----------------------------------------------------------------------------------

CliJson PlanRows(const ExPlan &plan)
{
    // One row per plan item, then one row per missing Izo server or camera. A missing row is named
    // by the camera text when there is a camera, otherwise by the server name. Its details end
    // with the rules that need it, joined by ", ".
    CliJson rows = CliJson::array();
    for (const ExPlanItem &item : plan.items)
        rows.push_back({{"part", ExPartWord(item.part)},
                        {"name", item.name},
                        {"action", ExActionWord(item.action)},
                        {"details", item.DetailText()}});
    for (const ExMissing &missing : plan.missing) {
        std::string rules;
        for (const std::string &r : missing.rules)
            rules += (rules.empty() ? "" : ", ") + r;
        rows.push_back({{"part", missing.camera ? "cameras" : "izoServers"},
                        {"name", missing.camera ? ExCameraText(*missing.camera) : missing.server},
                        {"action", "missing"},
                        {"details", missing.Text() + " (" + rules + ")"}});
    }
    return rows;
}

const std::vector<CliColumn> &PlanColumns()
{
    // Built once on first use, so CliWord runs only once per process.
    static const std::vector<CliColumn> columns = {{"Part", "part"},
                                                   {CliWord(WK_MSG_EX_COLUMN_ITEM), "name"},
                                                   {CliWord(WK_MSG_EX_COLUMN_ACTION), "action"},
                                                   {CliWord(WK_MSG_EX_COLUMN_DETAILS), "details"}};
    return columns;
}

// The import's session, which settles a lost answer by reading the AMS
// back, as every change of tarnwick-cli does.
class CCliImportSender : public IExSender {
public:
    // Holds references only: the context and the session must outlive the sender.
    CCliImportSender(const CliContext &context, CExSession &session) : m_context(context), m_session(session) {}
    // A lost answer is not taken as failed at once. CliSettle reads the AMS back with an exit
    // status of timeout for a timed-out send and of connect otherwise. A settle that ends as
    // unknown is rethrown as a loss with the first failure kind. Any other settle error becomes a
    // refusal, so ExApplyPlan sees only the exchange exception types.
    OrvCompletion Send(const OrvRequest &request) override
    {
        try {
            return m_session.Send(request);
        } catch (const CExchangeLost &e) {
            const int status = e.Failure() == ExFailure::TimedOut ? CLI_EXIT_TIMEOUT : CLI_EXIT_CONNECT;
            try {
                return CliSettle(m_context, request, status, e.what());
            } catch (const CCliError &settled) {
                if (settled.ExitStatus() == CLI_EXIT_UNKNOWN)
                    throw CExchangeLost(settled.what(), e.Failure());
                throw CExchangeRefusal(settled.what(), e.Failure());
            }
        }
    }

private:
    const CliContext &m_context;
    CExSession &m_session;
};

// The exit status an item's result calls for.
int ItemExitStatus(const ExItemResult &result)
{
    // An item fails when it is refused, unknown, or not sent with a text whose failure is not a
    // refusal; a NotSent without text counts as fine. Unknown maps to CLI_EXIT_UNKNOWN. The rest
    // map by failure kind, so a Refused result whose failure is ConnectionLost exits as a connect
    // error.
    const bool failed = result.result == ExResult::Refused || result.result == ExResult::Unknown ||
                        (result.result == ExResult::NotSent && !result.text.empty() &&
                         result.failure != ExFailure::Refused);
    if (!failed)
        return CLI_EXIT_OK;
    if (result.result == ExResult::Unknown)
        return CLI_EXIT_UNKNOWN;
    switch (result.failure) {
    case ExFailure::ConnectionLost: return CLI_EXIT_CONNECT;
    case ExFailure::TimedOut: return CLI_EXIT_TIMEOUT;
    case ExFailure::Refused: break;
    }
    return CLI_EXIT_REFUSED;
}

// Reads and checks the whole bundle, then reads the AMS without a session and plans. It logs on
// only when the plan has something to send, applies the plan, prints one row per item and returns
// the worst status. Exactly one FILE is required.
int Import(CliContext &context, const CliArgs &args)
{
    const Arguments split = SplitArguments(args);
    if (split.positionals.size() != 1)
        CliUsageError(WK_MSG_CLI_MISSING_ARGUMENT, {wk_arg_string("name", "FILE")});
    // The whole file is checked before the AMS is asked anything.
    ExBundle bundle;
    try {
        bundle = ExReadBundle(split.positionals[0]);
    } catch (const CExchangeError &e) {
        BadInput(e);
    }
    ExSite site;
    {
        // The reader lives only in this block, so it is gone before the import's own session is
        // opened.
        CCliAms reader(context, false);
        ReadSite(reader, PartsOf(bundle), site);
    }
    const ExPlan plan = ExMakePlan(bundle, site);
    // A dry run prints the plan and returns OK even when the plan holds conflicts.
    if (context.dryRun) {
        CliPrintRows(context, PlanRows(plan), PlanColumns());
        return CLI_EXIT_OK;
    }
    // Nothing to send means no logon at all. Conflicts are still listed, and any conflict makes
    // the exit status a refusal.
    if (plan.NothingToDo()) {
        context.Note(ExMsg(WK_MSG_EX_NOTHING_TO_IMPORT));
        if (!context.quiet)
            CliPrintRows(context, PlanRows(plan), PlanColumns());
        for (const ExPlanItem &item : plan.items)
            if (item.action == ExAction::Conflict)
                context.Note(item.name + ": " + item.conflict);
        return plan.Count(ExAction::Conflict) ? CLI_EXIT_REFUSED : CLI_EXIT_OK;
    }
    std::unique_ptr<CExSession> session;
    // A refusal while logging on is reported as a connect error, since no item has been tried yet.
    try {
        session = std::make_unique<CExSession>(context.connection.host, context.connection.port,
                                               context.connection.user, context.connection.password,
                                               context.Remaining());
        session->WaitLoggedOn();
    } catch (const CExchangeRefusal &e) {
        throw CCliError(CLI_EXIT_CONNECT, e.what());
    }
    CCliImportSender sender(context, *session);
    const ExReport report = ExApplyPlan(plan, bundle, site, sender);
    CliJson rows = CliJson::array();
    // Indexes report.items with the plan's indices, so it relies on ExApplyPlan giving one result
    // per plan item in the same order.
    for (size_t i = 0; i < plan.items.size(); ++i) {
        const ExPlanItem &item = plan.items[i];
        const ExItemResult &result = report.items[i];
        // The result's own text wins; otherwise the plan's details are shown.
        std::string details = result.text.empty() ? item.DetailText() : result.text;
        rows.push_back({{"part", ExPartWord(item.part)},
                        {"name", item.name},
                        {"action", ExActionWord(item.action)},
                        {"result", ExResultWord(result.result)},
                        {"details", details}});
    }
    if (!context.quiet)
        CliPrintRows(context, rows,
                     {{"Part", "part"},
                      {CliWord(WK_MSG_EX_COLUMN_ITEM), "name"},
                      {CliWord(WK_MSG_EX_COLUMN_ACTION), "action"},
                      {"Result", "result"},
                      {CliWord(WK_MSG_EX_COLUMN_DETAILS), "details"}});
    context.Note(report.Summary());
    // The worst item decides: an unknown outcome, then a loss, then a refusal.
    int status = plan.Count(ExAction::Conflict) ? CLI_EXIT_REFUSED : CLI_EXIT_OK;
    for (const ExItemResult &result : report.items)
        status = std::max(status, ItemExitStatus(result));
    return status;
}

// ---- lists import | export ------------------------------------------------------------------

CHolidayExceptionList *FindList(CAmsAlarmSuspensionRules &set, const std::string &text)
{
    // Matches the id text exactly first, then the name without regard to case. An id therefore
    // wins over a name: a list named "3" is shadowed by the list whose id is 3. Among names that
    // differ only in case, the lowest id is found first. The caller must hold the rule set's lock,
    // since the pointer points into it.
    std::map<int, CHolidayExceptionList *> lists;
    set.CollectDateLists(lists);
    for (const auto &[id, list] : lists)
        if (std::to_string(id) == text)
            return list;
    for (const auto &[id, list] : lists)
        if (wk_utf8_compare_nocase(list->GetName(), text) == 0)
            return list;
    CliUsageError(WK_MSG_CLI_NOT_FOUND, {wk_arg_string("kind", CliWord(WK_MSG_HOLIDAYS_EXCEPTIONS).c_str()),
                                         wk_arg_string("name", text.c_str())});
}

// Only the exact lowercase words "ics" and "csv" are accepted; a missing --format leaves the
// choice to the caller.
std::optional<ExDateFormat> FormatOption(const CliArgs &args)
{
    const std::optional<std::string> format = args.Find("--format");
    if (!format)
        return std::nullopt;
    if (*format == "ics")
        return ExDateFormat::Ics;
    if (*format == "csv")
        return ExDateFormat::Csv;
    throw CCliError(CLI_EXIT_USAGE, ExMsg(WK_MSG_EX_BAD_CHOICE, {wk_arg_string("path", "--format"),
                                                                 wk_arg_string("value", format->c_str()),
                                                                 wk_arg_string("choices", "ics, csv")}));
}

// The format comes from --format, else from the path's extension, else CSV. The lock is held while
// the list is found and written, because the list is a reference into the shared rule set.
int ListsExport(CliContext &context, const CliArgs &args)
{
    const Arguments split = SplitArguments(args);
    if (split.positionals.size() != 1)
        CliUsageError(WK_MSG_CLI_MISSING_ARGUMENT, {wk_arg_string("name", "LIST")});
    const std::string path = split.file.value_or("-");
    const ExDateFormat format =
        FormatOption(args).value_or(ExDateFormatOfPath(path).value_or(ExDateFormat::Csv));
    CCliAms ams(context, false);
    CliReadRuleSetParts(ams, {.lists = true});
    CAmsAlarmSuspensionRules &set = ams.RuleSet();
    CWkMutexLock lock(set.GetLock());
    const CHolidayExceptionList &list = *FindList(set, split.positionals[0]);
    try {
        ExWriteFile(path, format == ExDateFormat::Ics ? ExWriteIcs(list) : ExWriteCsv(list));
    } catch (const CExchangeError &e) {
        BadInput(e);
    }
    return CLI_EXIT_OK;
}

// "2027" or "2027-2028".
std::pair<int, int> YearsOption(const CliArgs &args)
{
    // Without --years the range is this year and the next. "2027-2028" splits at the dash into
    // 2027 and 2028, and "2027" alone gives 2027 to 2027. The last year's lower bound is the first
    // year, so a backward range is rejected.
    wk_time now{};
    wk_time_now_local(&now);
    const int thisYear = CWKDate(now).GetYear();
    const std::optional<std::string> years = args.Find("--years");
    if (!years)
        return {thisYear, thisYear + 1};
    const size_t dash = years->find('-');
    const int first = static_cast<int>(CliParseInt("--years", years->substr(0, dash), 1991, 9999));
    const int last =
        dash == std::string::npos ? first : static_cast<int>(CliParseInt("--years", years->substr(dash + 1), first, 9999));
    return {first, last};
}

// positionals[0] names the list and positionals[1] the file. The file is read and checked before
// the AMS is contacted.
int ListsImport(CliContext &context, const CliArgs &args)
{
    const std::vector<std::string> &positionals = args.Positionals();
    const auto [first, last] = YearsOption(args);
    ExDateFileContent content;
    try {
        content = ExReadDateFile(positionals[1], first, last);
    } catch (const CExchangeError &e) {
        BadInput(e);
    }
    if (content.timedEvents > 0)
        context.Note(ExMsg(WK_MSG_EX_TIMED_EVENTS_LEFT_OUT, {wk_arg_int("count", content.timedEvents),
                                                             wk_arg_string("file", ExFileName(positionals[1]).c_str())}));
    CCliAms ams(context, true);
    CliReadRuleSetParts(ams, {.lists = true});
    CAmsAlarmSuspensionRules &set = ams.RuleSet();
    std::unique_ptr<CAmsHolidayExceptionList> edited, previous;
    ExMergeResult merged;
    {
        // Both copies are taken under the lock, which is released before the merge, so the merge
        // and the count below work on private copies.
        CWkMutexLock lock(set.GetLock());
        const CHolidayExceptionList &found = *FindList(set, positionals[0]);
        previous = std::make_unique<CAmsHolidayExceptionList>(found);
        edited = std::make_unique<CAmsHolidayExceptionList>(found);
    }
    merged = ExMergeDates(*edited, content.dates, args.Has("--replace"));
    if (args.Has("--replace")) {
        // A replace drops dates too: say so, with what it adds and keeps.
        int removed = 0, kept = 0;
        // Each old date is either still in the edited list (kept) or not (removed). With old dates
        // {1 Jan, 25 Dec} and a file of {25 Dec, 26 Dec}, this gives kept 1 and removed 1, beside
        // the count of dates the merge added.
        for (const auto &[date, description] : previous->GetDates())
            ++(edited->FindDate(date) ? kept : removed);
        context.Note(CliMsg(WK_MSG_CLI_DATES_REPLACED, {wk_arg_int("removed", removed),
                                                        wk_arg_int("added", static_cast<int>(merged.added.size())),
                                                        wk_arg_int("kept", kept)}));
    } else {
        context.Note(ExMsg(WK_MSG_EX_DATES_IMPORTED, {wk_arg_int("added", static_cast<int>(merged.added.size())),
                                                      wk_arg_int("listed", merged.alreadyListed)}));
    }
    // An unchanged list sends no request and prints an empty result set.
    if (edited->GetDates() == previous->GetDates()) {
        CliPrintChangeResults(ams, CliJson::array());
        return CLI_EXIT_OK;
    }
    // A list may not be left with no dates, so a replace by a file with no usable dates stops here
    // as a usage error.
    if (edited->GetDates().empty())
        CliUsageError(WK_MSG_CLI_LIST_NEEDS_DATE);
    wk_time now{};
    wk_time_now_local(&now);
    const CWKDate today(now);
    std::string past;
    // Added dates before today are only noted; they are still sent.
    for (const CWKDate &d : merged.added)
        if (d < today)
            past += (past.empty() ? "" : ", ") + d.ToString();
    if (!past.empty())
        context.Note(CliMsg(WK_MSG_CLI_PAST_DATES, {wk_arg_string("dates", past.c_str())}));
    CliJson results = CliJson::array();
    // The change carries both the edited and the previous list. A non-empty failure text in the
    // answer is a refusal. When Change yields nothing, no result row is printed.
    if (auto done = ams.Change(Orv::ChangeHolidayList{*edited, *previous}, WK_MSG_LIST_MODIFY_FAILED)) {
        const std::string &failures = std::get<Orv::OnHolidayListChanged>(*done).failureText;
        if (!failures.empty())
            throw CCliError(CLI_EXIT_REFUSED, failures);
        results.push_back({{"id", edited->GetId()}, {"name", edited->GetName()}, {"result", "changed"}});
        context.Note(CliMsg(WK_MSG_LIST_CHANGED));
    }
    CliPrintChangeResults(ams, results);
    return CLI_EXIT_OK;
}

// Shared by export and lists export, which both take "-o" through SplitArguments as well.
const CliOptionDef kFileOption{"--file", true, "FILE", "the file to write (also -o FILE; default: standard output)"};

} // namespace

// Lets code outside this file read a site the same way import and export do.
void CliReadSite(CCliAms &ams, const std::set<ExPart> &parts, ExSite &site) { ReadSite(ams, parts, site); }

// The two "lists" entries share a command word and differ by their second word, "import" or
// "export".
std::vector<CliCommand> CliExchangeCommands()
{
    return {
        {"export",
         "",
         "[--only PARTS] [-o FILE]",
         "Writes the site's configuration as a bundle (JSON): by default its holiday and exception lists, "
         "schedules and rules. PARTS is a comma-separated choice of lists, schedules, rules, ackStates, users "
         "and izoServers. Cameras are named by their Izo server's name, their own name and their channel; no id "
         "and no password is written.",
         {{"--only", true, "PARTS", "the parts to export"}, kFileOption},
         0,
         2,
         false,
         Export},
        {"import",
         "",
         "FILE [--dry-run]",
         "Reads a bundle and plans its import by name: what is created, changed or left unchanged, what "
         "conflicts, and which Izo servers and cameras are missing. With --dry-run the plan is printed; "
         "otherwise it is applied in order (Izo servers, acknowledgement states, users, lists, schedules, then "
         "rules) through the console's requests. The first refusal stops the run; an item whose answer is lost is "
         "read back, and the exit status is that of the worst item. An import never deletes.",
         {},
         1,
         1,
         true,
         Import},
        {"lists",
         "import",
         "LIST FILE [--years FIRST[-LAST]] [--replace]",
         "Adds the dates of an iCalendar (.ics) or CSV (date,description) file to a holiday or exception list. "
         "Whole-day events of a calendar are taken, their recurrences expanded over the years (default: this "
         "year and the next), their summaries as descriptions. With --replace the list ends up holding exactly "
         "the file's dates.",
         {{"--years", true, "FIRST[-LAST]", "the years of recurring events"},
          {"--replace", false, nullptr, "drop the list's dates that the file lacks"}},
         2,
         2,
         true,
         ListsImport},
        {"lists",
         "export",
         "LIST [-o FILE] [--format ics|csv]",
         "Writes a holiday or exception list as iCalendar or CSV (by the file's extension; CSV on standard "
         "output).",
         {kFileOption, {"--format", true, "ics|csv", "the file's format"}},
         1,
         3,
         false,
         ListsExport},
    };
}
