// The relay interface: how the administration client reports to the
// application. COrvMainApp implements it for the console; COrvRecordingRelay
// records for the tests, the benchmarks and the command-line client.
//
// Every operation is called on a request worker thread (never the GUI
// thread), except where noted. Implementations must not touch windows from
// here: they post to the GUI thread and return at once.
#pragma once

#include "OrvOperations.h"

#include <string>

class COrvRelay {
public:
    virtual ~COrvRelay() = default;

    // A result of the client: the completion of a request, a failure, a step
    // of the load chain (OrvOperations.h lists them with their routing).
    virtual void Complete(OrvCompletion completion) = 0;
    // Status bar pane 0 (progress/result) or 1 (connection). direct: set now
    // (GUI thread only); otherwise post it.
    virtual void SetStatus(int pane, const std::string &text, bool direct) = 0;
    // Records user activity now.
    virtual void Touch() = 0;
};
