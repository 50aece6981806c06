// What an AMS request needs of its client: the error slot, the destroying
// test and the reload-in-progress flag. The console's client derives from
// it; this layer knows nothing else of the console.
#pragma once

#include "CXmlClient.h"

#include <atomic>
#include <string>

class CAmsClientBase : public CXmlClient {
public:
    using CXmlClient::CXmlClient;

    // A request reported an error: text for the user (may be empty), and
    // whether the error ends the session. Called on a request worker.
    virtual void OnRequestError(const std::string &text, bool fatal) = 0;

    // Set while the chained reload of holiday lists, schedules and rules
    // runs; cleared by any request error.
    bool IsReloadInProgress() const { return m_reloadInProgress.load(); }
    void SetReloadInProgress(bool inProgress) { m_reloadInProgress.store(inProgress); }

private:
    std::atomic<bool> m_reloadInProgress{false};
};
