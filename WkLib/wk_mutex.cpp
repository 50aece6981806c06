#include "wk_mutex.h"

#include "wk_log.h"
#include "wk_status.h"
#include "wk_sys.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <vector>

// An exclusive lock built from a mutex and a condition variable, so that the
// timed wait is as visible to the thread checkers as the plain one.
struct wk_mutex_sys {
    std::mutex guard;
    std::condition_variable released;
    bool held = false;

    void lock()
    {
        std::unique_lock<std::mutex> lock(guard);
        released.wait(lock, [this] { return !held; });
        held = true;
    }
    bool try_lock_for(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(guard);
        if (!released.wait_for(lock, limit, [this] { return !held; }))
            return false;
        held = true;
        return true;
    }
    bool try_lock()
    {
        std::lock_guard<std::mutex> lock(guard);
        if (held)
            return false;
        held = true;
        return true;
    }
    void unlock()
    {
        // Woken under the guard: the next owner may finish the mutex at once.
        std::lock_guard<std::mutex> lock(guard);
        held = false;
        released.notify_one();
    }
};

namespace {

// System mutexes finished while another thread held them. They cannot be
// destroyed safely, so they are kept for the rest of the process.
void keep_alive(wk_mutex_sys *sys)
{
    static auto *guard = new std::mutex;
    static auto *kept = new std::vector<wk_mutex_sys *>;
    std::lock_guard<std::mutex> lock(*guard);
    try {
        kept->push_back(sys);
    } catch (const std::bad_alloc &) {
        // Not recorded: it simply stays allocated.
    }
}

} // namespace

int wk_mutex_create(wk_mutex *m)
{
    if (!m) {
        WK_LOG_ERROR_AT("wk_mutex_create: bad parameter");
        return WK_BAD_PARAMETER;
    }
    auto *sys = new (std::nothrow) wk_mutex_sys;
    if (!sys) {
        WK_LOG_ERROR_AT("wk_mutex_create: out of memory");
        return WK_OUT_OF_MEMORY;
    }
    m->owner.store(-1);
    m->count = 0;
    m->sys.store(sys);
    return WK_OK;
}

bool wk_mutex_is_owner(const wk_mutex *m)
{
    return m && m->owner.load() == static_cast<long>(wk_current_thread_id());
}

static int lock_impl(wk_mutex *m, bool timed, const char *name)
{
    wk_mutex_sys *sys = m ? m->sys.load() : nullptr;
    if (!sys) {
        wk_log_message(WK_LOG_ERROR, "%s: mutex already freed", name);
        return WK_BAD_PARAMETER;
    }
    long self = static_cast<long>(wk_current_thread_id());
    if (m->owner.load() != self) {
        if (timed) {
            if (!sys->try_lock_for(std::chrono::milliseconds(100)))
                return WK_TIMEOUT;
        } else {
            sys->lock();
        }
        m->owner.store(self);
    }
    ++m->count;
    return WK_OK;
}

int wk_mutex_lock(wk_mutex *m)
{
    return lock_impl(m, false, "wk_mutex_lock");
}

int wk_mutex_lock_timeout(wk_mutex *m)
{
    return lock_impl(m, true, "wk_mutex_lock_timeout");
}

int wk_mutex_release(wk_mutex *m)
{
    wk_mutex_sys *sys = m ? m->sys.load() : nullptr;
    if (!sys) {
        wk_log_message(WK_LOG_ERROR, "wk_mutex_release: mutex already freed");
        return WK_BAD_PARAMETER;
    }
    if (m->owner.load() != static_cast<long>(wk_current_thread_id())) {
        WK_LOG_ERROR_AT("wk_mutex_release: mutex not owned by this thread");
        return WK_BAD_PARAMETER;
    }
    if (--m->count == 0) {
        m->owner.store(-1);
        sys->unlock();
    }
    return WK_OK;
}

int wk_mutex_finish(wk_mutex *m)
{
    wk_mutex_sys *sys = m ? m->sys.exchange(nullptr) : nullptr;
    if (!sys) {
        WK_LOG_ERROR_AT("wk_mutex_finish: mutex already freed");
        return WK_BAD_PARAMETER;
    }
    // Destroying a held mutex is undefined. The caller's own locks are given
    // up; a mutex still held by another thread is kept alive (and reported),
    // and that thread's later release finds it finished.
    const long owner = m->owner.load();
    if (owner == static_cast<long>(wk_current_thread_id())) {
        m->count = 0;
        m->owner.store(-1);
        sys->unlock();
    } else if (sys->try_lock()) {
        sys->unlock();
    } else {
        WK_LOG_ERROR_AT("wk_mutex_finish: mutex still held by thread %lx", owner);
        keep_alive(sys);
        return WK_BAD_PARAMETER;
    }
    delete sys;
    return WK_OK;
}
