// The worker records of the HTTP requests of one client, so that they can be
// cancelled together and waited for when the client goes away.
//
// An entry is shared by the worker that runs one request and every thread
// that may cancel it: it holds the worker's thread record, the request's
// current socket and the cancelled flag. Cancelling shuts the socket down,
// which wakes the worker from any bounded wait on it. The socket is set and
// closed only under the entry's lock, so a cancel never shuts down a handle
// number that has already been reused for another connection.
#pragma once

#include "wk_mutex.h"
#include "wk_thread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

struct WkSocketThreadEntry {
    wk_thread thread;                 // running (2) while the worker runs; named after the page
    std::mutex lock;                  // guards socket and request
    std::condition_variable wake;     // signalled on cancellation
    int socket = -1;                  // the request's socket, -1 while not connected
    void *request = nullptr;          // the worker's request; cleared before the worker frees it
    std::atomic<bool> cancelled{false};
    std::atomic<bool> abandoned{false}; // given up at shut-down: the worker must not report any more
    WkSocketThreadEntry *next = nullptr; // list link, under the list mutex
};

// The entries carry their own links, so adding one cannot fail once the entry
// exists (a worker is never left running outside the list).
struct WkSocketThreadList {
    wk_mutex mutex;
    WkSocketThreadEntry *head = nullptr;
    WkSocketThreadEntry *tail = nullptr;
    // Workers that did not end by the deadline of wk_socket_thread_list_finish.
    // Their entries are kept alive for good, and so must be everything else
    // they may still use.
    int abandoned = 0;
};

// A new entry named after the request page, its thread record initialised; null
// when out of memory. Freed by the list once its worker has ended.
WkSocketThreadEntry *wk_socket_thread_entry_new(const char *name, void *request);
// Frees an entry whose worker never started.
void wk_socket_thread_entry_free(WkSocketThreadEntry *entry);

// The worker's side. attach stores a fresh socket and returns true when the
// request has been cancelled meanwhile; close closes the socket and sets -1.
bool wk_socket_thread_entry_attach_socket(WkSocketThreadEntry *entry, int socket);
// Connects to host and port with the socket attached to the entry before the
// connect starts, so that cancelling the entry ends a connect in progress at
// once (a host that drops connection attempts would otherwise hold the worker
// for the system's whole connect time-out). The connected socket, still
// attached; -1 when no connection was made or the entry was cancelled, the
// entry's socket then closed and -1.
int wk_socket_thread_entry_connect(WkSocketThreadEntry *entry, const char *host, int port, int receiveMinimum);
void wk_socket_thread_entry_close_socket(WkSocketThreadEntry *entry);
int wk_socket_thread_entry_socket(WkSocketThreadEntry *entry);
// Clears the request pointer under the entry's lock.
void wk_socket_thread_entry_release_request(WkSocketThreadEntry *entry);
// Waits up to ms or until the request is cancelled; true when cancelled.
bool wk_socket_thread_entry_pause(WkSocketThreadEntry *entry, int ms);

// Any thread: sets the cancelled flag, shuts the socket down and wakes the
// worker's pauses. Returns false when the entry was already cancelled.
bool wk_socket_thread_entry_cancel(WkSocketThreadEntry *entry);

int wk_socket_thread_list_init(WkSocketThreadList *list);
// A missing entry adds nothing and succeeds.
int wk_socket_thread_list_add(WkSocketThreadList *list, WkSocketThreadEntry *entry);
// Frees the entries whose workers have ended.
int wk_socket_thread_list_prune(WkSocketThreadList *list);
// Calls function(userValue, entry) for every entry whose worker has not ended,
// under the list mutex.
int wk_socket_thread_list_for_each(WkSocketThreadList *list,
                                   void (*function)(void *userValue, WkSocketThreadEntry *entry),
                                   void *userValue);
// Cancels every running worker, waits for them until the time-out, then gives
// up on those still running (logged, detached, their entries kept alive and
// counted in list->abandoned), frees the rest and destroys the mutex, unless a
// worker was let go: it may still use the list.
int wk_socket_thread_list_finish(WkSocketThreadList *list, int timeoutMs);
