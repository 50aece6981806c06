/*
 * Settles a change request whose answer was lost: CliSettle reads the AMS's data back and decides
 * from it whether the change took effect. CliFindApplied dispatches on the request's type and
 * fetches the current records on the reader's connection through Servers, Users, States or
 * ReadSet. It then looks for the request's effect: a new record by name, a changed record by id
 * with equal fields, a deleted record by its absence. When found, it returns the completion the
 * lost answer would have carried; CliSettle retries the read on fresh connections with a doubling
 * pause until one more timeout runs out.
 */
#include "CliSettle.h"

#include "CAlarmSuspensionRule.h"
#include "CCliAms.h"
#include "CHolidayExceptionList.h"
#include "CWKSchedule.h"
#include "CWkXmlDoc.h"
#include "CliCommands.h"
#include "CliRuleSet.h"
#include "OrvAlarmStateRequests.h"
#include "OrvDbPropRequests.h"
#include "OrvIzoRequests.h"
#include "OrvUserRequests.h"
#include "wk_log.h"
#include "wk_text.h"

#include <algorithm>
#include <thread>

namespace {

// Names are compared as UTF-8 text without regard to case.
bool SameText(const std::string &a, const std::string &b) { return wk_utf8_compare_nocase(a, b) == 0; }

template <class T, class Parse> std::vector<T> ReadRecords(CCliAms &reader, const char *page, Parse &&parse)
{
    // One page is read with an empty parameter and only its first answer is parsed; a parse error
    // goes to CliUnreadable with the parser's message.
    const std::string body = reader.Read({{page, ""}}).front();
    std::vector<T> records;
    std::string error;
    if (parse(body.data(), static_cast<int>(body.size()), &records, &error) != 0)
        CliUnreadable(error);
    return records;
}

std::vector<CIzoServerParams> Servers(CCliAms &reader)
{
    return ReadRecords<CIzoServerParams>(reader, "/getServerList.xml", wk_orv_parse_izo_get_servers_xml);
}

std::vector<COrvUserParams> Users(CCliAms &reader)
{
    return ReadRecords<COrvUserParams>(reader, "/userList.xml", wk_orv_parse_userlist_xml);
}

std::vector<CAlarmStateParams> States(CCliAms &reader)
{
    return ReadRecords<CAlarmStateParams>(reader, "/getAlarmAckStates.xml", wk_orv_parse_ackstates_xml);
}

// The result points into items, so it is valid only while that vector lives; each caller keeps its
// vector in a local for this.
template <class T, class Pred> const T *FindIf(const std::vector<T> &items, Pred &&pred)
{
    for (const T &item : items)
        if (pred(item))
            return &item;
    return nullptr;
}

// A rule as it goes on the wire: two rules are the same when their documents are.
std::string RuleText(const CAlarmSuspensionRule &rule)
{
    // Both rules are written into a fresh document under a "rule" root, so equal texts mean equal
    // values in every field ToXml writes.
    CWkXmlDoc document;
    document.NewDoc("rule");
    rule.ToXml(document.GetRoot(), nullptr);
    return std::string(document.GetText(), static_cast<size_t>(document.GetTextLength()));
}

CAmsAlarmSuspensionRules &ReadSet(CCliAms &reader, CliRuleSetParts parts)
{
    // The returned set lives in the reader and is valid only as long as the reader is.
    CliReadRuleSetParts(reader, parts);
    return reader.RuleSet();
}

} // namespace

std::optional<OrvCompletion> CliFindApplied(CCliAms &reader, const OrvRequest &request)
{
    using Found = std::optional<OrvCompletion>;
    return std::visit(
        OrvOverloaded{
            [&](const Orv::AddIzoServer &r) -> Found {
                const auto servers = Servers(reader);
                // A server under the requested name, in any case, counts as added; the completion
                // pairs the request's id with the id the AMS assigned.
                if (const auto *s = FindIf(servers, [&](const CIzoServerParams &x) { return SameText(x.name, r.server.name); }))
                    return Orv::OnIzoServerAdded{r.server.id, s->id};
                return std::nullopt;
            },
            [&](const Orv::ChangeIzoServer &r) -> Found {
                const auto servers = Servers(reader);
                const auto *s = FindIf(servers, [&](const CIzoServerParams &x) { return x.id == r.server.id; });
                // A change counts only when every compared field of the record with the same id
                // matches exactly, case included; users and alarm states are checked the same way
                // below.
                if (s && s->name == r.server.name && s->hostname == r.server.hostname && s->port == r.server.port &&
                    s->username == r.server.username)
                    return Orv::OnIzoServerChanged{s->id};
                return std::nullopt;
            },
            [&](const Orv::DeleteIzoServer &r) -> Found {
                const auto servers = Servers(reader);
                const auto *s = FindIf(servers, [&](const CIzoServerParams &x) { return x.id == r.serverId; });
                // A deletion counts when the server is gone or marked deleted; a restore, below,
                // when it is present and not marked.
                if (!s || s->deleted)
                    return Orv::OnIzoServerDeleted{r.serverId};
                return std::nullopt;
            },
            [&](const Orv::RestoreIzoServer &r) -> Found {
                const auto servers = Servers(reader);
                const auto *s = FindIf(servers, [&](const CIzoServerParams &x) { return x.id == r.serverId; });
                if (s && !s->deleted)
                    return Orv::OnIzoServerRestored{r.serverId};
                return std::nullopt;
            },
            [&](const Orv::AddUser &r) -> Found {
                const auto users = Users(reader);
                if (const auto *u = FindIf(users, [&](const COrvUserParams &x) { return SameText(x.username, r.user.username); }))
                    return Orv::OnUserAdded{r.user.id, u->id};
                return std::nullopt;
            },
            [&](const Orv::ChangeUser &r) -> Found {
                const auto users = Users(reader);
                // The expected name is the new one when a rename was asked for, else the current
                // one.
                const std::string &name = r.user.newUsername.empty() ? r.user.username : r.user.newUsername;
                const auto *u = FindIf(users, [&](const COrvUserParams &x) { return x.id == r.user.id; });
                if (u && u->username == name && u->enabled == r.user.enabled && u->admin == r.user.admin &&
                    u->liveView == r.user.liveView && u->search == r.user.search &&
                    u->modifyAlarmData == r.user.modifyAlarmData)
                    return Orv::OnUserChanged{u->id};
                return std::nullopt;
            },
            [&](const Orv::AddAlarmState &r) -> Found {
                const auto states = States(reader);
                if (const auto *s = FindIf(states, [&](const CAlarmStateParams &x) { return SameText(x.name, r.state.name); }))
                    return Orv::OnAlarmStateAdded{r.state.id, s->id};
                return std::nullopt;
            },
            [&](const Orv::ChangeAlarmState &r) -> Found {
                const auto states = States(reader);
                const auto *s = FindIf(states, [&](const CAlarmStateParams &x) { return x.id == r.state.id; });
                if (s && s->name == r.state.name && s->enabled == r.state.enabled)
                    return Orv::OnAlarmStateChanged{s->id};
                return std::nullopt;
            },
            [&](const Orv::SetDatabaseProperties &r) -> Found {
                const std::string body = reader.Read({{"/getDatabaseProperties.xml", ""}}).front();
                COrvDatabaseProperties held;
                std::string error;
                if (wk_orv_parse_dbprop_xml(body.data(), static_cast<int>(body.size()), &held, &error) != 0)
                    CliUnreadable(error);
                // Counts when all three properties hold the requested values; the completion
                // carries what the AMS holds.
                if (held.freeSpaceMB == r.properties.freeSpaceMB && held.keepDays == r.properties.keepDays &&
                    held.maintenanceHour == r.properties.maintenanceHour)
                    return Orv::OnDatabasePropertiesSet{held};
                return std::nullopt;
            },
            [&](const Orv::CreateHolidayList &r) -> Found {
                // Holiday lists, schedules and rules follow one pattern: creation is found by
                // name, a change by id with equal contents, a deletion by the id no longer
                // resolving, each reading only the parts its check needs.
                const int id = ReadSet(reader, {.lists = true}).GetDateListIdByName(r.list.GetName());
                return id >= 0 ? Found(Orv::OnHolidayListCreated{id}) : std::nullopt;
            },
            [&](const Orv::ChangeHolidayList &r) -> Found {
                const CHolidayExceptionList *held = ReadSet(reader, {.lists = true}).GetDateList(r.list.GetId());
                if (held && held->GetName() == r.list.GetName() && held->GetDates() == r.list.GetDates())
                    return Orv::OnHolidayListChanged{};
                return std::nullopt;
            },
            [&](const Orv::DeleteHolidayList &r) -> Found {
                if (!ReadSet(reader, {.lists = true}).GetDateList(r.list.GetId()))
                    return Orv::OnHolidayListDeleted{};
                return std::nullopt;
            },
            [&](const Orv::CreateSchedule &r) -> Found {
                const int id = ReadSet(reader, {.schedules = true}).GetScheduleIdByName(r.schedule.GetName());
                return id >= 0 ? Found(Orv::OnScheduleCreated{id}) : std::nullopt;
            },
            [&](const Orv::ChangeSchedule &r) -> Found {
                const CWKSchedule *held = ReadSet(reader, {.schedules = true}).GetSchedule(r.schedule.GetId());
                if (held && held->GetName() == r.schedule.GetName() &&
                    held->GetTimeRanges() == r.schedule.GetTimeRanges())
                    return Orv::OnScheduleChanged{};
                return std::nullopt;
            },
            [&](const Orv::DeleteSchedule &r) -> Found {
                if (!ReadSet(reader, {.schedules = true}).GetSchedule(r.schedule.GetId()))
                    return Orv::OnScheduleDeleted{};
                return std::nullopt;
            },
            [&](const Orv::CreateRule &r) -> Found {
                const int id = ReadSet(reader, {.rules = true}).GetRuleIdByName(r.rule.GetName());
                // The completion's second part is left empty here.
                return id >= 0 ? Found(Orv::OnRuleCreated{id, std::nullopt}) : std::nullopt;
            },
            [&](const Orv::ChangeRule &r) -> Found {
                const CAlarmSuspensionRule *held = ReadSet(reader, {.rules = true}).GetRule(r.rule.GetId());
                // Rules are compared through their serialized form rather than field by field.
                if (held && RuleText(*held) == RuleText(r.rule))
                    return Orv::OnRuleChanged{std::nullopt};
                return std::nullopt;
            },
            [&](const Orv::DeleteRule &r) -> Found {
                if (!ReadSet(reader, {.rules = true}).GetRule(r.rule.GetId()))
                    return Orv::OnRuleDeleted{};
                return std::nullopt;
            },
            // The queues and the reload are not sent by tarnwick-cli.
            [](const auto &) -> Found { return std::nullopt; },
        },
        request);
}

OrvCompletion CliSettle(const CliContext &context, const OrvRequest &request, int lossStatus, const std::string &lossText)
{
    // The loss and its reason are logged before any read-back is tried.
    wk_log_message(WK_LOG_WARNING, "The answer to %s was lost (%s): reading the AMS's data back", OrvName(request),
                   lossText.c_str());
    // The AMS is read on new connections, each try within what is left of
    // one more --timeout; an AMS that is restarting gets a few chances.
    CliContext settling = context;
    // Only the copy's deadline changes; the caller's context is untouched.
    settling.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(context.timeoutSeconds);
    // The pause starts at 250 ms and doubles after each failed try, capped by what is left: with a
    // 5 s timeout and quick failures, tries start near 0, 0.25, 0.75, 1.75 and 3.75 s, then a last
    // one at the deadline.
    std::chrono::milliseconds pause(250);
    std::string lastFailure;
    for (;;) {
        std::optional<OrvCompletion> found;
        try {
            // Each try opens a new reader, so a connection broken by a restarting AMS is not
            // reused.
            CCliAms reader(settling, false);
            found = CliFindApplied(reader, request);
        } catch (const CCliError &e) {
            lastFailure = e.what();
            wk_log_message(WK_LOG_WARNING, "Reading back failed: %s", lastFailure.c_str());
            // Only CCliError is retried; any other exception leaves at once.
            if (settling.Remaining() > std::chrono::milliseconds(0)) {
                std::this_thread::sleep_for(std::min(pause, settling.Remaining()));
                pause *= 2;
                continue;
            }
            // Out of time with every read failed, the outcome cannot be known; both the original
            // loss and the last read failure are reported.
            throw CCliError(CLI_EXIT_UNKNOWN, CliMsg(WK_MSG_CLI_OUTCOME_UNKNOWN,
                                                     {wk_arg_string("reason", lossText.c_str()),
                                                      wk_arg_string("detail", lastFailure.c_str())}));
        }
        // The data was read and shows no effect, so the change is reported as not made, with the
        // status the caller gave for the loss.
        if (!found)
            throw CCliError(lossStatus, CliMsg(WK_MSG_CLI_CHANGE_NOT_MADE, {wk_arg_string("reason", lossText.c_str())}));
        // A found effect is noted to the user, and its completion stands in for the lost answer.
        context.Note(CliMsg(WK_MSG_CLI_CHANGE_CONFIRMED, {wk_arg_string("reason", lossText.c_str())}));
        return *found;
    }
}
