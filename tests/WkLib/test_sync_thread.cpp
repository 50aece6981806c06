#include "wk_log_capture.h"
#include "wk_status.h"
#include "wk_thread.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A worker that waits for the test's go-ahead, so that the test can look at
// a running thread; it records its system name.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool release = false;
    bool callExit = true;
    wk_thread *self = nullptr;
    std::string systemName;

    void open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        changed.notify_all();
    }
    void wait_started()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return started; });
    }
    static void run(void *argument)
    {
        auto *gate = static_cast<Gate *>(argument);
        char name[32] = "";
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->systemName = name;
        gate->started = true;
        gate->changed.notify_all();
        gate->changed.wait(lock, [gate] { return gate->release; });
        lock.unlock();
        if (gate->callExit)
            wk_thread_exit(gate->self);
    }
};

} // namespace

TEST(SyncThread, LifecycleStatesAndListing)
{
    for (bool callExit : {true, false}) {
        SCOPED_TRACE(callExit ? "worker calls wk_thread_exit" : "worker just returns");
        Gate gate;
        gate.callExit = callExit;
        wk_thread t;
        gate.self = &t;
        ASSERT_EQ(wk_thread_init_gen(&t, "gate-worker"), WK_OK);
        EXPECT_EQ(t.state.load(), WK_THREAD_INITIALISED);
        EXPECT_TRUE(wk_thread_is_finished(&t));

        ASSERT_EQ(wk_thread_create(&t, &Gate::run, &gate), WK_OK);
        gate.wait_started();
        EXPECT_EQ(t.state.load(), WK_THREAD_RUNNING);
        EXPECT_FALSE(wk_thread_is_finished(&t));
        EXPECT_EQ(wk_thread_wait(&t, 20), WK_TIMEOUT);
        EXPECT_EQ(gate.systemName, "gate-worker");
        {
            WkLogCapture log;
            wk_thread_list_log();
            EXPECT_EQ(log.count("INFO   : Thread gate-worker id "), 1) << log.dump();
            // Workers run at the priority the test process has (nice or not).
            errno = 0;
            const int nice = getpriority(PRIO_PROCESS, 0);
            const std::string listed = " priority " + std::to_string(errno ? 0 : nice) + " status 2";
            EXPECT_EQ(log.count(listed), log.count("INFO   : Thread ")) << log.dump();
        }

        gate.open();
        EXPECT_EQ(wk_thread_wait(&t, -1), WK_OK);
        EXPECT_TRUE(wk_thread_is_finished(&t));
        EXPECT_EQ(t.state.load(), WK_THREAD_ENDING);
        EXPECT_EQ(wk_thread_free(&t), WK_OK);
        EXPECT_EQ(t.state.load(), WK_THREAD_FREED);
        EXPECT_EQ(t.thread, nullptr);
        EXPECT_EQ(t.name.text, nullptr);
        {
            WkLogCapture log;
            wk_thread_list_log();
            EXPECT_EQ(log.count("gate-worker"), 0) << log.dump();
        }
        // A second free, like a free of a zeroed record, does nothing.
        EXPECT_EQ(wk_thread_free(&t), WK_OK);
    }
}

// Free waits for a running worker instead of pulling the record from under it.
TEST(SyncThread, FreeWaitsForTheWorker)
{
    struct Slow {
        std::atomic<bool> go{false};
        std::atomic<int> finished{0};
        static void run(void *argument)
        {
            auto *slow = static_cast<Slow *>(argument);
            while (!slow->go.load())
                std::this_thread::yield();
            slow->finished = 1;
        }
    } slow;
    wk_thread t;
    ASSERT_EQ(wk_thread_init_gen(&t, "slow"), WK_OK);
    ASSERT_EQ(wk_thread_create(&t, &Slow::run, &slow), WK_OK);
    std::thread opener([&] { slow.go = true; });
    EXPECT_EQ(wk_thread_free(&t), WK_OK);
    EXPECT_EQ(slow.finished.load(), 1);
    opener.join();
}

TEST(SyncThread, SystemNameIsCutWithoutSplittingACharacter)
{
    Gate gate;
    wk_thread t;
    gate.self = &t;
    gate.release = true;
    // 14 ASCII bytes, then a two-byte letter across the 15-byte limit.
    ASSERT_EQ(wk_thread_init_gen(&t, "abcdefghijklmn\xC3\xA9-camera"), WK_OK);
    ASSERT_EQ(wk_thread_create(&t, &Gate::run, &gate), WK_OK);
    EXPECT_EQ(wk_thread_free(&t), WK_OK);
    EXPECT_EQ(gate.systemName, "abcdefghijklmn");
}

TEST(SyncThread, BadUseIsReported)
{
    WkLogCapture log;
    wk_thread t;
    EXPECT_EQ(wk_thread_init_gen(&t, nullptr), WK_BAD_PARAMETER);
    EXPECT_EQ(wk_thread_init_gen(nullptr, "x"), WK_BAD_PARAMETER);
    EXPECT_EQ(log.count("wk_thread_init_gen: bad parameter"), 2) << log.dump();
    // Not initialised: nothing is started.
    EXPECT_EQ(wk_thread_create(&t, &Gate::run, nullptr), WK_BAD_PARAMETER);
    EXPECT_EQ(t.thread, nullptr);
    EXPECT_EQ(wk_thread_free(&t), WK_OK);

    // Initialising a listed record again moves it instead of linking it twice
    // (a twice-linked record would make the listing loop forever).
    wk_thread again;
    ASSERT_EQ(wk_thread_init_gen(&again, "first-name"), WK_OK);
    ASSERT_EQ(wk_thread_init_gen(&again, "second-name"), WK_OK);
    EXPECT_EQ(log.count("Re-initializing thread already on thread list second-name"), 1)
        << log.dump();
    Gate gate;
    gate.self = &again;
    ASSERT_EQ(wk_thread_create(&again, &Gate::run, &gate), WK_OK);
    gate.wait_started();
    log.clear();
    wk_thread_list_log();
    EXPECT_EQ(log.count("Thread second-name id"), 1) << log.dump();
    gate.open();
    EXPECT_EQ(wk_thread_free(&again), WK_OK);
}

// A worker may free its own record; it must not wait for itself.
TEST(SyncThread, WorkerFreesItsOwnRecord)
{
    struct Self {
        wk_thread thread;
        std::atomic<int> status{-1};
        static void run(void *argument)
        {
            auto *self = static_cast<Self *>(argument);
            self->status = wk_thread_free(&self->thread);
        }
    } self;
    ASSERT_EQ(wk_thread_init_gen(&self.thread, "self-free"), WK_OK);
    ASSERT_EQ(wk_thread_create(&self.thread, &Self::run, &self), WK_OK);
    // The worker has let itself go; wait for its result, then for the thread.
    while (self.status.load() < 0)
        std::this_thread::yield();
    EXPECT_EQ(self.status.load(), WK_OK);
    EXPECT_EQ(self.thread.state.load(), WK_THREAD_FREED);
}

// A worker that will not end can be let go; it still marks its record later.
TEST(SyncThread, DetachedWorkerStillMarksItsEnd)
{
    Gate gate;
    wk_thread t;
    gate.self = &t;
    ASSERT_EQ(wk_thread_init_gen(&t, "detached"), WK_OK);
    ASSERT_EQ(wk_thread_create(&t, &Gate::run, &gate), WK_OK);
    gate.wait_started();
    EXPECT_EQ(wk_thread_wait(&t, 10), WK_TIMEOUT);
    EXPECT_EQ(wk_thread_detach(&t), WK_OK);
    EXPECT_EQ(t.thread, nullptr);
    gate.open();
    EXPECT_EQ(wk_thread_wait(&t, 5000), WK_OK);
    EXPECT_EQ(wk_thread_free(&t), WK_OK);
}

// Threads registering, running and freeing records while the list is written out.
TEST(SyncThread, ConcurrentListUse)
{
    auto noop = [](void *argument) { static_cast<std::atomic<int> *>(argument)->fetch_add(1); };
    std::atomic<int> runs{0};
    std::vector<std::thread> starters;
    for (int s = 0; s < 4; ++s)
        starters.emplace_back([&, s] {
            for (int i = 0; i < 25; ++i) {
                wk_thread t;
                const std::string name = "w" + std::to_string(s) + "-" + std::to_string(i);
                ASSERT_EQ(wk_thread_init_gen(&t, name.c_str()), WK_OK);
                ASSERT_EQ(wk_thread_create(&t, noop, &runs), WK_OK);
                ASSERT_EQ(wk_thread_free(&t), WK_OK);
            }
        });
    {
        WkLogCapture log;
        for (int i = 0; i < 20; ++i)
            wk_thread_list_log();
    }
    for (auto &s : starters)
        s.join();
    EXPECT_EQ(runs.load(), 100);
}

// Waiting for "some worker" to end: an end after the count was taken is never
// missed, whether it comes before the wait starts or during it.
TEST(SyncThread, WaitForEndSeesEveryEndAfterTheCount)
{
    for (bool endsBeforeTheWait : {true, false}) {
        SCOPED_TRACE(endsBeforeTheWait ? "before the wait" : "during the wait");
        Gate gate;
        wk_thread t;
        gate.self = &t;
        ASSERT_EQ(wk_thread_init_gen(&t, "ending"), WK_OK);
        ASSERT_EQ(wk_thread_create(&t, &Gate::run, &gate), WK_OK);
        gate.wait_started();
        const unsigned long long seen = wk_thread_end_count();
        if (endsBeforeTheWait) {
            gate.open();
            ASSERT_EQ(wk_thread_wait(&t, 20000), WK_OK);
            EXPECT_GT(wk_thread_end_count(), seen);
            EXPECT_EQ(wk_thread_wait_for_end(seen, 20000), WK_OK);
        } else {
            std::thread opener([&] { gate.open(); });
            EXPECT_EQ(wk_thread_wait_for_end(seen, 20000), WK_OK);
            opener.join();
        }
        EXPECT_EQ(wk_thread_free(&t), WK_OK);
    }
}
