// Fuzzes the streaming readers of the answers that grow with the site
// (holiday lists, schedules, rules, camera lists) against the readers of
// whole documents. The first byte picks the reader, the second the size of
// the pieces in which the answer arrives; the rest is the answer. Whatever
// the bytes, the streaming reader must end (no hang, no crash), give a text
// when it fails, and agree with the whole-document reader: both accept the
// answer with the same records, or both refuse it.
#include "AmsRuleSetReaders.h"
#include "CAmsHolidayExceptionList.h"
#include "CAmsSchedule.h"
#include "CWkXmlDoc.h"
#include "fuzz_admin_quiet.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

struct Outcome {
    bool ok = false;
    std::string records;
};

void fill(CAmsAlarmSuspensionRules &set)
{
    set.AddDateList(std::make_unique<CAmsHolidayExceptionList>(1, "Holidays", true), 1);
    set.AddDateList(std::make_unique<CAmsHolidayExceptionList>(2, "Exceptions", false), 2);
    set.AddSchedule(std::make_unique<CAmsSchedule>(3, "Office"), 3);
}

// What the readers built, in id order.
std::string records_of(CAmsAlarmSuspensionRules &set)
{
    std::string text;
    std::map<int, CHolidayExceptionList *> lists;
    set.CollectDateLists(lists);
    for (const auto &[id, list] : lists)
        text += "L" + std::to_string(id) + list->GetName() + std::to_string(list->GetDates().size());
    std::map<int, CWKSchedule *> schedules;
    set.CollectSchedules(schedules);
    for (const auto &[id, schedule] : schedules)
        text += "S" + std::to_string(id) + schedule->GetName() + std::to_string(schedule->GetTimeRanges().size());
    std::vector<CAlarmSuspensionRule *> rules;
    set.CollectRules(rules);
    std::sort(rules.begin(), rules.end(), [](auto *a, auto *b) { return a->GetId() < b->GetId(); });
    for (const CAlarmSuspensionRule *rule : rules)
        text += "R" + std::to_string(rule->GetId()) + rule->GetName() + std::to_string(rule->GetState()) +
                std::to_string(rule->GetCameraCount());
    CAmsAlarmSuspensionRuleServerMapIterator servers(set.GetServerMap());
    for (CAmsAlarmSuspensionRuleServer *server = servers.First(); server; server = servers.Next())
        text += "V" + std::to_string(server->GetServerId()) + server->GetName() +
                std::to_string(server->GetCameras().size());
    return text;
}

const WkAmsLocked kUnlocked = [](const std::function<void()> &record) { record(); };

Outcome whole(int reader, const std::string &answer)
{
    CAmsAlarmSuspensionRules set;
    fill(set);
    CWKString errorText;
    try {
        CWkXmlDoc document(answer.data(), static_cast<int>(answer.size()));
        xmlNodePtr root = document.GetRoot();
        switch (reader) {
        case 0: wk_ams_read_holiday_lists(set, root, errorText); break;
        case 1: wk_ams_read_schedules(set, root, errorText); break;
        case 2: wk_ams_read_rules(set, root, errorText); break;
        default: wk_ams_read_camera_lists(set.GetServerMap(), root, errorText); break;
        }
    } catch (const CWK_StatusMsg &) {
        return {};
    }
    return {true, records_of(set)};
}

Outcome streamed(int reader, const std::string &answer, size_t piece)
{
    CAmsAlarmSuspensionRules set;
    fill(set);
    CWKString errorText;
    size_t at = 0;
    CWkXmlStream stream(
        [&](char *buffer, int size) {
            size_t n = std::min({piece, static_cast<size_t>(size), answer.size() - at});
            answer.copy(buffer, n, at);
            at += n;
            return static_cast<int>(n);
        },
        100000);
    try {
        switch (reader) {
        case 0: wk_ams_stream_holiday_lists(set, stream, errorText, kUnlocked); break;
        case 1: wk_ams_stream_schedules(set, stream, errorText, kUnlocked); break;
        case 2: wk_ams_stream_rules(set, stream, errorText, kUnlocked); break;
        default: wk_ams_stream_camera_lists(set.GetServerMap(), stream, errorText, kUnlocked); break;
        }
        stream.Finish();
    } catch (const CWK_StatusMsg &e) {
        if (wk_ams_answer_error_text(e, errorText).empty() || stream.SourceFailed())
            __builtin_trap();
        return {};
    }
    return {true, records_of(set)};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_admin_quiet_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int reader = data[0] % 4;
    const size_t piece = 1 + data[1] % 64;
    const std::string answer(reinterpret_cast<const char *>(data + 2), size - 2);
    const Outcome expected = whole(reader, answer);
    const Outcome got = streamed(reader, answer, piece);
    if (expected.ok != got.ok || expected.records != got.records)
        __builtin_trap();
    return 0;
}
