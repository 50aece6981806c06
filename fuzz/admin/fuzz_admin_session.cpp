// Fuzzes the session answers: the root-name rule, the logon answer, the
// server information and the database properties. The first byte picks the
// content type given to the root-name rule; the rest is the answer.
#include "CAsyncXmlRequest.h"
#include "OrvDbPropRequests.h"
#include "OrvSessionRequests.h"
#include "fuzz_admin_quiet.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_admin_quiet_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const char *types[] = {"text", "text/xml", ""};
    const std::string answer(reinterpret_cast<const char *>(data) + 1, size - 1);
    const int length = static_cast<int>(answer.size());

    std::string root = CAsyncXmlRequest::RootName(answer.data(), length, types[data[0] % 3]);
    if (root.size() > answer.size())
        __builtin_trap();

    std::string sessionId = "untouched";
    std::string error;
    if (wk_orv_parse_logon_xml(answer.data(), length, &sessionId, &error) == 0) {
        if (sessionId.empty() || !error.empty())
            __builtin_trap();
    } else if (sessionId != "untouched" || error.rfind("Failed to parse orvLogon XML: ", 0) != 0) {
        __builtin_trap();
    }

    bool supported = true;
    error.clear();
    if (wk_orv_parse_server_info_xml(answer.data(), length, &supported, &error) != 0 &&
        (supported || error.empty()))
        __builtin_trap();

    COrvDatabaseProperties properties;
    error.clear();
    if (wk_orv_parse_dbprop_xml(answer.data(), length, &properties, &error) != 0 && error.empty())
        __builtin_trap();
    return 0;
}
