// Settling a change whose answer was lost.
//
// When the answer to a change never came (a time-out), came cut short, or
// the connection was lost after the request went out, the AMS may or may
// not have made the change. The data is then read back on new connections
// and compared with what was sent: the change is there (the success the
// answer would have reported), it is not there, or the AMS cannot be reached
// to tell.
#pragma once

#include "CliCore.h"
#include "OrvOperations.h"

#include <optional>

class CCliAms;

// Reads what the request touched through the reader (a command without a
// session) and returns the completion a successful answer would have given
// when the AMS holds the change; nothing when it does not. A read that
// fails throws CCliError, as every read does.
std::optional<OrvCompletion> CliFindApplied(CCliAms &reader, const OrvRequest &request);

// Settles a change whose answer was lost (lossText says how): reads the AMS
// back on new connections, a few tries within one more --timeout. Returns
// the success when the change is there, with a note; throws CCliError with
// lossStatus (3 or 4) when it is not, and with 5 when the AMS cannot be read.
OrvCompletion CliSettle(const CliContext &context, const OrvRequest &request, int lossStatus,
                        const std::string &lossText);
