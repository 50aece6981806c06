// Feeds arbitrary request bodies into the page handlers that read them, with
// the demo data in an in-memory store (fresh for every input) and an open
// session whose id replaces "@SESSION@" in the body. FUZZ_AMSIM_PAGES picks
// the group of pages of this target; the input's first byte picks the page,
// the rest is the body. After the write, the list pages that show what it may
// change are read back: whatever a request could store must still make a
// well-formed answer.
#include "fuzz_amsim_harness.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A page that reads a body, and the list pages that show what it may change.
struct Page {
    const char *write;
    std::vector<const char *> reads;
};

const std::vector<Page> &group()
{
    static const std::vector<Page> groups[] = {
        {{"/createHolidayList.xml", {"/getHolidayLists.xml"}},
         {"/changeHolidayList.xml", {"/getHolidayLists.xml"}},
         {"/deleteHolidayList.xml", {"/getHolidayLists.xml"}}},
        {{"/createAlarmSuspensionSchedule.xml", {"/getAlarmSuspensionSchedules.xml"}},
         {"/changeAlarmSuspensionSchedule.xml", {"/getAlarmSuspensionSchedules.xml"}},
         {"/deleteAlarmSuspensionSchedule.xml", {"/getAlarmSuspensionSchedules.xml"}}},
        {{"/createAlarmSuspensionRule.xml", {"/getAlarmSuspensionRules.xml"}},
         {"/changeAlarmSuspensionRule.xml", {"/getAlarmSuspensionRules.xml"}},
         {"/deleteAlarmSuspensionRule.xml", {"/getAlarmSuspensionRules.xml"}}},
        {{"/serverManager.xml", {"/getServerList.xml", "/getAMServerStatus.xml"}},
         {"/userManager.xml", {"/userList.xml"}},
         {"/ackStateManager.xml", {"/getAlarmAckStates.xml"}},
         {"/setDatabaseProperties.xml", {"/getDatabaseProperties.xml"}},
         {"/getIzoServerCameraList.xml", {}},
         {"/orvRenewLogon.xml", {}},
         {"/orvLogoff.xml", {}}},
    };
    return groups[FUZZ_AMSIM_PAGES];
}

AmsHttpRequest request(const char *method, const std::string &page, const std::string &body)
{
    AmsHttpRequest request;
    request.method = method;
    request.target = request.path = page;
    request.body = body;
    return request;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_amsim_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzAmsim amsim(false);
    if (size < 1)
        return 0;
    const std::vector<Page> &pages = group();
    const Page &page = pages[data[0] % pages.size()];
    amsim.reset();
    amsim.handle(request("POST", page.write,
                         amsim.withSession(std::string(reinterpret_cast<const char *>(data + 1), size - 1))));
    for (const char *read : page.reads)
        amsim.handle(request("GET", read, ""));
    return 0;
}
