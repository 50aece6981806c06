// The HTTP/1.1 side of amsim: a listening socket on a loopback address, one
// thread per connection (their number capped), requests framed by
// AmsHttpParser and answered by the handler in order, keep-alive connections,
// and streaming answers that stay open with keep-alives.
//
// A request that is malformed, too large or too slow (its bytes must all
// arrive within the read time-out) is answered with an error document built
// by the error-answer callback and the connection is closed; other
// connections never wait for it. Every answer carries Content-Type and
// Content-Length.
//
// No client can keep the others out:
// - a new connection must send its first request within the read time-out;
// - at the connection cap, a newcomer takes the place of the connection that
//   has been idle longest (one that never sent a request first); only when
//   none is idle is it refused with 503;
// - after a refusal the server stops writing but reads and discards what the
//   client still sends for a short while before closing, so that the client
//   reads the refusal instead of a connection reset.
#pragma once

#include "AmsHttpParser.h"
#include "AmsStream.h"

#include <poll.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

struct AmsHttpResponse {
    int status = 200;
    std::string contentType = "text/xml";
    std::string body;
    // An answer written as it is produced (body is then empty): called twice
    // with the same data, once to count its bytes for Content-Length and once
    // to write them, so that no answer is ever held whole.
    std::function<void(const std::function<void(std::string_view)> &emit)> produce;
    std::vector<std::pair<std::string, std::string>> headers; // further header lines
    bool close = false;                                       // close after this answer
    // A streaming answer: after the body (if any) the connection writes the
    // stream's messages, and keep-alives while it is quiet, until the stream
    // or the connection ends; then onStreamEnd runs.
    std::shared_ptr<AmsStream> stream;
    std::function<void()> onStreamEnd;
    // Faults: wait before answering; write only this many bytes and close.
    int delayMs = 0;
    long long dropAfterBytes = -1;
};

struct AmsHttpLimits {
    int readTimeoutMs = 10000;  // a request's bytes (and a new connection's first byte) must arrive within this
    int idleTimeoutMs = 120000; // an idle keep-alive connection is closed after this
    int sendTimeoutMs = 10000;  // a client that reads nothing for this long is dropped
    int maxConnections = 64;
    size_t maxHeaderBytes = 65536;
    size_t maxBodyBytes = 4194304;
    int keepAliveMs = 10000;         // interval of keep-alives on a quiet stream
    bool keepAliveEmptyBody = false; // empty body with type "keep-alive" instead of "<keep_alive/>"
    int lingerMs = 2000;             // after a refusal, what the client sends is discarded this long
    size_t maxLingering = 256;       // connections discarding at once; more are closed at once
};

class AmsHttpServer {
public:
    using Handler = std::function<AmsHttpResponse(const AmsHttpRequest &)>;
    // Builds the answer to a request refused before it reached the handler.
    using ErrorAnswer = std::function<AmsHttpResponse(int httpStatus, int wkStatus,
                                                      const std::string &detail)>;

    AmsHttpServer(AmsHttpLimits limits, Handler handler, ErrorAnswer errorAnswer);
    ~AmsHttpServer();
    AmsHttpServer(const AmsHttpServer &) = delete;
    AmsHttpServer &operator=(const AmsHttpServer &) = delete;

    // Binds address:port (0 picks a free port) and starts accepting. Throws
    // AmsError on failure.
    void start(const std::string &address, int port);
    int port() const { return m_port; }
    // Stops accepting, wakes every connection and joins every thread.
    void stop();
    int openConnections() const;
    // Waits until at most that many connections are open. False on time-out.
    bool waitForOpenConnections(int atMost, int timeoutMs) const;
    // Waits until at least that many connections wait for a request. False on time-out.
    bool waitForIdleConnections(int atLeast, int timeoutMs) const;
    // Idle connections closed to make room for a newcomer at the cap.
    long long evictedConnections() const;

    static std::string statusLine(int status);

private:
    struct Connection {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
        // Under m_connectionsMutex: waiting for the first byte of a request
        // (not in a request, not answering, not streaming) since idleSinceMs.
        bool idle = true;
        bool servedRequest = false;
        bool evicted = false;
        int64_t idleSinceMs = 0;
    };
    struct Lingering {
        int fd;
        int64_t untilMs;
    };

    void acceptLoop();
    // Closes the longest idle connection to make room; false when none is idle.
    bool evictIdle();
    int countOpen() const; // under m_connectionsMutex
    // Marks the connection idle or busy; false when it has been evicted.
    bool setIdle(Connection *connection, bool idle);
    // Hands a refused connection to the accept thread, which discards what
    // the client still sends and closes it after lingerMs.
    void linger(int fd);
    void serviceLingering(const std::vector<pollfd> &fds, size_t first);
    void serve(Connection *connection);
    // budget: bytes still to be written before the connection is cut (< 0: no limit).
    bool answer(int fd, const AmsHttpResponse &response, long long *budget);
    bool serveStream(int fd, AmsStream &stream, long long *budget);
    bool sendAll(int fd, const char *data, size_t length);
    bool sendLimited(int fd, const std::string &data, long long *budget);
    bool waitUnlessStopping(int ms);
    void reap(bool all);
    void refuse(int fd, int httpStatus, int wkStatus, const std::string &detail);
    int64_t m_evicted = 0; // under m_connectionsMutex

    const AmsHttpLimits m_limits;
    const Handler m_handler;
    const ErrorAnswer m_errorAnswer;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    int m_port = 0;
    std::thread m_acceptThread;
    std::atomic<bool> m_stopping{false};
    std::mutex m_stopMutex;
    std::condition_variable m_stopCv;
    mutable std::mutex m_connectionsMutex;
    mutable std::condition_variable m_connectionsChanged;
    std::list<std::unique_ptr<Connection>> m_connections;
    std::mutex m_lingerMutex;
    std::vector<Lingering> m_lingering;
};
