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
int wk_socket_connect(const char *host, int port, int receiveMinimum);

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
