/*
 * Drives one AMS console session. The constructor arms the logon, and the logon's answer starts
 * the load chain: server information, server status, Izo servers, users, alarm states, database
 * properties and, when suspension is supported, the rule set. Each step's handler runs its body
 * through HandleAnswer under the client lock, reports the step and pushes the next request. Errors
 * come back through OnRequestError, which names the awaited read from m_awaitedRead, and through
 * OnWriteError, which routes a write failure to its tab by the request's edit. Writes from the
 * tabs pass through Send, which takes a ticket from the process-wide observer; the ticket travels
 * in a thread-local to Queue or QueueWrite, is stored per request, and is paired with the write's
 * completion in Observe.
 */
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
#include "wk_httpd_client.h"
#include "wk_log.h"
#include "wk_status.h"
#include "wk_xml.h"

#include <strings.h>

#include <atomic>
#include <exception>
#include <type_traits>
#include <utility>

COrvAmsClient::COrvAmsClient(const std::string &host, int port, const std::string &userName,
                             const std::string &password, COrvRelay *mainApp, CAmsAlarmSuspensionRules &ruleSet,
                             Mode mode)
    : CAmsClient(host, port, userName, password, ruleSet), m_pMainApp(mainApp), m_mode(mode)
{
    // This throws before any request is created, so a null main application leaves nothing armed.
    if (!m_pMainApp) {
        wk_log_message(WK_LOG_ERROR, "COrvAmsClient requires a non-NULL m_pMainApp");
        throw CWK_StatusMsg(WK_BAD_PARAMETER, "COrvAmsClient requires a non-NULL m_pMainApp");
    }
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    // The logon is armed but not pushed into the sequence pair. It stays in m_logon until the
    // destructor deletes it.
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
        // Destruction is marked first, so from here on every handler returns at once and
        // PushRequest deletes instead of queuing.
        SetDestroying();
        // A logoff is sent only for a session that is connected, logged on and not already
        // disconnecting.
        if (m_logon && m_logon->IsConnected() && !m_logon->IsDisconnectRequested() && m_logon->IsLoggedOn()) {
            m_logon->Disconnect();
            if (m_statusStream)
                m_statusStream->Disconnect();
            // Best effort: a logoff that cannot even be built is only logged.
            try {
                logoff = new COrvAmsLogoffRequest(this, wk_orv_logoff_body(m_sessionId));
                logoff->Arm();
                // The request is pushed straight into the sequence pair, because PushRequest would
                // delete it now that destruction has begun.
                GetSequencePair().Push(logoff);
            } catch (const std::exception &e) {
                wk_log_message(WK_LOG_WARNING, "Logoff request not sent: %s", e.what());
                logoff = nullptr;
            }
        }
        // Both pointers are taken out under the lock but deleted after it is released. This lets a
        // handler of these requests that is waiting for the client lock get it, see the
        // destruction and return.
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
    // This is false once destruction has begun, even if the logon still reports being logged on.
    return !IsDestroying() && m_logon && m_logon->IsLoggedOn();
}

int COrvAmsClient::GetPendingEdit() const
{
    CWkMutexLock lock(GetMutex());
    return m_pendingEdit;
}

void COrvAmsClient::SetStatus(int pane, int messageId, const std::string &hostName)
{
    std::vector<WkGuiArg> args;
    // Without a host name, the message is formatted with no arguments.
    if (!hostName.empty())
        args.push_back(wk_arg_string("hostName", hostName.c_str()));
    m_pMainApp->SetStatus(pane, wk_gui_format(messageId, args), false);
}

void COrvAmsClient::RenewSession()
{
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    // The renew body carries the session id that is current when the renew is queued.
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
        // An allocation failure becomes a CWK_StatusMsg, so HandleAnswer reports it as a request
        // error. m_statusStream then stays null.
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
    // The session id is read under the client lock through GetSessionId.
    if (!xmlNewChildChar(document.GetRoot(), nullptr, "sessionID", GetSessionId().c_str())) {
        const char *text = "COrvAmsClient::CreateSessionXmlRequestDoc: Failed to create sessionID node";
        WK_LOG_ERROR_AT("%s", text);
        throw CWK_StatusMsg(WK_SYSTEM, text);
    }
}

// ---- error routing ---------------------------------------------------------------------------

namespace {

// The name of a read of the load chain, for the message of its failure.
int ReadName(int step)
{
    // Logon and unknown steps give 0, so OnRequestError passes its text on unchanged.
    switch (step) {
    case CAmsClient::kStepServerInfo: return WK_MSG_LOAD_WHAT_SERVER_INFO;
    case CAmsClient::kStepServerStatus: return WK_MSG_LOAD_WHAT_SERVER_STATUS;
    case CAmsClient::kStepServers: return WK_MSG_LOAD_WHAT_SERVERS;
    case CAmsClient::kStepUsers: return WK_MSG_LOAD_WHAT_USERS;
    case CAmsClient::kStepStates: return WK_MSG_LOAD_WHAT_STATES;
    case CAmsClient::kStepDatabase: return WK_MSG_LOAD_WHAT_DATABASE;
    case CAmsClient::kStepCameras: return WK_MSG_LOAD_WHAT_CAMERAS;
    case CAmsClient::kStepLists: return WK_MSG_LOAD_WHAT_LISTS;
    case CAmsClient::kStepSchedules: return WK_MSG_LOAD_WHAT_SCHEDULES;
    case CAmsClient::kStepRules: return WK_MSG_LOAD_WHAT_RULES;
    default: return 0;
    }
}

} // namespace

void COrvAmsClient::OnRequestError(const std::string &text, bool fatal)
{
    CWkMutexLock lock(GetMutex());
    if (!m_pMainApp || IsDestroying())
        return;
    // A fatal error stops the status stream and drops the write routing. The awaited read is then
    // taken with exchange(0), so only the first fatal error names it. For example, with kStepUsers
    // awaited the text becomes the "read failed" message for users with the reason inside.
    if (fatal) {
        if (m_statusStream)
            m_statusStream->Disconnect();
        m_pendingEdit = kNoPendingEdit;
        m_pendingSerial = 0;
    }
    // A fatal error while a read is awaited is that read's failure: the user
    // is told which data could not be read.
    const int what = fatal ? ReadName(m_awaitedRead.exchange(0)) : 0;
    // The rule-set writes report their own failures (OnWriteError); what
    // comes here belongs to no tab.
    Complete(Orv::OnRequestFailed{
        what ? wk_gui_format(WK_MSG_LOAD_READ_FAILED, {wk_arg_string("what", wk_gui_format(what).c_str()),
                                                       wk_arg_string("reason", text.c_str())})
             : text,
        fatal});
}

void COrvAmsClient::EndSession(const std::string &text)
{
    // Clearing the awaited read first keeps a shutdown or a lost connection from being reported as
    // the failure of a read.
    m_awaitedRead.store(0);
    OnRequestError(text, true);
}

bool COrvAmsClient::MayHaveApplied(const WkHttpdResponse *report)
{
    // A missing report counts as possibly applied. Only a non-OK answer or a failed connection
    // proves that the AMS made no change.
    return !report || (report->code != WK_HTTPD_NON_OK && report->code != WK_HTTPD_CONNECT_FAILED);
}

std::string COrvAmsClient::WriteFailureText(const WkHttpdResponse *report)
{
    const std::string text = CAmsRequest::ReportText(report);
    // When the write surely did not apply, the plain reason is used. Otherwise the reason is
    // wrapped in the "unconfirmed" message.
    if (!MayHaveApplied(report))
        return text;
    return wk_gui_format(WK_MSG_WRITE_UNCONFIRMED, {wk_arg_string("reason", text.c_str())});
}

void COrvAmsClient::OnWriteError(const COrvRuleSetWriteRequest &request, const WkHttpdResponse *report)
{
    // Both values are derived from the report before the lock is taken.
    const std::string text = WriteFailureText(report);
    const bool mayHaveApplied = MayHaveApplied(report);
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    // The pending routing is cleared only when this request is the pending write.
    EndWrite(request);
    const int edit = request.GetPendingEdit();
    // The switch uses the request's own edit, not m_pendingEdit, so the failure of an earlier
    // write still reaches its own tab. The default case covers the holiday list edits.
    switch (edit) {
    case kCreateRule:
    case kChangeRule:
    case kDeleteRule:
        Complete(Orv::OnRuleFailed{text, edit == kDeleteRule, mayHaveApplied});
        break;
    case kCreateSchedule:
    case kChangeSchedule:
    case kDeleteSchedule:
        Complete(Orv::OnScheduleFailed{text, edit == kDeleteSchedule, mayHaveApplied});
        break;
    default:
        Complete(Orv::OnHolidayListFailed{text, edit == kDeleteHolidayList, mayHaveApplied});
        break;
    }
}

void COrvAmsClient::OnListWriteError(const WkHttpdResponse *report)
{
    const std::string text = WriteFailureText(report);
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    // Not fatal: the lists are read again, which shows what the AMS holds
    // whether or not it made the change.
    Complete(Orv::OnRequestFailed{text, false});
}

// ---- slots ------------------------------------------------------------------------------------

void COrvAmsClient::OnServerInformationRead()
{
    // Slot 3 moves the chain on to the server status request.
    GetServerStatus();
}

void COrvAmsClient::OnServerStatusRead()
{
    // This is a fatal handler. With suspension, the status stream starts before the Izo server
    // list is requested.
    HandleAnswer(true, [this] {
        if (IsSuspensionSupported())
            StartStatusStream();
        PushRequest(wk_orv_new_request<COrvIzoGetServersRequest>("COrvIzoGetServersRequest", kOrvNewFailedSuffix,
                                                                 this));
    });
}

void COrvAmsClient::OnCameraListRead()
{
    // Once the camera list has been read, the rule set (holiday lists, schedules and rules) is
    // emptied and read again.
    ReloadRuleSet();
}

void COrvAmsClient::OnCameraListUpdated()
{
    // An update of one server's cameras is passed to the GUI as a rule-set reload.
    CWkMutexLock lock(GetMutex());
    if (!IsDestroying())
        Complete(Orv::OnRulesReloaded{});
}

void COrvAmsClient::OnRulesRead()
{
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    // The reload is reported before the load is marked complete.
    Complete(Orv::OnRulesReloaded{});
    Complete(Orv::OnLoadComplete{});
}

void COrvAmsClient::OnLoadStep(int step)
{
    // The step is the last one in logon-only mode, at the rules, or at the database when
    // suspension is not supported. For example, step kStepUsers (5) leaves kStepStates (6)
    // awaited, and kStepDatabase with suspension leaves kStepCameras awaited.
    CWkMutexLock lock(GetMutex());
    // The next read of the chain is awaited, if there is one.
    const bool last = m_mode == Mode::LogonOnly || step == kStepRules ||
                      (step == kStepDatabase && !IsSuspensionSupported());
    m_awaitedRead.store(last ? 0 : step + 1);
    // The step total is kStepRules (11) with suspension and kStepDatabase (7) without it. The
    // logon step always reports 11 because the suspension flag is not known yet.
    if (!IsDestroying())
        Complete(Orv::OnLoadStep{step, IsSuspensionSupported() || step < kStepServerInfo ? int(kStepRules)
                                                                                         : int(kStepDatabase)});
}

void COrvAmsClient::StartRuleSetLoad()
{
    // The awaited read is set before GetCameraList(0) empties the directory and queues the camera
    // list of all servers.
    m_awaitedRead.store(kStepCameras);
    GetCameraList(0);
}

// ---- session answers ----------------------------------------------------------------------------

void COrvAmsClient::HandleLogonAnswer(COrvAmsLogonRequest *logon, const std::string &rootName, const char *data,
                                      int length)
{
    HandleAnswer(true, [&] {
        // The root name of a logon answer is compared without case. A logon answer that cannot be
        // parsed disconnects and is reported as fatal.
        if (strcasecmp(rootName.c_str(), "orvLogon") == 0) {
            std::string sessionId;
            std::string error;
            if (wk_orv_parse_logon_xml(data, length, &sessionId, &error) != 0) {
                logon->Disconnect();
                ReportAnswerError(error, true);
                return;
            }
            // The session id is stored before any later request body is built, because those
            // bodies read it.
            m_sessionId = sessionId;
            SetStatus(0, WK_MSG_SESSION_STARTED);
            // Host and port: two AMS on one host are told apart.
            SetStatus(1, WK_MSG_CONNECTED_TO, GetHost() + ":" + std::to_string(GetPort()));
            logon->SetLoggedOn(true);
            OnLoadStep(kStepLogon);
            // In logon-only mode the chain stops here. OnLoadStep has already cleared the awaited
            // read.
            if (m_mode == Mode::LogonOnly) {
                Complete(Orv::OnLoggedOn{});
                return;
            }
            PushRequest(wk_orv_new_request<COrvGetServerInfoRequest>("COrvGetServerInfoRequest",
                                                                     kOrvNewFailedSuffix, this));
        } else if (rootName == "SHUTTING") {
            wk_log_message(WK_LOG_INFO, "AMS is shutting down");
            logon->Disconnect();
            EndSession(wk_gui_format(WK_MSG_AMS_SHUTTING_DOWN));
        } else if (!IgnoreOrReportUnreadable("the logon session socket", data, length)) {
            logon->Disconnect();
        }
    });
}

void COrvAmsClient::HandleLogonLost()
{
    // A lost logon connection ends the session as fatal, without naming a read.
    HandleAnswer(true, [this] { EndSession(wk_gui_format(WK_MSG_AMS_CONNECTION_LOST)); });
}

void COrvAmsClient::HandleStatusStreamAnswer(const std::string &rootName, const char *data, int length)
{
    // The result of HandleStreamMessage is not used, so a root name with no handler is dropped.
    HandleAnswer(true, [&] { HandleStreamMessage(rootName, data, length); });
}

void COrvAmsClient::HandleRenewAnswer()
{
    HandleAnswer(true, [this] {
        // The renew counts as activity before the GUI hears of it.
        m_pMainApp->Touch();
        SetStatus(0, WK_MSG_SESSION_RENEWED);
    });
}

// ---- the load chain -----------------------------------------------------------------------------

void COrvAmsClient::GetIzoServers()
{
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    // The awaited read is set here so that a fatal failure of this request names the servers.
    m_awaitedRead.store(kStepServers);
    PushRequest(
        wk_orv_new_request<COrvIzoGetServersRequest>("COrvIzoGetServersRequest", kOrvNewFailedSuffix, this));
}

void COrvAmsClient::HandleIzoServerList(const char *data, int length)
{
    HandleAnswer(true, [&] {
        std::vector<CIzoServerParams> servers;
        std::string error;
        // A parse failure is reported as fatal, and the chain stops because no next request is
        // pushed. The same pattern holds in the three handlers that follow.
        if (wk_orv_parse_izo_get_servers_xml(data, length, &servers, &error) != 0) {
            ReportAnswerError(error, true);
            return;
        }
        // The data goes to the GUI before the step is reported and the next request is queued.
        Complete(Orv::OnIzoServersLoaded{std::move(servers)});
        OnLoadStep(kStepServers);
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
        Complete(Orv::OnUsersLoaded{std::move(users), GetUserName()});
        OnLoadStep(kStepUsers);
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
        Complete(Orv::OnAlarmStatesLoaded{std::move(states)});
        OnLoadStep(kStepStates);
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
        Complete(Orv::OnDatabasePropertiesLoaded{properties});
        OnLoadStep(kStepDatabase);
        // Without suspension, the load ends at the database properties.
        if (IsSuspensionSupported())
            StartRuleSetLoad();
        else
            Complete(Orv::OnLoadComplete{});
    });
}

// ---- requests of the tabs -----------------------------------------------------------------------

namespace {

// One observer is shared by every client. The ticket is thread-local because the queuing calls
// that Send triggers run on the thread that called Send.
std::atomic<COrvWriteObserver *> g_writeObserver{nullptr};
// The observer's ticket of the write that this thread is sending.
thread_local uint64_t t_sendingTicket = 0;

} // namespace

void COrvAmsClient::SetWriteObserver(COrvWriteObserver *observer) { g_writeObserver = observer; }

COrvWriteObserver *COrvAmsClient::GetWriteObserver() { return g_writeObserver.load(); }

void COrvAmsClient::Send(const OrvRequest &request)
{
    std::visit(
        [this, &request](const auto &r) {
            // Only request kinds that have Send(COrvAmsClient &) are sent. Any other kind is
            // logged and dropped.
            if constexpr (requires { r.Send(*this); }) {
                // The observer hears of a write before it goes out; its
                // ticket rides with the request that Send queues.
                COrvWriteObserver *observer = GetWriteObserver();
                // ReloadRules is not a write, so it gets no ticket. A ticket of 0 means there is
                // none.
                const bool write = !std::is_same_v<std::decay_t<decltype(r)>, Orv::ReloadRules>;
                t_sendingTicket = observer && write ? observer->OnWriteSending(*this, request) : 0;
                // If Send throws, the observer hears that the write was not sent, the ticket is
                // reset and the exception passes on.
                try {
                    r.Send(*this);
                } catch (const std::exception &e) {
                    if (t_sendingTicket)
                        observer->OnWriteAnswered(t_sendingTicket, Orv::OnRequestFailed{e.what(), false},
                                                  kOrvWriteNotSent);
                    t_sendingTicket = 0;
                    throw;
                }
                // Resetting the ticket keeps a later queuing call on this thread from picking up a
                // stale one.
                t_sendingTicket = 0;
            } else {
                wk_log_message(WK_LOG_G_ERROR, "COrvAmsClient: %s is not a request of the AMS", r.kName);
            }
        },
        request);
}

void COrvAmsClient::TakeWriteTicket(const CAsyncXmlRequest *request)
{
    if (t_sendingTicket == 0)
        return;
    m_writeTickets[request] = t_sendingTicket;
    // Because the ticket is taken here, only the first request queued during one Send carries it.
    t_sendingTicket = 0;
}

void COrvAmsClient::Observe(const OrvCompletion &completion)
{
    COrvWriteObserver *observer = GetWriteObserver();
    if (!observer)
        return;
    int code = 0;
    // Reporting gives the request whose answer is being completed and that answer's code.
    const CAsyncXmlRequest *request = CAsyncXmlRequest::Reporting(&code);
    uint64_t ticket = 0;
    {
        CWkMutexLock lock(GetMutex());
        if (auto it = m_writeTickets.find(request); request && it != m_writeTickets.end()) {
            ticket = it->second;
            m_writeTickets.erase(it);
        }
    }
    // A completion with no stored ticket goes to OnResult, not OnWriteAnswered.
    if (ticket)
        observer->OnWriteAnswered(ticket, completion, code);
    else
        observer->OnResult(*this, completion);
}

void COrvAmsClient::Queue(CAsyncXmlRequest *request)
{
    CWkMutexLock lock(GetMutex());
    // The ticket is recorded before the push, which may delete the request during destruction.
    TakeWriteTicket(request);
    PushRequest(request);
}

void COrvAmsClient::QueueWrite(COrvRuleSetWriteRequest *request)
{
    CWkMutexLock lock(GetMutex());
    TakeWriteTicket(request);
    // Serials start at 1, so a pending serial of 0 means that no write is pending.
    if (!IsDestroying()) {
        request->SetSerial(++m_writeSerial);
        m_pendingEdit = request->GetPendingEdit();
        m_pendingSerial = request->GetSerial();
    }
    PushRequest(request);
}

void COrvAmsClient::EndWrite(const COrvRuleSetWriteRequest &request)
{
    CWkMutexLock lock(GetMutex());
    // Only the write that is pending clears it: the answer of an earlier
    // one leaves a later write's routing in place.
    if (m_pendingSerial != 0 && m_pendingSerial == request.GetSerial()) {
        m_pendingEdit = kNoPendingEdit;
        m_pendingSerial = 0;
    }
}

std::string COrvAmsClient::IdBody(const char *rootName, int id, const char *failureText)
{
    // The body is the session body with an "id" child added. If the child cannot be created, the
    // failure is logged and thrown.
    return SessionBody(rootName, [&](xmlNodePtr root) {
        if (!xmlNewChildInt(root, nullptr, "id", id)) {
            WK_LOG_ERROR_AT("%s", failureText);
            throw CWK_StatusMsg(WK_SYSTEM, failureText);
        }
    });
}

void COrvAmsClient::AdoptCredentials(const std::string &userName, const std::string &password)
{
    CWkMutexLock lock(GetMutex());
    // An empty value keeps the current credential. A failure to adopt is only logged.
    if (!userName.empty() && SetUserName(userName) != WK_OK)
        wk_log_message(WK_LOG_ERROR, "Unable to adopt the changed logon user name");
    if (!password.empty() && SetPassword(password) != WK_OK)
        wk_log_message(WK_LOG_ERROR, "Unable to adopt the changed logon password");
}

// A reload from a tab runs the same rule-set load as the end of the load chain.
void Orv::ReloadRules::Send(COrvAmsClient &client) const { client.StartRuleSetLoad(); }
