// Fuzzes the readers of the server status, the camera lists and the status
// stream messages that change the directory and the time zones. The first
// byte picks the reader, the rest is the answer. A failure must give a text.
#include "AmsRuleSetReaders.h"
#include "CWkXmlDoc.h"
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
    const int reader = data[0] % 6;
    const std::string answer(reinterpret_cast<const char *>(data + 1), size - 1);

    CAmsAlarmSuspensionRules set;
    CWKString errorText;
    try {
        CWkXmlDoc document(answer.data(), static_cast<int>(answer.size()));
        xmlNodePtr root = document.GetRoot();
        switch (reader) {
        case 0: wk_ams_read_server_status(set, root, true, errorText); break;
        case 1: wk_ams_read_server_status(set, root, false, errorText); break;
        case 2: wk_ams_read_camera_lists(set.GetServerMap(), root, errorText); break;
        case 3: wk_ams_read_izo_status_update(set, root, errorText); break;
        case 4: wk_ams_read_ams_status_update(set, root, errorText); break;
        default: wk_ams_read_camera_list_update(set.GetServerMap(), root, errorText); break;
        }
    } catch (const CWK_StatusMsg &e) {
        if (wk_ams_answer_error_text(e, errorText).empty())
            __builtin_trap();
    }
    return 0;
}
