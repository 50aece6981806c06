// The console's connection to one AMS for the length of one session.
//
// The constructor starts the logon request, a streaming GET that stays open
// for the whole session and delivers the session id. The client then loads
// the configuration in a fixed chain, one request after another: server
// information, server status, the status stream (when the server supports
// alarm suspension), the Izo server list, users, acknowledgement states,
// database properties, and, with suspension, the rule set. It routes request
// errors to the relay and logs off when it is destroyed.
//
// The change requests of the tabs are the requests of OrvOperations.h: each
// builds its body and queues itself through Send (client, request) and reads
// its own answer; the client gives them the session, the queue, the pending
// edit and the relay.
//
// Every result reaches the relay (COrvRelay) on a request worker, under the
// client lock. Operations called on the GUI thread return at once; building
// a request may throw CWK_StatusMsg (a text that cannot be sent, a
// credential that cannot be encrypted), in which case nothing is sent.
#pragma once

#include "CAmsClient.h"
#include "COrvRelay.h"
#include "COrvWriteObserver.h"
#include "OrvOperations.h"
#include "OrvRecords.h"

#include <atomic>
#include <cstdint>

#include <map>
#include <string>

class CAlarmSuspensionRule;
class CHolidayExceptionList;
class COrvAmsLogonRequest;
class COrvAmsStatusStream;
class COrvRuleSetWriteRequest;
class CWKSchedule;
class CWkXmlDoc;
struct WkHttpdResponse;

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

    // What follows the logon: the console's load chain, or nothing (a
    // script that only sends its changes): the relay is told OnLoggedOn.
    enum class Mode { Console, LogonOnly };

    // Starts the logon at once. A null relay throws CWK_StatusMsg "COrvAmsClient
    // requires a non-NULL m_pMainApp"; so does a host or port the HTTP client
    // refuses.
    COrvAmsClient(const std::string &host, int port, const std::string &userName, const std::string &password,
                  COrvRelay *mainApp, CAmsAlarmSuspensionRules &ruleSet, Mode mode = Mode::Console);
    // Logs off (once, when logged on), waits for the logon request and the
    // status stream, cancels the rest and waits for every worker.
    ~COrvAmsClient() override;

    // ---- session ----------------------------------------------------------
    std::string GetSessionId() const;
    bool IsLoggedOn() const;
    // The edit of the rule-set write sent last, while it is outstanding.
    int GetPendingEdit() const;
    // Sends the renew request; its answer shows "Session renewed" and
    // records activity.
    void RenewSession();
    // (Re)starts the status stream.
    void StartStatusStream();
    // A new document whose root has the given name, the version and the
    // schema namespace, with the child "sessionID". Throws CWK_StatusMsg.
    void CreateSessionXmlRequestDoc(CWkXmlDoc &document, const char *rootName) const;

    // Sends a request of the tabs (OrvOperations.h). Throws CWK_StatusMsg
    // when its body cannot be built; nothing is sent then.
    void Send(const OrvRequest &request);
    // Reads the Izo server list; the load chain goes on from there.
    void GetIzoServers();

    // ---- for the request families (Orv*Requests.cpp) -----------------------------
    // Queues a request, unless the client is being destroyed (then the
    // request is let go). Takes the client lock.
    void Queue(CAsyncXmlRequest *request);
    // Queues a rule-set write, which becomes the pending edit until its own
    // answer or error arrives.
    void QueueWrite(COrvRuleSetWriteRequest *request);
    // A body: root rootName, sessionID, then what fill adds (under the rule
    // set lock). Built before the client lock is taken, so that the set lock
    // is never taken inside the client lock on the caller's thread. Throws
    // CWK_StatusMsg.
    template <class Fill> std::string SessionBody(const char *rootName, Fill &&fill);
    // A body of the root, sessionID and an "id" child.
    std::string IdBody(const char *rootName, int id, const char *failureText);
    // Hands a result to the relay (and to the write observer). Call from an
    // answer handler, under the client lock.
    void Complete(OrvCompletion completion)
    {
        Observe(completion);
        m_pMainApp->Complete(std::move(completion));
    }
    // The observer of every client's writes (COrvWriteObserver.h), for the
    // whole process; null for none. Install it before the first client.
    static void SetWriteObserver(COrvWriteObserver *observer);
    static COrvWriteObserver *GetWriteObserver();
    // A rule-set write was answered: it is no longer the pending edit.
    void EndWrite(const COrvRuleSetWriteRequest &request);
    // A rule-set write failed (transport or HTTP error): the tab that sent it
    // is told, through the failure of its family, and whether the AMS may
    // have made the change all the same (no answer came to say otherwise).
    // A reload under way goes on: a write error never ends what it did not start.
    void OnWriteError(const COrvRuleSetWriteRequest &request, const WkHttpdResponse *report);
    // A write of the servers, users, acknowledgement states or database
    // properties failed (transport or HTTP error): its text is shown and
    // every list is read again. A reload under way goes on.
    void OnListWriteError(const WkHttpdResponse *report);
    // Whether a write that failed may have been applied all the same: only a
    // refusal, or a connection that never opened, says that it was not; a
    // time-out or an answer cut short or too long leaves it open.
    static bool MayHaveApplied(const WkHttpdResponse *report);
    // The text of a failed write for the user: the report's own, inside the
    // "may or may not have been applied" message when no answer said that
    // the change was not made.
    static std::string WriteFailureText(const WkHttpdResponse *report);
    // A change of the logged-on account was accepted: its new name and
    // password (either may be empty: unchanged) become the logon credentials.
    void AdoptCredentials(const std::string &userName, const std::string &password);
    // The answer of an add: parse reads the new id (0, or non-zero with an
    // error text, which is reported as a failed change); done reports it.
    template <class Parse, class Done> void HandleAddAnswer(const char *data, int length, Parse &&parse, Done &&done)
    {
        HandleAnswer(false, [&] {
            int newId = 0;
            std::string error;
            if (parse(data, length, &newId, &error) != 0) {
                ReportAnswerError(error, false);
                return;
            }
            done(newId);
        });
    }
    // The answer of a change whose content is not read: any answer counts,
    // unless it claims to be XML and is not well-formed. A garbled answer
    // does not say that the change was made, so it is a failed change:
    // unreadable gets the user's text (by default it goes the common way,
    // shown and followed by a reload).
    template <class Done> void HandleChangeAnswer(const char *data, int length, Done &&done)
    {
        HandleChangeAnswer(data, length, std::forward<Done>(done),
                           [this](const std::string &) { OnRequestError(UnreadableText(), false); });
    }
    template <class Done, class Unreadable>
    void HandleChangeAnswer(const char *data, int length, Done &&done, Unreadable &&unreadable)
    {
        HandleAnswer(false, [&] {
            if (IsUnreadableAnswer(data, length)) {
                unreadable(UnreadableText());
                return;
            }
            done();
        });
    }
    using CAmsClient::HandleAnswer;
    using CAmsClient::ReadAnswer;
    using CAmsClient::ReportAnswerError;

    // ---- slots ------------------------------------------------------------------
    void OnRequestError(const std::string &text, bool fatal) override;
    void OnServerInformationRead() override;
    void OnServerStatusRead() override;
    void OnCameraListRead() override;
    void OnCameraListUpdated() override;
    void OnRulesRead() override;
    void OnLoadStep(int step) override;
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
    void HandleUserList(const char *data, int length);
    void HandleAlarmStateList(const char *data, int length);
    void HandleDatabaseProperties(const char *data, int length);

protected:
    COrvRelay *GetMainApp() const { return m_pMainApp; }

private:
    void SetStatus(int pane, int messageId, const std::string &hostName = {});
    // Tells the write observer of a result: the answer of the write whose
    // report is being handled, or any other result.
    void Observe(const OrvCompletion &completion);
    // The ticket of the write being sent on this thread goes with its request.
    void TakeWriteTicket(const CAsyncXmlRequest *request);
    // The session ends with that text: not the failure of a read, even while one is awaited.
    void EndSession(const std::string &text);

    COrvRelay *const m_pMainApp;
    const Mode m_mode;
    COrvAmsLogonRequest *m_logon = nullptr;         // owned; null once destruction began
    COrvAmsStatusStream *m_statusStream = nullptr;  // owned; null until started
    std::string m_sessionId;
    // The rule-set write sent last, while it is outstanding: its edit and serial.
    int m_pendingEdit = kNoPendingEdit;
    uint64_t m_pendingSerial = 0;
    uint64_t m_writeSerial = 0;
    // The observer's ticket of each write request sent and not yet answered.
    std::map<const CAsyncXmlRequest *, uint64_t> m_writeTickets;
    // The read of the load chain (or of a reload) now awaited, as a step of
    // CAmsClient::LoadStep, 0 when none: a fatal error names its data.
    std::atomic<int> m_awaitedRead{0};
};

#include "CWkXmlDoc.h"

template <class Fill> std::string COrvAmsClient::SessionBody(const char *rootName, Fill &&fill)
{
    CWkXmlDoc document;
    CreateSessionXmlRequestDoc(document, rootName);
    {
        CWkMutexLock setLock(GetRuleSet().GetLock());
        fill(document.GetRoot());
    }
    return std::string(document.GetText(), static_cast<size_t>(document.GetTextLength()));
}
