/*
 * Unit tests for wk_mutex, a recursive mutex that records its owning thread id and lock count, and
 * for the CWkMutexLock scope guard. The eventually helper polls a condition for up to five
 * seconds. lock_timeout_elsewhere probes the mutex from a fresh thread. The tests cover recursive
 * counting, hand-off to a waiting thread, the timed lock, refusal after finish or by a non-owner,
 * finishing while held, and no lost updates under nested locking.
 */
#include "wk_log_capture.h"
#include "wk_mutex.h"
#include "wk_status.h"
#include "wk_sys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Waits up to five seconds for a condition that another thread makes true.
template <typename Predicate>
bool eventually(Predicate done)
{
    // Yielding between checks lets the other thread run; a false result means the condition never
    // held before the deadline, and callers assert on it.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Tries the mutex from another thread with the 100 ms limit.
int lock_timeout_elsewhere(wk_mutex *m)
{
    int status = -1;
    // A separate thread is needed because the owner's own timed lock succeeds by counting up.
    // status starts at -1 so a probe that never ran shows, and a successful probe releases at once
    // to leave the mutex as it was.
    std::thread probe([&] {
        status = wk_mutex_lock_timeout(m);
        if (status == WK_OK)
            wk_mutex_release(m);
    });
    probe.join();
    return status;
}

} // namespace

TEST(SyncMutex, RecursiveOwnerBlocksOthersUntilLastRelease)
{
    wk_mutex m;
    ASSERT_EQ(wk_mutex_create(&m), WK_OK);
    // An owner of -1 marks an unowned mutex, and count records how many times the owner has locked
    // it.
    EXPECT_EQ(m.owner.load(), -1);

    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(wk_mutex_lock(&m), WK_OK);
    EXPECT_EQ(m.count, 3);
    EXPECT_EQ(m.owner.load(), static_cast<long>(wk_current_thread_id()));
    EXPECT_TRUE(wk_mutex_is_owner(&m));

    std::atomic<bool> waiting{false}, acquired{false};
    std::atomic<long> countSeen{0};
    std::thread second([&] {
        // waiting is set just before the blocking call, so it only proves the thread has started,
        // not that it is already blocked.
        waiting = true;
        EXPECT_EQ(wk_mutex_lock(&m), WK_OK);
        acquired = true;
        countSeen = m.count;
        EXPECT_TRUE(wk_mutex_is_owner(&m));
        EXPECT_EQ(wk_mutex_release(&m), WK_OK);
    });
    ASSERT_TRUE(eventually([&] { return waiting.load(); }));

    // Two of the three releases bring the count from 3 to 1, so the mutex is still owned, the
    // probe times out, and the second thread has not got it.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(wk_mutex_release(&m), WK_OK);
        // Still ours: another thread cannot take it within its time limit.
        EXPECT_EQ(lock_timeout_elsewhere(&m), WK_TIMEOUT);
        EXPECT_FALSE(acquired.load());
    }
    ASSERT_EQ(wk_mutex_release(&m), WK_OK);
    EXPECT_TRUE(eventually([&] { return acquired.load(); }));
    second.join();
    // A value of 1 shows the second thread's hold starts a fresh count instead of inheriting the
    // first owner's.
    EXPECT_EQ(countSeen.load(), 1);
    EXPECT_EQ(m.owner.load(), -1);
    EXPECT_EQ(m.count, 0);
    EXPECT_EQ(wk_mutex_finish(&m), WK_OK);
}

TEST(SyncMutex, TimedLockGivesUpAfterAbout100Ms)
{
    wk_mutex m;
    ASSERT_EQ(wk_mutex_create(&m), WK_OK);
    ASSERT_EQ(wk_mutex_lock(&m), WK_OK);

    int status = -1;
    Clock::duration waited{};
    std::thread other([&] {
        const auto start = Clock::now();
        status = wk_mutex_lock_timeout(&m);
        waited = Clock::now() - start;
    });
    other.join();
    EXPECT_EQ(status, WK_TIMEOUT);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
    // 95 rather than 100 leaves slack for clock granularity.
    EXPECT_GE(ms, 95); // it waited, and it returned (the join above)

    // The owner's own timed lock only counts up.
    EXPECT_EQ(wk_mutex_lock_timeout(&m), WK_OK);
    EXPECT_EQ(m.count, 2);
    wk_mutex_release(&m);
    wk_mutex_release(&m);
    // After both releases the count is back to 0, so another thread's timed lock succeeds.
    EXPECT_EQ(lock_timeout_elsewhere(&m), WK_OK);
    EXPECT_EQ(wk_mutex_finish(&m), WK_OK);
}

TEST(SyncMutex, FinishedMutexIsReportedNotUsed)
{
    WkLogCapture log;
    wk_mutex m;
    ASSERT_EQ(wk_mutex_create(&m), WK_OK);
    ASSERT_EQ(wk_mutex_finish(&m), WK_OK);
    EXPECT_EQ(wk_mutex_lock(&m), WK_BAD_PARAMETER);
    EXPECT_EQ(wk_mutex_lock_timeout(&m), WK_BAD_PARAMETER);
    EXPECT_EQ(wk_mutex_release(&m), WK_BAD_PARAMETER);
    EXPECT_EQ(wk_mutex_finish(&m), WK_BAD_PARAMETER);
    EXPECT_EQ(log.count("ERROR  : wk_mutex_lock: mutex already freed"), 1) << log.dump();
    EXPECT_EQ(log.count("ERROR  : wk_mutex_lock_timeout: mutex already freed"), 1) << log.dump();
    EXPECT_EQ(log.count("ERROR  : wk_mutex_release: mutex already freed"), 1) << log.dump();
    // Only one of the four messages carries the "at wk_mutex.cpp:" location, and the finish
    // message is matched without the "ERROR  :" prefix the other three share.
    EXPECT_EQ(log.count("at wk_mutex.cpp:"), 1) << log.dump();
    EXPECT_EQ(log.count("wk_mutex_finish: mutex already freed"), 1) << log.dump();

    // A record that was never created behaves the same.
    wk_mutex never;
    EXPECT_EQ(wk_mutex_lock(&never), WK_BAD_PARAMETER);
    // The guard's status() reports the result of its lock, so code using CWkMutexLock must check
    // it rather than assume it holds the mutex.
    CWkMutexLock scoped(&never);
    EXPECT_EQ(scoped.status(), WK_BAD_PARAMETER);
}

TEST(SyncMutex, ReleaseByANonOwnerIsRefused)
{
    WkLogCapture log;
    wk_mutex m;
    ASSERT_EQ(wk_mutex_create(&m), WK_OK);
    // Releasing an unowned mutex is refused; this refusal and the other thread's attempt below are
    // the two "not owned" messages.
    EXPECT_EQ(wk_mutex_release(&m), WK_BAD_PARAMETER);
    ASSERT_EQ(wk_mutex_lock(&m), WK_OK);
    int status = -1;
    std::thread([&] { status = wk_mutex_release(&m); }).join();
    EXPECT_EQ(status, WK_BAD_PARAMETER);
    // The refused release leaves the owner's count at 1.
    EXPECT_EQ(m.count, 1);
    EXPECT_EQ(log.count("mutex not owned by this thread"), 2) << log.dump();
    wk_mutex_release(&m);
    wk_mutex_finish(&m);
}

// Finishing gives up the caller's own locks; a mutex that another thread
// holds is not destroyed under it, and that thread's release is reported.
TEST(SyncMutex, FinishWhileHeld)
{
    wk_mutex own;
    ASSERT_EQ(wk_mutex_create(&own), WK_OK);
    wk_mutex_lock(&own);
    wk_mutex_lock(&own);
    // The owner can finish with two nested locks still held; its locks are given up and the count
    // reads 0.
    EXPECT_EQ(wk_mutex_finish(&own), WK_OK);
    EXPECT_EQ(own.count, 0);

    WkLogCapture log;
    wk_mutex shared;
    ASSERT_EQ(wk_mutex_create(&shared), WK_OK);
    std::mutex gate;
    std::condition_variable changed;
    int step = 0;
    int releaseStatus = -1;
    // The gate handshake orders the steps: holder locks and sets step 1, main finishes only after
    // seeing it, then sets step 2 so the release comes after the finish. Waiting with a predicate
    // copes with a notify that arrives before the wait.
    std::thread holder([&] {
        wk_mutex_lock(&shared);
        std::unique_lock<std::mutex> lock(gate);
        step = 1;
        changed.notify_all();
        changed.wait(lock, [&] { return step == 2; });
        releaseStatus = wk_mutex_release(&shared);
    });
    {
        std::unique_lock<std::mutex> lock(gate);
        changed.wait(lock, [&] { return step == 1; });
    }
    // Finish is refused while another thread holds the mutex, yet the holder's later release
    // reports "already freed", so the mutex is marked finished even though finish returned an
    // error.
    EXPECT_EQ(wk_mutex_finish(&shared), WK_BAD_PARAMETER);
    {
        std::lock_guard<std::mutex> lock(gate);
        step = 2;
    }
    changed.notify_all();
    holder.join();
    EXPECT_EQ(releaseStatus, WK_BAD_PARAMETER);
    EXPECT_EQ(log.count("wk_mutex_finish: mutex still held by thread"), 1) << log.dump();
    EXPECT_EQ(log.count("wk_mutex_release: mutex already freed"), 1) << log.dump();
}

// Many threads counting under one mutex, each nesting its lock: no update is lost.
TEST(SyncMutex, NestedLocksExcludeOtherThreads)
{
    wk_mutex m;
    ASSERT_EQ(wk_mutex_create(&m), WK_OK);
    long counter = 0;
    std::thread workers[4];
    for (auto &w : workers)
        w = std::thread([&] {
            for (int i = 0; i < 2000; ++i) {
                // Each iteration locks twice through nested guards, and their destructors release
                // in reverse order at the end of the loop body.
                CWkMutexLock outer(&m);
                CWkMutexLock inner(&m);
                ASSERT_EQ(inner.status(), WK_OK);
                ++counter;
            }
        });
    for (auto &w : workers)
        w.join();
    // 4 threads x 2000 increments reach 8000 only if no two increments overlapped, and an owner of
    // -1 shows every nested lock was released.
    EXPECT_EQ(counter, 8000);
    EXPECT_EQ(m.owner.load(), -1);
    wk_mutex_finish(&m);
}
