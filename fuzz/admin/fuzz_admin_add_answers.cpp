// Fuzzes the three add answers (Izo server, user, acknowledgement state).
#include "OrvAlarmStateRequests.h"
#include "OrvIzoRequests.h"
#include "OrvUserRequests.h"
#include "fuzz_admin_quiet.h"

#include <cstdint>
#include <string>

// Silences the parsers' logging once, before the fuzzer feeds any input.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_admin_quiet_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string answer(reinterpret_cast<const char *>(data), size);
    const int length = static_cast<int>(answer.size());
    int (*parsers[])(const char *, int, int *, std::string *) = {wk_orv_parse_izo_add_xml, wk_orv_parse_user_add_xml,
                                                                 wk_orv_parse_alarmstate_add_xml};
    for (auto parse : parsers) {
        // The sentinel -12345 shows whether a parser wrote the id. The id and error are fresh for
        // each parser, so one parser's output cannot reach the next check.
        int id = -12345;
        std::string error;
        int status = parse(answer.data(), length, &id, &error);
        // A non-zero status must leave the id at the sentinel and give an error text.
        // __builtin_trap makes the fuzzer record the input as a crash.
        if (status != 0 && (id != -12345 || error.empty()))
            __builtin_trap();
        if (status == 0 && !error.empty())
            __builtin_trap();
    }
    return 0;
}
