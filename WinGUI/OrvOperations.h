// The console's operations, declared once.
//
// A request is what a tab asks of the AMS; a completion is what the client
// reports back from a request worker. Each is a small value type in the
// namespace Orv, and this file is the one table that binds them:
//
//   request      kIssue: the progress text, whether the tabs go busy, whether
//                it counts as user activity; Completion: what a successful
//                answer delivers; Send(): builds the wire request and queues
//                it on the client (defined beside the request's answer reader
//                in the Orv*Requests.cpp file of its family).
//   completion   kMessage: the message id it travels under to the GUI thread;
//                kResult: the status text it shows (kKeepStatus: none);
//                kTab: the tab that takes it (ORV_TAB_NONE: the application);
//                kEditorFirst: an open rule wizard takes it before the tab;
//                a completion whose route depends on its value (a failed
//                delete) says so in Delivery(), which then wins;
//                kEndsBusy: the tabs leave the busy state once it is handled.
//
// Requests and completions travel as std::variant values, so posting and
// dispatch are generic and a completion's payload is its own type: a handler
// for the wrong type does not compile, and nothing is cast at run time.
//
// No Qt here: the command-line client and the tests use the same table.
#pragma once

#include "OrvRecords.h"
#include "OrvRuleValue.h"
#include "wk_gui.h"

#include <concepts>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

class CAlarmSuspensionRule;
class CHolidayExceptionList;
class COrvAmsClient;
class CWKSchedule;

// The seven tabs, in the order of the tab row.
enum OrvTabKind : int {
    ORV_TAB_NONE = -1,
    ORV_TAB_SERVERS = 0,
    ORV_TAB_ACK_STATES = 1,
    ORV_TAB_RULES = 2,
    ORV_TAB_HOLIDAYS = 3,
    ORV_TAB_SCHEDULES = 4,
    ORV_TAB_USERS = 5,
    ORV_TAB_SYSTEM = 6,
    ORV_TAB_COUNT = 7
};

// Ids of the messages that reach the main window. The completions carry
// theirs in kMessage; the commands are the window's own.
enum OrvMessageId : int {
    ORV_CMD_SHOW_TEXT = 1025,        // a text shown in a message box
    ORV_CMD_CONNECT = 32781,         // the connect command of the menu
    ORV_CMD_FATAL_ERROR = 32783,     // a fatal request error: disconnect
    ORV_CMD_SESSION_EXPIRED = 32784, // the inactivity watch ended the session
    ORV_CMD_RELOAD = 32786,          // a non-fatal request error: reload the lists
    ORV_CMD_ABOUT = 57664,
    ORV_CMD_EXIT = 57665,

    ORV_MSG_STATUS_TEXT = 32769,
    ORV_MSG_SERVER_ERROR = 32785,

    ORV_MSG_RULE_SAVED = 20001,
    ORV_MSG_RULE_FAILED = 20002,
    ORV_MSG_RULE_DELETED = 20003,
    ORV_MSG_RULE_DELETE_FAILED = 20004,
    ORV_MSG_SCHEDULE_SAVED = 20005,
    ORV_MSG_SCHEDULE_FAILED = 20006,
    ORV_MSG_SCHEDULE_DELETED = 20007,
    ORV_MSG_SCHEDULE_DELETE_FAILED = 20008,
    ORV_MSG_LIST_SAVED = 20009,
    ORV_MSG_LIST_FAILED = 20010,
    ORV_MSG_LIST_DELETED = 20011,
    ORV_MSG_LIST_DELETE_FAILED = 20012,
    ORV_MSG_RULES_RELOADED = 20013,
    ORV_MSG_RULE_RELOAD_STARTING = 20014, // called directly on the GUI thread, never posted

    // Hand-over of the load chain and of change answers to the tabs.
    ORV_MSG_SERVERS_LOADED = 20101,
    ORV_MSG_USERS_LOADED = 20102,
    ORV_MSG_STATES_LOADED = 20103,
    ORV_MSG_DBPROP_LOADED = 20104,
    ORV_MSG_LOAD_COMPLETE = 20105,
    ORV_MSG_SERVER_ADDED = 20106,
    ORV_MSG_USER_ADDED = 20107,
    ORV_MSG_STATE_ADDED = 20108,
    ORV_MSG_DONE = 20109,
    ORV_MSG_SERVER_DELETED = 20110,
    ORV_MSG_SERVER_RESTORED = 20111,
    ORV_MSG_LOGGED_ON = 20112,
    ORV_MSG_LOAD_STEP = 20113
};

// How a request starts: its progress text (0: none), whether the tabs go
// busy until its answer, and whether it counts as user activity.
struct OrvIssue {
    int progress;
    bool busy;
    bool touch;
};

// Status text of a completion: a message id, 0 for an empty text, or this
// to leave the status bar as it is.
inline constexpr int kKeepStatus = -1;

// Where a completion goes on the GUI thread and what it shows.
struct OrvDelivery {
    int message;
    int result = kKeepStatus;
    OrvTabKind tab = ORV_TAB_NONE;
    bool editorFirst = false;
    bool endsBusy = false;
};

// The delivery, going straight to its tab when the tab sent it.
constexpr OrvDelivery OrvSenderFirstWhen(OrvDelivery delivery, bool tabSentIt)
{
    if (tabSentIt)
        delivery.editorFirst = false;
    return delivery;
}

namespace Orv {

// ---- completions (client workers) -------------------------------------------------------------

// The load chain.
struct OnIzoServersLoaded {
    static constexpr const char *kName = "OnIzoServersLoaded";
    static constexpr OrvDelivery kDelivery{ORV_MSG_SERVERS_LOADED, kKeepStatus, ORV_TAB_SERVERS};
    std::vector<CIzoServerParams> servers;
};
struct OnUsersLoaded {
    static constexpr const char *kName = "OnUsersLoaded";
    static constexpr OrvDelivery kDelivery{ORV_MSG_USERS_LOADED, kKeepStatus, ORV_TAB_USERS};
    std::vector<COrvUserParams> users;
    std::string loggedOnUser;
};
struct OnAlarmStatesLoaded {
    static constexpr const char *kName = "OnAlarmStatesLoaded";
    static constexpr OrvDelivery kDelivery{ORV_MSG_STATES_LOADED, kKeepStatus, ORV_TAB_ACK_STATES};
    std::vector<CAlarmStateParams> states;
};
struct OnDatabasePropertiesLoaded {
    static constexpr const char *kName = "OnDatabasePropertiesLoaded";
    static constexpr OrvDelivery kDelivery{ORV_MSG_DBPROP_LOADED, kKeepStatus, ORV_TAB_SYSTEM};
    COrvDatabaseProperties properties;
};
// The logon answered with a session id (a client without the load chain).
struct OnLoggedOn {
    static constexpr const char *kName = "OnLoggedOn";
    static constexpr OrvDelivery kDelivery{ORV_MSG_LOGGED_ON};
};
// A step of the load chain has been read: done of total (a progress display).
struct OnLoadStep {
    static constexpr const char *kName = "OnLoadStep";
    static constexpr OrvDelivery kDelivery{ORV_MSG_LOAD_STEP};
    int done = 0;
    int total = 0;
};
// The session is fully loaded: ready, no reload pending, tabs not busy, touch.
struct OnLoadComplete {
    static constexpr const char *kName = "OnLoadComplete";
    static constexpr OrvDelivery kDelivery{ORV_MSG_LOAD_COMPLETE};
};
// The rule set (lists, schedules, rules, directory) was reloaded or changed by the stream.
struct OnRulesReloaded {
    static constexpr const char *kName = "OnRulesReloaded";
    static constexpr OrvDelivery kDelivery{ORV_MSG_RULES_RELOADED, 0};
};

// Izo servers. tempId: the id the record carried when it was sent.
struct OnIzoServerAdded {
    static constexpr const char *kName = "OnIzoServerAdded";
    static constexpr OrvDelivery kDelivery{ORV_MSG_SERVER_ADDED, WK_MSG_SERVER_ADDED, ORV_TAB_SERVERS, false, true};
    int tempId = 0;
    int newId = 0;
};
struct OnIzoServerChanged {
    static constexpr const char *kName = "OnIzoServerChanged";
    static constexpr OrvDelivery kDelivery{ORV_MSG_DONE, WK_MSG_SERVER_CHANGED, ORV_TAB_SERVERS, false, true};
    int serverId = 0;
};
// An add (code 1), change (2) or restore (3) failed; the application shows
// the text, then the servers tab reopens or marks the server.
struct OnIzoServerError {
    static constexpr const char *kName = "OnIzoServerError";
    static constexpr OrvDelivery kDelivery{ORV_MSG_SERVER_ERROR, kKeepStatus, ORV_TAB_SERVERS};
    std::string text;
    int serverId = 0;
    int code = 0;
};
// One server of the delete or restore queue was answered.
struct OnIzoServerDeleted {
    static constexpr const char *kName = "OnIzoServerDeleted";
    static constexpr OrvDelivery kDelivery{ORV_MSG_SERVER_DELETED, kKeepStatus, ORV_TAB_SERVERS};
    int serverId = 0;
};
struct OnIzoServerRestored {
    static constexpr const char *kName = "OnIzoServerRestored";
    static constexpr OrvDelivery kDelivery{ORV_MSG_SERVER_RESTORED, kKeepStatus, ORV_TAB_SERVERS};
    int serverId = 0;
};

// Users, acknowledgement states, database properties.
struct OnUserAdded {
    static constexpr const char *kName = "OnUserAdded";
    static constexpr OrvDelivery kDelivery{ORV_MSG_USER_ADDED, WK_MSG_USER_ADDED, ORV_TAB_USERS, false, true};
    int tempId = 0;
    int newId = 0;
};
struct OnUserChanged {
    static constexpr const char *kName = "OnUserChanged";
    static constexpr OrvDelivery kDelivery{ORV_MSG_DONE, WK_MSG_USER_CHANGED, ORV_TAB_USERS, false, true};
    int userId = 0;
};
struct OnAlarmStateAdded {
    static constexpr const char *kName = "OnAlarmStateAdded";
    static constexpr OrvDelivery kDelivery{ORV_MSG_STATE_ADDED, WK_MSG_ACK_STATE_ADDED, ORV_TAB_ACK_STATES, false,
                                           true};
    int tempId = 0;
    int newId = 0;
};
struct OnAlarmStateChanged {
    static constexpr const char *kName = "OnAlarmStateChanged";
    static constexpr OrvDelivery kDelivery{ORV_MSG_DONE, WK_MSG_ACK_STATE_CHANGED, ORV_TAB_ACK_STATES, false, true};
    int stateId = 0;
};
struct OnDatabasePropertiesSet {
    static constexpr const char *kName = "OnDatabasePropertiesSet";
    static constexpr OrvDelivery kDelivery{ORV_MSG_DONE, WK_MSG_DB_PROPERTIES_SET, ORV_TAB_SYSTEM, false, true};
    COrvDatabaseProperties properties;
};

// Holiday and exception lists, schedules and rules. Saves go to an open
// rule wizard first (it creates schedules and lists of its own).
struct OnHolidayListCreated {
    static constexpr const char *kName = "OnHolidayListCreated";
    static constexpr OrvDelivery kDelivery{ORV_MSG_LIST_SAVED, WK_MSG_LIST_ADDED, ORV_TAB_HOLIDAYS, true};
    int newId = 0;
};
// failureText: message 917 and the failure lines, or empty when every part was applied.
struct OnHolidayListChanged {
    static constexpr const char *kName = "OnHolidayListChanged";
    static constexpr OrvDelivery kDelivery{ORV_MSG_LIST_SAVED, WK_MSG_LIST_CHANGED, ORV_TAB_HOLIDAYS, true};
    std::string failureText;
};
struct OnHolidayListDeleted {
    static constexpr const char *kName = "OnHolidayListDeleted";
    static constexpr OrvDelivery kDelivery{ORV_MSG_LIST_DELETED, WK_MSG_LIST_DELETED, ORV_TAB_HOLIDAYS};
};
struct OnScheduleCreated {
    static constexpr const char *kName = "OnScheduleCreated";
    static constexpr OrvDelivery kDelivery{ORV_MSG_SCHEDULE_SAVED, WK_MSG_SCHEDULE_ADDED, ORV_TAB_SCHEDULES, true};
    int newId = 0;
};
struct OnScheduleChanged {
    static constexpr const char *kName = "OnScheduleChanged";
    static constexpr OrvDelivery kDelivery{ORV_MSG_SCHEDULE_SAVED, WK_MSG_SCHEDULE_CHANGED, ORV_TAB_SCHEDULES, true};
};
struct OnScheduleDeleted {
    static constexpr const char *kName = "OnScheduleDeleted";
    static constexpr OrvDelivery kDelivery{ORV_MSG_SCHEDULE_DELETED, WK_MSG_SCHEDULE_DELETED, ORV_TAB_SCHEDULES};
};
// correctedRule: the rule as the AMS corrected it, as plain values (no
// reference into the rule set); absent when the AMS took the rule as sent.
struct OnRuleCreated {
    static constexpr const char *kName = "OnRuleCreated";
    static constexpr OrvDelivery kDelivery{ORV_MSG_RULE_SAVED, WK_MSG_RULE_ADDED, ORV_TAB_RULES};
    int newId = 0;
    std::optional<OrvRuleValue> correctedRule;
};
struct OnRuleChanged {
    static constexpr const char *kName = "OnRuleChanged";
    static constexpr OrvDelivery kDelivery{ORV_MSG_RULE_SAVED, WK_MSG_RULE_CHANGED, ORV_TAB_RULES};
    std::optional<OrvRuleValue> correctedRule;
};
struct OnRuleDeleted {
    static constexpr const char *kName = "OnRuleDeleted";
    static constexpr OrvDelivery kDelivery{ORV_MSG_RULE_DELETED, WK_MSG_RULE_DELETED, ORV_TAB_RULES};
};
// A create or change failed (an open wizard shows it), or a delete (the tab
// shows its own variant). When the change may have been made all the same,
// the rule set is read again once the failure has been shown.
// Only the wizard creates schedules and lists: a failed delete was sent by
// its tab's delete run, which waits for it whatever dialog is open.
struct OnHolidayListFailed {
    static constexpr const char *kName = "OnHolidayListFailed";
    static constexpr OrvDelivery kDelivery{ORV_MSG_LIST_FAILED, 0, ORV_TAB_HOLIDAYS, true};
    std::string text;
    bool isDelete = false;
    bool mayHaveApplied = false; // no answer said otherwise: the rule set is read again
    OrvDelivery Delivery() const { return OrvSenderFirstWhen(kDelivery, isDelete); }
};
struct OnScheduleFailed {
    static constexpr const char *kName = "OnScheduleFailed";
    static constexpr OrvDelivery kDelivery{ORV_MSG_SCHEDULE_FAILED, 0, ORV_TAB_SCHEDULES, true};
    std::string text;
    bool isDelete = false;
    bool mayHaveApplied = false; // no answer said otherwise: the rule set is read again
    OrvDelivery Delivery() const { return OrvSenderFirstWhen(kDelivery, isDelete); }
};
struct OnRuleFailed {
    static constexpr const char *kName = "OnRuleFailed";
    static constexpr OrvDelivery kDelivery{ORV_MSG_RULE_FAILED, 0, ORV_TAB_RULES};
    std::string text;
    bool isDelete = false;
    bool mayHaveApplied = false; // no answer said otherwise: the rule set is read again
};

// A request without a tab of its own failed: the text is shown, then the
// session ends (fatal) or the lists are reloaded.
struct OnRequestFailed {
    static constexpr const char *kName = "OnRequestFailed";
    static constexpr OrvDelivery kDelivery{ORV_CMD_SHOW_TEXT};
    std::string text;
    bool fatal = false;
};
// A text for a message box.
struct ShowMessage {
    static constexpr const char *kName = "ShowMessage";
    static constexpr OrvDelivery kDelivery{ORV_CMD_SHOW_TEXT};
    std::string text;
};

// ---- requests (GUI thread) ---------------------------------------------------------------------

struct AddIzoServer {
    static constexpr const char *kName = "AddIzoServer";
    static constexpr OrvIssue kIssue{WK_MSG_VERIFYING_SERVER, true, true};
    using Completion = OnIzoServerAdded;
    CIzoServerParams server;
    void Send(COrvAmsClient &client) const;
};
struct ChangeIzoServer {
    static constexpr const char *kName = "ChangeIzoServer";
    static constexpr OrvIssue kIssue{WK_MSG_VERIFYING_SERVER, true, true};
    using Completion = OnIzoServerChanged;
    CIzoServerParams server;
    void Send(COrvAmsClient &client) const;
};
// One server of the delete or restore queue; the tabs ask for the queue.
struct DeleteIzoServer {
    static constexpr const char *kName = "DeleteIzoServer";
    static constexpr OrvIssue kIssue{0, true, false};
    using Completion = OnIzoServerDeleted;
    int serverId = 0;
    void Send(COrvAmsClient &client) const;
};
struct RestoreIzoServer {
    static constexpr const char *kName = "RestoreIzoServer";
    static constexpr OrvIssue kIssue{0, true, false};
    using Completion = OnIzoServerRestored;
    int serverId = 0;
    void Send(COrvAmsClient &client) const;
};
// The queue: the servers are deleted (or restored) one after another, each
// started by the previous one's answer; the first failure ends the run.
struct DeleteIzoServers {
    static constexpr const char *kName = "DeleteIzoServers";
    static constexpr OrvIssue kIssue{WK_MSG_DELETING_SERVER, true, true};
    using Completion = OnIzoServerDeleted;
    std::vector<int> serverIds;
};
struct RestoreIzoServers {
    static constexpr const char *kName = "RestoreIzoServers";
    static constexpr OrvIssue kIssue{WK_MSG_RESTORING_SERVER, true, true};
    using Completion = OnIzoServerRestored;
    std::vector<int> serverIds;
};

struct AddUser {
    static constexpr const char *kName = "AddUser";
    static constexpr OrvIssue kIssue{WK_MSG_ADDING_USER, true, true};
    using Completion = OnUserAdded;
    COrvUserParams user;
    void Send(COrvAmsClient &client) const;
};
// A change of the account the session is logged on with moves the client's
// credentials once the AMS has accepted it.
struct ChangeUser {
    static constexpr const char *kName = "ChangeUser";
    static constexpr OrvIssue kIssue{WK_MSG_CHANGING_USER, true, true};
    using Completion = OnUserChanged;
    COrvUserParams user;
    void Send(COrvAmsClient &client) const;
};
struct AddAlarmState {
    static constexpr const char *kName = "AddAlarmState";
    static constexpr OrvIssue kIssue{WK_MSG_ADDING_ACK_STATE, true, true};
    using Completion = OnAlarmStateAdded;
    CAlarmStateParams state;
    void Send(COrvAmsClient &client) const;
};
struct ChangeAlarmState {
    static constexpr const char *kName = "ChangeAlarmState";
    static constexpr OrvIssue kIssue{WK_MSG_CHANGING_ACK_STATE, true, true};
    using Completion = OnAlarmStateChanged;
    CAlarmStateParams state;
    void Send(COrvAmsClient &client) const;
};
struct SetDatabaseProperties {
    static constexpr const char *kName = "SetDatabaseProperties";
    static constexpr OrvIssue kIssue{WK_MSG_SETTING_DB_PROPERTIES, true, false};
    using Completion = OnDatabasePropertiesSet;
    COrvDatabaseProperties properties;
    void Send(COrvAmsClient &client) const;
};

// The rule set's writes read the object while the body is built (under the
// set lock) and keep nothing of it: they hold references, valid only for
// the call that sends them. The views stay usable while they run.
struct CreateHolidayList {
    static constexpr const char *kName = "CreateHolidayList";
    static constexpr OrvIssue kIssue{WK_MSG_ADDING_LIST, false, true};
    using Completion = OnHolidayListCreated;
    const CHolidayExceptionList &list;
    void Send(COrvAmsClient &client) const;
};
// previous: the version the AMS last confirmed; only the differences go out.
struct ChangeHolidayList {
    static constexpr const char *kName = "ChangeHolidayList";
    static constexpr OrvIssue kIssue{WK_MSG_CHANGING_LIST, false, true};
    using Completion = OnHolidayListChanged;
    const CHolidayExceptionList &list;
    const CHolidayExceptionList &previous;
    void Send(COrvAmsClient &client) const;
};
struct DeleteHolidayList {
    static constexpr const char *kName = "DeleteHolidayList";
    static constexpr OrvIssue kIssue{WK_MSG_DELETING_LIST, false, true};
    using Completion = OnHolidayListDeleted;
    const CHolidayExceptionList &list;
    void Send(COrvAmsClient &client) const;
};
struct CreateSchedule {
    static constexpr const char *kName = "CreateSchedule";
    static constexpr OrvIssue kIssue{WK_MSG_ADDING_SCHEDULE, false, true};
    using Completion = OnScheduleCreated;
    const CWKSchedule &schedule;
    void Send(COrvAmsClient &client) const;
};
struct ChangeSchedule {
    static constexpr const char *kName = "ChangeSchedule";
    static constexpr OrvIssue kIssue{WK_MSG_CHANGING_SCHEDULE, false, true};
    using Completion = OnScheduleChanged;
    const CWKSchedule &schedule;
    void Send(COrvAmsClient &client) const;
};
struct DeleteSchedule {
    static constexpr const char *kName = "DeleteSchedule";
    static constexpr OrvIssue kIssue{WK_MSG_DELETING_SCHEDULE, false, true};
    using Completion = OnScheduleDeleted;
    const CWKSchedule &schedule;
    void Send(COrvAmsClient &client) const;
};
struct CreateRule {
    static constexpr const char *kName = "CreateRule";
    static constexpr OrvIssue kIssue{WK_MSG_ADDING_RULE, false, true};
    using Completion = OnRuleCreated;
    const CAlarmSuspensionRule &rule;
    void Send(COrvAmsClient &client) const;
};
struct ChangeRule {
    static constexpr const char *kName = "ChangeRule";
    static constexpr OrvIssue kIssue{WK_MSG_CHANGING_RULE, false, true};
    using Completion = OnRuleChanged;
    const CAlarmSuspensionRule &rule;
    void Send(COrvAmsClient &client) const;
};
struct DeleteRule {
    static constexpr const char *kName = "DeleteRule";
    static constexpr OrvIssue kIssue{WK_MSG_DELETING_RULE, false, true};
    using Completion = OnRuleDeleted;
    const CAlarmSuspensionRule &rule;
    void Send(COrvAmsClient &client) const;
};
// The camera list and the rule set again; the rules view clears first.
struct ReloadRules {
    static constexpr const char *kName = "ReloadRules";
    static constexpr OrvIssue kIssue{WK_MSG_GETTING_RULE_SET, true, true};
    using Completion = OnRulesReloaded;
    void Send(COrvAmsClient &client) const;
};

} // namespace Orv

using OrvCompletion =
    std::variant<Orv::OnLoggedOn, Orv::OnLoadStep, Orv::OnIzoServersLoaded, Orv::OnUsersLoaded, Orv::OnAlarmStatesLoaded, Orv::OnDatabasePropertiesLoaded,
                 Orv::OnLoadComplete, Orv::OnRulesReloaded, Orv::OnIzoServerAdded, Orv::OnIzoServerChanged,
                 Orv::OnIzoServerError, Orv::OnIzoServerDeleted, Orv::OnIzoServerRestored, Orv::OnUserAdded,
                 Orv::OnUserChanged, Orv::OnAlarmStateAdded, Orv::OnAlarmStateChanged, Orv::OnDatabasePropertiesSet,
                 Orv::OnHolidayListCreated, Orv::OnHolidayListChanged, Orv::OnHolidayListDeleted,
                 Orv::OnScheduleCreated, Orv::OnScheduleChanged, Orv::OnScheduleDeleted, Orv::OnRuleCreated,
                 Orv::OnRuleChanged, Orv::OnRuleDeleted, Orv::OnHolidayListFailed, Orv::OnScheduleFailed,
                 Orv::OnRuleFailed, Orv::OnRequestFailed, Orv::ShowMessage>;

using OrvRequest =
    std::variant<Orv::AddIzoServer, Orv::ChangeIzoServer, Orv::DeleteIzoServer, Orv::RestoreIzoServer,
                 Orv::DeleteIzoServers, Orv::RestoreIzoServers, Orv::AddUser, Orv::ChangeUser, Orv::AddAlarmState,
                 Orv::ChangeAlarmState, Orv::SetDatabaseProperties, Orv::CreateHolidayList, Orv::ChangeHolidayList,
                 Orv::DeleteHolidayList, Orv::CreateSchedule, Orv::ChangeSchedule, Orv::DeleteSchedule,
                 Orv::CreateRule, Orv::ChangeRule, Orv::DeleteRule, Orv::ReloadRules>;

// Every alternative carries its table entry; a new one without it does not compile.
template <class T> concept OrvCompletionType = requires {
    { T::kName } -> std::convertible_to<const char *>;
    { T::kDelivery } -> std::convertible_to<OrvDelivery>;
};
template <class T> concept OrvRequestType = requires {
    { T::kName } -> std::convertible_to<const char *>;
    { T::kIssue } -> std::convertible_to<OrvIssue>;
    typename T::Completion;
};

template <class V> struct OrvEveryAlternative;
template <class... T> struct OrvEveryAlternative<std::variant<T...>> {
    static constexpr bool kCompletions = (OrvCompletionType<T> && ...);
    static constexpr bool kRequests = (OrvRequestType<T> && ...);
};
static_assert(OrvEveryAlternative<OrvCompletion>::kCompletions, "a completion lacks its kName or kDelivery");
static_assert(OrvEveryAlternative<OrvRequest>::kRequests, "a request lacks its kName, kIssue or Completion");

// The name of the alternative a variant holds.
template <class Variant> const char *OrvName(const Variant &value)
{
    return std::visit([](const auto &v) { return std::decay_t<decltype(v)>::kName; }, value);
}

// The delivery of a completion: its table entry, or what the value says
// of itself when its route depends on it.
template <class T> concept OrvDeliversByValue = requires(const T &value) {
    { value.Delivery() } -> std::convertible_to<OrvDelivery>;
};
inline OrvDelivery OrvDeliveryOf(const OrvCompletion &completion)
{
    return std::visit(
        [](const auto &v) -> OrvDelivery {
            if constexpr (OrvDeliversByValue<std::decay_t<decltype(v)>>)
                return v.Delivery();
            else
                return std::decay_t<decltype(v)>::kDelivery;
        },
        completion);
}

// A visitor made of lambdas; OrvOn(...) adds a catch-all that ignores the rest.
template <class... F> struct OrvOverloaded : F... {
    using F::operator()...;
};
template <class... F> OrvOverloaded(F...) -> OrvOverloaded<F...>;
template <class... F> auto OrvOn(F &&...handlers)
{
    return OrvOverloaded{std::forward<F>(handlers)..., [](auto &) {}};
}
