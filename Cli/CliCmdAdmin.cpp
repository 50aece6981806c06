// The commands of the administration tabs: Izo servers, acknowledgement
// states, users and the database properties. Each change runs the checks of
// the console's property dialog first and sends the console's request.
#include "CCliAms.h"
#include "CliCommands.h"
#include "CliRuleSet.h"
#include "CliSettings.h"
#include "OrvAlarmStateRequests.h"
#include "OrvDbPropRequests.h"
#include "OrvIzoRequests.h"
#include "OrvRecords.h"
#include "OrvUserRequests.h"
#include "wk_log.h"
#include "wk_text.h"

#include <algorithm>
#include <cstdlib>

namespace {

// ---- shared ---------------------------------------------------------------------------------

template <class T> int NewTempId(const std::vector<T> &items)
{
    // Builds a temporary id for an item the AMS does not hold yet, from the largest absolute id in
    // the list. After an add, the AMS's answer carries the real id (newId).
    int largest = 0;
    for (const T &item : items)
        largest = std::max(largest, std::abs(item.id));
    // ~largest is -(largest + 1), so the result is negative and its magnitude is larger than any
    // existing id. Ids 3, -5 and 2 give largest 5 and a temporary id of -6; an empty list gives
    // -1.
    return ~largest;
}

void CheckXmlSafe(const std::string &text, int fieldMessage)
{
    // The error names the field by the catalogue word of fieldMessage, so the message says which
    // input held the characters the XML check refused.
    if (!wk_is_xml_safe_text(text.c_str()))
        CliUsageError(WK_MSG_INVALID_CHARACTERS, {wk_arg_string("fieldName", CliWord(fieldMessage).c_str())});
}

// Case-insensitive UTF-8 comparison. Every uniqueness check below goes through it, so names that
// differ only in letter case count as the same.
bool SameText(const std::string &a, const std::string &b) { return wk_utf8_compare_nocase(a, b) == 0; }

// Runs the action on every item in turn; the first failure stops the run,
// after the results so far have been printed.
template <class T, class Action>
void InTurn(CCliAms &ams, const std::vector<T> &items, CliJson &results, Action &&action)
{
    // Items run strictly one after another: each change is sent and answered before the next one
    // starts.
    for (const T &item : items) {
        try {
            action(item);
        } catch (const CCliError &) {
            // The rows of changes already made are printed before the error goes on, so the user
            // sees what reached the AMS. With no row yet, nothing is printed.
            if (!results.empty())
                CliPrintChangeResults(ams, results);
            throw;
        }
    }
}

// One row of a change command's output, with the id, name and result fields that
// CliPrintChangeResults prints.
CliJson Result(int id, const std::string &name, const char *result)
{
    return {{"id", id}, {"name", name}, {"result", result}};
}

// A single GET (empty body) through Read. Read returns one answer per page in page order, so
// front() is this page's answer.
std::string ReadOne(CCliAms &ams, const char *page) { return ams.Read({{page, ""}}).front(); }

// ---- Izo servers ------------------------------------------------------------------------------

std::vector<CIzoServerParams> ReadServers(CCliAms &ams)
{
    // A list command reads without a session; in a change command the read overlaps the logon,
    // because CCliAms was built with change set.
    std::string body = ReadOne(ams, "/getServerList.xml");
    std::vector<CIzoServerParams> servers;
    std::string error;
    // A nonzero parser result means the answer could not be understood; CliUnreadable reports it
    // with the parser's error text.
    if (wk_orv_parse_izo_get_servers_xml(body.data(), static_cast<int>(body.size()), &servers, &error) != 0)
        CliUnreadable(error);
    // Sorted by the type's own ordering; stable_sort keeps the AMS's order among servers that
    // compare equal.
    std::stable_sort(servers.begin(), servers.end());
    return servers;
}

CliJson ServerJson(const CIzoServerParams &s)
{
    // The Izo password never leaves the AMS's answer.
    return {{"id", s.id},     {"name", s.name},         {"hostname", s.hostname},
            {"port", s.port}, {"username", s.username}, {"deleted", s.deleted}};
}

const std::vector<CliColumn> &ServerColumns()
{
    // Built once, on the first call. The headers come from the message catalogue, except the fixed
    // texts "Id" and "Deleted".
    static const std::vector<CliColumn> columns = {{"Id", "id"},
                                                   {CliWord(WK_MSG_ANALYTICS_SERVER), "name"},
                                                   {CliWord(WK_MSG_HOSTNAME), "hostname"},
                                                   {CliWord(WK_MSG_PORT), "port"},
                                                   {CliWord(WK_MSG_USERNAME), "username"},
                                                   {"Deleted", "deleted"}};
    return columns;
}

int ServersList(CliContext &context, const CliArgs &args)
{
    CCliAms ams(context, false);
    CliJson rows = CliJson::array();
    // Deleted servers are left out unless --deleted was given.
    for (const CIzoServerParams &s : ReadServers(ams))
        if (!s.deleted || args.Has("--deleted"))
            rows.push_back(ServerJson(s));
    CliPrintRows(context, rows, ServerColumns());
    return CLI_EXIT_OK;
}

// The Izo server's user name and password: from a file (first line the
// user name, second the password) or asked on the terminal.
void ReadIzoCredentials(const CliArgs &args, CIzoServerParams &server)
{
    // A credentials file takes precedence over the terminal. lines[0] is the user name and
    // lines[1], when present, the password.
    if (std::optional<std::string> file = args.Find("--credentials")) {
        std::vector<std::string> lines = CliReadLines(*file, 2);
        // A file with no lines or an empty first line has no user name and is refused. A missing
        // second line gives an empty password.
        if (lines.empty() || lines[0].empty())
            CliUsageError(WK_MSG_CLI_CREDENTIALS_FILE);
        server.username = lines[0];
        server.password = lines.size() > 1 ? lines[1] : std::string();
        return;
    }
    // If either prompt fails, the command stops with a hint to use --credentials. The password
    // prompt is reached only when the user name prompt succeeded.
    if (!CliPromptLine(CliMsg(WK_MSG_CLI_IZO_USER_PROMPT), &server.username) ||
        !CliPromptSecret(CliMsg(WK_MSG_CLI_IZO_PASSWORD_PROMPT), &server.password))
        CliUsageError(WK_MSG_CLI_NO_TERMINAL, {wk_arg_string("hint", "--credentials FILE")});
}

// The checks of the server property dialog, in its order. before: the
// server as the AMS holds it (a change); a field the user left as it was
// goes back exactly as the AMS sent it, unchecked and untrimmed.
void ValidateServer(CIzoServerParams &server, const std::vector<CIzoServerParams> &servers,
                    const CIzoServerParams *before = nullptr)
{
    // A field counts as given when there is no before (an add) or when its value differs from
    // before. Only given fields are checked and trimmed.
    const auto given = [&](const std::string &now, std::string CIzoServerParams::*field) {
        return !before || now != before->*field;
    };
    // For a given field the order is: length check against max, trim, refuse an empty result, then
    // the XML character check when xmlField is nonzero.
    const auto check = [&](const std::string &option, std::string CIzoServerParams::*field, size_t max, int empty,
                           int xmlField) {
        if (!given(server.*field, field))
            return;
        CliCheckText(option, server.*field, max);
        // The width limit is checked on the text before trimming. A name of "  cam1 " is measured
        // as typed, then kept as "cam1".
        server.*field = wk_orv_trim(server.*field);
        if ((server.*field).empty())
            CliUsageError(empty);
        if (xmlField)
            CheckXmlSafe(server.*field, xmlField);
    };
    // The password is checked on every call, whether given or not. It is neither trimmed nor
    // tested for emptiness, so an empty password from the credentials file passes.
    if (CliTextWidth(server.password) > 64)
        CliUsageError(WK_MSG_CLI_TOO_LONG, {wk_arg_string("option", "password"), wk_arg_int("max", 64)});
    // The order decides which error the user sees first: name, then host, then user name.
    check("--name", &CIzoServerParams::name, 64, WK_MSG_SERVER_NAME_EMPTY, WK_MSG_SERVER_DISPLAY_NAME_FIELD);
    check("--host", &CIzoServerParams::hostname, 64, WK_MSG_HOSTNAME_EMPTY, WK_MSG_HOSTNAME);
    // The user name gets no XML check (0), and its errors name it by the catalogue word instead of
    // an option.
    check(CliWord(WK_MSG_USERNAME), &CIzoServerParams::username, 32, WK_MSG_USERNAME_EMPTY, 0);
    // Uniqueness is checked against every server, deleted ones included. Only the server itself
    // (same id) is skipped; a new server's temporary id matches none.
    for (const CIzoServerParams &other : servers) {
        if (other.id == server.id)
            continue;
        // Display names must differ from every other server's, deleted or not, ignoring letter
        // case.
        if (SameText(other.name, server.name))
            CliUsageError(WK_MSG_SERVER_NAME_NOT_UNIQUE);
        // Host and port clash only with a server still in use: a deleted server on the same host
        // and port does not block.
        if (!other.deleted && other.port == server.port && SameText(other.hostname, server.hostname))
            CliUsageError(WK_MSG_SERVER_HOST_PORT_NOT_UNIQUE);
    }
    // Runs after the checks and trims, so whatever it derives is taken from the values that will
    // be sent.
    server.BuildSortKey();
}

int ServersAdd(CliContext &context, const CliArgs &args)
{
    CIzoServerParams server;
    server.name = args.Get("--name");
    server.hostname = args.Get("--host");
    // Int refuses a port outside 1 to 65535. Without --izo-port the port is 18081.
    server.port = static_cast<unsigned>(args.Int("--izo-port", 1, 65535).value_or(18081));
    // The option values are read first and their presence is checked afterwards. A missing --name
    // or --host still ends the command before any prompt or connection.
    if (!args.Has("--name"))
        CliUsageError(WK_MSG_CLI_MISSING_ARGUMENT, {wk_arg_string("name", "--name")});
    if (!args.Has("--host"))
        CliUsageError(WK_MSG_CLI_MISSING_ARGUMENT, {wk_arg_string("name", "--host")});
    // The credentials are read, possibly from the terminal, before CCliAms is made, so no logon is
    // under way while the user types.
    ReadIzoCredentials(args, server);
    CCliAms ams(context, true);
    std::vector<CIzoServerParams> servers = ReadServers(ams);
    // With the temporary id, ValidateServer's self-skip (other.id == server.id) cannot match an
    // existing server.
    server.id = NewTempId(servers);
    ValidateServer(server, servers);
    CliJson results = CliJson::array();
    // In a dry run Change returns nothing, so no row is added and CliPrintChangeResults prints the
    // collected request instead. Otherwise the completion holds OnIzoServerAdded with the id the
    // AMS gave.
    if (auto done = ams.Change(Orv::AddIzoServer{server})) {
        results.push_back(Result(std::get<Orv::OnIzoServerAdded>(*done).newId, server.name, "added"));
        context.Note(CliMsg(WK_MSG_SERVER_ADDED));
    }
    CliPrintChangeResults(ams, results);
    return CLI_EXIT_OK;
}

int ServersChange(CliContext &context, const CliArgs &args)
{
    CCliAms ams(context, true);
    std::vector<CIzoServerParams> servers = ReadServers(ams);
    std::vector<CIzoServerParams> active;
    // Only servers that are not deleted can be changed; the full list is kept for the uniqueness
    // checks.
    for (const CIzoServerParams &s : servers)
        if (!s.deleted)
            active.push_back(s);
    CIzoServerParams server = CliFindByIdOrName(active, args.Positionals()[0], WK_MSG_ANALYTICS_SERVER,
                                                [](const CIzoServerParams &s) { return s.name; });
    // Each option defaults to the current value, so an option left out sends the AMS's value
    // unchanged.
    server.name = args.Get("--name", server.name);
    server.hostname = args.Get("--host", server.hostname);
    server.port = static_cast<unsigned>(args.Int("--izo-port", 1, 65535).value_or(server.port));
    // Without either option, the user name and password already in server go back as they are.
    // --prompt-credentials alone makes ReadIzoCredentials ask on the terminal, because it finds no
    // --credentials file.
    if (args.Has("--credentials") || args.Has("--prompt-credentials"))
        ReadIzoCredentials(args, server);
    // A second, unmodified copy of the same server, looked up the same way. ValidateServer
    // compares against it to tell which fields the options changed.
    const CIzoServerParams before = CliFindByIdOrName(active, args.Positionals()[0], WK_MSG_ANALYTICS_SERVER,
                                                      [](const CIzoServerParams &s) { return s.name; });
    ValidateServer(server, servers, &before);
    CliJson results = CliJson::array();
    // In a dry run Change returns nothing, and only the preview is printed.
    if (ams.Change(Orv::ChangeIzoServer{server})) {
        results.push_back(Result(server.id, server.name, "changed"));
        context.Note(CliMsg(WK_MSG_SERVER_CHANGED));
    }
    CliPrintChangeResults(ams, results);
    return CLI_EXIT_OK;
}

// Names the Izo server whose cameras rules still cover after a restore (message 950).
void WarnRulesOfRestoredServers(CCliAms &ams, const std::vector<CIzoServerParams> &restored);

// restore picks the mode. Deleting chooses among servers in use and restoring among deleted ones,
// so a name resolves only to a server in the opposite state.
int ServersDeleteOrRestore(CliContext &context, const CliArgs &args, bool restore)
{
    CCliAms ams(context, true);
    std::vector<CIzoServerParams> servers = ReadServers(ams);
    std::vector<CIzoServerParams> candidates;
    for (const CIzoServerParams &s : servers)
        if (s.deleted == restore)
            candidates.push_back(s);
    std::vector<CIzoServerParams> chosen;
    // Every name is resolved before the first change, so a name that does not resolve ends the
    // command with nothing sent.
    for (const std::string &text : args.Positionals())
        chosen.push_back(CliFindByIdOrName(candidates, text, WK_MSG_ANALYTICS_SERVER,
                                           [](const CIzoServerParams &s) { return s.name; }));
    CliJson results = CliJson::array();
    // One request per server, in the order given. A failure stops the rest after the rows already
    // done are printed.
    InTurn(ams, chosen, results, [&](const CIzoServerParams &s) {
        if (restore ? ams.Change(Orv::RestoreIzoServer{s.id}) : ams.Change(Orv::DeleteIzoServer{s.id}))
            results.push_back(Result(s.id, s.name, restore ? "restored" : "deleted"));
    });
    // In a dry run nothing changed, so neither the note nor the rule check runs.
    if (!ams.IsDryRun()) {
        context.Note(CliMsg(restore ? WK_MSG_SERVER_RESTORED : WK_MSG_SERVER_DELETED));
        // Only after a restore are the rules read, to see whether any refer to the servers brought
        // back.
        if (restore)
            WarnRulesOfRestoredServers(ams, chosen);
    }
    CliPrintChangeResults(ams, results);
    return CLI_EXIT_OK;
}

int ServersDelete(CliContext &context, const CliArgs &args) { return ServersDeleteOrRestore(context, args, false); }

int ServersRestore(CliContext &context, const CliArgs &args) { return ServersDeleteOrRestore(context, args, true); }

// ---- acknowledgement states ---------------------------------------------------------------------

std::vector<CAlarmStateParams> ReadStates(CCliAms &ams)
{
    // Not sorted: the list keeps the AMS's order, which states list promises.
    std::string body = ReadOne(ams, "/getAlarmAckStates.xml");
    std::vector<CAlarmStateParams> states;
    std::string error;
    // A nonzero parser result means the answer could not be understood; CliUnreadable reports it
    // with the parser's error text.
    if (wk_orv_parse_ackstates_xml(body.data(), static_cast<int>(body.size()), &states, &error) != 0)
        CliUnreadable(error);
    return states;
}

int StatesList(CliContext &context, const CliArgs &)
{
    CCliAms ams(context, false);
    CliJson rows = CliJson::array();
    for (const CAlarmStateParams &s : ReadStates(ams))
        rows.push_back({{"id", s.id}, {"name", s.name}, {"enabled", s.enabled}});
    CliPrintRows(context, rows,
                 {{"Id", "id"}, {CliWord(WK_MSG_ACK_STATE), "name"}, {CliWord(WK_MSG_ENABLED), "enabled"}});
    return CLI_EXIT_OK;
}

// The checks of the state property dialog.
void ValidateState(CAlarmStateParams &state, const std::vector<CAlarmStateParams> &states)
{
    // The width limit of 32 applies to the name as given, reported under the option name NAME. The
    // trimmed name is what is then checked and sent.
    CliCheckText("NAME", state.name, 32);
    state.name = wk_orv_trim(state.name);
    if (state.name.empty())
        CliUsageError(WK_MSG_ACK_STATE_EMPTY);
    CheckXmlSafe(state.name, WK_MSG_ACK_STATE);
    // Case-insensitive uniqueness against all other states. A new state's temporary id equals no
    // existing id, so every state is compared.
    for (const CAlarmStateParams &other : states)
        if (other.id != state.id && SameText(other.name, state.name))
            CliUsageError(WK_MSG_ACK_STATE_NOT_UNIQUE);
}

const CAlarmStateParams &FindState(const std::vector<CAlarmStateParams> &states, const std::string &text)
{
    return CliFindByIdOrName(states, text, WK_MSG_ACK_STATE, [](const CAlarmStateParams &s) { return s.name; });
}

int StatesAdd(CliContext &context, const CliArgs &args)
{
    CCliAms ams(context, true);
    std::vector<CAlarmStateParams> states = ReadStates(ams);
    CAlarmStateParams state;
    // The first positional is the new state's name; the command definition requires exactly one.
    state.name = args.Positionals()[0];
    state.enabled = !args.Has("--disabled");
    state.id = NewTempId(states);
    ValidateState(state, states);
    CliJson results = CliJson::array();
    // The completion of an add carries the id the AMS assigned, which replaces the temporary one
    // in the output.
    if (auto done = ams.Change(Orv::AddAlarmState{state})) {
        results.push_back(Result(std::get<Orv::OnAlarmStateAdded>(*done).newId, state.name, "added"));
        context.Note(CliMsg(WK_MSG_ACK_STATE_ADDED));
    }
    CliPrintChangeResults(ams, results);
    return CLI_EXIT_OK;
}

int StatesRename(CliContext &context, const CliArgs &args)
{
    CCliAms ams(context, true);
    std::vector<CAlarmStateParams> states = ReadStates(ams);
    // A copy of the found state, so the list passed to ValidateState stays as read. The state's
    // own id is skipped there, so a change of letter case alone passes.
    CAlarmStateParams state = FindState(states, args.Positionals()[0]);
    state.name = args.Positionals()[1];
    ValidateState(state, states);
    CliJson results = CliJson::array();
    if (ams.Change(Orv::ChangeAlarmState{state})) {
        results.push_back(Result(state.id, state.name, "renamed"));
        context.Note(CliMsg(WK_MSG_ACK_STATE_CHANGED));
    }
    CliPrintChangeResults(ams, results);
    return CLI_EXIT_OK;
}

int StatesSetEnabled(CliContext &context, const CliArgs &args, bool enabled)
{
    CCliAms ams(context, true);
    std::vector<CAlarmStateParams> states = ReadStates(ams);
    std::vector<CAlarmStateParams> chosen;
    // Every name is resolved before any change is sent.
    for (const std::string &text : args.Positionals())
        chosen.push_back(FindState(states, text));
    CliJson results = CliJson::array();
    const char *word = enabled ? "enabled" : "disabled";
    // The lambda takes the state by value, so it can flip enabled on its own copy.
    InTurn(ams, chosen, results, [&](CAlarmStateParams state) {
        // A state already in the wanted state gets a note, sends nothing and adds no row.
        if (state.enabled == enabled) {
            context.Note(CliMsg(WK_MSG_CLI_SAME_STATE,
                                {wk_arg_string("kind", CliWord(WK_MSG_ACK_STATE).c_str()),
                                 wk_arg_string("name", state.name.c_str()),
                                 wk_arg_string("state", CliWord(enabled ? WK_MSG_ENABLED : WK_MSG_DISABLED).c_str())}));
            return;
        }
        state.enabled = enabled;
        if (ams.Change(Orv::ChangeAlarmState{state})) {
            results.push_back(Result(state.id, state.name, word));
            context.Note(CliMsg(WK_MSG_ACK_STATE_CHANGED));
        }
    });
    CliPrintChangeResults(ams, results);
    return CLI_EXIT_OK;
}

int StatesEnable(CliContext &context, const CliArgs &args) { return StatesSetEnabled(context, args, true); }

int StatesDisable(CliContext &context, const CliArgs &args) { return StatesSetEnabled(context, args, false); }

// ---- users ----------------------------------------------------------------------------------------

std::vector<COrvUserParams> ReadUsers(CCliAms &ams)
{
    // Read without a session for list, or overlapping the logon for the change commands.
    std::string body = ReadOne(ams, "/userList.xml");
    std::vector<COrvUserParams> users;
    std::string error;
    if (wk_orv_parse_userlist_xml(body.data(), static_cast<int>(body.size()), &users, &error) != 0)
        CliUnreadable(error);
    // Sorted by the type's ordering; stable_sort keeps the AMS's order among equal users.
    std::stable_sort(users.begin(), users.end());
    return users;
}

CliJson UserJson(const COrvUserParams &u)
{
    return {{"id", u.id},
            {"username", u.username},
            {"enabled", u.enabled},
            {"admin", u.admin},
            {"liveView", u.liveView},
            {"search", u.search},
            {"modifyAlarmData", u.modifyAlarmData}};
}

int UsersList(CliContext &context, const CliArgs &)
{
    CCliAms ams(context, false);
    CliJson rows = CliJson::array();
    for (const COrvUserParams &u : ReadUsers(ams))
        rows.push_back(UserJson(u));
    CliPrintRows(context, rows,
                 {{"Id", "id"},
                  {CliWord(WK_MSG_USERNAME), "username"},
                  {CliWord(WK_MSG_ENABLED), "enabled"},
                  {CliWord(WK_MSG_ADMIN), "admin"},
                  {CliWord(WK_MSG_VIEW_ALARM), "liveView"},
                  {CliWord(WK_MSG_MODIFY_ALARM), "modifyAlarmData"},
                  {CliWord(WK_MSG_SEARCH), "search"}});
    return CLI_EXIT_OK;
}

const COrvUserParams &FindUser(const std::vector<COrvUserParams> &users, const std::string &text)
{
    return CliFindByIdOrName(users, text, WK_MSG_USERNAME, [](const COrvUserParams &u) { return u.username; });
}

// The new password of a user: from a file, or asked twice on the terminal.
// nullopt when none was asked for.
std::optional<std::string> NewPassword(const CliArgs &args, const std::string &user, bool required)
{
    // A password file wins over any prompt option. Its first line is returned as read, and the
    // caller trims it.
    if (std::optional<std::string> file = args.Find("--new-password-file"))
        return CliReadFirstLine(*file);
    // For a change, no new password is wanted unless --prompt-new-password was given; an add
    // (required) always asks.
    if (!required && !args.Has("--prompt-new-password"))
        return std::nullopt;
    std::string first, second;
    if (!CliPromptSecret(CliMsg(WK_MSG_CLI_NEW_PASSWORD_PROMPT, {wk_arg_string("user", user.c_str())}), &first) ||
        !CliPromptSecret(CliMsg(WK_MSG_CLI_CONFIRM_PASSWORD_PROMPT), &second))
        CliUsageError(WK_MSG_CLI_NO_TERMINAL, {wk_arg_string("hint", "--new-password-file FILE")});
    // The two entries are compared after trimming, so "abc " and "abc" match. The untrimmed first
    // entry is returned, and the callers trim it.
    if (wk_orv_trim(first) != wk_orv_trim(second))
        CliUsageError(WK_MSG_PASSWORDS_MISMATCH);
    return first;
}

// The checks of the user property dialog. name: the name the user will have.
void ValidateUser(const COrvUserParams &user, const std::string &name, const std::optional<std::string> &password,
                  const std::vector<COrvUserParams> &users)
{
    // An empty password is refused here, with its own message, before the length check. nullopt
    // (no new password) skips every password check.
    if (password && password->empty())
        CliUsageError(WK_MSG_PASSWORD_CHARS_INVALID);
    if (name.empty())
        CliUsageError(WK_MSG_USERNAME_EMPTY);
    CheckXmlSafe(name, WK_MSG_USERNAME);
    // Width, not byte count, is held to 3 to 120, so a two-character name fails.
    const size_t length = CliTextWidth(name);
    if (length < 3 || length > 120)
        CliUsageError(WK_MSG_USERNAME_LENGTH_INVALID, {wk_arg_int("minLen", 3), wk_arg_int("maxLen", 120)});
    if (password) {
        const size_t passwordLength = CliTextWidth(*password);
        if (passwordLength < 1 || passwordLength > 120)
            CliUsageError(WK_MSG_PASSWORD_LENGTH_INVALID, {wk_arg_int("minLen", 1), wk_arg_int("maxLen", 120)});
        // The password may not equal the user name, ignoring letter case: user "Bob" with password
        // "bob" is refused.
        if (SameText(*password, name))
            CliUsageError(WK_MSG_USERNAME_EQUALS_PASSWORD);
    }
    // Another user clashes when its name equals name or, on a rename, the new name. The user's own
    // id is skipped, and a new user's temporary id matches nothing.
    for (const COrvUserParams &other : users)
        if (other.id != user.id && (SameText(other.username, name) ||
                                    (!user.newUsername.empty() && SameText(other.username, user.newUsername))))
            CliUsageError(WK_MSG_USERNAME_NOT_UNIQUE);
}

// Permissions from --admin/--no-admin and the like; SEARCH or
// MODIFY_ALARM_DATA bring LIVE_VIEW with them, as in the dialog.
void ApplyPermissions(const CliArgs &args, COrvUserParams &user)
{
    // The off option is applied after the on option, so when both are given the permission ends up
    // withdrawn.
    auto flag = [&](const char *on, const char *off, bool &value) {
        if (args.Has(on))
            value = true;
        if (args.Has(off))
            value = false;
    };
    flag("--admin", "--no-admin", user.admin);
    flag("--live-view", "--no-live-view", user.liveView);
    flag("--search", "--no-search", user.search);
    flag("--modify-alarm-data", "--no-modify-alarm-data", user.modifyAlarmData);
    // Applied after all four flags, so --search with --no-live-view still grants LIVE_VIEW.
    if (user.search || user.modifyAlarmData)
        user.liveView = true;
}

int UsersAdd(CliContext &context, const CliArgs &args)
{
    COrvUserParams user;
    // The name is trimmed before it appears in the password prompt and the checks.
    user.username = wk_orv_trim(args.Positionals()[0]);
    user.enabled = !args.Has("--disabled");
    ApplyPermissions(args, user);
    // With required set, a password is always obtained here, from the file or the terminal, before
    // the session opens. A failed prompt throws.
    std::optional<std::string> password = NewPassword(args, user.username, true);
    if (password)
        password = wk_orv_trim(*password);
    CCliAms ams(context, true);
    std::vector<COrvUserParams> users = ReadUsers(ams);
    user.id = NewTempId(users);
    ValidateUser(user, user.username, password, users);
    // Set only after the checks pass; password holds a value on every path that reaches this line.
    user.password = *password;
    CliJson results = CliJson::array();
    if (auto done = ams.Change(Orv::AddUser{user})) {
        // The output row shows the id the AMS assigned, not the temporary one.
        results.push_back(Result(std::get<Orv::OnUserAdded>(*done).newId, user.username, "added"));
        context.Note(CliMsg(WK_MSG_USER_ADDED));
    }
    CliPrintChangeResults(ams, results);
    return CLI_EXIT_OK;
}

// The logged-on account holds ADMIN: its admin right and its enabled state are protected.
bool IsCurrentAdmin(const CliContext &context, const COrvUserParams &user)
{
    // Both conditions are needed: an account that matches the logon name but lacks admin is not
    // protected. The name comparison ignores letter case.
    return user.admin && SameText(user.username, context.connection.user);
}

int UsersChange(CliContext &context, const CliArgs &args)
{
    // The new password is asked for before the session opens. The prompt names the user by the
    // argument as typed, because the user has not been looked up yet.
    std::optional<std::string> password = NewPassword(args, args.Positionals()[0], false);
    if (password)
        password = wk_orv_trim(*password);
    CCliAms ams(context, true);
    std::vector<COrvUserParams> users = ReadUsers(ams);
    COrvUserParams user = FindUser(users, args.Positionals()[0]);
    // Taken from the AMS's current admin flag before the permission options apply. Withdrawing
    // admin from the logged-on admin is then refused.
    const bool protectedAdmin = IsCurrentAdmin(context, user);
    ApplyPermissions(args, user);
    if (protectedAdmin && !user.admin)
        CliUsageError(WK_MSG_CLI_OWN_ADMIN);
    // --name defaults to the current name, and the result is trimmed either way.
    std::string name = wk_orv_trim(args.Get("--name", user.username));
    // newUsername stays empty when the new name equals the old one ignoring letter case, so
    // renaming "bob" to "BOB" sends no new user name.
    user.newUsername = SameText(name, user.username) ? std::string() : name;
    ValidateUser(user, name, password, users);
    // With no new password, the password field is sent empty.
    user.password = password.value_or("");
    CliJson results = CliJson::array();
    if (ams.Change(Orv::ChangeUser{user})) {
        // The row shows the name the user will have after the change.
        results.push_back(Result(user.id, name, "changed"));
        context.Note(CliMsg(WK_MSG_USER_CHANGED));
    }
    CliPrintChangeResults(ams, results);
    return CLI_EXIT_OK;
}

int UsersSetEnabled(CliContext &context, const CliArgs &args, bool enabled)
{
    CCliAms ams(context, true);
    std::vector<COrvUserParams> users = ReadUsers(ams);
    std::vector<COrvUserParams> chosen;
    // Disabling the logged-on admin is refused while the names are resolved, before any request is
    // sent. Enabling it is allowed.
    for (const std::string &text : args.Positionals()) {
        chosen.push_back(FindUser(users, text));
        if (!enabled && IsCurrentAdmin(context, chosen.back()))
            CliUsageError(WK_MSG_CLI_OWN_DISABLE);
    }
    CliJson results = CliJson::array();
    // Each user is copied so enabled can be set on the copy. A user already in the wanted state
    // gets a note and no row.
    InTurn(ams, chosen, results, [&](COrvUserParams user) {
        if (user.enabled == enabled) {
            context.Note(CliMsg(WK_MSG_CLI_SAME_STATE,
                                {wk_arg_string("kind", CliWord(WK_MSG_USERNAME).c_str()),
                                 wk_arg_string("name", user.username.c_str()),
                                 wk_arg_string("state", CliWord(enabled ? WK_MSG_ENABLED : WK_MSG_DISABLED).c_str())}));
            return;
        }
        user.enabled = enabled;
        if (ams.Change(Orv::ChangeUser{user})) {
            results.push_back(Result(user.id, user.username, enabled ? "enabled" : "disabled"));
            context.Note(CliMsg(WK_MSG_USER_CHANGED));
        }
    });
    CliPrintChangeResults(ams, results);
    return CLI_EXIT_OK;
}

int UsersEnable(CliContext &context, const CliArgs &args) { return UsersSetEnabled(context, args, true); }

int UsersDisable(CliContext &context, const CliArgs &args) { return UsersSetEnabled(context, args, false); }

// ---- database properties ------------------------------------------------------------------------

COrvDatabaseProperties ReadDatabaseProperties(CCliAms &ams)
{
    std::string body = ReadOne(ams, "/getDatabaseProperties.xml");
    COrvDatabaseProperties properties;
    std::string error;
    // A nonzero parser result means the answer could not be understood; CliUnreadable reports it
    // with the parser's error text.
    if (wk_orv_parse_dbprop_xml(body.data(), static_cast<int>(body.size()), &properties, &error) != 0)
        CliUnreadable(error);
    return properties;
}

CliJson PropertiesJson(const COrvDatabaseProperties &p)
{
    return {{"freeSpaceMB", p.freeSpaceMB}, {"keepDays", p.keepDays}, {"maintenanceHour", p.maintenanceHour}};
}

// Fixed English labels, shared by show and set so both print the same three fields.
const std::vector<CliColumn> kPropertyFields = {
    {"Free space (MB)", "freeSpaceMB"}, {"Keep days", "keepDays"}, {"Maintenance hour", "maintenanceHour"}};

int DbShow(CliContext &context, const CliArgs &)
{
    CCliAms ams(context, false);
    CliPrintObject(context, PropertiesJson(ReadDatabaseProperties(ams)), kPropertyFields);
    return CLI_EXIT_OK;
}

int DbSet(CliContext &context, const CliArgs &args)
{
    // The dialog's range checks, keep days first, then the AMS's minimum free space.
    std::optional<long long> keepDays = args.Int("--keep-days", 1, 3650);
    std::optional<long long> freeSpace = args.Int("--free-space", 1, 100000);
    std::optional<long long> hour = args.Int("--maintenance-hour", 0, 23);
    // Int accepts 1 to 100000, but the AMS's minimum is 1000, so --free-space 500 passes the range
    // and is refused here. All these checks run before the session opens.
    if (freeSpace && *freeSpace < 1000)
        CliUsageError(WK_MSG_MIN_FREE_DISK_SPACE, {wk_arg_int("size", 1000)});
    CCliAms ams(context, true);
    COrvDatabaseProperties current = ReadDatabaseProperties(ams);
    // wanted starts as a copy of current, so any other fields of the properties go back as read.
    // Only the given options replace values.
    COrvDatabaseProperties wanted = current;
    wanted.keepDays = static_cast<int>(keepDays.value_or(current.keepDays));
    wanted.freeSpaceMB = static_cast<int>(freeSpace.value_or(current.freeSpaceMB));
    wanted.maintenanceHour = static_cast<int>(hour.value_or(current.maintenanceHour));
    // Nothing is sent when all three values equal the AMS's, for example --keep-days 30 when 30 is
    // already set.
    if (wanted.keepDays == current.keepDays && wanted.freeSpaceMB == current.freeSpaceMB &&
        wanted.maintenanceHour == current.maintenanceHour) {
        context.Note(CliMsg(WK_MSG_CLI_NOTHING_TO_CHANGE));
        // Unless quiet, the current values are printed, except in a dry run.
        if (!ams.IsDryRun() && !context.quiet)
            CliPrintObject(context, PropertiesJson(current), kPropertyFields);
        return CLI_EXIT_OK;
    }
    // Change returns a completion only when the request was sent and answered; the values just set
    // are then printed.
    if (ams.Change(Orv::SetDatabaseProperties{wanted})) {
        context.Note(CliMsg(WK_MSG_DB_PROPERTIES_SET));
        if (!context.quiet)
            CliPrintObject(context, PropertiesJson(wanted), kPropertyFields);
        return CLI_EXIT_OK;
    }
    // Reached only in a dry run, where Change returns nothing: the empty result array makes
    // CliPrintChangeResults print the collected request.
    CliPrintChangeResults(ams, CliJson::array());
    return CLI_EXIT_OK;
}

} // namespace

namespace {

void WarnRulesOfRestoredServers(CCliAms &ams, const std::vector<CIzoServerParams> &restored)
{
    // ReadRuleSet fills ams.RuleSet(), which IsServerReferenced then queries with each restored
    // server's id.
    ReadRuleSet(ams, false, false);
    // One note for each restored server that some rule refers to, naming the server.
    for (const CIzoServerParams &s : restored)
        if (ams.RuleSet().IsServerReferenced(s.id))
            ams.Context().Note(CliMsg(WK_MSG_RULES_APPLY_TO_SERVER, {wk_arg_string("serverName", s.name.c_str())}));
}

} // namespace

std::vector<CliCommand> CliAdminCommands()
{
    // Shared by servers add and change. Each option definition gives the name, whether it takes a
    // value, the value's placeholder and the help text.
    const CliOptionDef credentials{"--credentials", true, "FILE",
                                   "the Izo server's user name (first line) and password (second line); "
                                   "without it they are asked for on the terminal"};
    // The permission options for users add and change. Each on option has an off partner, and
    // ApplyPermissions applies the off one last.
    const std::vector<CliOptionDef> permissions = {
        {"--admin", false, nullptr, "grant ADMIN"},
        {"--no-admin", false, nullptr, "withdraw ADMIN"},
        {"--live-view", false, nullptr, "grant LIVE_VIEW (View Alarm)"},
        {"--no-live-view", false, nullptr, "withdraw LIVE_VIEW"},
        {"--search", false, nullptr, "grant SEARCH (brings LIVE_VIEW)"},
        {"--no-search", false, nullptr, "withdraw SEARCH"},
        {"--modify-alarm-data", false, nullptr, "grant MODIFY_ALARM_DATA (brings LIVE_VIEW)"},
        {"--no-modify-alarm-data", false, nullptr, "withdraw MODIFY_ALARM_DATA"}};
    // Joins two option lists; a is taken by value so the list given inline can be extended and
    // returned.
    auto with = [](std::vector<CliOptionDef> a, const std::vector<CliOptionDef> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Each entry gives the group, command, usage, summary, options, the fewest and most positional
    // arguments (kCliManyArgs for the commands taking several), and a flag. The flag is true for
    // the commands that send changes and false for list and show. The handler comes last.
    return {
        {"servers",
         "list",
         "[--deleted]",
         "Lists the Izo servers (the deleted ones too with --deleted).",
         {{"--deleted", false, nullptr, "include deleted servers"}},
         0,
         0,
         false,
         ServersList},
        {"servers",
         "add",
         "--name NAME --host HOST [--izo-port PORT] [--credentials FILE]",
         "Adds an Izo server (port 18081 unless given).",
         {{"--name", true, "NAME", "display name"},
          {"--host", true, "HOST", "host name or address of the Izo server"},
          {"--izo-port", true, "PORT", "port of the Izo server (default 18081)"},
          credentials},
         0,
         0,
         true,
         ServersAdd},
        {"servers",
         "change",
         "ID|NAME [--name NAME] [--host HOST] [--izo-port PORT] [--credentials FILE]",
         "Changes an Izo server; what is not given stays.",
         {{"--name", true, "NAME", "new display name"},
          {"--host", true, "HOST", "new host"},
          {"--izo-port", true, "PORT", "new port"},
          credentials,
          {"--prompt-credentials", false, nullptr, "ask for new credentials on the terminal"}},
         1,
         1,
         true,
         ServersChange},
        {"servers",
         "delete",
         "ID|NAME...",
         "Deletes Izo servers, one after another.",
         {},
         1,
         kCliManyArgs,
         true,
         ServersDelete},
        {"servers",
         "restore",
         "ID|NAME...",
         "Restores deleted Izo servers, one after another.",
         {},
         1,
         kCliManyArgs,
         true,
         ServersRestore},
        {"states",
         "list",
         "",
         "Lists the alarm acknowledgement states in the AMS's order.",
         {},
         0,
         0,
         false,
         StatesList},
        {"states",
         "add",
         "NAME [--disabled]",
         "Adds an acknowledgement state (enabled unless --disabled).",
         {{"--disabled", false, nullptr, "add it disabled"}},
         1,
         1,
         true,
         StatesAdd},
        {"states", "rename", "ID|NAME NEW-NAME", "Renames an acknowledgement state.", {}, 2, 2, true, StatesRename},
        {"states", "enable", "ID|NAME...", "Enables acknowledgement states.", {}, 1, kCliManyArgs, true, StatesEnable},
        {"states",
         "disable",
         "ID|NAME...",
         "Disables acknowledgement states.",
         {},
         1,
         kCliManyArgs,
         true,
         StatesDisable},
        {"users", "list", "", "Lists the AMS users with their permissions.", {}, 0, 0, false, UsersList},
        {"users", "add", "NAME [--admin] [--live-view] [--search] [--modify-alarm-data] [--disabled] [--new-password-file FILE]",
         "Adds a user; the password comes from the file's first line or is asked twice on the terminal.",
         with({{"--disabled", false, nullptr, "add the account disabled"},
               {"--new-password-file", true, "FILE", "the new user's password (first line)"}},
              permissions),
         1, 1, true, UsersAdd},
        {"users", "change", "ID|NAME [--name NEW] [--[no-]admin] [--[no-]live-view] [--[no-]search] [--[no-]modify-alarm-data] "
         "[--new-password-file FILE|--prompt-new-password]",
         "Changes a user's name, password or permissions; what is not given stays.",
         with({{"--name", true, "NEW", "new user name"},
               {"--new-password-file", true, "FILE", "new password (first line)"},
               {"--prompt-new-password", false, nullptr, "ask for a new password on the terminal"}},
              permissions),
         1, 1, true, UsersChange},
        {"users", "enable", "ID|NAME...", "Enables user accounts.", {}, 1, kCliManyArgs, true, UsersEnable},
        {"users", "disable", "ID|NAME...", "Disables user accounts.", {}, 1, kCliManyArgs, true, UsersDisable},
        {"db", "show", "", "Shows the database properties.", {}, 0, 0, false, DbShow},
        {"db",
         "set",
         "[--free-space MB] [--keep-days N] [--maintenance-hour H]",
         "Sets database properties; nothing is sent when nothing changes.",
         {{"--free-space", true, "MB", "minimum free disk space, 1000 to 100000 MB"},
          {"--keep-days", true, "N", "days the AMS keeps records, 1 to 3650"},
          {"--maintenance-hour", true, "H", "hour of the daily maintenance (server time), 0 to 23"}},
         0,
         0,
         true,
         DbSet},
    };
}
