// Blocking IPv4 TCP client sockets: connect with keep-alive, a single-socket
// wait with a time-out, a timed receive and a write that insists on sending
// everything within 120 seconds; and the local host name sent as the HTTP
// host header.
#pragma once

#include <cstdint>

// One socket to wait on. events and revents: 1 readable, 2 writable.
struct WkPollEntry {
    int socket;
    uint16_t events;
    uint16_t revents; // cleared on entry to wk_socket_wait
};

enum { WK_POLL_READ = 1, WK_POLL_WRITE = 2 };

// Connected socket, or -1. A dotted IPv4 host is used as it is; a name is
// resolved to its first IPv4 address. receiveMinimum 0 leaves SO_RCVBUF alone.
// The same as wk_socket_resolve, wk_socket_open and wk_socket_connect_opened
// in a row, with nothing to stop the connect but the system's own time-out.
int wk_socket_connect(const char *host, int port, int receiveMinimum);

// The three steps of wk_socket_connect, for a caller that must be able to
// cancel a connect in progress: it opens the socket, makes it known to the
// threads that may cancel (which then shut it down), and only then connects.

// An IPv4 address and port, both in network byte order.
struct WkSocketAddress {
    uint32_t address;
    uint16_t port;
};

// A dotted IPv4 host is used as it is, a name is resolved to its first IPv4
// address (a failure logs the warning "gethostbyname failed: %s"). 0, or -1
// for a missing host, a port outside 1 to 65535 or a failed resolution.
int wk_socket_resolve(const char *host, int port, WkSocketAddress *out);

// A new IPv4 stream socket, not connected, with SO_KEEPALIVE on and SO_RCVBUF
// raised to receiveMinimum; -1 after an ERROR line.
int wk_socket_open(int receiveMinimum);

// Connects a socket from wk_socket_open, within the system's own connection
// time-out. The connect does not block: it is waited for in passes of at most
// WK_SOCKET_CONNECT_PASS_MS. Shutting the socket down from another thread
// ends the wait at once; stop(user), when given, is asked after every pass and
// ends the wait when it returns true. A connected socket is left in blocking
// mode. 0 when connected, -1 otherwise (refused, timed out, shut down or
// stopped; not logged); the caller closes the socket either way.
enum { WK_SOCKET_CONNECT_PASS_MS = 200 };
int wk_socket_connect_opened(int socket, const WkSocketAddress *address, bool (*stop)(void *user), void *user);

// SO_KEEPALIVE on; SO_SNDBUF and SO_RCVBUF raised to the minimums (0 = leave),
// never lowered. 0, or 7 after an ERROR line.
int wk_socket_set_options(int sendMinimum, int socket, int receiveMinimum);

// Number of ready sockets (> 0), 0 on time-out, < 0 on failure.
// timeoutMs -1 waits without limit.
int wk_socket_wait(int timeoutMs, WkPollEntry *entry);

// Bytes received; 0 on time-out or when the peer closed; -1 on failure.
int wk_socket_read(int timeoutMs, int socket, void *buffer, int size);

// 0 when every byte was sent, otherwise 4 after an ERROR line. Each pass waits
// at most 2000 ms; the whole write gives up after 120 seconds.
int wk_socket_write_all(int socket, const void *data, int length);
// Shortens the pass and the deadline of wk_socket_write_all, so that tests need
// not wait two minutes; 0 or less restores the default of each.
void wk_socket_set_write_limits(int passMs, int deadlineMs);

// Stops sending and receiving (both directions); wakes a thread blocked on it.
void wk_socket_shutdown(int socket);
void wk_socket_close(int socket);

// 0, or -1 when no name can be had.
int wk_get_local_host_name(char *buffer, int size);
