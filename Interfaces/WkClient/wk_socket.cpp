/*
 * Opens, connects and drives IPv4 TCP client sockets on top of POSIX poll, recv and send. A host
 * is resolved to an address, the socket is opened with keep-alive and raised buffers, and the
 * connect runs without blocking in 200 ms passes, so that a stop callback or a shutdown from
 * another thread can end it; the socket is then put back in blocking mode. Reads and writes both
 * wait through wk_socket_wait before touching the socket, so each is bounded: a read by its
 * caller's time-out, a write by a per-pass wait and an overall deadline held in process-wide
 * atomics.
 */
#include "wk_socket.h"

#include "wk_log.h"
#include "wk_status.h"
#include "wk_sys.h"
#include "wk_text.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

constexpr int kWritePassMs = 2000;
constexpr int kWriteDeadlineMs = 120000;
// Read once at the start of each wk_socket_write_all, so a change through
// wk_socket_set_write_limits applies only to writes that begin afterwards; atomic since they may
// be set while other threads write.
std::atomic<int> g_writePassMs{kWritePassMs};
std::atomic<int> g_writeDeadlineMs{kWriteDeadlineMs};

// Used as a temporary inside a log call: its text lives until the end of that full expression,
// which is long enough for the call.
struct SystemError {
    char text[200];
    explicit SystemError(int errorNumber) { wk_format_system_error(errorNumber, text); }
};

// Raises one socket buffer to the minimum; never lowers it.
int raise_buffer(int sock, int option, const char *name, int minimum)
{
    if (minimum <= 0)
        return WK_OK;
    int current = 0;
    socklen_t len = sizeof current;
    if (getsockopt(sock, SOL_SOCKET, option, &current, &len) != 0) {
        wk_log_message(WK_LOG_ERROR, "Error %s getting %s socket %d", SystemError(errno).text, name, sock);
        return WK_SYSTEM;
    }
    // Already large enough: skipping the set keeps a larger system value from being lowered.
    if (current >= minimum)
        return WK_OK;
    if (setsockopt(sock, SOL_SOCKET, option, &minimum, sizeof minimum) != 0) {
        wk_log_message(WK_LOG_ERROR, "Error %s setting %s to %d socket %d", SystemError(errno).text, name,
                       minimum, sock);
        return WK_SYSTEM;
    }
    return WK_OK;
}

// Clamped to 0 once the deadline has passed, because a negative value would make poll wait without
// limit.
int remaining_ms(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Whether a connect that a wait reported as done has connected. Readiness
// without a connection is a failure: an error is pending, or the socket was
// shut down while the connect was under way.
bool connect_succeeded(int sock)
{
    int error = 0;
    socklen_t len = sizeof error;
    if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0)
        return false;
    // No pending error is not enough: a socket shut down during the connect also reports writable,
    // but it has no peer, so getpeername fails.
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    return getpeername(sock, reinterpret_cast<sockaddr *>(&peer), &peerLength) == 0;
}

bool set_blocking(int sock, bool blocking)
{
    int flags = fcntl(sock, F_GETFL, 0);
    if (flags < 0)
        return false;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(sock, F_SETFL, flags) == 0;
}

} // namespace

int wk_socket_connect(const char *host, int port, int receiveMinimum)
{
    WkSocketAddress address;
    if (wk_socket_resolve(host, port, &address) != 0)
        return -1;
    int sock = wk_socket_open(receiveMinimum);
    if (sock < 0)
        return -1;
    if (wk_socket_connect_opened(sock, &address, nullptr, nullptr) != 0) {
        // Refused or timed out: the caller reports it.
        close(sock);
        return -1;
    }
    return sock;
}

int wk_socket_resolve(const char *host, int port, WkSocketAddress *out)
{
    // The port must fit the 16-bit field set below, so 0, negative ports and values above 65535
    // are refused.
    if (!host || !*host || port <= 0 || port > 65535 || !out)
        return -1;
    in_addr address{};
    // inet_pton accepts only a dotted IPv4 address; anything else is looked up as a name,
    // restricted to IPv4 stream addresses.
    if (inet_pton(AF_INET, host, &address) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        int rc = getaddrinfo(host, nullptr, &hints, &found);
        if (rc != 0 || !found) {
            wk_log_message(WK_LOG_WARNING, "gethostbyname failed: %s",
                           rc == EAI_SYSTEM ? SystemError(errno).text : gai_strerror(rc));
            if (found)
                freeaddrinfo(found);
            return -1;
        }
        // Only the first result is used; with ai_family AF_INET its address is a sockaddr_in.
        address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    out->address = address.s_addr;
    out->port = htons(static_cast<uint16_t>(port));
    return 0;
}

int wk_socket_open(int receiveMinimum)
{
    // SOCK_CLOEXEC keeps the descriptor from passing into programs started through exec.
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        wk_log_message(WK_LOG_ERROR, "Cannot open client socket: %s", SystemError(errno).text);
        return -1;
    }
    // A send minimum of 0 leaves the send buffer as the system sets it; only the receive buffer
    // may be raised.
    if (wk_socket_set_options(0, sock, receiveMinimum) != WK_OK) {
        close(sock);
        return -1;
    }
    return sock;
}

int wk_socket_connect_opened(int socket, const WkSocketAddress *address, bool (*stop)(void *user), void *user)
{
    if (socket < 0 || !address)
        return -1;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = address->address;
    peer.sin_port = address->port;
    // Without blocking, so that the wait below can be ended: a blocking
    // connect to a host that drops connection attempts would hold the thread
    // for the system's whole time-out (about two minutes).
    if (!set_blocking(socket, false))
        return -1;
    int rc = connect(socket, reinterpret_cast<const sockaddr *>(&peer), sizeof peer);
    // Interrupted, a connect goes on in the background like one in progress.
    if (rc != 0 && errno != EINPROGRESS && errno != EINTR)
        return -1;
    for (;;) {
        // stop is asked before the rc check, so a request cancelled just as the connect succeeds
        // still fails, and the caller closes the socket.
        if (stop && stop(user))
            return -1;
        if (rc == 0)
            break;
        pollfd p{socket, POLLOUT, 0};
        int n = poll(&p, 1, WK_SOCKET_CONNECT_PASS_MS);
        // EINTR and a pass with nothing ready (n is 0) both go round again; the system's own
        // time-out eventually makes the socket writable with an error pending.
        if (n < 0 && errno != EINTR)
            return -1;
        if (n > 0) {
            if (!connect_succeeded(socket))
                return -1;
            rc = 0;
        }
    }
    // The reads and writes that follow expect a blocking socket and bound their waits through poll
    // instead.
    return set_blocking(socket, true) ? 0 : -1;
}

int wk_socket_set_options(int sendMinimum, int socket, int receiveMinimum)
{
    int on = 1;
    if (setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0) {
        wk_log_message(WK_LOG_ERROR, "Error %s setting SO_KEEPALIVE", SystemError(errno).text);
        return WK_SYSTEM;
    }
    int st = raise_buffer(socket, SO_SNDBUF, "SO_SNDBUF", sendMinimum);
    if (st)
        return st;
    return raise_buffer(socket, SO_RCVBUF, "SO_RCVBUF", receiveMinimum);
}

int wk_socket_wait(int timeoutMs, WkPollEntry *entry)
{
    // Without an entry, or with no socket or no read or write interest, the call only sleeps and
    // reports a time-out (0).
    if (!entry) {
        wk_sleep_ms(timeoutMs);
        return 0;
    }
    entry->revents = 0;
    if (entry->socket < 0 || (entry->events & (WK_POLL_READ | WK_POLL_WRITE)) == 0) {
        wk_sleep_ms(timeoutMs);
        return 0;
    }
    pollfd p{entry->socket, 0, 0};
    if (entry->events & WK_POLL_READ)
        p.events |= POLLIN;
    if (entry->events & WK_POLL_WRITE)
        p.events |= POLLOUT;
    int n = poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
    if (n <= 0)
        return n;
    // An error or a hang-up makes a socket readable and writable, as select() has it:
    // the next receive or send reports what happened.
    const short broken = POLLERR | POLLHUP | POLLNVAL;
    if ((entry->events & WK_POLL_READ) && (p.revents & (POLLIN | broken)))
        entry->revents |= WK_POLL_READ;
    if ((entry->events & WK_POLL_WRITE) && (p.revents & (POLLOUT | broken)))
        entry->revents |= WK_POLL_WRITE;
    return n;
}

int wk_socket_read(int timeoutMs, int socket, void *buffer, int size)
{
    if (socket < 0 || !buffer || size <= 0)
        return -1;
    // The deadline bounds the whole read, including waits restarted after EINTR. Example:
    // timeoutMs 5000 and a signal after 3000 ms restart the wait with about 2000 ms left.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    int n;
    for (;;) {
        WkPollEntry entry{socket, WK_POLL_READ, 0};
        n = wk_socket_wait(timeoutMs < 0 ? -1 : remaining_ms(deadline), &entry);
        if (n >= 0)
            break;
        if (errno != EINTR && errno != EAGAIN)
            return -1;
    }
    // Time-out gives 0, the same value a closed peer gives through recv below, so the result alone
    // cannot tell them apart.
    if (n == 0)
        return 0;
    ssize_t got;
    do
        got = recv(socket, buffer, static_cast<size_t>(size), 0);
    while (got < 0 && errno == EINTR);
    if (got >= 0)
        return static_cast<int>(got);
    int error = errno;
    if (error != ECONNABORTED)
        wk_log_message(WK_LOG_WARNING, "Error %d reading %d bytes from socket %d: %s", error, size, socket,
                       SystemError(error).text);
    // errno is cleared after logging, so callers learn of the failure from -1 only.
    errno = 0;
    return -1;
}

int wk_socket_write_all(int socket, const void *data, int length)
{
    const char *bytes = static_cast<const char *>(data);
    int sent = 0;
    int error = 0;
    // A null buffer is accepted only with length 0; negative lengths and sockets fail with EINVAL.
    if (socket >= 0 && (bytes || length == 0) && length >= 0) {
        if (length == 0)
            return WK_OK;
        const int passMs = g_writePassMs.load();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_writeDeadlineMs.load());
        for (;;) {
            // Wait for room in the send buffer, then send without blocking, so
            // that a peer that stops reading cannot hold the writer past the deadline.
            WkPollEntry entry{socket, WK_POLL_WRITE, 0};
            // With the defaults and a peer that never reads, about 60 passes of 2000 ms run before
            // the deadline ends the write.
            int n = wk_socket_wait(passMs, &entry);
            if (n < 0 && errno != EINTR) {
                error = errno;
                break;
            }
            if (n > 0 && entry.revents) {
                // MSG_DONTWAIT keeps a send that finds too little room from blocking; MSG_NOSIGNAL
                // makes a closed peer give EPIPE instead of raising SIGPIPE.
                ssize_t done = send(socket, bytes + sent, static_cast<size_t>(length - sent),
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
                // EAGAIN, EWOULDBLOCK and EINTR go round again; a return of 0 ends the write with
                // error 0, any other error with errno.
                if (done < 1 && !(done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))) {
                    error = done < 0 ? errno : 0;
                    break;
                }
                if (done > 0)
                    sent += static_cast<int>(done);
                if (sent == length)
                    return WK_OK;
            }
            // Checked after each pass, so a write can run past the deadline by up to one pass.
            if (std::chrono::steady_clock::now() >= deadline) {
                error = ETIMEDOUT;
                break;
            }
        }
    } else {
        error = EINVAL;
    }
    wk_log_message(WK_LOG_ERROR, "Error %d (%s) writing to socket %d. Sent %d bytes of %d", error,
                   SystemError(error).text, socket, sent, length);
    return WK_EXTERNAL;
}

void wk_socket_set_write_limits(int passMs, int deadlineMs)
{
    // Each value falls back on its own: (50, 0) gives 50 ms passes with the 120000 ms deadline.
    g_writePassMs.store(passMs > 0 ? passMs : kWritePassMs);
    g_writeDeadlineMs.store(deadlineMs > 0 ? deadlineMs : kWriteDeadlineMs);
}

void wk_socket_shutdown(int socket)
{
    if (socket >= 0)
        shutdown(socket, SHUT_RDWR);
}

void wk_socket_close(int socket)
{
    if (socket >= 0)
        close(socket);
}

int wk_get_local_host_name(char *buffer, int size)
{
    if (!buffer || size < 2)
        return -1;
    // gethostname may truncate without a terminator, so its name is taken only when a zero byte
    // lies in the buffer and the name is not empty.
    if (gethostname(buffer, static_cast<size_t>(size)) == 0 && memchr(buffer, '\0', size) && buffer[0])
        return 0;
    utsname names{};
    // strlen below size leaves room for the terminator that strcpy writes.
    if (uname(&names) == 0 && names.nodename[0] && static_cast<int>(strlen(names.nodename)) < size) {
        strcpy(buffer, names.nodename);
        return 0;
    }
    buffer[0] = '\0';
    return -1;
}
