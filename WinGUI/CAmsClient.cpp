/*
 * Client side of the AMS connection. It queues requests on a sequence pair and reads their answers
 * into the shared rule set and server map. A reload runs as a chain: holiday lists, then
 * schedules, then rules. Each answer handler pushes the next request only while the reload flag is
 * set, and the rules step clears it. Answers are read either from a whole buffer through
 * ReadAnswer or record by record through ReadAnswerStream. Code that touches the set takes the
 * client mutex first and then the set's lock.
 */
#include "CAmsClient.h"

#include "CAmsAlarmSuspensionRules.h"
#include "CAmsClientRequests.h"
#include "OrvNewRequest.h"
#include "OrvSessionRequests.h"
#include "wk_gui.h"
#include "wk_http_answer.h"
#include "wk_httpd_client.h"
#include "wk_log.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

// The sequence pair is named after the host.
CAmsClient::CAmsClient(const std::string &host, int port, const std::string &userName, const std::string &password,
                       CAmsAlarmSuspensionRules &ruleSet)
    : CAmsClientBase(host, 1, host, port, userName, password, wk_gui_get_lang()), m_ruleSet(ruleSet),
      m_sequencePair("Connection to " + host)
{
}

CAmsClient::~CAmsClient()
{
    // The queue is cleared before the member is destroyed.
    m_sequencePair.Clear();
}

// A null request is ignored. During destruction, a request is released rather than queued.
// Otherwise it is armed before it is pushed.
void CAmsClient::PushRequest(CAsyncXmlRequest *request)
{
    if (!request)
        return;
    if (IsDestroying()) {
        CAsyncXmlRequest::Release(request);
        return;
    }
    request->Arm();
    m_sequencePair.Push(request);
}

void CAmsClient::ReportAnswerError(const std::string &text, bool fatal)
{
    // A read's failure ends its chain; a write's (not fatal) leaves a reload
    // under way to go on: it did not start it.
    if (fatal)
        SetReloadInProgress(false);
    // What went wrong is for the log, in English; the user is told in the
    // display language that the answer could not be read.
    wk_log_message(WK_LOG_ERROR, "Answer not understood: %s", text.c_str());
    // The user gets only the generic unreadable-answer text; the details went to the log.
    OnRequestError(UnreadableText(), fatal);
}

bool CAmsClient::IsUnreadableAnswer(const char *data, int length)
{
    // The answer is logged and reported as unreadable only when it looks like XML and fails to
    // parse.
    std::optional<std::string> error = UnreadableXml(data, length);
    if (!error)
        return false;
    wk_log_message(WK_LOG_ERROR, "Answer not understood: %s", error->c_str());
    return true;
}

std::string CAmsClient::UnreadableText() { return wk_gui_format(WK_MSG_ANSWER_UNREADABLE); }

void CAmsClient::GetServerStatus()
{
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    PushRequest(wk_orv_new_request<CAmsGetServerStatusRequest>("CAmsGetServerStatusRequest", "", this));
}

void CAmsClient::GetCameraList(int serverId)
{
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    // Server id 0 empties the whole server map under the set lock before asking. For any other id,
    // the answer later replaces just that server.
    if (serverId == 0) {
        CWkMutexLock setLock(m_ruleSet.GetLock());
        m_ruleSet.GetServerMap().Clear();
    }
    CWkXmlDoc document;
    document.NewDoc("getIzoServerCameraListReq");
    if (!xmlNewChildInt(document.GetRoot(), nullptr, "serverId", serverId)) {
        const char *text = "CAmsClient::GetCameraList: Failed to create serverId node";
        WK_LOG_ERROR_AT("%s", text);
        throw CWK_StatusMsg(WK_SYSTEM, text);
    }
    // The body is copied with its explicit length.
    std::string body(document.GetText(), static_cast<size_t>(document.GetTextLength()));
    PushRequest(wk_orv_new_request<CAmsGetCameraListRequest>("CAmsGetCameraListRequest", "", this, body));
}

void CAmsClient::ReloadRuleSet()
{
    HandleAnswer(true, [this] {
        {
            CWkMutexLock setLock(m_ruleSet.GetLock());
            // Rules first, so that no schedule or list is still in use when
            // it goes.
            m_ruleSet.DeleteAllRules();
            m_ruleSet.DeleteAllSchedules();
            m_ruleSet.DeleteAllDateLists();
        }
        // The flag is set before the first request, so that HolidayListsRead pushes the schedules
        // request.
        SetReloadInProgress(true);
        PushRequest(wk_orv_new_request<CAmsGetHolidayExceptionListRequest>("CAmsGetHolidayExceptionListRequest", "",
                                                                           this));
    });
}

std::unique_ptr<CAmsAlarmSuspensionRule> CAmsClient::ParseRuleFromXml(xmlNodePtr rule, CWKString &errorText)
{
    return wk_ams_parse_rule(rule, m_ruleSet, errorText);
}

void CAmsClient::ParseServerCameraList(xmlNodePtr server, CWKString &errorText)
{
    // Same lock order as the streaming records and GetCameraList: client mutex, then set lock.
    CWkMutexLock lock(GetMutex());
    CWkMutexLock setLock(m_ruleSet.GetLock());
    wk_ams_parse_server_cameras(m_ruleSet.GetServerMap(), server, errorText);
}

std::string CAmsClient::StatusText(int status)
{
    return wk_status_string(status, 1);
}

void CAmsClient::HandleServerInformation(const char *data, int length)
{
    HandleAnswer(true, [&] {
        // The flag is cleared first, so a failed parse leaves suspension unsupported.
        m_suspensionSupported.store(false);
        bool supported = false;
        std::string error;
        if (wk_orv_parse_server_info_xml(data, length, &supported, &error) != 0) {
            ReportAnswerError(error, true);
            return;
        }
        m_suspensionSupported.store(supported);
        OnLoadStep(kStepServerInfo);
        OnServerInformationRead();
    });
}

bool CAmsClient::HandleResponseFromGetServerStatus(const char *data, int length)
{
    return ReadAnswer(
        true, data, length,
        [this](xmlNodePtr root, CWKString &errorText) {
            // Uses the flag that HandleServerInformation stored.
            wk_ams_read_server_status(m_ruleSet, root, IsSuspensionSupported(), errorText);
        },
        [this] {
            OnLoadStep(kStepServerStatus);
            OnServerStatusRead();
        });
}

namespace {

// Thrown by a record's locked step when the client is being destroyed: the
// reading stops without a report.
struct StopReading {};

} // namespace

long CAmsClient::MaxAnswerElements()
{
    // Allows 20000 elements per megabyte of the answer limit; a limit of 8 gives 160000.
    return 20000L * wk_http_answer_limit_mb();
}

template <class Read, class Then>
bool CAmsClient::ReadAnswerStream(bool fatal, WkHttpdBodySource *source, Read &&read, Then &&then)
{
    // During destruction, nothing is read and false is returned.
    if (IsDestroying())
        return false;
    CWKString errorText;
    CWkXmlStream stream([source](char *buffer, int size) { return wk_httpd_body_read(source, buffer, size); },
                        MaxAnswerElements());
    // Runs once per record. It takes the client mutex, stops the read if destruction has begun,
    // and only then takes the set lock.
    const WkAmsLocked locked = [this](const std::function<void()> &record) {
        CWkMutexLock lock(GetMutex());
        if (IsDestroying())
            throw StopReading{};
        CWkMutexLock setLock(m_ruleSet.GetLock());
        record();
    };
    std::string failure;
    try {
        read(stream, errorText, locked);
        // Finish runs only after every record has been read.
        stream.Finish();
    } catch (const StopReading &) {
        return false;
    } catch (const CWK_StatusMsg &e) {
        // Cut short: the request reports the HTTP client's error.
        if (stream.SourceFailed())
            return false;
        failure = wk_ams_answer_error_text(e, errorText);
    } catch (const std::exception &e) {
        // Any other std::exception is reported with its own text.
        failure = e.what();
    }
    // The outcome goes through the same ReadAnswer call a buffered answer uses. Its read step
    // throws the stored failure text, if there is one.
    return ReadAnswer(
        fatal, nullptr, 0,
        [&](xmlNodePtr, CWKString &) {
            if (!failure.empty())
                throw CWK_StatusMsg(WK_BAD_PARAMETER, failure);
        },
        then, false);
}

bool CAmsClient::HandleResponseFromGetCameraList(const char *data, int length)
{
    return ReadAnswer(
        true, data, length,
        [this](xmlNodePtr root, CWKString &errorText) {
            wk_ams_read_camera_lists(m_ruleSet.GetServerMap(), root, errorText);
        },
        [this] { CameraListRead(); });
}

bool CAmsClient::StreamResponseFromGetCameraList(WkHttpdBodySource *source)
{
    return ReadAnswerStream(
        true, source,
        [this](CWkXmlStream &stream, CWKString &errorText, const WkAmsLocked &locked) {
            wk_ams_stream_camera_lists(m_ruleSet.GetServerMap(), stream, errorText, locked);
        },
        [this] { CameraListRead(); });
}

void CAmsClient::CameraListRead()
{
    // This is the end of the camera step; no further request follows.
    OnLoadStep(kStepCameras);
    OnCameraListRead();
}

bool CAmsClient::HandleResponseFromGetHolidayLists(const char *data, int length)
{
    return ReadAnswer(
        true, data, length,
        [this](xmlNodePtr root, CWKString &errorText) { wk_ams_read_holiday_lists(m_ruleSet, root, errorText); },
        [this] { HolidayListsRead(); });
}

bool CAmsClient::StreamResponseFromGetHolidayLists(WkHttpdBodySource *source)
{
    return ReadAnswerStream(
        true, source,
        [this](CWkXmlStream &stream, CWKString &errorText, const WkAmsLocked &locked) {
            wk_ams_stream_holiday_lists(m_ruleSet, stream, errorText, locked);
        },
        [this] { HolidayListsRead(); });
}

void CAmsClient::HolidayListsRead()
{
    OnLoadStep(kStepLists);
    // Outside a reload, loading the lists ends the chain here.
    if (IsReloadInProgress())
        PushRequest(wk_orv_new_request<CAmsGetSchedulesRequest>("CAmsGetSchedulesRequest", "", this));
}

bool CAmsClient::HandleResponseFromGetSchedules(const char *data, int length)
{
    return ReadAnswer(
        true, data, length,
        [this](xmlNodePtr root, CWKString &errorText) { wk_ams_read_schedules(m_ruleSet, root, errorText); },
        [this] { SchedulesRead(); });
}

bool CAmsClient::StreamResponseFromGetSchedules(WkHttpdBodySource *source)
{
    return ReadAnswerStream(
        true, source,
        [this](CWkXmlStream &stream, CWKString &errorText, const WkAmsLocked &locked) {
            wk_ams_stream_schedules(m_ruleSet, stream, errorText, locked);
        },
        [this] { SchedulesRead(); });
}

void CAmsClient::SchedulesRead()
{
    OnLoadStep(kStepSchedules);
    // Rules follow schedules only during a reload.
    if (IsReloadInProgress())
        PushRequest(
            wk_orv_new_request<CAmsGetAlarmSuspensionRulesRequest>("CAmsGetAlarmSuspensionRulesRequest", "", this));
}

bool CAmsClient::HandleResponseFromGetRules(const char *data, int length)
{
    return ReadAnswer(
        true, data, length,
        [this](xmlNodePtr root, CWKString &errorText) { wk_ams_read_rules(m_ruleSet, root, errorText); },
        [this] { RulesRead(); });
}

bool CAmsClient::StreamResponseFromGetRules(WkHttpdBodySource *source)
{
    return ReadAnswerStream(
        true, source,
        [this](CWkXmlStream &stream, CWKString &errorText, const WkAmsLocked &locked) {
            wk_ams_stream_rules(m_ruleSet, stream, errorText, locked);
        },
        [this] { RulesRead(); });
}

void CAmsClient::RulesRead()
{
    // Cleared first, so that whoever the callback reaches already sees the
    // reload ended.
    SetReloadInProgress(false);
    OnLoadStep(kStepRules);
    OnRulesRead();
}

std::optional<std::string> CAmsClient::UnreadableXml(const char *data, int length)
{
    // Null data gives an empty range, which is not unreadable.
    const char *end = data ? data + length : data;
    const char *first = std::find_if(data, end, [](char c) { return !isspace(static_cast<unsigned char>(c)); });
    // Input whose first non-blank character is not '<' is not treated as XML and so is never
    // unreadable.
    if (first == end || *first != '<')
        return std::nullopt;
    try {
        // The document is built only to see whether it parses; the error text of a failed parse is
        // returned.
        CWkXmlDoc document(data, length);
    } catch (const CWK_StatusMsg &e) {
        return e.GetMessage();
    }
    return std::nullopt;
}

bool CAmsClient::IgnoreOrReportUnreadable(const char *what, const char *data, int length)
{
    // Only what claims to be XML is read: a text message stays ignored.
    if (std::optional<std::string> error = UnreadableXml(data, length)) {
        ReportAnswerError(std::string(what) + ": " + *error, true);
        return false;
    }
    // At most 200 bytes of the message are logged.
    wk_log_message(WK_LOG_WARNING, "Ignoring unexpected message on %s: %.*s", what, length > 200 ? 200 : length,
                   data ? data : "");
    return true;
}

bool CAmsClient::HandleStreamMessage(const std::string &rootName, const char *data, int length)
{
    const char *name = rootName.c_str();
    // Root names are compared ignoring case.
    if (strcasecmp(name, "izoServerStatus") == 0) {
        HandleIzoServerStatusUpdate(data, length);
        return true;
    }
    if (strcasecmp(name, "AMServerStatus") == 0) {
        HandleAmsServerStatusUpdate(data, length);
        return true;
    }
    if (strcasecmp(name, "IzoCameraListChange") == 0) {
        HandleCameraListUpdate(data, length);
        return true;
    }
    // commandStatus is accepted and ignored.
    if (strcasecmp(name, "commandStatus") == 0)
        return true;
    // false is returned even when the message is only ignored.
    IgnoreOrReportUnreadable("the status stream", data, length);
    return false;
}

void CAmsClient::HandleIzoServerStatusUpdate(const char *data, int length)
{
    ReadAnswer(
        true, data, length,
        [this](xmlNodePtr root, CWKString &errorText) { wk_ams_read_izo_status_update(m_ruleSet, root, errorText); },
        [this] { OnServerStatusUpdated(); });
}

void CAmsClient::HandleAmsServerStatusUpdate(const char *data, int length)
{
    ReadAnswer(
        true, data, length,
        [this](xmlNodePtr root, CWKString &errorText) { wk_ams_read_ams_status_update(m_ruleSet, root, errorText); },
        [] {});
}

void CAmsClient::HandleCameraListUpdate(const char *data, int length)
{
    ReadAnswer(
        true, data, length,
        [this](xmlNodePtr root, CWKString &errorText) {
            // The server in the message replaces the directory's entry for that id.
            wk_ams_read_camera_list_update(m_ruleSet.GetServerMap(), root, errorText);
        },
        [this] { OnCameraListUpdated(); });
}
