// tarnwick-cli's connection to the AMS.
//
// Reads need no session: the read pages are fetched with the HTTP client's
// authentication alone, several at once. A command that changes something
// logs on as soon as it starts (COrvAmsClient without the load chain), so
// that its reads and the logon overlap; it then sends each change with the
// console's own request (OrvOperations.h) and waits for its completion, and
// logs off when this object goes. With --dry-run nothing logs on: the
// requests that would be sent are collected, credentials masked, and
// printed instead.
//
// Every wait ends at the context's deadline. Failures are thrown as
// CCliError with the exit status they call for.
#pragma once

#include "CAmsAlarmSuspensionRules.h"
#include "CAmsClientBase.h"
#include "CliCore.h"
#include "COrvRecordingRelay.h"
#include "OrvOperations.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class COrvAmsClient;

// A page to read: body empty for a GET.
struct CliPage {
    std::string page;
    std::string body;
};

// What a dry run would have sent.
struct CliRequestPreview {
    std::string method;
    std::string page;
    std::string body; // credentials and the session id masked
};

// The session's relay; a command may be told of every record as it is made
// (the hook runs on a request worker, under the relay's lock: it must only
// hand the news on).
class CCliRelay : public COrvRecordingRelay {
public:
    void SetHook(std::function<void(const Record &)> hook)
    {
        std::lock_guard<std::mutex> guard(m_hookLock);
        m_hook = std::move(hook);
    }

protected:
    void OnRecord(const Record &record) override
    {
        std::lock_guard<std::mutex> guard(m_hookLock);
        if (m_hook)
            m_hook(record);
    }

private:
    std::mutex m_hookLock;
    std::function<void(const Record &)> m_hook;
};

class CCliAms {
public:
    // change: the command sends changes; it logs on at once unless the
    // context is a dry run.
    CCliAms(CliContext &context, bool change);
    // Waits for the logon to be answered (within the deadline), then logs off.
    ~CCliAms();
    CCliAms(const CCliAms &) = delete;
    CCliAms &operator=(const CCliAms &) = delete;

    // Reads the pages at once; the answers in the same order.
    std::vector<std::string> Read(const std::vector<CliPage> &pages);
    // Reads the pages at once and hands each answer on (index, body) in page
    // order, each as soon as it and those before it have arrived.
    void ReadEach(const std::vector<CliPage> &pages, const std::function<void(size_t, std::string &&)> &handle);

    // Sends a change and waits for its answer. failureMessage: a catalogue
    // message with a %reason% placeholder that frames the AMS's refusal (0:
    // the refusal as it is). In a dry run the request is only recorded and
    // nothing is returned. When the answer is lost after the request went
    // out, the AMS's data is read back (Settle): the success the answer would
    // have reported, or CCliError with 3 or 4 (the change is not there) or 5
    // (the AMS cannot be read).
    std::optional<OrvCompletion> Change(const OrvRequest &request, int failureMessage = 0);
    bool IsDryRun() const { return m_context.dryRun; }
    const std::vector<CliRequestPreview> &Previews() const { return m_previews; }

    // The rule set that the read answers fill and the rule-set writes read.
    CAmsAlarmSuspensionRules &RuleSet() { return m_ruleSet; }
    // The logged-on client (after WaitLoggedOn), for requests of a command's
    // own (the status stream of watch).
    COrvAmsClient &Client();
    // Waits until the session is logged on; throws CCliError (3 or 4).
    void WaitLoggedOn();
    // The relay of the session (the completions of the client).
    CCliRelay &Relay() { return m_relay; }
    CliContext &Context() { return m_context; }

    // The exit status and text of a request failure reported by the HTTP
    // client: code, HTTP status and text.
    // cutShort: the AMS closed the connection before the answer was complete.
    static CCliError ReadFailure(const CliContext &context, int code, int httpStatus, const std::string &text,
                                 bool cutShort = false);

    // The request a change sends, with the session id given (empty in a
    // dry run): method, page and body as they go on the wire.
    static CliRequestPreview Preview(const OrvRequest &request, const std::string &sessionId);

private:
    CAmsClientBase &ReadClient();
    OrvCompletion Settle(const OrvRequest &request, int lossStatus, const std::string &lossText);
    [[noreturn]] void ThrowTimeout() const;

    CliContext &m_context;
    CAmsAlarmSuspensionRules m_ruleSet;
    CCliRelay m_relay;
    std::unique_ptr<COrvAmsClient> m_session; // a change command's session
    std::unique_ptr<CAmsClientBase> m_reader; // reads of a command without a session
    bool m_loggedOn = false;
    std::chrono::steady_clock::time_point m_started; // of the logon
    std::vector<CliRequestPreview> m_previews;
};

// Prints the outcome of a change command: in a dry run the collected
// requests (JSON: an object with "dryRun" and "requests"), otherwise the
// results (rows of "id", "name", "result").
void CliPrintChangeResults(const CCliAms &ams, const CliJson &results);
