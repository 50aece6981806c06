// wk_mutex: a recursive mutex that remembers its owner and its lock count.
// Using a finished mutex is reported ("... mutex already freed") instead of crashing.
#pragma once

#include <atomic>

// The system object: an exclusive lock with a timed wait.
struct wk_mutex_sys;

struct wk_mutex {
    std::atomic<wk_mutex_sys *> sys{nullptr};     // null until created and once finished
    std::atomic<long> owner{-1};                  // owning thread id, -1 when unowned
    int count = 0;                                // nested locks by the owner
};

int wk_mutex_create(wk_mutex *m);
// Waits without limit; nested locks by the owner only count up.
int wk_mutex_lock(wk_mutex *m);
// Waits at most 100 ms; 9 (timeout) when another thread keeps it.
int wk_mutex_lock_timeout(wk_mutex *m);
int wk_mutex_release(wk_mutex *m);
// Destroys the system mutex. Must not race with other users of the mutex;
// uses after it report "mutex already freed".
int wk_mutex_finish(wk_mutex *m);
// True when the calling thread owns the mutex.
bool wk_mutex_is_owner(const wk_mutex *m);

// Scoped lock over a wk_mutex. status() is 0 when the lock was taken.
class CWkMutexLock {
public:
    explicit CWkMutexLock(wk_mutex *m) : m_mutex(m), m_status(wk_mutex_lock(m)) {}
    ~CWkMutexLock()
    {
        if (m_status == 0)
            wk_mutex_release(m_mutex);
    }
    CWkMutexLock(const CWkMutexLock &) = delete;
    CWkMutexLock &operator=(const CWkMutexLock &) = delete;
    int status() const { return m_status; }

private:
    wk_mutex *m_mutex;
    int m_status;
};
