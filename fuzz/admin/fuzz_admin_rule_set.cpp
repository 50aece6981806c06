// Fuzzes the readers of the rule-set answers: holiday lists, schedules,
// rules, the corrected rule and the new id of the write answers, and the
// failure report of a list change. The first byte picks the reader, the rest
// is the answer. The rule set already holds a list, an exception list and a
// schedule for the rules to name. A failure must give a text; the set must
// stay consistent (no use count without a rule behind it).
#include "AmsRuleSetReaders.h"
#include "CAmsHolidayExceptionList.h"
#include "CAmsSchedule.h"
#include "CWkXmlDoc.h"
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
    if (size < 1)
        return 0;
    const int reader = data[0] % 6;
    const std::string answer(reinterpret_cast<const char *>(data + 1), size - 1);

    CAmsAlarmSuspensionRules set;
    set.AddDateList(std::make_unique<CAmsHolidayExceptionList>(1, "Holidays", true), 1);
    set.AddDateList(std::make_unique<CAmsHolidayExceptionList>(2, "Exceptions", false), 2);
    set.AddSchedule(std::make_unique<CAmsSchedule>(3, "Office"), 3);

    CWKString errorText;
    try {
        CWkXmlDoc document(answer.data(), static_cast<int>(answer.size()));
        xmlNodePtr root = document.GetRoot();
        switch (reader) {
        case 0: wk_ams_read_holiday_lists(set, root, errorText); break;
        case 1: wk_ams_read_schedules(set, root, errorText); break;
        case 2: wk_ams_read_rules(set, root, errorText); break;
        case 3: wk_ams_parse_rule(root, set, errorText); break;
        case 4: wk_ams_read_new_id(root, errorText); break;
        default: wk_ams_read_list_change(root, "Holidays", true, errorText); break;
        }
    } catch (const CWK_StatusMsg &e) {
        if (wk_ams_answer_error_text(e, errorText).empty())
            __builtin_trap();
    }

    std::vector<CAlarmSuspensionRule *> rules;
    set.CollectRules(rules);
    int scheduleUses = 0;
    for (const CAlarmSuspensionRule *rule : rules)
        scheduleUses += rule->GetSchedule() == set.GetSchedule(3);
    if (set.GetSchedule(3)->GetUseCount() != scheduleUses)
        __builtin_trap();
    return 0;
}
