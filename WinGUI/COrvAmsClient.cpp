#include "COrvAmsClient.h"

#include "CAmsAlarmSuspensionRules.h"
#include "CWK_StatusMsg.h"
#include "CWkXmlDoc.h"
#include "OrvAlarmStateRequests.h"
#include "OrvDbPropRequests.h"
#include "OrvIzoRequests.h"
#include "OrvNewRequest.h"
#include "OrvRuleSetRequests.h"
#include "OrvSessionRequests.h"
#include "OrvUserRequests.h"
#include "wk_gui.h"
#include "wk_log.h"
#include "wk_status.h"
#include "wk_xml.h"

#include <strings.h>

#include <exception>
#include <utility>

COrvAmsClient::COrvAmsClient(const std::string &host, int port, const std::string &userName,
                             const std::string &password, COrvRelay *mainApp, CAmsAlarmSuspensionRules &ruleSet)
    : CAmsClient(host, port, userName, password, ruleSet), m_pMainApp(mainApp)
{
    if (!m_pMainApp) {
        wk_log_message(WK_LOG_ERROR, "COrvAmsClient requires a non-NULL m_pMainApp");
        throw CWK_StatusMsg(WK_BAD_PARAMETER, "COrvAmsClient requires a non-NULL m_pMainApp");
    }
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    m_logon = wk_orv_new_request<COrvAmsLogonRequest>("COrvAmsLogonRequest", kOrvNewFailedSuffix, this);
    m_logon->Arm();
}

COrvAmsClient::~COrvAmsClient()
{
    COrvAmsLogonRequest *logon;
    COrvAmsStatusStream *stream;
    CAsyncXmlRequest *logoff = nullptr;
    {
        CWkMutexLock lock(GetMutex());
        SetDestroying();
        if (m_logon && m_logon->IsConnected() && !m_logon->IsDisconnectRequested() && m_logon->IsLoggedOn()) {
            m_logon->Disconnect();
            if (m_statusStream)
                m_statusStream->Disconnect();
            // Best effort: a logoff that cannot even be built is only logged.
            try {
                logoff = new COrvAmsLogoffRequest(this, wk_orv_logoff_body(m_sessionId));
                logoff->Arm();
                GetSequencePair().Push(logoff);
            } catch (const std::exception &e) {
                wk_log_message(WK_LOG_WARNING, "Logoff request not sent: %s", e.what());
                logoff = nullptr;
            }
        }
        logon = m_logon;
        m_logon = nullptr;
        stream = m_statusStream;
        m_statusStream = nullptr;
    }
    CAsyncXmlRequest::Delete(logon);
    CAsyncXmlRequest::Delete(stream);
    // The logoff stays in the sequence pair (nothing else is queued once
    // destruction began); give it the time to go out before CAmsClient's
    // destructor cancels what is left.
    if (logoff)
        logoff->WaitEnded(kLogoffGraceMs);
}

// ---- session ------------------------------------------------------------------------------

std::string COrvAmsClient::GetSessionId() const
{
    CWkMutexLock lock(GetMutex());
    return m_sessionId;
}

bool COrvAmsClient::IsLoggedOn() const
{
    CWkMutexLock lock(GetMutex());
    return !IsDestroying() && m_logon && m_logon->IsLoggedOn();
}

int COrvAmsClient::GetPendingEdit() const
{
    CWkMutexLock lock(GetMutex());
    return m_pendingEdit;
}

void COrvAmsClient::SetPendingEdit(int pendingEdit)
{
    CWkMutexLock lock(GetMutex());
    m_pendingEdit = pendingEdit;
}

void COrvAmsClient::SetStatus(int pane, int messageId, const std::string &hostName)
{
    std::vector<WkGuiArg> args;
    if (!hostName.empty())
        args.push_back(wk_arg_string("hostName", hostName.c_str()));
    m_pMainApp->SetStatus(pane, wk_gui_format(messageId, args), false);
}

void COrvAmsClient::RenewSession()
{
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    PushRequest(wk_orv_new_request<COrvAmsRenewRequest>("COrvAmsRenewRequest", kOrvNewFailedSuffix, this,
                                                        wk_orv_renew_body(m_sessionId)));
}

void COrvAmsClient::StartStatusStream()
{
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    // The old stream is let go without waiting: this runs inside an answer
    // handler, under the client lock that the old stream's handler may need.
    CAsyncXmlRequest::Release(m_statusStream);
    m_statusStream = nullptr;
    try {
        m_statusStream = new COrvAmsStatusStream(this);
    } catch (const std::bad_alloc &) {
        wk_log_message(WK_LOG_ERROR, "new COrvAmsStatusStream failed");
        throw CWK_StatusMsg(WK_SYSTEM, "new COrvAmsStatusStream failed");
    }
    m_statusStream->Arm();
}

void COrvAmsClient::CreateSessionXmlRequestDoc(CWkXmlDoc &document, const char *rootName) const
{
    document.NewDoc(rootName);
    if (!xmlNewChildChar(document.GetRoot(), nullptr, "sessionID", GetSessionId().c_str())) {
        const char *text = "COrvAmsClient::CreateSessionXmlRequestDoc: Failed to create sessionID node";
        WK_LOG_ERROR_AT("%s", text);
        throw CWK_StatusMsg(WK_SYSTEM, text);
    }
}

// ---- error routing ---------------------------------------------------------------------------

void COrvAmsClient::OnRequestError(const std::string &text, bool fatal)
{
    CWkMutexLock lock(GetMutex());
    if (!m_pMainApp || IsDestroying())
        return;
    if (fatal) {
        if (m_statusStream)
            m_statusStream->Disconnect();
        m_pendingEdit = kNoPendingEdit;
    }
    switch (m_pendingEdit) {
    case kCreateRule:
    case kChangeRule:
    case kDeleteRule:
        m_pMainApp->OnRuleFailed(text, m_pendingEdit == kDeleteRule);
        break;
    case kCreateSchedule:
    case kChangeSchedule:
    case kDeleteSchedule:
        m_pMainApp->OnScheduleFailed(text, m_pendingEdit == kDeleteSchedule);
        break;
    case kCreateHolidayList:
    case kChangeHolidayList:
    case kDeleteHolidayList:
        m_pMainApp->OnHolidayListFailed(text, m_pendingEdit == kDeleteHolidayList);
        break;
    default:
        m_pMainApp->OnRequestFailed(text, fatal);
        break;
    }
    m_pendingEdit = kNoPendingEdit;
}

// ---- slots ------------------------------------------------------------------------------------

void COrvAmsClient::OnServerInformationRead()
{
    GetServerStatus();
}

void COrvAmsClient::OnServerStatusRead()
{
    HandleAnswer(true, [this] {
        if (IsSuspensionSupported())
            StartStatusStream();
        PushRequest(wk_orv_new_request<COrvIzoGetServersRequest>("COrvIzoGetServersRequest", kOrvNewFailedSuffix,
                                                                 this));
    });
}

void COrvAmsClient::OnCameraListRead()
{
    ReloadRuleSet();
}

void COrvAmsClient::OnCameraListUpdated()
{
    CWkMutexLock lock(GetMutex());
    if (!IsDestroying())
        m_pMainApp->OnRulesReloaded();
}

void COrvAmsClient::OnRulesRead()
{
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    m_pMainApp->OnRulesReloaded();
    m_pMainApp->OnLoadComplete();
}

void COrvAmsClient::StartRuleSetLoad()
{
    GetCameraList(0);
}

// ---- session answers ----------------------------------------------------------------------------

void COrvAmsClient::HandleLogonAnswer(COrvAmsLogonRequest *logon, const std::string &rootName, const char *data,
                                      int length)
{
    HandleAnswer(true, [&] {
        if (strcasecmp(rootName.c_str(), "orvLogon") == 0) {
            std::string sessionId;
            std::string error;
            if (wk_orv_parse_logon_xml(data, length, &sessionId, &error) != 0) {
                logon->Disconnect();
                OnRequestError(error, true);
                return;
            }
            m_sessionId = sessionId;
            SetStatus(0, WK_MSG_SESSION_STARTED);
            SetStatus(1, WK_MSG_CONNECTED_TO, GetHost());
            logon->SetLoggedOn(true);
            PushRequest(wk_orv_new_request<COrvGetServerInfoRequest>("COrvGetServerInfoRequest",
                                                                     kOrvNewFailedSuffix, this));
        } else if (rootName == "SHUTTING") {
            wk_log_message(WK_LOG_INFO, "AMS is shutting down");
            logon->Disconnect();
            OnRequestError(wk_gui_format(WK_MSG_AMS_SHUTTING_DOWN), true);
        } else {
            wk_log_message(WK_LOG_WARNING, "Ignoring unexpected message on logon session socket: %s", data);
        }
    });
}

void COrvAmsClient::HandleLogonLost()
{
    HandleAnswer(true, [this] { OnRequestError(wk_gui_format(WK_MSG_AMS_CONNECTION_LOST), true); });
}

void COrvAmsClient::HandleStatusStreamAnswer(const std::string &rootName, const char *data, int length)
{
    HandleAnswer(true, [&] { HandleStreamMessage(rootName, data, length); });
}

void COrvAmsClient::HandleRenewAnswer()
{
    HandleAnswer(true, [this] {
        SetStatus(0, WK_MSG_SESSION_RENEWED);
        m_pMainApp->Touch();
    });
}

// ---- the load chain -----------------------------------------------------------------------------

void COrvAmsClient::GetIzoServers()
{
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    PushRequest(
        wk_orv_new_request<COrvIzoGetServersRequest>("COrvIzoGetServersRequest", kOrvNewFailedSuffix, this));
}

void COrvAmsClient::HandleIzoServerList(const char *data, int length)
{
    HandleAnswer(true, [&] {
        std::vector<CIzoServerParams> servers;
        std::string error;
        if (wk_orv_parse_izo_get_servers_xml(data, length, &servers, &error) != 0) {
            ReportAnswerError(error, true);
            return;
        }
        m_pMainApp->OnIzoServersLoaded(std::move(servers));
        PushRequest(wk_orv_new_request<COrvGetUsersRequest>("COrvGetUsersRequest", kOrvNewFailedSuffix, this));
    });
}

void COrvAmsClient::HandleUserList(const char *data, int length)
{
    HandleAnswer(true, [&] {
        std::vector<COrvUserParams> users;
        std::string error;
        if (wk_orv_parse_userlist_xml(data, length, &users, &error) != 0) {
            ReportAnswerError(error, true);
            return;
        }
        m_pMainApp->OnUsersLoaded(std::move(users), GetUserName());
        PushRequest(
            wk_orv_new_request<COrvGetAlarmStatesRequest>("COrvGetAlarmStatesRequest", kOrvNewFailedSuffix, this));
    });
}

void COrvAmsClient::HandleAlarmStateList(const char *data, int length)
{
    HandleAnswer(true, [&] {
        std::vector<CAlarmStateParams> states;
        std::string error;
        if (wk_orv_parse_ackstates_xml(data, length, &states, &error) != 0) {
            ReportAnswerError(error, true);
            return;
        }
        m_pMainApp->OnAlarmStatesLoaded(std::move(states));
        PushRequest(wk_orv_new_request<COrvGetDBPropRequest>("COrvGetDBPropRequest", kOrvNewFailedSuffix, this));
    });
}

void COrvAmsClient::HandleDatabaseProperties(const char *data, int length)
{
    HandleAnswer(true, [&] {
        COrvDatabaseProperties properties;
        std::string error;
        if (wk_orv_parse_dbprop_xml(data, length, &properties, &error) != 0) {
            ReportAnswerError(error, true);
            return;
        }
        m_pMainApp->OnDatabasePropertiesLoaded(properties.freeSpaceMB, properties.keepDays,
                                               properties.maintenanceHour);
        if (IsSuspensionSupported())
            StartRuleSetLoad();
        else
            m_pMainApp->OnLoadComplete();
    });
}

// ---- Izo servers ----------------------------------------------------------------------------------

void COrvAmsClient::AddIzoServer(const CIzoServerParams &server)
{
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    std::string body = wk_orv_izo_add_change_body(m_sessionId, server, false);
    PushRequest(wk_orv_new_request<COrvIzoAddChangeRequest>("COrvIzoAddRequest", kOrvNewFailedSuffix, this, false,
                                                            server.id, body));
}

void COrvAmsClient::ChangeIzoServer(const CIzoServerParams &server)
{
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    std::string body = wk_orv_izo_add_change_body(m_sessionId, server, true);
    PushRequest(wk_orv_new_request<COrvIzoAddChangeRequest>("COrvIzoChangeRequest", kOrvNewFailedSuffix, this, true,
                                                            server.id, body));
}

void COrvAmsClient::DeleteIzoServer(int serverId)
{
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    std::string body = wk_orv_izo_id_body("deleteIzoServer", m_sessionId, serverId);
    PushRequest(wk_orv_new_request<COrvIzoDeleteRequest>("COrvIzoDeleteRequest", kOrvNewFailedSuffix, this, body));
}

void COrvAmsClient::RestoreIzoServer(int serverId)
{
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    std::string body = wk_orv_izo_id_body("undeleteIzoServer", m_sessionId, serverId);
    PushRequest(wk_orv_new_request<COrvIzoRestoreRequest>("COrvIzoRestoreRequest", kOrvNewFailedSuffix, this,
                                                          serverId, body));
}

void COrvAmsClient::HandleIzoAddAnswer(int tempId, const char *data, int length)
{
    HandleAnswer(false, [&] {
        int newId = 0;
        std::string error;
        if (wk_orv_parse_izo_add_xml(data, length, &newId, &error) != 0) {
            ReportAnswerError(error, false);
            return;
        }
        m_pendingEdit = kNoPendingEdit;
        m_pMainApp->OnIzoServerAdded(tempId, newId);
    });
}

void COrvAmsClient::HandleIzoChangeAnswer()
{
    HandleAnswer(false, [this] {
        m_pendingEdit = kNoPendingEdit;
        m_pMainApp->OnIzoServerChanged();
    });
}

void COrvAmsClient::HandleIzoDeleteAnswer()
{
    HandleAnswer(false, [this] {
        m_pendingEdit = kNoPendingEdit;
        m_pMainApp->OnIzoServerDeleted();
    });
}

void COrvAmsClient::HandleIzoRestoreAnswer(int serverId)
{
    HandleAnswer(false, [&] {
        m_pendingEdit = kNoPendingEdit;
        m_pMainApp->OnIzoServerRestored(serverId);
    });
}

void COrvAmsClient::HandleIzoServerFailure(const std::string &text, int serverId, int code)
{
    HandleAnswer(false, [&] { m_pMainApp->OnIzoServerError(text, serverId, code); });
}

// ---- users --------------------------------------------------------------------------------------------

void COrvAmsClient::AddUser(const COrvUserParams &user)
{
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    m_newUserName.clear();
    m_newPassword.clear();
    std::string body = wk_orv_user_add_change_body(m_sessionId, user, false);
    PushRequest(wk_orv_new_request<COrvUserAddChangeRequest>("COrvUserAddRequest", kOrvNewFailedSuffix, this, false,
                                                             user.id, body));
}

void COrvAmsClient::ChangeUser(const COrvUserParams &user)
{
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    m_newUserName.clear();
    m_newPassword.clear();
    std::string body = wk_orv_user_add_change_body(m_sessionId, user, true);
    // A change of the account this session is logged on with: its new
    // credentials are used once the AMS has accepted them.
    if (wk_orv_compare_no_case(wk_orv_trim(user.username), GetUserName()) == 0) {
        m_newUserName = user.newUsername;
        m_newPassword = user.password;
    }
    PushRequest(wk_orv_new_request<COrvUserAddChangeRequest>("COrvUserChangeRequest", kOrvNewFailedSuffix, this,
                                                             true, user.id, body));
}

void COrvAmsClient::HandleUserAddAnswer(int tempId, const char *data, int length)
{
    HandleAnswer(false, [&] {
        int newId = 0;
        std::string error;
        if (wk_orv_parse_user_add_xml(data, length, &newId, &error) != 0) {
            ReportAnswerError(error, false);
            return;
        }
        m_pendingEdit = kNoPendingEdit;
        m_pMainApp->OnUserAdded(tempId, newId);
    });
}

void COrvAmsClient::HandleUserChangeAnswer()
{
    HandleAnswer(false, [this] {
        m_pendingEdit = kNoPendingEdit;
        m_pMainApp->OnUserChanged();
        if (!m_newUserName.empty() && SetUserName(m_newUserName) != WK_OK)
            wk_log_message(WK_LOG_ERROR, "Unable to adopt the changed logon user name");
        if (!m_newPassword.empty() && SetPassword(m_newPassword) != WK_OK)
            wk_log_message(WK_LOG_ERROR, "Unable to adopt the changed logon password");
        m_newUserName.clear();
        m_newPassword.clear();
    });
}

// ---- acknowledgement states --------------------------------------------------------------------------

void COrvAmsClient::AddAlarmState(const CAlarmStateParams &state)
{
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    std::string body = wk_orv_alarmstate_add_change_body(m_sessionId, state, false);
    PushRequest(wk_orv_new_request<COrvAlarmStateAddChangeRequest>("COrvAlarmStateAddRequest", kOrvNewFailedSuffix,
                                                                   this, false, state.id, body));
}

void COrvAmsClient::ChangeAlarmState(const CAlarmStateParams &state)
{
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    std::string body = wk_orv_alarmstate_add_change_body(m_sessionId, state, true);
    PushRequest(wk_orv_new_request<COrvAlarmStateAddChangeRequest>(
        "COrvAlarmStateChangeRequest", kOrvNewFailedSuffix, this, true, state.id, body));
}

void COrvAmsClient::HandleAlarmStateAddAnswer(int tempId, const char *data, int length)
{
    HandleAnswer(false, [&] {
        int newId = 0;
        std::string error;
        if (wk_orv_parse_alarmstate_add_xml(data, length, &newId, &error) != 0) {
            ReportAnswerError(error, false);
            return;
        }
        m_pendingEdit = kNoPendingEdit;
        m_pMainApp->OnAlarmStateAdded(tempId, newId);
    });
}

void COrvAmsClient::HandleAlarmStateChangeAnswer()
{
    HandleAnswer(false, [this] {
        m_pendingEdit = kNoPendingEdit;
        m_pMainApp->OnAlarmStateChanged();
    });
}

// ---- database properties ----------------------------------------------------------------------------

void COrvAmsClient::SetDatabaseProperties(int freeSpaceMB, int keepDays, int maintenanceHour)
{
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    COrvDatabaseProperties properties{freeSpaceMB, keepDays, maintenanceHour};
    PushRequest(wk_orv_new_request<COrvSetDBPropRequest>("COrvSetDBPropRequest", kOrvNewFailedSuffix, this,
                                                         wk_orv_dbprop_set_body(properties)));
}

void COrvAmsClient::HandleDatabasePropertiesSet()
{
    HandleAnswer(false, [this] {
        m_pendingEdit = kNoPendingEdit;
        m_pMainApp->OnDatabasePropertiesSet();
    });
}

// ---- holiday and exception lists, schedules, rules ---------------------------------------------

// Built before the client lock is taken, so that the set lock is never
// taken inside the client lock on the caller's thread.
template <class Fill> std::string COrvAmsClient::RuleSetBody(const char *rootName, Fill &&fill)
{
    CWkXmlDoc document;
    CreateSessionXmlRequestDoc(document, rootName);
    {
        CWkMutexLock setLock(GetRuleSet().GetLock());
        fill(document.GetRoot());
    }
    return std::string(document.GetText(), static_cast<size_t>(document.GetTextLength()));
}

std::string COrvAmsClient::IdBody(const char *rootName, int id, const char *failureText)
{
    return RuleSetBody(rootName, [&](xmlNodePtr root) {
        if (!xmlNewChildInt(root, nullptr, "id", id)) {
            WK_LOG_ERROR_AT("%s", failureText);
            throw CWK_StatusMsg(WK_SYSTEM, failureText);
        }
    });
}

void COrvAmsClient::QueueRuleSetWrite(COrvRuleSetWriteRequest *request)
{
    m_pendingEdit = request->GetPendingEdit();
    PushRequest(request);
}

void COrvAmsClient::CreateHolidayList(const CHolidayExceptionList &list)
{
    std::string body = RuleSetBody("createHolidayListReq", [&](xmlNodePtr root) { list.ToXml(root, nullptr); });
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    QueueRuleSetWrite(wk_orv_new_request<COrvCreateHolidayExceptionListRequest>(
        "COrvCreateHolidayExceptionListRequest", kOrvNewFailedSuffix, this, body));
}

void COrvAmsClient::ChangeHolidayList(const CHolidayExceptionList &edited, const CHolidayExceptionList &previous)
{
    std::string body =
        RuleSetBody("changeHolidayListReq", [&](xmlNodePtr root) { edited.ToChangeXml(root, previous); });
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    QueueRuleSetWrite(wk_orv_new_request<COrvChangeHolidayExceptionListRequest>(
        "COrvChangeHolidayExceptionListRequest", kOrvNewFailedSuffix, this, body, previous.GetName(),
        previous.IsHoliday()));
}

void COrvAmsClient::DeleteHolidayList(const CHolidayExceptionList &list)
{
    std::string body =
        IdBody("deleteHolidayListReq", list.GetId(), "COrvAmsClient::DeleteHolidayList Failed to add id node.");
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    QueueRuleSetWrite(wk_orv_new_request<COrvDeleteHolidayExceptionListRequest>(
        "COrvDeleteHolidayExceptionListRequest", kOrvNewFailedSuffix, this, body));
}

void COrvAmsClient::CreateSchedule(const CWKSchedule &schedule)
{
    std::string body = RuleSetBody("createAlarmSuspensionScheduleReq",
                                   [&](xmlNodePtr root) { schedule.ToXml(root, nullptr); });
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    QueueRuleSetWrite(wk_orv_new_request<COrvCreateAlarmSuspensionScheduleRequest>(
        "COrvCreateAlarmSuspensionScheduleRequest", kOrvNewFailedSuffix, this, body));
}

void COrvAmsClient::ChangeSchedule(const CWKSchedule &schedule)
{
    std::string body = RuleSetBody("changeAlarmSuspensionScheduleReq",
                                   [&](xmlNodePtr root) { schedule.ToXml(root, nullptr); });
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    QueueRuleSetWrite(wk_orv_new_request<COrvChangeAlarmSuspensionScheduleRequest>(
        "COrvChangeAlarmSuspensionScheduleRequest", kOrvNewFailedSuffix, this, body));
}

void COrvAmsClient::DeleteSchedule(const CWKSchedule &schedule)
{
    std::string body = IdBody("deleteAlarmSuspensionScheduleReq", schedule.GetId(),
                              "COrvAmsClient::DeleteSchedule Failed to add id node.");
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    QueueRuleSetWrite(wk_orv_new_request<COrvDeleteAlarmSuspensionScheduleRequest>(
        "COrvDeleteAlarmSuspensionScheduleRequest", kOrvNewFailedSuffix, this, body));
}

void COrvAmsClient::CreateAlarmSuspensionRule(const CAlarmSuspensionRule &rule)
{
    std::string body =
        RuleSetBody("createAlarmSuspensionRuleReq", [&](xmlNodePtr root) { rule.ToXml(root, nullptr); });
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    QueueRuleSetWrite(wk_orv_new_request<COrvCreateAlarmSuspensionRuleRequest>(
        "COrvCreateAlarmSuspensionRuleRequest", kOrvNewFailedSuffix, this, body));
}

void COrvAmsClient::ChangeAlarmSuspensionRule(const CAlarmSuspensionRule &rule)
{
    std::string body =
        RuleSetBody("changeAlarmSuspensionRuleReq", [&](xmlNodePtr root) { rule.ToXml(root, nullptr); });
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    QueueRuleSetWrite(wk_orv_new_request<COrvChangeAlarmSuspensionRuleRequest>(
        "COrvChangeAlarmSuspensionRuleRequest", kOrvNewFailedSuffix, this, body));
}

void COrvAmsClient::DeleteAlarmSuspensionRule(const CAlarmSuspensionRule &rule)
{
    std::string body = IdBody("deleteAlarmSuspensionRuleReq", rule.GetId(),
                              "COrvAmsClient::DeleteAlarmSuspensionRule Failed to add id node.");
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    QueueRuleSetWrite(wk_orv_new_request<COrvDeleteAlarmSuspensionRuleRequest>(
        "COrvDeleteAlarmSuspensionRuleRequest", kOrvNewFailedSuffix, this, body));
}

void COrvAmsClient::HandleRuleSetAnswer(int pendingEdit, const char *data, int length)
{
    int newId = 0;
    std::unique_ptr<CAmsAlarmSuspensionRule> corrected;
    const bool readsId =
        pendingEdit == kCreateHolidayList || pendingEdit == kCreateSchedule || pendingEdit == kCreateRule;
    const bool readsRule = pendingEdit == kCreateRule || pendingEdit == kChangeRule;
    auto read = [&](xmlNodePtr root, CWKString &errorText) {
        if (readsId)
            newId = wk_ams_read_new_id(root, errorText);
        if (readsRule && root && strcasecmp(reinterpret_cast<const char *>(root->name), "correctedRule") == 0)
            corrected = ParseRuleFromXml(root, errorText);
    };
    auto report = [&] {
        m_pendingEdit = kNoPendingEdit;
        switch (pendingEdit) {
        case kCreateHolidayList: m_pMainApp->OnHolidayListCreated(newId); break;
        case kDeleteHolidayList: m_pMainApp->OnHolidayListDeleted(); break;
        case kCreateSchedule: m_pMainApp->OnScheduleCreated(newId); break;
        case kChangeSchedule: m_pMainApp->OnScheduleChanged(); break;
        case kDeleteSchedule: m_pMainApp->OnScheduleDeleted(); break;
        case kCreateRule: m_pMainApp->OnRuleCreated(newId, std::move(corrected)); break;
        case kChangeRule: m_pMainApp->OnRuleChanged(std::move(corrected)); break;
        case kDeleteRule: m_pMainApp->OnRuleDeleted(); break;
        default: break;
        }
    };
    if (readsId || readsRule) {
        ReadAnswer(true, data, length, read, report);
        return;
    }
    // A delete or a schedule change answers with nothing to read.
    HandleAnswer(true, report);
}

void COrvAmsClient::HandleHolidayListChangeAnswer(const char *data, int length, const std::string &previousName,
                                                  bool previousIsHoliday)
{
    std::string failures;
    ReadAnswer(
        true, data, length,
        [&](xmlNodePtr root, CWKString &errorText) {
            failures = wk_ams_read_list_change(root, previousName, previousIsHoliday, errorText);
        },
        [&] {
            m_pendingEdit = kNoPendingEdit;
            m_pMainApp->OnHolidayListChanged(failures);
        });
}
