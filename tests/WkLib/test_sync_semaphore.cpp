/*
 * Tests a counting semaphore through its C interface. Each test creates a record with a start
 * count and a name, then drives waits, timed waits and posts against it, and frees it at the end.
 * The tests cover the count limits, use of a record that was never created or was already freed,
 * and the log listing of live semaphores. They also cover a waiter that frees the record right
 * after a post, and several producers and consumers whose posts and takes must balance.
 */
#include "wk_log_capture.h"
#include "wk_semaphore.h"
#include "wk_status.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// duration_cast truncates to whole milliseconds, so a 100 ms wait can read as 99; the caller
// compares against 95 rather than 100 to leave that margin.
long long elapsed_ms(Clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

} // namespace

TEST(SyncSemaphore, CountsUnitsAndTimesOut)
{
    wk_semaphore s;
    ASSERT_EQ(wk_semaphore_create(&s, 2, "units"), WK_OK);
    // The count starts at 2. A zero-timeout wait takes one unit and a plain wait takes the second,
    // so the third attempt finds 0 and returns WK_TIMEOUT at once.
    EXPECT_EQ(wk_semaphore_wait_timeout(&s, 0), WK_OK);
    EXPECT_EQ(wk_semaphore_wait(&s), WK_OK);
    EXPECT_EQ(wk_semaphore_wait_timeout(&s, 0), WK_TIMEOUT);

    const auto start = Clock::now();
    // With the count at 0, a 100 ms wait has to block for about that long before it times out.
    EXPECT_EQ(wk_semaphore_wait_timeout(&s, 100), WK_TIMEOUT);
    EXPECT_GE(elapsed_ms(start), 95);

    // Two posts put back two units, so exactly two timed waits succeed and the next zero-timeout
    // wait times out again.
    EXPECT_EQ(wk_semaphore_post(&s), WK_OK);
    EXPECT_EQ(wk_semaphore_post(&s), WK_OK);
    EXPECT_EQ(wk_semaphore_wait_timeout(&s, 100), WK_OK);
    EXPECT_EQ(wk_semaphore_wait_timeout(&s, 100), WK_OK);
    EXPECT_EQ(wk_semaphore_wait_timeout(&s, 0), WK_TIMEOUT);
    EXPECT_EQ(wk_semaphore_free(&s), WK_OK);
}

// A negative time waits without limit, exactly like wk_semaphore_wait.
TEST(SyncSemaphore, NegativeTimeoutWaitsForAPost)
{
    // A small and a large negative value both have to behave like an unlimited wait.
    for (int timeout : {-1, -1000}) {
        wk_semaphore s;
        ASSERT_EQ(wk_semaphore_create(&s, 0, "forever"), WK_OK);
        std::atomic<int> status{-1};
        std::thread waiter([&] { status = wk_semaphore_wait_timeout(&s, timeout); });
        // The thread may not have run yet, so this only shows that it has not returned; the post
        // below is what lets it finish.
        EXPECT_EQ(status.load(), -1);
        EXPECT_EQ(wk_semaphore_post(&s), WK_OK);
        waiter.join();
        EXPECT_EQ(status.load(), WK_OK);
        wk_semaphore_free(&s);
    }
}

TEST(SyncSemaphore, CountLimitsAndMissingSemaphore)
{
    WkLogCapture log;
    wk_semaphore s;
    // Three rejected creates follow: a count one over WK_SEMAPHORE_MAX_COUNT, a negative count and
    // a null name. Each logs one line, so the check below expects 3.
    EXPECT_EQ(wk_semaphore_create(&s, WK_SEMAPHORE_MAX_COUNT + 1, "too-many"), WK_BAD_PARAMETER);
    EXPECT_EQ(wk_semaphore_create(&s, -1, "negative"), WK_BAD_PARAMETER);
    EXPECT_EQ(wk_semaphore_create(&s, 0, nullptr), WK_BAD_PARAMETER);
    EXPECT_EQ(log.count("wk_semaphore_create: bad parameter"), 3) << log.dump();
    EXPECT_EQ(wk_semaphore_init_gen(nullptr, "x"), WK_BAD_PARAMETER);
    EXPECT_EQ(log.count("wk_semaphore_init_gen: bad parameter"), 1) << log.dump();

    // Never created: waits and posts fail instead of touching anything.
    EXPECT_EQ(wk_semaphore_wait(&s), WK_SYSTEM);
    // The record was never created, so even a 10 ms timed wait fails at once with WK_SYSTEM
    // instead of timing out.
    EXPECT_EQ(wk_semaphore_wait_timeout(&s, 10), WK_SYSTEM);
    EXPECT_EQ(wk_semaphore_post(&s), WK_SYSTEM);
    // Freeing a record that was never created is accepted.
    EXPECT_EQ(wk_semaphore_free(&s), WK_OK);

    ASSERT_EQ(wk_semaphore_create(&s, WK_SEMAPHORE_MAX_COUNT, "full"), WK_OK);
    // A second create on a live record is rejected and leaves the full count in place, which is
    // why the post on the next line still fails.
    EXPECT_EQ(wk_semaphore_create(&s, 0, "full"), WK_BAD_PARAMETER); // already created
    EXPECT_EQ(wk_semaphore_post(&s), WK_SYSTEM);
    // The log text names the limit, 65536.
    EXPECT_EQ(log.count("already at its maximum 65536"), 1) << log.dump();
    // Taking one unit makes room, so the next post succeeds.
    EXPECT_EQ(wk_semaphore_wait_timeout(&s, 0), WK_OK);
    EXPECT_EQ(wk_semaphore_post(&s), WK_OK);
    EXPECT_EQ(wk_semaphore_free(&s), WK_OK);
    // A second free is accepted, but a post after it fails again.
    EXPECT_EQ(wk_semaphore_free(&s), WK_OK);
    EXPECT_EQ(wk_semaphore_post(&s), WK_SYSTEM);
}

TEST(SyncSemaphore, Listing)
{
    wk_semaphore a, b;
    ASSERT_EQ(wk_semaphore_create(&a, 0, "alpha"), WK_OK);
    ASSERT_EQ(wk_semaphore_create(&b, 1, "beta"), WK_OK);
    char lineA[64], lineB[64];
    // Each expected line carries the record's address as well as its name, so a match points to
    // exactly this record.
    snprintf(lineA, sizeof lineA, "INFO   :     %p-alpha", static_cast<void *>(&a));
    snprintf(lineB, sizeof lineB, "INFO   :     %p-beta", static_cast<void *>(&b));
    // The capture starts after both creates, so it holds only what the listing calls write.
    WkLogCapture log;
    wk_semaphore_list_log();
    EXPECT_EQ(log.count("INFO   : Semaphores:"), 1) << log.dump();
    EXPECT_EQ(log.count(lineA), 1) << log.dump();
    EXPECT_EQ(log.count(lineB), 1) << log.dump();
    // After alpha is freed, the next listing drops it and still shows beta.
    wk_semaphore_free(&a);
    log.clear();
    wk_semaphore_list_log();
    EXPECT_EQ(log.count(lineA), 0) << log.dump();
    EXPECT_EQ(log.count(lineB), 1) << log.dump();
    wk_semaphore_free(&b);
}

// The synchronous request's pattern: a worker posts, the waiter takes the unit
// and destroys the semaphore at once. The poster must be done with it by then.
TEST(SyncSemaphore, WaiterMayFreeRightAfterThePost)
{
    // Many short rounds give the race between the poster returning and the waiter freeing the
    // record many chances to show up.
    for (int i = 0; i < 200; ++i) {
        wk_semaphore s;
        ASSERT_EQ(wk_semaphore_create(&s, 0, "handoff"), WK_OK);
        std::thread poster([&] { wk_semaphore_post(&s); });
        EXPECT_EQ(wk_semaphore_wait(&s), WK_OK);
        wk_semaphore_free(&s);
        poster.join();
    }
}

TEST(SyncSemaphore, ProducersAndConsumersBalance)
{
    wk_semaphore s;
    ASSERT_EQ(wk_semaphore_create(&s, 0, "queue"), WK_OK);
    std::atomic<int> taken{0};
    std::thread consumers[3], producers[3];
    // The consumers start first, so their early waits block until the producers post.
    for (auto &c : consumers)
        c = std::thread([&] {
            // Each consumer waits up to 10 s per unit, which lets all 3 × 500 takes succeed once
            // the 3 × 500 posts arrive.
            for (int i = 0; i < 500; ++i)
                if (wk_semaphore_wait_timeout(&s, 10000) == WK_OK)
                    ++taken;
        });
    for (auto &p : producers)
        p = std::thread([&] {
            for (int i = 0; i < 500; ++i)
                wk_semaphore_post(&s);
        });
    for (auto &p : producers)
        p.join();
    for (auto &c : consumers)
        c.join();
    EXPECT_EQ(taken.load(), 1500);
    // 1500 posts and 1500 takes leave the count at 0, so nothing is left to take.
    EXPECT_EQ(wk_semaphore_wait_timeout(&s, 0), WK_TIMEOUT);
    wk_semaphore_free(&s);
}
