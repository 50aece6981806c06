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
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

class COrvAmsClient;

// The failure text of a completion that reports one; none for a success.
std::optional<std::string> ExFailureText(const OrvCompletion &completion);
// Whether text is the HTTP client's text of one of codes, in the console's
// language or in English.
bool ExIsHttpClientText(const std::string &text, std::initializer_list<int> codes);
// Whether a failed change may have been made all the same: its request went
// out and the answer was lost (a time-out, an answer cut short). A refusal
// of the AMS, or a connection that never opened, says that it was not.
bool ExMayHaveApplied(const OrvCompletion &failure, const std::string &text);
// The HTTP client reports "no response" both when its read time-out passed
// and when the AMS closed the connection early; a report well before the
// read time-out, counted from since, is a connection cut short.
bool ExEndedBeforeReadTimeout(std::chrono::steady_clock::time_point since);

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
    std::optional<std::string> m_lost; // the session's connection was lost: nothing more is sent
    std::atomic<bool> m_cancelled{false};
};
