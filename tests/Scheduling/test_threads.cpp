#include "CAmsAlarmSuspensionRules.h"
#include "sched_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::unique_ptr<CAmsAlarmSuspensionRule> Rule(int id)
{
    auto rule = std::make_unique<CAmsAlarmSuspensionRule>(id, "R" + std::to_string(id));
    rule->AddCamera(1, id);
    return rule;
}

// While an iterator lives, another thread cannot take the set; it proceeds
// once the iterator is gone.
TEST(RuleSetThreads, IteratorHoldsTheSetLock)
{
    CAmsAlarmSuspensionRules set;
    set.AddRule(Rule(1));
    set.AddRule(Rule(2));

    auto iterator = std::make_unique<CAlarmSuspensionRuleIterator>(set);
    ASSERT_NE(iterator->First(), nullptr);

    // A bounded attempt from another thread times out.
    auto attempt = std::async(std::launch::async, [&] {
        int status = wk_mutex_lock_timeout(set.GetLock());
        if (status == 0)
            wk_mutex_release(set.GetLock());
        return status;
    });
    EXPECT_EQ(attempt.get(), 9);

    // A blocking operation waits for the iterator.
    std::mutex m;
    std::condition_variable cv;
    bool started = false, added = false;
    std::thread writer([&] {
        {
            std::lock_guard<std::mutex> lock(m);
            started = true;
        }
        cv.notify_all();
        set.AddRule(Rule(3));
        {
            std::lock_guard<std::mutex> lock(m);
            added = true;
        }
        cv.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(m);
        ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return started; }));
        // A short bounded look: the writer must still be blocked.
        EXPECT_FALSE(cv.wait_for(lock, 50ms, [&] { return added; }));
    }
    // The holder itself still gets in (the lock is recursive) and sees two rules.
    EXPECT_EQ(set.GetNextRuleId(), 3);
    ASSERT_NE(iterator->Next(), nullptr);
    EXPECT_EQ(iterator->Next(), nullptr);
    iterator.reset();
    {
        std::unique_lock<std::mutex> lock(m);
        EXPECT_TRUE(cv.wait_for(lock, 5s, [&] { return added; }));
    }
    writer.join();
    EXPECT_NE(set.GetRule(3), nullptr);
}

// Evaluations and changes from several threads at once stay consistent.
TEST(RuleSetThreads, ConcurrentEvaluationAndChanges)
{
    CAmsAlarmSuspensionRules set;
    const wk_time start = MakeTime(2024, 3, 11, 8, 0);
    WkSuspensionTimes times;
    times.gmt = times.ams = AddMinutes(start, 30);
    std::atomic<bool> stop{false};
    std::thread evaluator([&] {
        while (!stop.load())
            for (int channel = 1; channel <= 20; ++channel)
                set.IsCameraSuspended(times, {1, channel}, true);
    });
    for (int id = 1; id <= 200; ++id) {
        auto rule = Rule(id % 20 + 1 + 100 * (id / 20));
        rule->SetTimeRange(start, AddMinutes(start, 60 + id));
        rule->SetRuleState(WK_RULE_STATE_ENABLED);
        CAlarmSuspensionRule *stored = set.AddRule(std::move(rule));
        if (id % 3 == 0)
            set.DeleteRule(stored);
    }
    {
        CAlarmSuspensionRuleIterator it(set);
        int count = 0;
        for (CAlarmSuspensionRule *r = it.First(); r; r = it.Next())
            ++count;
        EXPECT_EQ(count, 134);
    }
    stop = true;
    evaluator.join();
}

} // namespace
