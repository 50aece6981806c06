// A session of its own for applying an import: logged on without the
// console's load chain, it sends each request of the plan and waits for its
// answer (IExSender). The console's own session and its tabs are not
// touched; the console reloads once the import is over.
#pragma once

#include "ExApply.h"

#include "CAmsAlarmSuspensionRules.h"
#include "COrvRecordingRelay.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

class COrvAmsClient;

class CExSession : public IExSender {
public:
    // Starts the logon at once. Throws CExchangeRefusal when the client
    // cannot be made (a host or port the HTTP client refuses).
    CExSession(const std::string &host, int port, const std::string &user, const std::string &password,
               std::chrono::milliseconds answerTimeout = std::chrono::seconds(30));
    // Waits for the logon's answer (within the time-out), then logs off.
    ~CExSession() override;
    CExSession(const CExSession &) = delete;
    CExSession &operator=(const CExSession &) = delete;

    // Waits until the session is logged on; CExchangeRefusal with the
    // logon's failure or after the time-out.
    void WaitLoggedOn();
    OrvCompletion Send(const OrvRequest &request) override;
    // From any thread: a Send that waits gives up at once with a refusal.
    void Cancel() { m_cancelled = true; }

private:
    // Waits until pred holds over the relay's records, the time-out passes or
    // Cancel is called; false unless pred held.
    template <class Pred> bool Wait(Pred &&pred);

    std::chrono::milliseconds m_timeout;
    CAmsAlarmSuspensionRules m_ruleSet; // the client's; the import keeps its own copy
    COrvRecordingRelay m_relay;
    std::unique_ptr<COrvAmsClient> m_client;
    bool m_loggedOn = false;
    std::atomic<bool> m_cancelled{false};
};
