#include "wk_thread.h"

#include "wk_log.h"
#include "wk_record_list.h"
#include "wk_status.h"
#include "wk_sys.h"

#include <pthread.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <system_error>

namespace {

// The process-wide thread list.
void finish_list();
constinit WkRecordList<wk_thread> g_list(finish_list);
void finish_list()
{
    g_list.finish();
}

// Workers announce state 3 here; owners wait here. Never destroyed, so that a
// worker let go at shut-down can still announce its end.
std::mutex &state_mutex()
{
    static auto *mutex = new std::mutex;
    return *mutex;
}

std::condition_variable &state_changed()
{
    static auto *cv = new std::condition_variable;
    return *cv;
}

// How many workers have marked state 3 so far, under state_mutex().
unsigned long long g_ended = 0;

// The record that the calling worker runs on, until it has marked state 3.
thread_local wk_thread *t_self = nullptr;

const char *name_of(const wk_thread *t)
{
    const char *name = wk_string_text(&t->name);
    return name ? name : "";
}

// The system keeps 15 bytes of a thread name; cut without splitting a UTF-8 character.
std::string system_name(const std::string &name)
{
    if (name.size() <= 15)
        return name;
    size_t length = 15;
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
    return name.substr(0, length);
}

void mark_ending(wk_thread *t)
{
    if (t_self == t)
        t_self = nullptr;
    {
        std::lock_guard<std::mutex> lock(state_mutex());
        t->state.store(WK_THREAD_ENDING);
        ++g_ended;
    }
    // From here on the record may be freed by its owner.
    state_changed().notify_all();
}

void worker_main(wk_thread *t, wk_thread_function function, void *argument, std::string name)
{
    pthread_setname_np(pthread_self(), system_name(name).c_str());
    // wk_thread_create stores the thread object under this mutex: wait until
    // it has, so that even a worker freeing its own record at once finds it.
    { std::lock_guard<std::mutex> started(state_mutex()); }
    t->id.store(wk_current_thread_id());
    t_self = t;
    function(argument);
    // A worker that returned without wk_thread_exit is marked here.
    if (t_self == t)
        mark_ending(t);
}

// Joins or lets go the worker of a record that has left state 2.
void release_worker(wk_thread *t)
{
    std::thread *worker = t->thread;
    if (!worker)
        return;
    t->thread = nullptr;
    if (worker->joinable()) {
        if (worker->get_id() == std::this_thread::get_id())
            worker->detach();
        else
            worker->join();
    }
    delete worker;
}

} // namespace

int wk_thread_init_gen(wk_thread *thread, const char *name)
{
    if (!thread || !name) {
        WK_LOG_ERROR_AT("wk_thread_init_gen: bad parameter");
        return WK_BAD_PARAMETER;
    }
    if (thread->state.load() == WK_THREAD_RUNNING) {
        WK_LOG_ERROR_AT("wk_thread_init_gen: thread %s is still running", name_of(thread));
        return WK_BAD_PARAMETER;
    }
    // A worker that has ended but was never freed is collected first.
    release_worker(thread);
    const bool locked = g_list.lock();
    int st = wk_string_copy_text(&thread->name, name);
    if (st == WK_OK) {
        if (thread->onList) {
            wk_log_message(WK_LOG_ERROR, "Re-initializing thread already on thread list %s", name);
            // Appending it a second time would corrupt the list: move it to the end.
            g_list.unlink(thread);
        }
        thread->id.store(0);
        thread->state.store(WK_THREAD_INITIALISED);
        g_list.append(thread);
    }
    g_list.unlock(locked);
    return st;
}

int wk_thread_create(wk_thread *thread, wk_thread_function function, void *argument)
{
    if (!thread || !function) {
        WK_LOG_ERROR_AT("wk_thread_create: bad parameter");
        return WK_BAD_PARAMETER;
    }
    if (thread->state.load() != WK_THREAD_INITIALISED || thread->thread) {
        WK_LOG_ERROR_AT("wk_thread_create: thread %s not initialised", name_of(thread));
        return WK_BAD_PARAMETER;
    }
    thread->state.store(WK_THREAD_RUNNING);
    try {
        std::lock_guard<std::mutex> starting(state_mutex());
        thread->thread = new std::thread(worker_main, thread, function, argument,
                                         std::string(name_of(thread)));
    } catch (const std::exception &) {
        // Nothing runs on the record: back to state 1 so that free does not wait.
        thread->state.store(WK_THREAD_INITIALISED);
        WK_LOG_ERROR_AT("wk_thread_create: AfxBeginThread failed for %s", name_of(thread));
        return WK_SYSTEM;
    }
    return WK_OK;
}

int wk_thread_exit(wk_thread *thread)
{
    if (!thread) {
        WK_LOG_ERROR_AT("wk_thread_exit: bad parameter");
        return WK_BAD_PARAMETER;
    }
    if (thread->state.load() != WK_THREAD_RUNNING)
        return WK_OK;
    mark_ending(thread);
    return WK_OK;
}

bool wk_thread_is_finished(const wk_thread *thread)
{
    return !thread || thread->state.load() != WK_THREAD_RUNNING;
}

int wk_thread_wait(wk_thread *thread, int timeoutMs)
{
    if (!thread) {
        WK_LOG_ERROR_AT("wk_thread_wait: bad parameter");
        return WK_BAD_PARAMETER;
    }
    auto finished = [thread] { return thread->state.load() != WK_THREAD_RUNNING; };
    std::unique_lock<std::mutex> lock(state_mutex());
    if (timeoutMs < 0) {
        state_changed().wait(lock, finished);
        return WK_OK;
    }
    return state_changed().wait_for(lock, std::chrono::milliseconds(timeoutMs), finished)
               ? WK_OK
               : WK_TIMEOUT;
}

unsigned long long wk_thread_end_count(void)
{
    std::lock_guard<std::mutex> lock(state_mutex());
    return g_ended;
}

int wk_thread_wait_for_end(unsigned long long seen, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(state_mutex());
    return state_changed().wait_for(lock, std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0),
                                    [seen] { return g_ended != seen; })
               ? WK_OK
               : WK_TIMEOUT;
}

int wk_thread_free(wk_thread *thread)
{
    if (!thread) {
        WK_LOG_ERROR_AT("wk_thread_free: bad parameter");
        return WK_BAD_PARAMETER;
    }
    const int state = thread->state.load();
    if (state < WK_THREAD_INITIALISED || state > WK_THREAD_ENDING)
        return WK_OK; // never initialised, or already freed
    if (t_self == thread) {
        // The worker frees its own record: it cannot wait for itself.
        mark_ending(thread);
    } else {
        wk_thread_wait(thread, -1);
    }
    release_worker(thread);
    const bool locked = g_list.lock();
    g_list.unlink(thread);
    wk_string_free(&thread->name);
    thread->state.store(WK_THREAD_FREED);
    g_list.unlock(locked);
    return WK_OK;
}

int wk_thread_detach(wk_thread *thread)
{
    if (!thread) {
        WK_LOG_ERROR_AT("wk_thread_detach: bad parameter");
        return WK_BAD_PARAMETER;
    }
    std::thread *worker = thread->thread;
    thread->thread = nullptr;
    if (worker) {
        if (worker->joinable())
            worker->detach();
        delete worker;
    }
    return WK_OK;
}

void wk_thread_list_log(void)
{
    if (!g_list.lock_timeout()) {
        WK_TRACE();
        return;
    }
    for (wk_thread *t = g_list.head(); t; t = t->next) {
        const int state = t->state.load();
        if (state != WK_THREAD_RUNNING)
            continue;
        const uint32_t id = t->id.load();
        errno = 0;
        int priority = id ? getpriority(PRIO_PROCESS, id) : 0;
        if (errno)
            priority = 0;
        wk_log_message(WK_LOG_INFO, "Thread %s id %x priority %d status %d", name_of(t), id,
                       priority, state);
    }
    g_list.unlock(true);
}
