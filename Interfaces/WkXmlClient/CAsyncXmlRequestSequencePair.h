// The newest two requests of a client. Pushing a third cancels and deletes
// the oldest; clearing cancels and deletes both.
//
// Requests leave the pair through CAsyncXmlRequest::Release: the caller never
// waits for a cancelled request's worker, so pushing is safe from inside an
// answer handler that holds the client lock, and from inside the very
// request that is being dropped.
#pragma once

#include "wk_mutex.h"

#include <string>

class CAsyncXmlRequest;

class CAsyncXmlRequestSequencePair {
public:
    // Throws CWK_StatusMsg when the mutex cannot be made.
    explicit CAsyncXmlRequestSequencePair(const std::string &name);
    ~CAsyncXmlRequestSequencePair();
    CAsyncXmlRequestSequencePair(const CAsyncXmlRequestSequencePair &) = delete;
    CAsyncXmlRequestSequencePair &operator=(const CAsyncXmlRequestSequencePair &) = delete;

    // Takes ownership of an armed request. The previous request is cancelled
    // and deleted, the current one becomes the previous one.
    void Push(CAsyncXmlRequest *request);
    // Cancels and deletes both requests.
    void Clear();
    // Cancels both requests without deleting them.
    void DisconnectBoth();

    const std::string &GetName() const { return m_name; }
    CAsyncXmlRequest *GetCurrent() const;
    CAsyncXmlRequest *GetPrevious() const;

private:
    std::string m_name;
    mutable wk_mutex m_mutex;
    CAsyncXmlRequest *m_current = nullptr;
    CAsyncXmlRequest *m_previous = nullptr;
};
