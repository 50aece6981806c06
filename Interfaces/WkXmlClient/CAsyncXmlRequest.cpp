/*
 * Turns the HTTP client's reports for one request into the request's virtual operations and
 * decides when the request object may be freed. ReportHandler and StreamHandler are the C
 * callbacks; they forward to HandleReport and HandleStream, which first wait under m_lock until
 * Arm or a pending destruction lets them go on. Errors and notices then pass through
 * HandleLiveReport, HandleNotice and LogReport, and EndRequest detaches from the client exactly
 * once. FinishReport clears m_inReport and deletes the object when Delete or Release deferred
 * that, while m_changed wakes whoever waits in PrepareDelete or WaitEnded on these flags.
 */
#include "CAsyncXmlRequest.h"

#include "CWK_StatusMsg.h"
#include "CXmlClient.h"
#include "wk_httpd_client.h"
#include "wk_log.h"
#include "wk_status.h"
#include "wk_sys.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// LogReport keeps at most this many English messages; pushing a fourth drops the oldest one.
enum { kMaxRecentErrors = 3 };
// Report states: after an error, after a notice, after a lost streaming connection.
enum { kStateError = 1, kStateNotice = 8, kStateLost = 0 };

// Ends an element name in RootName; "/" and ">" make both "<root/>" and "<root>" give "root".
bool is_name_end(char c)
{
    return c == ' ' || c == '/' || c == '>' || c == '\t' || c == '\r' || c == '\n';
}

// Ends the first word of a body whose content type is "text".
bool is_word_end(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Runs virtual operations of a request. An exception never leaves the
// report handler: it would unwind through the HTTP client's worker.
template <class F> void guarded(const std::string &description, F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        wk_log_error_at(WK_LOG_G_ERROR, __FILE__, __LINE__, "Exception in a request operation: %s (REQUEST %s)",
                        e.what(), description.c_str());
    } catch (...) {
        wk_log_error_at(WK_LOG_G_ERROR, __FILE__, __LINE__, "Exception in a request operation (REQUEST %s)",
                        description.c_str());
    }
}

// Errors that the HTTP client itself logs before its report.
bool logged_by_http_client(const WkHttpdResponse *response, const WkHttpdRequest *http)
{
    // OK and every code from THREAD_EXITING to STREAM_TIMEOUT count as not logged; NON_OK always
    // counts as logged; any other code depends on the request's errorLogged flag.
    int code = response->code;
    if (code == WK_HTTPD_OK || (code >= WK_HTTPD_THREAD_EXITING && code <= WK_HTTPD_STREAM_TIMEOUT))
        return false;
    return code == WK_HTTPD_NON_OK || (http && http->errorLogged);
}

} // namespace

CAsyncXmlRequest::CAsyncXmlRequest(CXmlClient *client, const std::string &page, bool streaming,
                                   int laterReadTimeoutMs, int reconnectInterval, int receiveMinimum,
                                   const char *body, int bodyLength, const char *contentType,
                                   const char *boundary, int firstReadTimeoutMs, bool streamedAnswer)
    : m_client(client), m_streaming(streaming), m_page(page)
{
    // Rejected before anything is attached, so there is no count to undo.
    if (!client)
        throw CWK_StatusMsg(WK_BAD_PARAMETER, "CAsyncXmlRequest: NULL client");
    // Prefixes every log line about this request.
    m_description = client->GetDescription() + " URL " + page;
    // Attached before sending, so the detach in EndRequest, the destructor or the failure path
    // below has a matching attach; the client's destructor waits until the count reaches zero.
    client->AttachRequest();

    WkHttpdRequest *http = nullptr;
    // The stream handler is passed only for non-streaming requests built with streamedAnswer.
    // Reports may come in before this constructor returns, but HandleReport holds them back until
    // Arm.
    int status = wk_httpd_client_send_xml(client->GetHttpClient(), page.c_str(), body, bodyLength, contentType,
                                          boundary, streaming, ReportHandler, this, &http, laterReadTimeoutMs,
                                          reconnectInterval, receiveMinimum, firstReadTimeoutMs,
                                          streamedAnswer && !streaming ? StreamHandler : nullptr);
    if (status != WK_OK) {
        wk_log_message(WK_LOG_FATAL, "wk_httpd_client_send_xml failed %s", m_description.c_str());
        // No worker was started: detach now, or the client would wait for
        // this request for ever.
        m_ended = true;
        m_client = nullptr;
        client->DetachRequest();
        throw CWK_StatusMsg(WK_SYSTEM, "wk_httpd_client_send_xml failed -- should never happen");
    }
    // Stored under the lock because LogReport and DisconnectLocked read it there.
    std::lock_guard<std::mutex> lock(m_lock);
    m_httpRequest = http;
}

CAsyncXmlRequest::~CAsyncXmlRequest()
{
    // Waits for the final report unless called inside it; when reached through FinishReport or
    // Release, m_ended is set and m_inReport is clear, so it returns at once.
    PrepareDelete();
    CXmlClient *client;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // From here on, reports return at once and DisconnectLocked does nothing.
        m_closing = true;
        client = m_client;
        m_client = nullptr;
        m_httpRequest = nullptr;
    }
    // Non-null only when the request never ended, for instance when it was deleted inside its own
    // report; detaching lets the client's count reach zero.
    if (client)
        client->DetachRequest();
}

void CAsyncXmlRequest::Arm()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Wakes a HandleReport or HandleStream that waits for the request to be armed.
    m_armed = true;
    m_changed.notify_all();
}

void CAsyncXmlRequest::Disconnect()
{
    std::lock_guard<std::mutex> lock(m_lock);
    DisconnectLocked();
}

void CAsyncXmlRequest::DisconnectLocked()
{
    // Once closing, the HTTP request handle is no longer kept.
    if (m_closing)
        return;
    // Cancels once per connection: HandleNotice clears m_disconnectRequested after a failed
    // connect or a lost connection, so a later call cancels again.
    if (m_httpRequest && !m_disconnectRequested.load()) {
        m_disconnectRequested.store(true);
        wk_httpd_client_request_disconnect(m_httpRequest);
    }
}

bool CAsyncXmlRequest::InOwnReport() const
{
    // True only on the worker thread while it is inside HandleReport; waiting there for the
    // request's end would never return.
    return m_inReport && m_workerThreadId == wk_current_thread_id();
}

void CAsyncXmlRequest::PrepareDelete()
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Set before waiting, so that a worker blocked in HandleReport on an unarmed request wakes and
    // takes the path that calls no virtual operation.
    m_destroying.store(true);
    m_changed.notify_all();
    // Already ended and no report running: nothing to wait for.
    if (m_ended && !m_inReport)
        return;
    if (InOwnReport()) {
        // Waiting here would wait for this very report to end.
        WK_LOG_G_ERROR_AT("Request deleted inside its own report, not waiting for its end %s",
                          m_description.c_str());
        return;
    }
    // Cancels, then waits until EndRequest has set m_ended and FinishReport has cleared
    // m_inReport.
    DisconnectLocked();
    m_changed.wait(lock, [this] { return m_ended && !m_inReport; });
}

void CAsyncXmlRequest::Delete(CAsyncXmlRequest *request)
{
    if (!request)
        return;
    {
        std::lock_guard<std::mutex> lock(request->m_lock);
        // Inside its own report: the deletion is left to FinishReport, which performs it once
        // m_ended is set.
        if (request->InOwnReport()) {
            request->m_deleteWhenEnded = true;
            request->m_destroying.store(true);
            request->DisconnectLocked();
            return;
        }
    }
    // The lock is let go first because PrepareDelete takes it again.
    request->PrepareDelete();
    delete request;
}

void CAsyncXmlRequest::Release(CAsyncXmlRequest *request)
{
    if (!request)
        return;
    {
        std::lock_guard<std::mutex> lock(request->m_lock);
        // Still running, or a report is under way: the worker deletes it in FinishReport instead
        // of this thread waiting.
        if (!request->m_ended || request->m_inReport) {
            // The worker deletes it after its final report; nothing here
            // touches the request once the lock is let go.
            request->m_deleteWhenEnded = true;
            request->m_destroying.store(true);
            request->m_changed.notify_all();
            request->DisconnectLocked();
            return;
        }
    }
    // Ended and no report running: no worker uses the object any more.
    delete request;
}

bool CAsyncXmlRequest::WaitEnded(int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    // A negative time-out is treated as 0, so the call only checks the flag.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                              [this] { return m_ended; });
}

bool CAsyncXmlRequest::IsEnded() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_ended;
}

bool CAsyncXmlRequest::IsClosing() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_closing;
}

std::string CAsyncXmlRequest::GetUserMessage() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_userMessage;
}

std::string CAsyncXmlRequest::GetEnglishMessage() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_englishMessage;
}

std::vector<std::string> CAsyncXmlRequest::GetRecentErrors() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_recentErrors;
}

uint32_t CAsyncXmlRequest::GetWorkerThreadId() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_workerThreadId;
}

std::string CAsyncXmlRequest::RootName(const char *data, int length, const char *contentType)
{
    if (!data || length <= 0)
        return {};
    const char *end = data + length;
    static const char kDeclaration[] = "<?xml";
    // "<?xml" may sit anywhere in the body, not only at its start. Example: "<?xml
    // version=\"1.0\"?>\n<status code=\"0\"/>" finds the "<" before "status" and stops at the
    // space, giving "status".
    const char *declaration = static_cast<const char *>(
        memmem(data, static_cast<size_t>(length), kDeclaration, sizeof kDeclaration - 1));
    if (declaration) {
        const char *p = declaration + sizeof kDeclaration - 1;
        p = std::find(p, end, '<');
        if (p == end)
            return {};
        const char *name = p + 1;
        const char *stop = std::find_if(name, end, is_name_end);
        return std::string(name, static_cast<size_t>(stop - name));
    }
    // Example: content type "text" with the body "OK 12" gives "OK". A body without a declaration
    // and of another type gives an empty name, even "<root>".
    if (contentType && strcmp(contentType, "text") == 0) {
        const char *stop = std::find_if(data, end, is_word_end);
        return std::string(data, static_cast<size_t>(stop - data));
    }
    return {};
}

namespace {
// Per thread, so that each worker sees only its own report; ReportHandler saves and restores the
// values, so after a nested report on the same thread the outer one is visible again.
thread_local const CAsyncXmlRequest *t_reporting = nullptr;
thread_local int t_reportCode = 0;
} // namespace

const CAsyncXmlRequest *CAsyncXmlRequest::Reporting(int *code)
{
    if (code)
        *code = t_reportCode;
    return t_reporting;
}

void CAsyncXmlRequest::ReportHandler(void *userValue, const WkHttpdResponse *response)
{
    // A report without a response is ignored.
    if (!userValue || !response)
        return;
    const CAsyncXmlRequest *outer = t_reporting;
    const int outerCode = t_reportCode;
    t_reporting = static_cast<CAsyncXmlRequest *>(userValue);
    t_reportCode = response->code;
    // HandleReport may delete the request in FinishReport, so nothing after this touches it.
    static_cast<CAsyncXmlRequest *>(userValue)->HandleReport(response);
    t_reporting = outer;
    t_reportCode = outerCode;
}

void CAsyncXmlRequest::StreamHandler(void *userValue, WkHttpdBodySource *source, const char *contentType)
{
    // A missing content type is passed on as an empty string.
    if (userValue && source)
        static_cast<CAsyncXmlRequest *>(userValue)->HandleStream(source, contentType ? contentType : "");
}

void CAsyncXmlRequest::HandleStream(WkHttpdBodySource *source, const char *contentType)
{
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_closing || m_ended)
            return;
        m_workerThreadId = wk_current_thread_id();
        // Released by Arm or by a starting destruction; in the latter case the body is left
        // unread.
        m_changed.wait(lock, [this] { return m_armed || m_destroying.load(); });
        if (!m_armed)
            return;
    }
    // A cancelled or dying request does not read the body.
    if (m_disconnectRequested.load() || m_destroying.load())
        return;
    guarded(m_description, [&] { OnAnswerStream(source, contentType); });
}

void CAsyncXmlRequest::HandleReport(const WkHttpdResponse *response)
{
    bool live;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_closing || m_ended)
            return;
        m_workerThreadId = wk_current_thread_id();
        // Set before waiting, so that PrepareDelete on another thread waits for this report and
        // Release defers the deletion to it.
        m_inReport = true;
        m_changed.wait(lock, [this] { return m_armed || m_destroying.load(); });
        // Not armed but being destroyed: the object may be incomplete (its
        // constructor threw), so no virtual operation is called.
        live = m_armed;
        // Cleared so that the message getters show only this report's texts.
        m_userMessage.clear();
        m_englishMessage.clear();
    }

    if (!live) {
        // Not armed: a non-streaming request ends on its first report, a streaming one only on
        // THREAD_EXITING. EndRequest(false) skips OnDisconnected and OnEnd but still detaches from
        // the client.
        if (!m_streaming || response->code == WK_HTTPD_THREAD_EXITING)
            EndRequest(false);
        FinishReport();
        return;
    }

    guarded(m_description, [&] { HandleLiveReport(response); });

    // A non-streaming request is one report in all. Its texts are cleared after the handlers have
    // run, the disconnect flag keeps a later Disconnect from cancelling again, and
    // EndRequest(true) calls OnDisconnected when connected, then OnEnd.
    if (!m_streaming) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_userMessage.clear();
            m_englishMessage.clear();
        }
        m_disconnectRequested.store(true);
        EndRequest(true);
    }
    FinishReport();
}

void CAsyncXmlRequest::HandleLiveReport(const WkHttpdResponse *response)
{
    // A streaming request gets OnBegin from its THREAD_STARTING notice instead.
    if (!m_streaming)
        OnBegin();
    if (response->code == WK_HTTPD_OK) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // A successful answer clears the list, so the next error with the same text is logged
            // again.
            m_recentErrors.clear();
        }
        if (!m_streaming) {
            m_connected.store(true);
            OnConnected();
        }
        // The answer is dropped once the request is cancelled or being destroyed.
        if (!m_disconnectRequested.load() && !m_destroying.load()) {
            m_rootName = RootName(response->data, response->length, response->contentType);
            OnResponse(response->data ? response->data : "", response->data ? response->length : 0,
                       response->contentType ? response->contentType : "");
        }
    } else {
        // An error unless HandleNotice changes it.
        int reportState = kStateError;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Only non-empty texts replace the ones cleared at the start of the report.
            if (response->message && *response->message)
                m_userMessage = response->message;
            if (response->englishMessage && *response->englishMessage)
                m_englishMessage = response->englishMessage;
        }
        HandleNotice(response, &reportState);
        m_reportState = reportState;
        LogReport(response, reportState);
    }
}

void CAsyncXmlRequest::HandleNotice(const WkHttpdResponse *response, int *reportState)
{
    switch (response->code) {
    // The flags are reset so that the next connection can be reported and cancelled again.
    case WK_HTTPD_CONNECT_FAILED:
        if (!OnConnectFailed())
            OnError(response);
        m_connected.store(false);
        m_disconnectRequested.store(false);
        break;
    case WK_HTTPD_NON_OK:
        if (!OnHttpError(response->httpStatus))
            OnError(response);
        break;
    case WK_HTTPD_THREAD_EXITING:
        *reportState = kStateNotice;
        // Ends a streaming request too; for a non-streaming one the EndRequest in HandleReport
        // then returns at once, since m_ended is already set.
        EndRequest(true);
        break;
    case WK_HTTPD_THREAD_STARTING:
        *reportState = kStateNotice;
        OnBegin();
        break;
    case WK_HTTPD_CONNECTION_LOST:
        if (m_streaming)
            *reportState = kStateLost;
        // OnDisconnected only when OnConnected was reported before.
        if (m_connected.load())
            OnDisconnected();
        m_connected.store(false);
        m_disconnectRequested.store(false);
        break;
    case WK_HTTPD_CONNECTED:
        *reportState = kStateNotice;
        m_connected.store(true);
        OnConnected();
        break;
    case WK_HTTPD_STREAM_TIMEOUT:
        *reportState = kStateNotice;
        break;
    default: // 2 to 21 and codes outside 1 to 27
        OnError(response);
        break;
    }
}

void CAsyncXmlRequest::LogReport(const WkHttpdResponse *response, int reportState)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Notices and reports without an English text are never logged or kept.
    if (m_englishMessage.empty() || reportState == kStateNotice)
        return;
    // A text among the kept ones is kept again but not logged again. Example: errors A, B, A, C
    // leave B, A, C, and the second A is not logged.
    bool known = std::find(m_recentErrors.begin(), m_recentErrors.end(), m_englishMessage) != m_recentErrors.end();
    // Not logged a second time when the HTTP client already did.
    if (!known && !logged_by_http_client(response, m_httpRequest))
        WK_LOG_ERROR_AT("%s (REQUEST %s)", m_englishMessage.c_str(), m_description.c_str());
    m_recentErrors.push_back(m_englishMessage);
    while (m_recentErrors.size() > kMaxRecentErrors)
        m_recentErrors.erase(m_recentErrors.begin());
}

void CAsyncXmlRequest::EndRequest(bool live)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Ends only once; m_client is also null when the constructor failed.
        if (m_ended || !m_client)
            return;
    }
    // With live false no virtual operation runs, since the object may be incomplete.
    if (live && m_connected.load())
        guarded(m_description, [this] { OnDisconnected(); });
    m_connected.store(false);
    m_disconnectRequested.store(false);
    if (live)
        guarded(m_description, [this] { OnEnd(); });
    CXmlClient *client;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Taken and cleared under the lock, so that this and the destructor detach only once
        // between them.
        client = m_client;
        m_client = nullptr;
        m_httpRequest = nullptr;
        m_ended = true;
    }
    // The last use of the client: its destructor may go on from here.
    client->DetachRequest();
}

void CAsyncXmlRequest::FinishReport()
{
    bool deleteNow;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Notifying here wakes a PrepareDelete that waits for m_inReport to clear.
        m_inReport = false;
        // Deletes only when Delete or Release asked for it and the request has ended; a streaming
        // request's earlier reports leave it alone.
        deleteNow = m_deleteWhenEnded && m_ended;
        m_changed.notify_all();
    }
    if (deleteNow)
        delete this;
}
