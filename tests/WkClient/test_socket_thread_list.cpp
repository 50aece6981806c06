// The worker list: pruning, cancelling and giving up on hung workers.
#include "wk_log_capture.h"
#include "wk_socket.h"
#include "wk_socket_thread_list.h"
#include "wk_status.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// A worker that ends only when released.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
};

void wait_at_gate(void *argument)
{
    auto *gate = static_cast<Gate *>(argument);
    std::unique_lock<std::mutex> lock(gate->mutex);
    gate->changed.wait(lock, [gate] { return gate->open; });
}

// A worker blocked in a read on its entry's socket; a shutdown ends it.
void read_until_shut_down(void *argument)
{
    auto *entry = static_cast<WkSocketThreadEntry *>(argument);
    char c;
    wk_socket_read(-1, wk_socket_thread_entry_socket(entry), &c, 1);
}

int count(WkSocketThreadList &list)
{
    int n = 0;
    wk_socket_thread_list_for_each(&list, [](void *n, WkSocketThreadEntry *) { ++*static_cast<int *>(n); }, &n);
    return n;
}

} // namespace

TEST(SocketThreadList, PruneKeepsRunningWorkersOnly)
{
    WkSocketThreadList list;
    ASSERT_EQ(wk_socket_thread_list_init(&list), WK_OK);
    Gate gate;
    WkSocketThreadEntry *running = wk_socket_thread_entry_new("running", nullptr);
    WkSocketThreadEntry *done = wk_socket_thread_entry_new("done", nullptr);
    Gate open;
    open.release();
    ASSERT_EQ(wk_thread_create(&running->thread, wait_at_gate, &gate), WK_OK);
    ASSERT_EQ(wk_thread_create(&done->thread, wait_at_gate, &open), WK_OK);
    EXPECT_EQ(wk_socket_thread_list_add(&list, running), WK_OK);
    EXPECT_EQ(wk_socket_thread_list_add(&list, done), WK_OK);
    EXPECT_EQ(wk_socket_thread_list_add(&list, nullptr), WK_OK);
    ASSERT_EQ(wk_thread_wait(&done->thread, 5000), WK_OK);
    EXPECT_EQ(count(list), 1);
    EXPECT_EQ(wk_socket_thread_list_prune(&list), WK_OK);
    EXPECT_EQ(list.head, running);
    EXPECT_EQ(list.tail, running);
    gate.release();
    EXPECT_EQ(wk_socket_thread_list_finish(&list, 5000), WK_OK);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.abandoned, 0);
}

TEST(SocketThreadList, FinishWakesWorkersBlockedOnTheirSocket)
{
    WkSocketThreadList list;
    ASSERT_EQ(wk_socket_thread_list_init(&list), WK_OK);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    WkSocketThreadEntry *entry = wk_socket_thread_entry_new("reader", nullptr);
    EXPECT_FALSE(wk_socket_thread_entry_attach_socket(entry, fds[0]));
    ASSERT_EQ(wk_thread_create(&entry->thread, read_until_shut_down, entry), WK_OK);
    wk_socket_thread_list_add(&list, entry);
    WkLogCapture log;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(wk_socket_thread_list_finish(&list, 15000), WK_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(list.abandoned, 0);
    EXPECT_FALSE(log.contains("hung?")) << log.dump();
    close(fds[0]);
    close(fds[1]);
}

TEST(SocketThreadList, FinishGivesUpOnAHungWorkerAfterTheTimeout)
{
    WkSocketThreadList list;
    ASSERT_EQ(wk_socket_thread_list_init(&list), WK_OK);
    Gate gate;
    WkSocketThreadEntry *entry = wk_socket_thread_entry_new("/stuck.xml", nullptr);
    ASSERT_EQ(wk_thread_create(&entry->thread, wait_at_gate, &gate), WK_OK);
    wk_socket_thread_list_add(&list, entry);

    WkLogCapture log;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(wk_socket_thread_list_finish(&list, 300), WK_OK);
    auto elapsed = std::chrono::steady_clock::now() - start;
    // It waited for the time-out, then gave up on the worker that never
    // ends (returning at all shows that).
    EXPECT_GE(elapsed, 300ms);
    EXPECT_EQ(list.abandoned, 1);
    EXPECT_EQ(log.count("Socket -1 thread /stuck.xml hung? Killing..."), 1) << log.dump();
    EXPECT_EQ(log.count("Killing thread "), 1);
    EXPECT_TRUE(entry->abandoned.load());

    // The worker was let go, not killed: it still ends normally, and only
    // then may its entry go.
    gate.release();
    ASSERT_EQ(wk_thread_wait(&entry->thread, 5000), WK_OK);
    wk_socket_thread_entry_free(entry);
    // The list stayed usable for the worker that was let go.
    EXPECT_EQ(wk_socket_thread_list_prune(&list), WK_OK);
    EXPECT_EQ(wk_mutex_finish(&list.mutex), WK_OK);
}
