// The console's connection to one AMS for the length of one session.
//
// The constructor starts the logon request, a streaming GET that stays open
// for the whole session and delivers the session id. The client then loads
// the configuration in a fixed chain, one request after another: server
// information, server status, the status stream (when the server supports
// alarm suspension), the Izo server list, users, acknowledgement states,
// database properties, and, with suspension, the rule set. It creates the
// change requests of the administration tabs, routes request errors to the
// relay, and logs off when it is destroyed.
//
// Every result reaches the relay (COrvRelay) on a request worker, under the
// client lock. Operations called by the relay (on the GUI thread) return at
// once; building a request may throw CWK_StatusMsg (a text that cannot be
// sent, a credential that cannot be encrypted), in which case nothing is
// sent.
#pragma once

#include "CAmsClient.h"
#include "COrvRelay.h"
#include "OrvRecords.h"

#include <string>

class CAlarmSuspensionRule;
class CHolidayExceptionList;
class COrvAmsLogonRequest;
class COrvAmsStatusStream;
class COrvRuleSetWriteRequest;
class CWKSchedule;
class CWkXmlDoc;

class COrvAmsClient : public CAmsClient {
public:
    // Which change request is outstanding, for error routing.
    enum PendingEdit {
        kNoPendingEdit = 0,
        kCreateRule = 1,
        kChangeRule = 2,
        kDeleteRule = 3,
        kCreateSchedule = 4,
        kChangeSchedule = 5,
        kDeleteSchedule = 6,
        kCreateHolidayList = 7,
        kChangeHolidayList = 8,
        kDeleteHolidayList = 9
    };

    // How long the destructor lets the logoff request go out before the
    // remaining requests are cancelled.
    static constexpr int kLogoffGraceMs = 2000;

    // Starts the logon at once. A null relay throws CWK_StatusMsg "COrvAmsClient
    // requires a non-NULL m_pMainApp"; so does a host or port the HTTP client
    // refuses.
    COrvAmsClient(const std::string &host, int port, const std::string &userName, const std::string &password,
                  COrvRelay *mainApp, CAmsAlarmSuspensionRules &ruleSet);
    // Logs off (once, when logged on), waits for the logon request and the
    // status stream, cancels the rest and waits for every worker.
    ~COrvAmsClient() override;

    // ---- session ----------------------------------------------------------
    std::string GetSessionId() const;
    bool IsLoggedOn() const;
    int GetPendingEdit() const;
    // Sends the renew request; its answer shows "Session renewed" and
    // records activity.
    void RenewSession();
    // (Re)starts the status stream.
    void StartStatusStream();
    // A new document whose root has the given name, the version and the
    // schema namespace, with the child "sessionID". Throws CWK_StatusMsg.
    void CreateSessionXmlRequestDoc(CWkXmlDoc &document, const char *rootName) const;

    // ---- operations of the relay ------------------------------------------------
    // Reads the Izo server list; the load chain goes on from there.
    void GetIzoServers();
    void AddIzoServer(const CIzoServerParams &server);
    void ChangeIzoServer(const CIzoServerParams &server);
    void DeleteIzoServer(int serverId);
    void RestoreIzoServer(int serverId);
    void AddUser(const COrvUserParams &user);
    void ChangeUser(const COrvUserParams &user);
    void AddAlarmState(const CAlarmStateParams &state);
    void ChangeAlarmState(const CAlarmStateParams &state);
    void SetDatabaseProperties(int freeSpaceMB, int keepDays, int maintenanceHour);

    // Holiday and exception lists, schedules, rules. Each builds its body
    // (sessionID, then the object), sets the pending edit and queues the
    // request; the answer reaches the relay (OnHolidayList*, OnSchedule*,
    // OnRule*). A body that cannot be built throws CWK_StatusMsg (7) and
    // nothing is queued. A new object is sent with the id the console
    // picked; the AMS answers with the id it assigned. They read the object
    // under the rule set lock; call them without holding it.
    void CreateHolidayList(const CHolidayExceptionList &list);
    // previous: the version the AMS last confirmed; only the differences go out.
    void ChangeHolidayList(const CHolidayExceptionList &edited, const CHolidayExceptionList &previous);
    void DeleteHolidayList(const CHolidayExceptionList &list);
    void CreateSchedule(const CWKSchedule &schedule);
    void ChangeSchedule(const CWKSchedule &schedule);
    void DeleteSchedule(const CWKSchedule &schedule);
    void CreateAlarmSuspensionRule(const CAlarmSuspensionRule &rule);
    void ChangeAlarmSuspensionRule(const CAlarmSuspensionRule &rule);
    void DeleteAlarmSuspensionRule(const CAlarmSuspensionRule &rule);

    // ---- slots ------------------------------------------------------------------
    void OnRequestError(const std::string &text, bool fatal) override;
    void OnServerInformationRead() override;
    void OnServerStatusRead() override;
    void OnCameraListRead() override;
    void OnCameraListUpdated() override;
    void OnRulesRead() override;
    // The end of the load chain on a server with alarm suspension: the
    // camera list of all servers, whose answer starts the rule-set reload,
    // which ends in the load-complete notice.
    virtual void StartRuleSetLoad();

    // ---- answer handlers (request workers) ----------------------------------------
    void HandleLogonAnswer(COrvAmsLogonRequest *logon, const std::string &rootName, const char *data, int length);
    void HandleLogonLost();
    void HandleStatusStreamAnswer(const std::string &rootName, const char *data, int length);
    void HandleRenewAnswer();
    void HandleIzoServerList(const char *data, int length);
    void HandleIzoAddAnswer(int tempId, const char *data, int length);
    void HandleIzoChangeAnswer();
    void HandleIzoDeleteAnswer();
    void HandleIzoRestoreAnswer(int serverId);
    // An add (1), change (2) or restore (3) that failed.
    void HandleIzoServerFailure(const std::string &text, int serverId, int code);
    void HandleUserList(const char *data, int length);
    void HandleUserAddAnswer(int tempId, const char *data, int length);
    void HandleUserChangeAnswer();
    void HandleAlarmStateList(const char *data, int length);
    void HandleAlarmStateAddAnswer(int tempId, const char *data, int length);
    void HandleAlarmStateChangeAnswer();
    void HandleDatabaseProperties(const char *data, int length);
    void HandleDatabasePropertiesSet();
    // The answer of a rule-set write other than a list change.
    void HandleRuleSetAnswer(int pendingEdit, const char *data, int length);
    void HandleHolidayListChangeAnswer(const char *data, int length, const std::string &previousName,
                                       bool previousIsHoliday);

protected:
    // Sets the pending edit of a change request being queued.
    void SetPendingEdit(int pendingEdit);
    COrvRelay *GetMainApp() const { return m_pMainApp; }

private:
    void SetStatus(int pane, int messageId, const std::string &hostName = {});
    // A body: root rootName, sessionID, then what fill adds (under the set
    // lock). Throws CWK_StatusMsg.
    template <class Fill> std::string RuleSetBody(const char *rootName, Fill &&fill);
    // Sets the pending edit and queues the request, unless the client is
    // being destroyed.
    void QueueRuleSetWrite(COrvRuleSetWriteRequest *request);
    std::string IdBody(const char *rootName, int id, const char *failureText);

    COrvRelay *const m_pMainApp;
    COrvAmsLogonRequest *m_logon = nullptr;         // owned; null once destruction began
    COrvAmsStatusStream *m_statusStream = nullptr;  // owned; null until started
    std::string m_sessionId;
    std::string m_newUserName; // pending logon credentials of a change of our own account
    std::string m_newPassword;
    int m_pendingEdit = kNoPendingEdit;
};
