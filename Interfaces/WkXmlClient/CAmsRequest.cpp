#include "CAmsRequest.h"

#include "CAmsClientBase.h"
#include "wk_gui.h"
#include "wk_httpd_client.h"
#include "wk_xml.h"

#include <atomic>

CAmsRequest::CAmsRequest(CAmsClientBase *client, const std::string &page, bool streaming, bool fatalError,
                         const char *body, int bodyLength, int reconnectInterval, bool streamedAnswer)
    : CAsyncXmlRequest(client, page, streaming, ReadTimeoutMs(), reconnectInterval, 0, body, bodyLength, nullptr,
                       nullptr, 0, streamedAnswer),
      m_amsClient(client), m_fatalError(fatalError)
{
}

namespace {

std::atomic<int> g_readTimeoutMs{CAmsRequest::kReadTimeoutMs};

// The reason the AMS gave in its own words (commandStatus "message"), when
// an error answer carries one; empty otherwise.
std::string server_reason(const WkHttpdResponse *report)
{
    if (!report || report->code != WK_HTTPD_NON_OK || !report->data || report->length <= 0)
        return {};
    std::string reason;
    if (xmlDocPtr doc = wk_xml_parse_text(report->data, report->length, true, false)) {
        xmlNodePtr status = wk_xml_find_child(xmlDocGetRootElement(doc), "commandStatus");
        xmlNodePtr message = status ? wk_xml_find_child(status, "message") : nullptr;
        if (const char *text = message && message != status ? wk_xml_node_text(message) : nullptr)
            reason = text;
        xmlFreeDoc(doc);
    }
    return reason;
}

} // namespace

int CAmsRequest::ReadTimeoutMs() { return g_readTimeoutMs.load(); }

void CAmsRequest::SetReadTimeoutMs(int timeoutMs) { g_readTimeoutMs = timeoutMs > 0 ? timeoutMs : kReadTimeoutMs; }

std::string CAmsRequest::ReportText(const WkHttpdResponse *report)
{
    std::string text;
    if (report && report->message && *report->message)
        text = report->message;
    else if (report && report->englishMessage)
        text = report->englishMessage;
    // The status text alone ("Duplicate entry") rarely says what to do; the
    // AMS's own reason does, so it goes with it.
    const std::string reason = server_reason(report);
    if (!reason.empty() && reason != text)
        text = text.empty() ? reason
                            : wk_gui_format(WK_MSG_SERVER_REASON, {wk_arg_string("text", text.c_str()),
                                                                   wk_arg_string("reason", reason.c_str())});
    return text;
}

void CAmsRequest::OnError(const WkHttpdResponse *report)
{
    const std::string text = ReportText(report);
    // The destroying test and the call are one step under the client lock:
    // a client that starts its destruction meanwhile is never called.
    CWkMutexLock lock(m_amsClient->GetMutex());
    if (m_amsClient->IsDestroying())
        return;
    m_amsClient->SetReloadInProgress(false);
    m_amsClient->OnRequestError(text, m_fatalError);
}
