/*
 * Records each write a client sends as a journal entry. Per AMS "host:port", it also keeps the
 * administration records it has seen, which supply the before object for servers, users,
 * acknowledgement states and database properties. OnWriteSending builds the entry while holding
 * the rule set's lock and then m_lock, calls Begin, and files a Pending under the returned id,
 * which it hands back as the ticket. OnWriteAnswered takes that Pending, classifies the answer,
 * applies the Pending to the known records only on Done, and calls Finish. OnResult and OnPageRead
 * replace the known lists through Learn.
 */
#include "CJournalRecorder.h"

#include "CAmsAlarmSuspensionRules.h"
#include "COrvAmsClient.h"
#include "ExBundle.h"
#include "ExSession.h"
#include "JournalObjects.h"
#include "OrvAlarmStateRequests.h"
#include "OrvDbPropRequests.h"
#include "OrvIzoRequests.h"
#include "OrvUserRequests.h"
#include "wk_gui.h"
#include "wk_http_answer.h"
#include "wk_log.h"
#include "wk_mutex.h"

#include <exception>

namespace {

// What a request does, for its entry.
struct Change {
    // Stays null when the request is not a journalled change, and OnWriteSending then writes no
    // entry.
    const char *operation = nullptr;
    std::string kind;
    int id = 0;
    std::string name;
    std::string before;
    std::string after;
};

const char *PartWord(ExPart part) { return ExPartWord(part); }

// The id a create's answer gives, when it gives one.
std::optional<int> NewIdOf(const OrvCompletion &completion)
{
    // Works for every alternative of the completion variant: one with a newId member yields that
    // id, and any other yields nullopt.
    return std::visit(
        [](const auto &c) -> std::optional<int> {
            if constexpr (requires { c.newId; })
                return c.newId;
            else
                return std::nullopt;
        },
        completion);
}

// The pointer stays valid until the map is cleared or the element is erased. Callers use it only
// while holding m_lock.
template <class T> const T *Find(const std::map<int, T> &records, int id)
{
    auto it = records.find(id);
    return it == records.end() ? nullptr : &it->second;
}

} // namespace

// For example, host "host1" and port 8080 give "host1:8080", which is the key of m_known and each
// entry's ams.
std::string CJournalRecorder::AmsOf(const std::string &host, int port) { return host + ":" + std::to_string(port); }

CJournalRecorder::CJournalRecorder(const std::string &path, std::function<void(const std::string &)> report)
    : m_report(std::move(report))
{
    // If the journal cannot be opened, m_journal stays null. OnWriteSending then returns 0 for
    // every write, but reads are still learned.
    try {
        m_journal = std::make_unique<CJournal>(path);
    } catch (const std::exception &e) {
        ReportOnce(e.what());
    }
}

CJournalRecorder::~CJournalRecorder() = default;

void CJournalRecorder::ReportOnce(const std::string &what)
{
    // Logged on every failure, before the flag is checked, so repeated failures still reach the
    // log.
    wk_log_message(WK_LOG_ERROR, "Journal of changes: %s", what.c_str());
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_reported)
            return;
        m_reported = true;
    }
    // Called after m_lock has been released, so the report function does not run under the
    // recorder's lock.
    if (m_report)
        m_report(wk_gui_format(WK_MSG_JOURNAL_UNAVAILABLE, {wk_arg_string("reason", what.c_str())}));
}

uint64_t CJournalRecorder::OnWriteSending(COrvAmsClient &client, const OrvRequest &request)
{
    // Ticket 0 means no entry was written; OnWriteAnswered then finds no Pending and returns.
    if (!m_journal)
        return 0;
    const std::string ams = AmsOf(client.GetHost(), client.GetPort());
    Change c;
    // Pending starts with no apply. Only server, user, acknowledgement-state and database changes
    // set one, so list, schedule and rule answers leave Known untouched.
    Pending pending{ams, {}};
    CAmsAlarmSuspensionRules &set = client.GetRuleSet();
    {
        // The set lock before the recorder's: a tab may send while it holds the set.
        CWkMutexLock setLock(set.GetLock());
        std::lock_guard<std::mutex> guard(m_lock);
        // operator[] creates an empty Known for an AMS whose records were never read, and before
        // objects for such records are then empty.
        Known &known = m_known[ams];
        // Gives a known server's name by id, or an empty string. ruleJson uses it for cameras
        // whose server is missing from the set's directory.
        auto serverName = [&](int id) {
            const CIzoServerParams *s = Find(known.servers, id);
            return s ? s->name : std::string();
        };
        auto ruleJson = [&](const CAlarmSuspensionRule &rule) {
            return JournalRuleJson(rule, set.GetServerMap(), serverName);
        };
        // Delete and restore only flip the deleted flag, so before and after differ only in that
        // flag. Both come from the known copy; without one, name, before and after stay empty.
        auto serverChange = [&](const char *operation, int id, bool deletedAfter) {
            c = {operation, PartWord(ExPart::Servers), id, {}, {}, {}};
            if (const CIzoServerParams *s = Find(known.servers, id)) {
                CIzoServerParams after = *s;
                after.deleted = deletedAfter;
                c.name = s->name;
                c.before = JournalServerJson(*s);
                c.after = JournalServerJson(after);
            }
            // Captures id and flag by value, because the lambda runs later, in OnWriteAnswered,
            // after this scope has ended.
            pending.apply = [id, deletedAfter](Known &k, int) {
                if (auto it = k.servers.find(id); it != k.servers.end())
                    it->second.deleted = deletedAfter;
            };
        };
        std::visit(
            OrvOverloaded{
                [&](const Orv::AddIzoServer &r) {
                    c = {"create", PartWord(ExPart::Servers), r.server.id, r.server.name, {},
                         JournalServerJson(r.server)};
                    // The known copy drops the password. JournalServerJson does not copy the
                    // password either.
                    CIzoServerParams kept = r.server;
                    kept.password.clear();
                    // On success the record is filed under the id the AMS answered, not under
                    // r.server.id. If the answer has no newId, it is filed under 0.
                    pending.apply = [kept](Known &k, int newId) mutable {
                        kept.id = newId;
                        k.servers[newId] = kept;
                    };
                },
                [&](const Orv::ChangeIzoServer &r) {
                    // The before object comes from the known copy, so it is empty when this AMS's
                    // servers were never read.
                    const CIzoServerParams *s = Find(known.servers, r.server.id);
                    c = {"change", PartWord(ExPart::Servers), r.server.id, r.server.name,
                         s ? JournalServerJson(*s) : std::string(), JournalServerJson(r.server)};
                    CIzoServerParams kept = r.server;
                    kept.password.clear();
                    pending.apply = [kept](Known &k, int) { k.servers[kept.id] = kept; };
                },
                [&](const Orv::DeleteIzoServer &r) { serverChange("delete", r.serverId, true); },
                [&](const Orv::RestoreIzoServer &r) { serverChange("restore", r.serverId, false); },
                [&](const Orv::AddUser &r) {
                    c = {"create", PartWord(ExPart::Users), r.user.id, r.user.username, {},
                         JournalUserJson(r.user, r.user.username)};
                    COrvUserParams kept = r.user;
                    kept.password.clear();
                    pending.apply = [kept](Known &k, int newId) mutable {
                        kept.id = newId;
                        k.users[newId] = kept;
                    };
                },
                [&](const Orv::ChangeUser &r) {
                    const COrvUserParams *u = Find(known.users, r.user.id);
                    // A rename carries the new name in newUsername, and the entry uses it:
                    // username "op" with newUsername "op2" records the name "op2".
                    const std::string name = r.user.newUsername.empty() ? r.user.username : r.user.newUsername;
                    c = {"change", PartWord(ExPart::Users), r.user.id, name,
                         u ? JournalUserJson(*u, u->username) : std::string(), JournalUserJson(r.user, name)};
                    // The stored copy keeps the current name in username with newUsername cleared,
                    // so a later change finds it in the same shape as a record read from the AMS.
                    COrvUserParams kept = r.user;
                    kept.username = name;
                    kept.newUsername.clear();
                    kept.password.clear();
                    pending.apply = [kept](Known &k, int) { k.users[kept.id] = kept; };
                },
                [&](const Orv::AddAlarmState &r) {
                    c = {"create", PartWord(ExPart::AckStates), r.state.id, r.state.name, {},
                         JournalAckStateJson(r.state)};
                    CAlarmStateParams kept = r.state;
                    pending.apply = [kept](Known &k, int newId) mutable {
                        kept.id = newId;
                        k.states[newId] = kept;
                    };
                },
                [&](const Orv::ChangeAlarmState &r) {
                    const CAlarmStateParams *s = Find(known.states, r.state.id);
                    c = {"change", PartWord(ExPart::AckStates), r.state.id, r.state.name,
                         s ? JournalAckStateJson(*s) : std::string(), JournalAckStateJson(r.state)};
                    CAlarmStateParams kept = r.state;
                    pending.apply = [kept](Known &k, int) { k.states[kept.id] = kept; };
                },
                [&](const Orv::SetDatabaseProperties &r) {
                    // Database properties have no id or name, so the entry gets 0 and an empty
                    // name, and kJournalDbKind instead of a part word.
                    c = {"change", kJournalDbKind, 0, {},
                         known.database ? JournalDbJson(*known.database) : std::string(),
                         JournalDbJson(r.properties)};
                    COrvDatabaseProperties kept = r.properties;
                    pending.apply = [kept](Known &k, int) { k.database = kept; };
                },
                [&](const Orv::CreateHolidayList &r) {
                    // Lists, schedules and rules set no apply: their before object comes from the
                    // request or from the rule set, not from Known.
                    c = {"create", PartWord(ExPart::Lists), r.list.GetId(), r.list.GetName(), {},
                         JournalListJson(r.list)};
                },
                [&](const Orv::ChangeHolidayList &r) {
                    // A list change carries its previous version, which becomes the before object.
                    c = {"change", PartWord(ExPart::Lists), r.list.GetId(), r.list.GetName(),
                         JournalListJson(r.previous), JournalListJson(r.list)};
                },
                [&](const Orv::DeleteHolidayList &r) {
                    c = {"delete", PartWord(ExPart::Lists), r.list.GetId(), r.list.GetName(), JournalListJson(r.list),
                         {}};
                },
                [&](const Orv::CreateSchedule &r) {
                    c = {"create", PartWord(ExPart::Schedules), r.schedule.GetId(), r.schedule.GetName(), {},
                         JournalScheduleJson(r.schedule)};
                },
                [&](const Orv::ChangeSchedule &r) {
                    // The stored schedule serves as before only when it is a different object from
                    // the one sent; if it is the same object, both JSONs would show one state, so
                    // before is left empty.
                    const CWKSchedule *stored = set.GetSchedule(r.schedule.GetId());
                    c = {"change", PartWord(ExPart::Schedules), r.schedule.GetId(), r.schedule.GetName(),
                         stored && stored != &r.schedule ? JournalScheduleJson(*stored) : std::string(),
                         JournalScheduleJson(r.schedule)};
                },
                [&](const Orv::DeleteSchedule &r) {
                    c = {"delete", PartWord(ExPart::Schedules), r.schedule.GetId(), r.schedule.GetName(),
                         JournalScheduleJson(r.schedule), {}};
                },
                [&](const Orv::CreateRule &r) {
                    c = {"create", PartWord(ExPart::Rules), r.rule.GetId(), r.rule.GetName(), {}, ruleJson(r.rule)};
                },
                [&](const Orv::ChangeRule &r) {
                    // Uses the same rule as schedules: the stored rule is taken only when it is
                    // not the very object being sent.
                    const CAlarmSuspensionRule *stored = set.GetRule(r.rule.GetId());
                    c = {"change", PartWord(ExPart::Rules), r.rule.GetId(), r.rule.GetName(),
                         stored && stored != &r.rule ? ruleJson(*stored) : std::string(), ruleJson(r.rule)};
                },
                [&](const Orv::DeleteRule &r) {
                    // A delete carries the object, so before is its JSON and after is empty.
                    c = {"delete", PartWord(ExPart::Rules), r.rule.GetId(), r.rule.GetName(), ruleJson(r.rule), {}};
                },
                [&](const auto &) {},
            },
            request);
    }
    // Requests that only the catch-all matched leave c.operation null and get no entry.
    if (!c.operation)
        return 0;
    JournalEntry entry;
    entry.ams = ams;
    entry.user = client.GetUserName();
    entry.operation = c.operation;
    entry.kind = c.kind;
    entry.objectId = c.id;
    entry.name = c.name;
    entry.before = c.before;
    entry.after = c.after;
    int64_t id = 0;
    // Begin runs outside both locks, so the SQLite write does not hold the rule set or m_lock.
    try {
        id = m_journal->Begin(std::move(entry));
    } catch (const std::exception &e) {
        ReportOnce(e.what());
        return 0;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // The journal row id doubles as the ticket, so OnWriteAnswered can both find this Pending and
    // finish the same row.
    m_pending[static_cast<uint64_t>(id)] = std::move(pending);
    return static_cast<uint64_t>(id);
}

void CJournalRecorder::OnWriteAnswered(uint64_t ticket, const OrvCompletion &completion, int reportCode)
{
    Pending pending;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_pending.find(ticket);
        if (it == m_pending.end())
            return;
        // Moved out and erased under m_lock, so a second answer for the same ticket finds nothing
        // and returns early.
        pending = std::move(it->second);
        m_pending.erase(it);
    }
    // A completion without failure text counts as Done.
    JournalOutcome outcome = JournalOutcome::Done;
    std::string reason;
    const std::optional<int> newId = NewIdOf(completion);
    // For example, a refusal gives failure text and WK_HTTPD_NON_OK, which makes the outcome
    // Refused. A code that matches none of the three listed below makes it Unknown.
    if (std::optional<std::string> failure = ExFailureText(completion)) {
        reason = *failure;
        // Only a refusal, or a request that never reached the AMS, says that
        // nothing was changed; after a time-out or a garbled answer the AMS
        // may well have made the change.
        if (reportCode == WK_HTTPD_NON_OK)
            outcome = JournalOutcome::Refused;
        else if (reportCode == WK_HTTPD_CONNECT_FAILED || reportCode == kOrvWriteNotSent)
            outcome = JournalOutcome::Failed;
        else
            outcome = JournalOutcome::Unknown;
    } else if (const auto *changed = std::get_if<Orv::OnHolidayListChanged>(&completion)) {
        reason = changed->failureText; // a part of the change was refused
    }
    // Known records change only on Done. A holiday-list answer that was partly refused still
    // counts as Done, but list writes carry no apply.
    if (outcome == JournalOutcome::Done && pending.apply) {
        std::lock_guard<std::mutex> guard(m_lock);
        pending.apply(m_known[pending.ams], newId.value_or(0));
    }
    try {
        // newId is stored only on Done, where it replaces the id from the create request. after is
        // never passed, so the after JSON written by Begin is kept.
        m_journal->Finish(static_cast<int64_t>(ticket), outcome, reason,
                          outcome == JournalOutcome::Done ? newId : std::nullopt);
    } catch (const std::exception &e) {
        ReportOnce(e.what());
    }
}

void CJournalRecorder::OnResult(COrvAmsClient &client, const OrvCompletion &completion)
{
    Learn(AmsOf(client.GetHost(), client.GetPort()), completion);
}

void CJournalRecorder::Learn(const std::string &ams, const OrvCompletion &completion)
{
    // Rebuilds the whole map keyed by each record's id, so records gone from the AMS vanish from
    // Known.
    auto byId = [](auto &records, const auto &list) {
        records.clear();
        for (const auto &r : list)
            records[r.id] = r;
    };
    // Non-load completions fall to the catch-all and change nothing, although m_known still gains
    // an empty entry for this AMS.
    std::lock_guard<std::mutex> guard(m_lock);
    Known &known = m_known[ams];
    std::visit(OrvOverloaded{
                   [&](const Orv::OnIzoServersLoaded &c) { byId(known.servers, c.servers); },
                   [&](const Orv::OnUsersLoaded &c) { byId(known.users, c.users); },
                   [&](const Orv::OnAlarmStatesLoaded &c) { byId(known.states, c.states); },
                   [&](const Orv::OnDatabasePropertiesLoaded &c) { known.database = c.properties; },
                   [](const auto &) {},
               },
               completion);
}

// Pages read outside the load chain are parsed into the same completion types, so Learn treats
// both sources alike.
void CJournalRecorder::OnPageRead(const std::string &host, int port, const std::string &page,
                                  const std::string &body)
{
    const char *data = body.data();
    // The body size is narrowed to int for the parsers' length argument.
    const int length = static_cast<int>(body.size());
    std::string error;
    // The same results as the load chain's, read by the same parsers.
    std::optional<OrvCompletion> read;
    // Only these four pages are recognised. Any other page, or a parser returning non-zero, leaves
    // read empty, so nothing is learned. The error text is not used.
    if (page == "/getServerList.xml") {
        Orv::OnIzoServersLoaded c;
        if (wk_orv_parse_izo_get_servers_xml(data, length, &c.servers, &error) == 0)
            read = std::move(c);
    } else if (page == "/userList.xml") {
        Orv::OnUsersLoaded c;
        if (wk_orv_parse_userlist_xml(data, length, &c.users, &error) == 0)
            read = std::move(c);
    } else if (page == "/getAlarmAckStates.xml") {
        Orv::OnAlarmStatesLoaded c;
        if (wk_orv_parse_ackstates_xml(data, length, &c.states, &error) == 0)
            read = std::move(c);
    } else if (page == "/getDatabaseProperties.xml") {
        Orv::OnDatabasePropertiesLoaded c;
        if (wk_orv_parse_dbprop_xml(data, length, &c.properties, &error) == 0)
            read = std::move(c);
    }
    if (!read)
        return;
    Learn(AmsOf(host, port), *read);
}
