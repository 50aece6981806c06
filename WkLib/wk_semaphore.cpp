/*
 * Implements named counting semaphores on a standard mutex and condition variable, each record
 * pointing to a heap-allocated system part that holds the count. Creation names the record and
 * links it into the process-wide list before allocating the system part; free unlinks the record,
 * frees its name and deletes the system part. Wait and post use only the system part and its own
 * mutex, never the list lock. When the list mutex is already gone at process exit, registration
 * and free go on without the lock.
 */
#include "wk_semaphore.h"

#include "wk_log.h"
#include "wk_record_list.h"
#include "wk_status.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>

struct wk_semaphore_sys {
    std::mutex mutex;
    std::condition_variable available;
    int count = 0;
};

namespace {

// Declared ahead so that g_list can name it as its exit handler; constinit makes g_list statically
// initialised, ready for use from other static initialisers.
void finish_list();
constinit WkRecordList<wk_semaphore> g_list(finish_list);
void finish_list()
{
    g_list.finish();
}

} // namespace

int wk_semaphore_init_gen(wk_semaphore *semaphore, const char *name)
{
    if (!semaphore || !name) {
        WK_LOG_ERROR_AT("wk_semaphore_init_gen: bad parameter");
        return WK_BAD_PARAMETER;
    }
    // False once the list mutex is finished; the list is then changed unlocked, and unlock(false)
    // does nothing.
    const bool locked = g_list.lock();
    // The name is copied before linking, so a failed copy leaves the record's place on the list
    // unchanged.
    int st = wk_string_copy_text(&semaphore->name, name);
    if (st == WK_OK) {
        g_list.unlink(semaphore); // a record already listed moves to the end
        g_list.append(semaphore);
    }
    g_list.unlock(locked);
    return st;
}

int wk_semaphore_create(wk_semaphore *semaphore, int initialCount, const char *name)
{
    if (!semaphore || !name || initialCount < 0 || initialCount > WK_SEMAPHORE_MAX_COUNT) {
        WK_LOG_ERROR_AT("wk_semaphore_create: bad parameter");
        return WK_BAD_PARAMETER;
    }
    // A record has a null sys only from its default initialisers or after wk_semaphore_free.
    if (semaphore->sys) {
        // Replacing it could strand a waiter on the old one.
        WK_LOG_ERROR_AT("wk_semaphore_create: semaphore %s already created", name);
        return WK_BAD_PARAMETER;
    }
    // On an allocation failure below, the record stays listed and named with a null sys, and wait
    // and post on it report "not created".
    int st = wk_semaphore_init_gen(semaphore, name);
    if (st)
        return st;
    wk_semaphore_sys *sys = nullptr;
    try {
        sys = new wk_semaphore_sys;
    } catch (const std::exception &) {
        WK_LOG_ERROR_AT("wk_semaphore_create: out of memory");
        return WK_OUT_OF_MEMORY;
    }
    sys->count = initialCount;
    semaphore->sys = sys;
    return WK_OK;
}

int wk_semaphore_wait(wk_semaphore *semaphore)
{
    return wk_semaphore_wait_timeout(semaphore, -1);
}

int wk_semaphore_wait_timeout(wk_semaphore *semaphore, int timeoutMs)
{
    wk_semaphore_sys *sys = semaphore ? semaphore->sys : nullptr;
    if (!sys) {
        WK_LOG_ERROR_AT("wk_semaphore_wait: semaphore not created");
        return WK_SYSTEM;
    }
    // The predicate is checked again after every wake-up: with count 0, a post raises it to 1, the
    // woken waiter sees 1 and takes it back to 0, while a waiter woken for nothing sleeps again.
    std::unique_lock<std::mutex> lock(sys->mutex);
    auto available = [sys] { return sys->count > 0; };
    if (timeoutMs < 0)
        sys->available.wait(lock, available);
    else if (!sys->available.wait_for(lock, std::chrono::milliseconds(timeoutMs), available))
        return WK_TIMEOUT;
    --sys->count;
    return WK_OK;
}

int wk_semaphore_post(wk_semaphore *semaphore)
{
    wk_semaphore_sys *sys = semaphore ? semaphore->sys : nullptr;
    if (!sys) {
        WK_LOG_ERROR_AT("wk_semaphore_post: semaphore not created");
        return WK_SYSTEM;
    }
    // Wake-up under the lock: a waiter that takes the unit may free the
    // semaphore at once, so nothing of it is touched after the unlock.
    std::lock_guard<std::mutex> lock(sys->mutex);
    // With no waits in between, a post that would take the count past 65536 fails and leaves the
    // count as it was.
    if (sys->count >= WK_SEMAPHORE_MAX_COUNT) {
        WK_LOG_ERROR_AT("wk_semaphore_post: count of %s already at its maximum %d",
                        semaphore->name.text ? semaphore->name.text : "", WK_SEMAPHORE_MAX_COUNT);
        return WK_SYSTEM;
    }
    ++sys->count;
    sys->available.notify_one();
    return WK_OK;
}

int wk_semaphore_free(wk_semaphore *semaphore)
{
    if (!semaphore) {
        WK_LOG_ERROR_AT("wk_semaphore_free: bad parameter");
        return WK_BAD_PARAMETER;
    }
    // unlink ignores a record that is not on the list and deleting a null sys does nothing, which
    // is what makes a second free harmless.
    const bool locked = g_list.lock();
    g_list.unlink(semaphore);
    wk_string_free(&semaphore->name);
    g_list.unlock(locked);
    delete semaphore->sys;
    semaphore->sys = nullptr;
    return WK_OK;
}

void wk_semaphore_list_log(void)
{
    // Walking the next links under the list lock keeps other threads from unlinking records during
    // the walk.
    const bool locked = g_list.lock();
    wk_log_message(WK_LOG_INFO, "Semaphores:");
    for (wk_semaphore *s = g_list.head(); s; s = s->next)
        wk_log_message(WK_LOG_INFO, "    %p-%s", static_cast<void *>(s),
                       s->name.text ? s->name.text : "");
    g_list.unlock(locked);
}
