// A process-wide, doubly linked list of records (threads, semaphores) that
// carry their own links: next, previous and an on-list flag. The list has a
// recursive mutex of its own, created on the first use and finished by an
// exit handler registered at that time. Internal to the foundation library.
#pragma once

#include "wk_mutex.h"
#include "wk_status.h"

#include <cstdlib>
#include <mutex>

template <class Record>
class WkRecordList {
public:
    // finishAtExit is the owner's handler that calls finish(); it is
    // registered with atexit when the mutex is created.
    explicit constexpr WkRecordList(void (*finishAtExit)()) : m_finishAtExit(finishAtExit) {}

    // Creates the mutex on first use.
    void create()
    {
        std::call_once(m_once, [this] {
            if (wk_mutex_create(&m_mutex) == WK_OK)
                atexit(m_finishAtExit);
        });
    }
    void finish() { wk_mutex_finish(&m_mutex); }

    // False when the mutex is gone (process exit began); the caller then goes
    // on without it.
    bool lock()
    {
        create();
        return wk_mutex_lock(&m_mutex) == WK_OK;
    }
    // Waits at most 100 ms.
    bool lock_timeout()
    {
        create();
        return wk_mutex_lock_timeout(&m_mutex) == WK_OK;
    }
    void unlock(bool locked)
    {
        if (locked)
            wk_mutex_release(&m_mutex);
    }

    // With the list locked: the first record, append at the end, take out.
    Record *head() const { return m_head; }
    void append(Record *r)
    {
        r->previous = m_tail;
        r->next = nullptr;
        if (m_tail)
            m_tail->next = r;
        else
            m_head = r;
        m_tail = r;
        r->onList = true;
    }
    void unlink(Record *r)
    {
        if (!r->onList)
            return;
        if (r->previous)
            r->previous->next = r->next;
        else
            m_head = r->next;
        if (r->next)
            r->next->previous = r->previous;
        else
            m_tail = r->previous;
        r->next = r->previous = nullptr;
        r->onList = false;
    }

private:
    void (*m_finishAtExit)();
    wk_mutex m_mutex;
    std::once_flag m_once;
    Record *m_head = nullptr;
    Record *m_tail = nullptr;
};
