// The read side of the AMS connection: the rule set that the read answers
// fill, the alarm-suspension-supported flag, the sequence pair through which
// every request of the session goes, and the handlers of the answers that
// the rule set depends on (server information, server status, camera lists,
// holiday lists, schedules, rules, status stream messages).
//
// The operations that the handlers call when they are done (slots 3 to 8)
// are implemented by the console's client, COrvAmsClient.
#pragma once

#include "CAmsClientBase.h"
#include "CAsyncXmlRequestSequencePair.h"
#include "CWK_StatusMsg.h"
#include "wk_string.h"
#include "wk_xml.h"

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <string>

class CAmsAlarmSuspensionRule;
class CAmsAlarmSuspensionRules;
class CWkXmlStream;
struct WkHttpdBodySource;

class CAmsClient : public CAmsClientBase {
public:
    // A CXmlClient named after the host, server id 1, in the display
    // language; its sequence pair is named "Connection to " and the host.
    CAmsClient(const std::string &host, int port, const std::string &userName, const std::string &password,
               CAmsAlarmSuspensionRules &ruleSet);
    // Cancels and deletes what is still outstanding in the sequence pair.
    ~CAmsClient() override;

    // Slot 3: the server information answer has been read.
    virtual void OnServerInformationRead() = 0;
    // Slot 4: the server status answer has been read.
    virtual void OnServerStatusRead() = 0;
    // Slot 5: a server status update has been read.
    virtual void OnServerStatusUpdated() {}
    // Slot 6: the camera list answer has been read.
    virtual void OnCameraListRead() = 0;
    // Slot 7: a camera list update has been read.
    virtual void OnCameraListUpdated() = 0;
    // Slot 8: the rules answer has been read.
    virtual void OnRulesRead() = 0;

    // Steps of the load chain, for a progress display: the logon, server
    // information, server status, Izo servers, users, acknowledgement states,
    // database properties, then with suspension the camera list, holiday
    // lists, schedules and rules.
    enum LoadStep {
        kStepLogon = 1,
        kStepServerInfo,
        kStepServerStatus,
        kStepServers,
        kStepUsers,
        kStepStates,
        kStepDatabase,
        kStepCameras,
        kStepLists,
        kStepSchedules,
        kStepRules
    };
    // A step has been read (its answer handler, under the client lock).
    virtual void OnLoadStep(int step) { (void)step; }

    bool IsSuspensionSupported() const { return m_suspensionSupported.load(); }
    CAmsAlarmSuspensionRules &GetRuleSet() const { return m_ruleSet; }
    CAsyncXmlRequestSequencePair &GetSequencePair() { return m_sequencePair; }

    // Queues the server status request.
    void GetServerStatus();
    // Queues the camera list request of one server, or of all (0), which
    // first empties the directory. Throws CWK_StatusMsg when the body cannot
    // be built.
    void GetCameraList(int serverId);
    // Empties the rule set (rules, schedules, lists) and reads it again:
    // holiday lists, then schedules, then rules, so that every reference
    // resolves; when the rules have been read, slot 8 follows.
    virtual void ReloadRuleSet();

    // A new rule read from a rule element, owned by the caller; the
    // schedules and lists it names must be in the rule set. Throws
    // CWK_StatusMsg; errorText collects the readers' explanations.
    std::unique_ptr<CAmsAlarmSuspensionRule> ParseRuleFromXml(xmlNodePtr rule, CWKString &errorText);
    // One server with its cameras into the directory, replacing the server
    // of that id. Throws CWK_StatusMsg.
    void ParseServerCameraList(xmlNodePtr server, CWKString &errorText);

    // ---- answer handlers (request workers; each takes the client lock and
    // does nothing once destruction has begun) ----
    // Sets the suspension flag from "serverOptions", then slot 3.
    void HandleServerInformation(const char *data, int length);
    // The read answers; true when the answer was applied. A failure is
    // reported with the severe flag and stops the chain it belongs to.
    // Time zones, then slot 4.
    bool HandleResponseFromGetServerStatus(const char *data, int length);
    // The directory, then slot 6.
    bool HandleResponseFromGetCameraList(const char *data, int length);
    // The reload chain: lists, then schedules, then rules, then slot 8.
    bool HandleResponseFromGetHolidayLists(const char *data, int length);
    bool HandleResponseFromGetSchedules(const char *data, int length);
    bool HandleResponseFromGetRules(const char *data, int length);
    // The same four answers read as they arrive (answers of 50 bytes or
    // more): the same records, the same failures and texts, without the
    // whole answer or a whole tree of it in memory. An answer cut short is
    // left to the request, which reports it as the HTTP client's error.
    bool StreamResponseFromGetCameraList(WkHttpdBodySource *source);
    bool StreamResponseFromGetHolidayLists(WkHttpdBodySource *source);
    bool StreamResponseFromGetSchedules(WkHttpdBodySource *source);
    bool StreamResponseFromGetRules(WkHttpdBodySource *source);
    // The most elements a streamed answer may hold: 20,000 per MB of the
    // HTTP client's answer limit (5,120,000 at the default 256 MB; a site of
    // 10,000 servers of 32 cameras needs about 1,300,000).
    static long MaxAnswerElements();
    // Dispatches one status stream message by its root name; false for a
    // name that has no handler.
    bool HandleStreamMessage(const std::string &rootName, const char *data, int length);
    // A message of a kind not handled is ignored, unless it is not even
    // well-formed XML: that is an unreadable answer (fatal: the session
    // ends), where ignoring it would leave a logon waiting for ever.
    bool IgnoreOrReportUnreadable(const char *what, const char *data, int length);
    // Why an answer that claims to be XML (its first non-blank character is
    // '<') is not well-formed; nothing for one that is, or that claims
    // nothing (empty, or plain text).
    static std::optional<std::string> UnreadableXml(const char *data, int length);
    // An Izo server's time zone, then slot 5.
    void HandleIzoServerStatusUpdate(const char *data, int length);
    // The AMS's time zone.
    void HandleAmsServerStatusUpdate(const char *data, int length);
    // One server's cameras, then slot 7.
    void HandleCameraListUpdate(const char *data, int length);

protected:
    // Arms the request and pushes it into the sequence pair; a client being
    // destroyed deletes it instead. Call with the client lock held.
    void PushRequest(CAsyncXmlRequest *request);
    // Reports an answer that could not be read or applied: when fatal (a
    // read), clears reload-in-progress; logs the text, then the error slot
    // with the catalogue's "answer not readable" message.
    void ReportAnswerError(const std::string &text, bool fatal);
    // True for an answer that claims to be XML and is not well-formed: it
    // is logged. (Only writes ask: a reload in progress goes on.)
    bool IsUnreadableAnswer(const char *data, int length);
    // The catalogue's "answer not readable" message, in the display language.
    static std::string UnreadableText();

    // Runs an answer handler's body under the client lock, unless the client
    // is being destroyed. Exceptions end there as request errors: none
    // crosses into the request's worker.
    template <class Body> void HandleAnswer(bool fatal, Body &&body)
    {
        CWkMutexLock lock(GetMutex());
        if (IsDestroying())
            return;
        try {
            body();
        } catch (const CWK_StatusMsg &e) {
            ReportAnswerError(e.GetMessage().empty() ? StatusText(e.GetStatus()) : e.GetMessage(), fatal);
        } catch (const std::exception &e) {
            ReportAnswerError(e.what(), fatal);
        }
    }
    static std::string StatusText(int status);

    // Parses an answer and runs read on its root under the client lock and
    // the rule set lock; then, with the set lock released, runs then. A
    // CWK_StatusMsg of either is reported (see wk_ams_answer_error_text)
    // with the given flag. Nothing runs once destruction has begun. True
    // when both ran to their end.
    // parse false: read gets no root (a null one) and no answer is parsed.
    template <class Read, class Then>
    bool ReadAnswer(bool fatal, const char *data, int length, Read &&read, Then &&then, bool parse = true);
    // The same for an answer read as it arrives: read gets the stream and
    // a function that runs each record under the client lock and the rule
    // set lock, which are not held while bytes are awaited. Then runs
    // under the client lock. A client being destroyed stops the reading.
    template <class Read, class Then>
    bool ReadAnswerStream(bool fatal, WkHttpdBodySource *source, Read &&read, Then &&then);

private:
    // What follows each answer of the load chain once it has been read.
    void CameraListRead();
    void HolidayListsRead();
    void SchedulesRead();
    void RulesRead();

    CAmsAlarmSuspensionRules &m_ruleSet;
    std::atomic<bool> m_suspensionSupported{false};
    CAsyncXmlRequestSequencePair m_sequencePair;
};

#include "AmsRuleSetReaders.h"
#include "CWkXmlDoc.h"

template <class Read, class Then>
bool CAmsClient::ReadAnswer(bool fatal, const char *data, int length, Read &&read, Then &&then, bool parse)
{
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return false;
    CWKString errorText;
    try {
        {
            CWkXmlDoc document;
            if (parse)
                document.TextToXml(data, length);
            CWkMutexLock setLock(m_ruleSet.GetLock());
            read(document.GetRoot(), errorText);
        }
        errorText.clear();
        then();
        return true;
    } catch (const CWK_StatusMsg &e) {
        ReportAnswerError(wk_ams_answer_error_text(e, errorText), fatal);
    } catch (const std::exception &e) {
        ReportAnswerError(e.what(), fatal);
    }
    return false;
}
