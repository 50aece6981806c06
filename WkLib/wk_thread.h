// wk_thread: named worker threads on a process-wide list.
//
// A record moves through the states 1 (initialised) -> 2 (running) ->
// 3 (ending) -> 4 (freed). Typical use:
//
//     wk_thread t;                       // or a zeroed member of a larger record
//     wk_thread_init_gen(&t, "reader");  // state 1, on the thread list
//     wk_thread_create(&t, work, arg);   // state 2, the worker runs work(arg)
//     ...                                // make the worker end (cancel flag, socket shutdown)
//     wk_thread_free(&t);                // waits for state 3, joins, state 4
//
// The worker marks state 3 as its last act: either it calls wk_thread_exit()
// just before returning, or it simply returns and the library marks it. After
// state 3 the worker no longer touches the record, so its owner may free it.
//
// wk_thread_is_finished() tells without waiting whether the worker has ended;
// wk_thread_wait() waits for that with a time limit. A worker that does not
// end in time cannot be killed safely: wk_thread_detach() lets it go, and the
// owner must then keep the record's memory alive until wk_thread_is_finished()
// turns true (possibly never), since the worker still marks it on its way out.
//
// The thread list has its own recursive mutex, created on the first
// registration and finished at process exit.
#pragma once

#include "wk_string.h"

#include <atomic>
#include <cstdint>
#include <thread>

enum {
    WK_THREAD_INITIALISED = 1,
    WK_THREAD_RUNNING = 2,
    WK_THREAD_ENDING = 3,
    WK_THREAD_FREED = 4
};

typedef void (*wk_thread_function)(void *argument);

struct wk_thread {
    std::thread *thread = nullptr;   // the worker, null when none
    std::atomic<int> state{0};       // 0 never initialised, then 1 to 4 as above
    wk_string name{0, nullptr};      // the thread's name
    std::atomic<uint32_t> id{0};     // kernel id of the worker once it runs
    wk_thread *next = nullptr;       // thread list links
    wk_thread *previous = nullptr;
    bool onList = false;
};

// State 1, the name copied, the record appended to the thread list. A record
// already on the list is reported ("Re-initializing thread already on thread
// list %s") and moved to the end. Bad arguments: "wk_thread_init_gen: bad
// parameter", 1.
int wk_thread_init_gen(wk_thread *thread, const char *name);

// State 2 and the worker started at once, running function(argument) under
// the record's name (cut to the system's 15 characters). The record must be in
// state 1. Failure: "wk_thread_create: AfxBeginThread failed for %s", state
// back to 1, status 7.
int wk_thread_create(wk_thread *thread, wk_thread_function function, void *argument);

// Called by the worker itself as its last act before returning: state 3. The
// worker must not touch the record afterwards.
int wk_thread_exit(wk_thread *thread);

// True when no worker runs on the record any more (any state but 2). Never
// blocks; a null record counts as finished.
bool wk_thread_is_finished(const wk_thread *thread);

// Waits until the record leaves state 2; a negative time waits without limit.
// 0 when finished, 9 on timeout.
int wk_thread_wait(wk_thread *thread, int timeoutMs);

// The number of workers of the process that have ended (marked state 3) so
// far. With wk_thread_wait_for_end, an owner of several workers waits for
// the next of them to end without polling and without missing one:
//     unsigned long long seen = wk_thread_end_count();
//     ... look at the workers; some still run ...
//     wk_thread_wait_for_end(seen, 100); // at once if any ended meanwhile
unsigned long long wk_thread_end_count(void);
// Waits until a worker has ended since the count was `seen`, at most
// timeoutMs. 0, or 9 on timeout.
int wk_thread_wait_for_end(unsigned long long seen, int timeoutMs);

// For a record in state 1 to 3: waits while the worker runs (state 2), joins
// it, unlinks the record from the list, frees the name and sets state 4.
// Safe on a zeroed or already freed record. Called by the worker on its own
// record, it marks state 3 itself and lets the thread go instead of waiting.
int wk_thread_free(wk_thread *thread);

// Lets a worker that did not end go on alone (see above). The record stays on
// the list; once wk_thread_is_finished() is true it may be freed as usual,
// before that its memory must stay untouched.
int wk_thread_detach(wk_thread *thread);

// Writes "Thread %s id %x priority %d status %d" at INFO for every running
// thread of the list; gives up after a trace line when the list mutex stays
// taken for 100 ms.
void wk_thread_list_log(void);
