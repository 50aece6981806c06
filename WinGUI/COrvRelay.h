// The relay interface: how the administration client reports results to the
// application. COrvMainApp implements it; tests implement it to record calls.
//
// Every operation here is called on a request worker thread (never the GUI
// thread), except where noted. Implementations must not touch windows from
// here: they post to the GUI thread and return at once. Payloads are passed
// by value or as owned pointers, so that the receiver owns what it keeps.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "OrvRecords.h"

class CAmsAlarmSuspensionRule;
class CAmsAlarmSuspensionRules;

class COrvRelay {
public:
    virtual ~COrvRelay() = default;

    // Load chain results.
    virtual void OnIzoServersLoaded(std::vector<CIzoServerParams> servers) = 0;
    virtual void OnUsersLoaded(std::vector<COrvUserParams> users, const std::string &loggedOnUserName) = 0;
    virtual void OnAlarmStatesLoaded(std::vector<CAlarmStateParams> states) = 0;
    virtual void OnDatabasePropertiesLoaded(int freeSpaceMB, int keepDays, int maintenanceHour) = 0;
    // The session is fully loaded: session ready, reload no longer pending, tabs not busy, touch.
    virtual void OnLoadComplete() = 0;

    // Izo servers. tempId is the id the record carried when it was sent.
    virtual void OnIzoServerAdded(int tempId, int newId) = 0;
    virtual void OnIzoServerChanged() = 0;
    // code: 1 add, 2 change, 3 restore.
    virtual void OnIzoServerError(const std::string &text, int serverId, int code) = 0;
    virtual void OnIzoServerDeleted() = 0;
    virtual void OnIzoServerRestored(int serverId) = 0;

    // Users, acknowledgement states, database properties.
    virtual void OnUserAdded(int tempId, int newId) = 0;
    virtual void OnUserChanged() = 0;
    virtual void OnAlarmStateAdded(int tempId, int newId) = 0;
    virtual void OnAlarmStateChanged() = 0;
    virtual void OnDatabasePropertiesSet() = 0;

    // Holiday and exception lists, schedules, rules.
    virtual void OnHolidayListCreated(int newId) = 0;
    // failureText: message 917 and the failure lines, or empty when every part was applied.
    virtual void OnHolidayListChanged(const std::string &failureText) = 0;
    virtual void OnHolidayListDeleted() = 0;
    virtual void OnScheduleCreated(int newId) = 0;
    virtual void OnScheduleChanged() = 0;
    virtual void OnScheduleDeleted() = 0;
    virtual void OnRuleCreated(int newId, std::unique_ptr<CAmsAlarmSuspensionRule> correctedRule) = 0;
    virtual void OnRuleChanged(std::unique_ptr<CAmsAlarmSuspensionRule> correctedRule) = 0;
    virtual void OnRuleDeleted() = 0;
    // isDelete: the failed request was a delete (the tabs show their own variant).
    virtual void OnHolidayListFailed(const std::string &text, bool isDelete) = 0;
    virtual void OnScheduleFailed(const std::string &text, bool isDelete) = 0;
    virtual void OnRuleFailed(const std::string &text, bool isDelete) = 0;
    // The rule set (lists, schedules, rules, directory) was reloaded or changed by the stream.
    virtual void OnRulesReloaded() = 0;

    // Error routing of requests without a pending edit: show the text, then
    // end the session (fatal) or reload the lists (not fatal).
    virtual void OnRequestFailed(const std::string &text, bool fatal) = 0;

    // Shows a text in a message box on the GUI thread.
    virtual void ShowMessage(const std::string &text) = 0;
    // Status bar pane 0 (progress/result) or 1 (connection). direct: set now
    // (GUI thread only); otherwise post it.
    virtual void SetStatus(int pane, const std::string &text, bool direct) = 0;
    // Records user activity now.
    virtual void Touch() = 0;
};
