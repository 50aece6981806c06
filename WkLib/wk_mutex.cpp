#include "wk_mutex.h"

#include "wk_log.h"
#include "wk_status.h"
#include "wk_sys.h"

#include <chrono>
#include <new>

int wk_mutex_create(wk_mutex *m)
{
    if (!m) {
        WK_LOG_ERROR_AT("wk_mutex_create: bad parameter");
        return WK_BAD_PARAMETER;
    }
    auto *sys = new (std::nothrow) std::timed_mutex;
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
    std::timed_mutex *sys = m ? m->sys.load() : nullptr;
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
    std::timed_mutex *sys = m ? m->sys.load() : nullptr;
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
    std::timed_mutex *sys = m ? m->sys.exchange(nullptr) : nullptr;
    if (!sys) {
        WK_LOG_ERROR_AT("wk_mutex_finish: mutex already freed");
        return WK_BAD_PARAMETER;
    }
    delete sys;
    return WK_OK;
}
