// wk_semaphore: a counting semaphore with a name, on a process-wide list.
//
// The count starts at the initial count, grows by one per post up to 65536
// and shrinks by one per successful wait. The list has its own recursive
// mutex, created on the first registration and finished at process exit.
// A semaphore must not be freed while a thread still waits on it.
#pragma once

#include "wk_string.h"

enum { WK_SEMAPHORE_MAX_COUNT = 0x10000 };

struct wk_semaphore_sys; // the system object: count, lock and wake-up

struct wk_semaphore {
    wk_semaphore_sys *sys = nullptr; // null until created and after free
    wk_string name{0, nullptr};
    wk_semaphore *next = nullptr; // semaphore list links
    wk_semaphore *previous = nullptr;
    bool onList = false;
};

// Names the record and links it into the list ("wk_semaphore_init_gen: bad
// parameter", 1). A record already on the list is moved to its end.
int wk_semaphore_init_gen(wk_semaphore *semaphore, const char *name);

// wk_semaphore_init_gen, then the system semaphore with the initial count
// (0 to 65536; otherwise "wk_semaphore_create: bad parameter", 1);
// "wk_semaphore_create: out of memory", 2.
int wk_semaphore_create(wk_semaphore *semaphore, int initialCount, const char *name);

// Waits without limit for a unit: 0, or 7 when the semaphore does not exist.
int wk_semaphore_wait(wk_semaphore *semaphore);

// Waits at most timeoutMs (negative: no limit): 0 when a unit was taken,
// 9 on timeout, 7 when the semaphore does not exist.
int wk_semaphore_wait_timeout(wk_semaphore *semaphore, int timeoutMs);

// Releases one unit: 0; 7 when the count is already at its maximum or the
// semaphore does not exist.
int wk_semaphore_post(wk_semaphore *semaphore);

// Unlinks the record, frees the name and destroys the system semaphore.
// Safe on a zeroed or already freed record.
int wk_semaphore_free(wk_semaphore *semaphore);

// "Semaphores:" and one "    %p-%s" line per semaphore, at INFO.
void wk_semaphore_list_log(void);
