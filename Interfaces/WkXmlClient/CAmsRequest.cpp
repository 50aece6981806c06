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

void CAmsRequest::OnError(const WkHttpdResponse *report)
{
    // The text for the user; the English one when the report has none.
    std::string text;
    if (report && report->message && *report->message)
        text = report->message;
    else if (report && report->englishMessage)
        text = report->englishMessage;
    // The destroying test and the call are one step under the client lock:
    // a client that starts its destruction meanwhile is never called.
    CWkMutexLock lock(m_amsClient->GetMutex());
    if (m_amsClient->IsDestroying())
        return;
    m_amsClient->SetReloadInProgress(false);
    m_amsClient->OnRequestError(text, m_fatalError);
}
