#include "CAmsRequest.h"

#include "CAmsClientBase.h"
#include "wk_httpd_client.h"

CAmsRequest::CAmsRequest(CAmsClientBase *client, const std::string &page, bool streaming, bool fatalError,
                         const char *body, int bodyLength, int reconnectInterval)
    : CAsyncXmlRequest(client, page, streaming, kReadTimeoutMs, reconnectInterval, 0, body, bodyLength, nullptr,
                       nullptr, 0),
      m_amsClient(client), m_fatalError(fatalError)
{
}

std::string CAmsRequest::ReportText(const WkHttpdResponse *report)
{
    if (report && report->message && *report->message)
        return report->message;
    if (report && report->englishMessage)
        return report->englishMessage;
    return {};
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
