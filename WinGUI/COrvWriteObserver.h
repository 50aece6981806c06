// An observer of every write that a client sends: told of each change just
// before its request goes out, and of the result that answers it. The
// journal of changes implements it; the console and tarnwick-cli install one
// for the whole process, and every client (the session's, an import's)
// reports to it. The client knows nothing of what the observer does.
#pragma once

#include "OrvOperations.h"

#include <cstdint>
#include <string>

class COrvAmsClient;

// The report code given for a write whose request could not even be built:
// nothing was sent.
inline constexpr int kOrvWriteNotSent = -1;

class COrvWriteObserver {
public:
    virtual ~COrvWriteObserver() = default;

    // On the sender's thread, before the request is built and sent. The
    // request's references are valid for this call only. Returns a ticket
    // that the answer carries (0: not followed).
    virtual uint64_t OnWriteSending(COrvAmsClient &client, const OrvRequest &request) = 0;
    // The result that answers a write, success or failure, on the request's
    // worker under the client lock. reportCode: the HTTP client's code of
    // the report (WK_HTTPD_OK for an answer; WK_HTTPD_NON_OK for a refusal;
    // a time-out or a lost connection otherwise), or kOrvWriteNotSent.
    virtual void OnWriteAnswered(uint64_t ticket, const OrvCompletion &completion, int reportCode) = 0;
    // Any other result of a client (the records of the load chain), so that
    // the observer knows what the AMS holds before a change.
    virtual void OnResult(COrvAmsClient &client, const OrvCompletion &completion)
    {
        (void)client;
        (void)completion;
    }
    // A page read without a session (tarnwick-cli's reads), for the same purpose.
    virtual void OnPageRead(const std::string &host, int port, const std::string &page, const std::string &body)
    {
        (void)host;
        (void)port;
        (void)page;
        (void)body;
    }
};
