// A rule as plain values (the corrected rule of a write answer) crosses to
// the GUI thread while request workers reload the rule set: it must hold
// nothing of the set, and make its rule again only under the set lock.
#include "CAmsAlarmSuspensionRules.h"
#include "CAmsHolidayExceptionList.h"
#include "CWK_StatusMsg.h"
#include "OrvRuleValue.h"
#include "wk_status.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

constexpr int kListId = 5;

// A reload as the client does it: rules, then lists, out; the list in again.
void reload(CAmsAlarmSuspensionRules &set)
{
    CWkMutexLock lock(set.GetLock());
    set.DeleteAllRules();
    set.DeleteAllSchedules();
    set.DeleteAllDateLists();
    auto list = CAmsHolidayExceptionList::NewList(set, "Inventaires", false);
    EXPECT_EQ(list->AddDate(CWKDate(2031, 3, 1), nullptr), 0);
    set.AddDateList(std::move(list), kListId);
}

} // namespace

TEST(RuleValue, ACorrectedRuleOutlivesReloadsOfTheSet)
{
    CAmsAlarmSuspensionRules set;
    reload(set);
    OrvRuleValue value;
    {
        CWkMutexLock lock(set.GetLock());
        auto rule = set.NewRule("Gel inventaire");
        rule->SetExceptionDateList(set.GetDateList(kListId));
        rule->AddExceptionTimeRange(CWKTimeOfDayRange(0, 1, 0, 2, 0));
        rule->AddCamera(3, 4);
        value = OrvRuleValue::Of(*rule);
    }
    EXPECT_EQ(value.dateListId, kListId);

    // A worker reloads the set again and again while the GUI thread makes
    // the rule of the value and lets it go, each time under the set lock.
    std::atomic<bool> started{false}, stop{false};
    std::thread worker([&] {
        while (!started)
            std::this_thread::yield();
        for (int i = 0; i < 200; ++i)
            reload(set);
        stop = true;
    });
    int made = 0;
    do {
        CWkMutexLock lock(set.GetLock());
        auto rule = value.MakeRule(set);
        EXPECT_EQ(rule->GetDateList(), set.GetDateList(kListId));
        EXPECT_EQ(rule->GetExceptionTimeRanges().size(), 1u);
        ++made;
        started = true;
    } while (!stop);
    worker.join();
    EXPECT_GT(made, 0);

    // Once the list is gone for good, the value says so instead of pointing
    // at freed memory.
    {
        CWkMutexLock lock(set.GetLock());
        set.DeleteAllDateLists();
    }
    CWkMutexLock lock(set.GetLock());
    try {
        value.MakeRule(set);
        ADD_FAILURE() << "a rule was made without its list";
    } catch (const CWK_StatusMsg &e) {
        EXPECT_EQ(e.GetStatus(), WK_NOT_FOUND);
    }
}
