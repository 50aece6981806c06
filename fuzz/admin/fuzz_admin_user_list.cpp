// Fuzzes wk_orv_parse_userlist_xml with arbitrary answers: a failure keeps
// nothing and gives its text, a success gives no text.
#include "OrvUserRequests.h"
#include "fuzz_admin_quiet.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_admin_quiet_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string answer(reinterpret_cast<const char *>(data), size);
    std::vector<COrvUserParams> records(1);
    std::string error;
    int status = wk_orv_parse_userlist_xml(answer.data(), static_cast<int>(answer.size()), &records, &error);
    if (status != 0 && (records.size() != 1 || error.rfind("Failed to parse userList XML: ", 0) != 0))
        __builtin_trap();
    if (status == 0 && !error.empty())
        __builtin_trap();
    return 0;
}
