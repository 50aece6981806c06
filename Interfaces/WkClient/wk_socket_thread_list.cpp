/*
 * Keeps one entry per worker thread in a singly linked list guarded by the list mutex, and lets
 * other threads cancel a worker through its entry. Each entry's own lock ties together its socket,
 * its cancelled flag and its wake condition: a cancel sets the flag, shuts the socket down and
 * wakes any pause, while the worker attaches its socket and checks the flag under that same lock.
 * Finished entries are freed by pruning or by wk_socket_thread_list_finish, which cancels every
 * worker, waits until a deadline and then lets the rest go without freeing their entries.
 */
#include "wk_socket_thread_list.h"

#include "wk_log.h"
#include "wk_socket.h"
#include "wk_status.h"
#include "wk_sys.h"

#include <chrono>
#include <new>

namespace {

using Clock = std::chrono::steady_clock;

const char *entry_name(const WkSocketThreadEntry *entry)
{
    const char *name = wk_string_text(&entry->thread.name);
    return name ? name : "";
}

void free_entry(WkSocketThreadEntry *entry)
{
    wk_thread_free(&entry->thread);
    delete entry;
}

// Adapter with the signature wk_socket_thread_list_for_each expects; the user value is unused.
void cancel_entry(void *, WkSocketThreadEntry *entry)
{
    wk_socket_thread_entry_cancel(entry);
}

// Unlinks entry (whose predecessor is previous, or null at the head).
void unlink(WkSocketThreadList *list, WkSocketThreadEntry *previous, WkSocketThreadEntry *entry)
{
    if (previous)
        previous->next = entry->next;
    else
        list->head = entry->next;
    // When the tail is removed, its predecessor (null for a one-entry list) becomes the tail.
    if (list->tail == entry)
        list->tail = previous;
    entry->next = nullptr;
}

} // namespace

WkSocketThreadEntry *wk_socket_thread_entry_new(const char *name, void *request)
{
    auto *entry = new (std::nothrow) WkSocketThreadEntry{};
    if (!entry) {
        WK_LOG_ERROR_AT("wk_socket_thread_entry_new: out of memory");
        return nullptr;
    }
    // A null or empty name falls back to "http"; the entry is deleted if its thread record cannot
    // be set up.
    if (wk_thread_init_gen(&entry->thread, name && *name ? name : "http") != WK_OK) {
        WK_TRACE();
        delete entry;
        return nullptr;
    }
    entry->request = request;
    return entry;
}

void wk_socket_thread_entry_free(WkSocketThreadEntry *entry)
{
    if (entry)
        free_entry(entry);
}

bool wk_socket_thread_entry_attach_socket(WkSocketThreadEntry *entry, int socket)
{
    // Setting the socket and reading the flag under one lock leaves no gap for a cancel: either it
    // ran first and true comes back, or it runs later and finds the socket to shut down.
    std::lock_guard<std::mutex> guard(entry->lock);
    entry->socket = socket;
    return entry->cancelled.load();
}

int wk_socket_thread_entry_connect(WkSocketThreadEntry *entry, const char *host, int port, int receiveMinimum)
{
    if (!entry)
        return -1;
    WkSocketAddress address;
    if (wk_socket_resolve(host, port, &address) != 0)
        return -1;
    int sock = wk_socket_open(receiveMinimum);
    if (sock < 0)
        return -1;
    // Asked between the 200 ms connect passes, so a cancel during the connect is seen within one
    // pass.
    const auto stop = [](void *user) { return static_cast<WkSocketThreadEntry *>(user)->cancelled.load(); };
    if (wk_socket_thread_entry_attach_socket(entry, sock) ||
        wk_socket_connect_opened(sock, &address, stop, entry) != 0) {
        // The field is reset to -1 under the lock, so a later cancel shuts down nothing rather
        // than a descriptor number the system may have handed out again.
        wk_socket_thread_entry_close_socket(entry);
        return -1;
    }
    return sock;
}

void wk_socket_thread_entry_close_socket(WkSocketThreadEntry *entry)
{
    std::lock_guard<std::mutex> guard(entry->lock);
    wk_socket_close(entry->socket);
    entry->socket = -1;
}

int wk_socket_thread_entry_socket(WkSocketThreadEntry *entry)
{
    std::lock_guard<std::mutex> guard(entry->lock);
    return entry->socket;
}

void wk_socket_thread_entry_release_request(WkSocketThreadEntry *entry)
{
    std::lock_guard<std::mutex> guard(entry->lock);
    entry->request = nullptr;
}

bool wk_socket_thread_entry_pause(WkSocketThreadEntry *entry, int ms)
{
    std::unique_lock<std::mutex> guard(entry->lock);
    // The predicate keeps waiting through spurious wake-ups and returns at once for a cancel made
    // before the wait; ms of 0 or less only checks the flag.
    entry->wake.wait_for(guard, std::chrono::milliseconds(ms > 0 ? ms : 0),
                         [entry] { return entry->cancelled.load(); });
    return entry->cancelled.load();
}

bool wk_socket_thread_entry_cancel(WkSocketThreadEntry *entry)
{
    if (!entry)
        return false;
    bool first;
    {
        std::lock_guard<std::mutex> guard(entry->lock);
        // exchange lets exactly one caller see the flag change; later cancels still shut the
        // socket down and wake the worker.
        first = !entry->cancelled.exchange(true);
        wk_socket_shutdown(entry->socket);
    }
    // Notified after the lock is released, so the woken worker need not block again on it at once.
    entry->wake.notify_all();
    return first;
}

int wk_socket_thread_list_init(WkSocketThreadList *list)
{
    if (!list) {
        WK_LOG_ERROR_AT("wk_socket_thread_list_init: bad parameter");
        return WK_BAD_PARAMETER;
    }
    list->head = list->tail = nullptr;
    // Workers let go by wk_socket_thread_list_finish; while this is above 0 the mutex is kept.
    list->abandoned = 0;
    int st = wk_mutex_create(&list->mutex);
    if (st)
        WK_TRACE();
    return st;
}

int wk_socket_thread_list_add(WkSocketThreadList *list, WkSocketThreadEntry *entry)
{
    if (!list) {
        WK_LOG_ERROR_AT("wk_socket_thread_list_add: bad parameter");
        return WK_BAD_PARAMETER;
    }
    if (!entry)
        return WK_OK;
    CWkMutexLock lock(&list->mutex);
    if (lock.status()) {
        WK_TRACE();
        return lock.status();
    }
    entry->next = nullptr;
    if (list->tail)
        list->tail->next = entry;
    else
        list->head = entry;
    list->tail = entry;
    return WK_OK;
}

int wk_socket_thread_list_prune(WkSocketThreadList *list)
{
    if (!list) {
        WK_LOG_ERROR_AT("wk_socket_thread_list_prune: bad parameter");
        return WK_BAD_PARAMETER;
    }
    CWkMutexLock lock(&list->mutex);
    if (lock.status()) {
        WK_TRACE();
        return lock.status();
    }
    // Head and tail must both be null or both set; otherwise the walk stops before following any
    // link.
    if ((list->head == nullptr) != (list->tail == nullptr)) {
        wk_log_message(WK_LOG_ERROR, "corrupted socket list link(s)");
        return WK_SYSTEM;
    }
    WkSocketThreadEntry *previous = nullptr;
    WkSocketThreadEntry *entry = list->head;
    while (entry) {
        WkSocketThreadEntry *next = entry->next;
        // Only the tail may lack a successor; a null next elsewhere means the links are broken.
        if (!next && entry != list->tail) {
            wk_log_message(WK_LOG_ERROR, "corrupted socket list link(s)");
            return WK_SYSTEM;
        }
        if (wk_thread_is_finished(&entry->thread)) {
            unlink(list, previous, entry);
            free_entry(entry);
        } else {
            previous = entry;
        }
        entry = next;
    }
    return WK_OK;
}

int wk_socket_thread_list_for_each(WkSocketThreadList *list,
                                   void (*function)(void *userValue, WkSocketThreadEntry *entry),
                                   void *userValue)
{
    if (!list || !function) {
        WK_LOG_ERROR_AT("wk_socket_thread_list_for_each: bad parameter");
        return WK_BAD_PARAMETER;
    }
    CWkMutexLock lock(&list->mutex);
    if (lock.status()) {
        WK_TRACE();
        return lock.status();
    }
    // function runs with the list mutex held, and only for entries whose thread has not finished.
    for (WkSocketThreadEntry *entry = list->head; entry; entry = entry->next)
        if (!wk_thread_is_finished(&entry->thread))
            function(userValue, entry);
    return WK_OK;
}

int wk_socket_thread_list_finish(WkSocketThreadList *list, int timeoutMs)
{
    if (!list) {
        WK_LOG_ERROR_AT("wk_socket_thread_list_finish: bad parameter");
        return WK_BAD_PARAMETER;
    }
    // A negative time-out acts as 0. Example: with 0 the deadline equals the start; if the first
    // pass is not yet past it, the wait gets 0 + 1 = 1 ms and the next pass lets the remaining
    // workers go.
    if (timeoutMs < 0)
        timeoutMs = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);

    // A worker cannot be killed safely: wake every one of them instead, so that
    // each leaves its bounded waits and ends.
    wk_socket_thread_list_for_each(list, cancel_entry, nullptr);

    for (;;) {
        // Fixed before the walk, so each pass either frees finished entries and waits, or lets
        // every running worker go.
        const bool expired = Clock::now() > deadline;
        // Taken before the walk: a worker that ends after the walk has looked
        // at it cuts the pause below short.
        const unsigned long long ended = wk_thread_end_count();
        bool remaining;
        {
            CWkMutexLock lock(&list->mutex);
            if (lock.status()) {
                WK_TRACE();
                return lock.status();
            }
            WkSocketThreadEntry *previous = nullptr;
            WkSocketThreadEntry *entry = list->head;
            while (entry) {
                WkSocketThreadEntry *next = entry->next;
                if (!wk_thread_is_finished(&entry->thread)) {
                    if (expired) {
                        // Still running after the deadline: let it go, and keep
                        // its entry (and, through the list's count, its client)
                        // alive, since the worker may still touch them.
                        wk_log_message(WK_LOG_WARNING, "Socket %d thread %s hung? Killing...",
                                       wk_socket_thread_entry_socket(entry), entry_name(entry));
                        entry->abandoned.store(true);
                        wk_log_message(WK_LOG_INFO, "Killing thread %p - %s", static_cast<void *>(&entry->thread),
                                       entry_name(entry));
                        // Detached rather than joined; the entry is unlinked but not freed,
                        // staying allocated for the worker.
                        wk_thread_detach(&entry->thread);
                        ++list->abandoned;
                        unlink(list, previous, entry);
                        // Each worker let go adds 250 ms, all of it with the list mutex held.
                        wk_sleep_ms(250);
                    } else {
                        previous = entry;
                    }
                } else {
                    unlink(list, previous, entry);
                    free_entry(entry);
                }
                entry = next;
            }
            remaining = list->head != nullptr;
        }
        if (expired || !remaining)
            break;
        // At most 100 ms between passes, but on at once when a worker ends.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // left + 1 makes the last wait end just past the deadline, so the next pass is the expired
        // one: 40 ms left gives a 41 ms wait.
        wk_thread_wait_for_end(ended, left < 100 ? static_cast<int>(left) + 1 : 100);
    }
    // A worker that was let go may still start a request of its own (the
    // probe) and add it here: the mutex then stays, like the worker's entry.
    if (list->abandoned == 0)
        wk_mutex_finish(&list->mutex);
    return WK_OK;
}
