// Base of every AMS request: one time-out (30 seconds for the first and
// every later answer) and errors routed to the client's error slot with the
// request's fatal-error flag.
#pragma once

#include "CAsyncXmlRequest.h"

#include <string>

class CAmsClientBase;

class CAmsRequest : public CAsyncXmlRequest {
public:
    enum { kReadTimeoutMs = 30000, kNoReconnect = -1 };

    // The time-out of the requests created from now on: kReadTimeoutMs,
    // unless a tool or a test that makes answers late on purpose shortens it.
    static int ReadTimeoutMs();
    static void SetReadTimeoutMs(int timeoutMs);

    // body null: a GET. reconnectInterval in seconds, kNoReconnect for none.
    // streamedAnswer: see CAsyncXmlRequest.
    CAmsRequest(CAmsClientBase *client, const std::string &page, bool streaming, bool fatalError,
                const char *body, int bodyLength, int reconnectInterval = kNoReconnect,
                bool streamedAnswer = false);

    bool IsFatalError() const { return m_fatalError; }
    // The text of an error report for the user; the English one when the
    // report has none in the console's language.
    static std::string ReportText(const WkHttpdResponse *report);
    CAmsClientBase *GetAmsClient() const { return m_amsClient; }

protected:
    // Unless the client is being destroyed: clears its reload-in-progress
    // flag and hands the report's text and the fatal-error flag to
    // OnRequestError.
    void OnError(const WkHttpdResponse *report) override;

private:
    CAmsClientBase *m_amsClient;
    bool m_fatalError;
};
