/*
 * A thread-per-connection HTTP/1.1 server. start binds and launches the accept thread, which polls
 * the listening socket, an eventfd used for wake-ups, and the lingering sockets; each accepted
 * socket gets a Connection record in m_connections and a thread running serve, which parses
 * requests, calls the handler, and writes answers or a stream. m_connectionsMutex guards the
 * records and their fd, idle, done, evicted and servedRequest flags, and reap on the accept thread
 * joins finished threads. Refused sockets pass to a lingering list drained by the accept thread
 * until the client closes or time runs out. stop, also run by the destructor, wakes and joins
 * every thread.
 */
#include "AmsHttpServer.h"

#include "AmsError.h"
#include "wk_status.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// The monotonic clock keeps deadlines unaffected by changes to the wall clock.
int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void nameThread(const char *name) { pthread_setname_np(pthread_self(), name); }

} // namespace

AmsHttpServer::AmsHttpServer(AmsHttpLimits limits, Handler handler, ErrorAnswer errorAnswer)
    : m_limits(limits), m_handler(std::move(handler)), m_errorAnswer(std::move(errorAnswer))
{
}

AmsHttpServer::~AmsHttpServer() { stop(); }

// Unknown codes get the reason "Error", so 418 gives "HTTP/1.1 418 Error".
std::string AmsHttpServer::statusLine(int status)
{
    const char *reason = "Error";
    switch (status) {
    case 200: reason = "OK"; break;
    case 400: reason = "Bad Request"; break;
    case 401: reason = "Unauthorized"; break;
    case 403: reason = "Forbidden"; break;
    case 404: reason = "Not Found"; break;
    case 405: reason = "Method Not Allowed"; break;
    case 408: reason = "Request Timeout"; break;
    case 409: reason = "Conflict"; break;
    case 413: reason = "Payload Too Large"; break;
    case 431: reason = "Request Header Fields Too Large"; break;
    case 500: reason = "Internal Server Error"; break;
    case 503: reason = "Service Unavailable"; break;
    default: break;
    }
    return "HTTP/1.1 " + std::to_string(status) + " " + reason;
}

void AmsHttpServer::start(const std::string &address, int port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (port < 0 || port > 65535 || inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1)
        throw AmsError(WK_BAD_PARAMETER, "bad listening address " + address + ":" + std::to_string(port));
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        throw AmsError(WK_SYSTEM, std::string("socket: ") + strerror(errno));
    int one = 1;
    // Lets a restarted server bind while old connections are still in TIME_WAIT.
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        listen(m_listenFd, 128) != 0) {
        std::string reason = strerror(errno);
        ::close(m_listenFd);
        m_listenFd = -1;
        throw AmsError(WK_SYSTEM, "cannot listen on " + address + ":" + std::to_string(port) + ": " +
                                      reason);
    }
    socklen_t length = sizeof addr;
    // Reading the bound address back gives the kernel-chosen port when port 0 was asked for.
    getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&addr), &length);
    m_port = ntohs(addr.sin_port);
    // Non-blocking, so the draining read in acceptLoop never blocks.
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        throw AmsError(WK_SYSTEM, "eventfd failed");
    }
    // Reset before the thread starts, so a server that was stopped can be started again.
    m_stopping = false;
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

void AmsHttpServer::stop()
{
    // A server that was never started, or is already stopped, has m_listenFd at -1, so a repeated
    // call does nothing.
    if (m_listenFd < 0)
        return;
    {
        // Set under m_stopMutex so a thread in waitUnlessStopping cannot miss the notify between
        // its check and its wait.
        std::lock_guard lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopCv.notify_all();
    uint64_t one = 1;
    ssize_t written = write(m_wakeFd, &one, sizeof one);
    (void)written;
    // The accept thread is joined first so that no connection is added after the loop below.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    {
        // Wakes every connection thread blocked in poll, recv or send.
        std::lock_guard lock(m_connectionsMutex);
        // fd is read under the mutex because serve sets it to -1 when it closes the socket or
        // hands it to the lingering list.
        for (auto &connection : m_connections)
            if (connection->fd >= 0)
                shutdown(connection->fd, SHUT_RDWR);
    }
    // After the shutdowns every thread ends soon, and reap(true) joins them all.
    reap(true);
    {
        std::lock_guard lock(m_lingerMutex);
        for (const Lingering &lingering : m_lingering)
            ::close(lingering.fd);
        m_lingering.clear();
    }
    ::close(m_listenFd);
    ::close(m_wakeFd);
    m_listenFd = m_wakeFd = -1;
}

// The caller holds m_connectionsMutex; evicted connections no longer count even though their
// threads may still be ending.
int AmsHttpServer::countOpen() const
{
    int count = 0;
    for (const auto &connection : m_connections)
        count += connection->done || connection->evicted ? 0 : 1;
    return count;
}

int AmsHttpServer::openConnections() const
{
    std::lock_guard lock(m_connectionsMutex);
    return countOpen();
}

bool AmsHttpServer::waitForOpenConnections(int atMost, int timeoutMs) const
{
    std::unique_lock lock(m_connectionsMutex);
    // m_connectionsChanged is notified when a connection is added, becomes idle or finishes; the
    // result says whether the condition held before the time-out.
    return m_connectionsChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                         [&] { return countOpen() <= atMost; });
}

bool AmsHttpServer::waitForIdleConnections(int atLeast, int timeoutMs) const
{
    std::unique_lock lock(m_connectionsMutex);
    return m_connectionsChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        int idle = 0;
        for (const auto &connection : m_connections)
            idle += !connection->done && !connection->evicted && connection->idle ? 1 : 0;
        return idle >= atLeast;
    });
}

long long AmsHttpServer::evictedConnections() const
{
    std::lock_guard lock(m_connectionsMutex);
    return m_evicted;
}

bool AmsHttpServer::evictIdle()
{
    // Under m_connectionsMutex. A connection that never sent a request goes
    // before a keep-alive connection between requests; the longest idle first.
    Connection *victim = nullptr;
    for (const auto &connection : m_connections) {
        if (connection->done || connection->evicted || !connection->idle || connection->fd < 0)
            continue;
        int pending = 0;
        if (ioctl(connection->fd, FIONREAD, &pending) == 0 && pending > 0)
            continue; // a request is arriving: not idle after all
        // For example, with A served and idle since 100 and B never served and idle since 500, B
        // is chosen; between two of the same kind, the smaller idleSinceMs wins.
        if (!victim || (victim->servedRequest && !connection->servedRequest) ||
            (victim->servedRequest == connection->servedRequest && connection->idleSinceMs < victim->idleSinceMs))
            victim = connection.get();
    }
    if (!victim)
        return false;
    // Set under the mutex so the victim's setIdle returns false and its serve loop ends; it stops
    // counting in countOpen at once, which leaves room for the new client.
    victim->evicted = true;
    shutdown(victim->fd, SHUT_RDWR); // wakes its thread, which closes it
    ++m_evicted;
    return true;
}

// Returns false once the connection is evicted. idleSinceMs is set only on the change to idle, so
// repeated calls keep the first time, and waiters are notified only on that change.
bool AmsHttpServer::setIdle(Connection *connection, bool idle)
{
    bool nowIdle = false;
    {
        std::lock_guard lock(m_connectionsMutex);
        if (connection->evicted)
            return false;
        nowIdle = idle && !connection->idle;
        if (nowIdle)
            connection->idleSinceMs = steadyMs();
        connection->idle = idle;
    }
    if (nowIdle)
        m_connectionsChanged.notify_all();
    return true;
}

void AmsHttpServer::linger(int fd)
{
    // Half-closing sends the refusal and an end of stream while the client's remaining input is
    // still read and dropped, since closing a socket with unread input would reset the connection
    // and could discard the answer before the client reads it.
    shutdown(fd, SHUT_WR);
    {
        std::lock_guard lock(m_lingerMutex);
        // When the list is full the socket is closed at once.
        if (m_lingering.size() >= m_limits.maxLingering) {
            ::close(fd);
            return;
        }
        m_lingering.push_back({fd, steadyMs() + m_limits.lingerMs});
    }
    uint64_t one = 1;
    ssize_t written = write(m_wakeFd, &one, sizeof one); // the accept thread polls it from now on
    (void)written;
}

// fds comes from acceptLoop, built in the same turn from m_lingering starting at index first.
void AmsHttpServer::serviceLingering(const std::vector<pollfd> &fds, size_t first)
{
    // Only this thread closes lingering sockets, so every descriptor polled
    // is still in the list.
    std::vector<int> finished;
    char scratch[65536];
    for (size_t i = first; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        // At most 1 MB per socket and turn, so that a fast sender cannot
        // keep this thread from accepting.
        for (int turn = 0; turn < 16; ++turn) {
            ssize_t got = recv(fds[i].fd, scratch, sizeof scratch, MSG_DONTWAIT);
            if (got > 0)
                continue;
            // A return of 0 or a hard error ends lingering for that socket; EAGAIN only means it
            // is drained for now.
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                finished.push_back(fds[i].fd); // the client has closed its side
            break;
        }
    }
    const int64_t now = steadyMs();
    std::lock_guard lock(m_lingerMutex);
    for (auto it = m_lingering.begin(); it != m_lingering.end();) {
        // Closed at its deadline or once its client has closed; the others are polled again next
        // turn.
        if (now >= it->untilMs || std::find(finished.begin(), finished.end(), it->fd) != finished.end()) {
            ::close(it->fd);
            it = m_lingering.erase(it);
        } else {
            ++it;
        }
    }
}

void AmsHttpServer::reap(bool all)
{
    // Records are moved out under the lock and joined after it is released, because a finishing
    // thread takes m_connectionsMutex at the end of serve and joining under the lock would
    // deadlock.
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard lock(m_connectionsMutex);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if (all || (*it)->done) {
                finished.push_back(std::move(*it));
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto &connection : finished)
        if (connection->thread.joinable())
            connection->thread.join();
}

void AmsHttpServer::acceptLoop()
{
    nameThread("amsim-accept");
    std::vector<pollfd> fds;
    while (!m_stopping) {
        // Each turn fds is rebuilt: index 0 is the listening socket, 1 the eventfd, and 2 onward
        // the lingering sockets.
        fds.assign({{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}});
        int timeout = 1000;
        {
            const int64_t now = steadyMs();
            std::lock_guard lock(m_lingerMutex);
            for (const Lingering &lingering : m_lingering) {
                fds.push_back({lingering.fd, POLLIN, 0});
                // The wait is at most one second, shortened to the nearest linger deadline: 250 ms
                // away gives 250, a deadline already past gives 0.
                timeout = static_cast<int>(std::clamp<int64_t>(lingering.untilMs - now, 0, timeout));
            }
        }
        int ready = poll(fds.data(), fds.size(), timeout);
        // Reaped every turn so finished threads are joined within about a second.
        reap(false);
        if (m_stopping)
            break;
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            uint64_t count = 0;
            // Reading resets the eventfd counter so the next poll does not return at once.
            ssize_t got = read(m_wakeFd, &count, sizeof count);
            (void)got;
        }
        // Run even after a time-out so expired lingering sockets are closed.
        serviceLingering(fds, 2);
        if (ready <= 0 || !(fds[0].revents & POLLIN))
            continue;
        int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Without a send time-out a client that stops reading could block its thread for ever;
        // 2500 ms becomes {2, 500000}.
        timeval sendTimeout{m_limits.sendTimeoutMs / 1000, (m_limits.sendTimeoutMs % 1000) * 1000};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::unique_lock lock(m_connectionsMutex);
        // At the limit an idle connection is evicted to make room; if none can go, the refusal is
        // sent after unlocking so a slow send does not hold the mutex.
        if (countOpen() >= m_limits.maxConnections && !evictIdle()) {
            lock.unlock();
            refuse(fd, 503, WK_TOO_MANY_ENTRIES,
                   "too many connections (" + std::to_string(m_limits.maxConnections) + ")");
            linger(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->idleSinceMs = steadyMs();
        Connection *raw = connection.get();
        m_connections.push_back(std::move(connection));
        // raw stays valid for the thread's life because only reap removes a record, and it joins
        // the thread first.
        raw->thread = std::thread([this, raw] { serve(raw); });
        lock.unlock();
        m_connectionsChanged.notify_all();
    }
}

bool AmsHttpServer::waitUnlessStopping(int ms)
{
    std::unique_lock lock(m_stopMutex);
    // Returns true if the whole delay passed and false as soon as stop begins.
    return !m_stopCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping.load(); });
}

bool AmsHttpServer::sendAll(int fd, const char *data, size_t length)
{
    while (length > 0) {
        // MSG_NOSIGNAL makes a closed peer give EPIPE instead of SIGPIPE; a send time-out or error
        // returns false.
        ssize_t sent = send(fd, data, length, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

bool AmsHttpServer::sendLimited(int fd, const std::string &data, long long *budget)
{
    // A negative budget means no limit.
    if (*budget < 0)
        return sendAll(fd, data.data(), data.size());
    // The connection ends as soon as the budget is spent.
    size_t count = std::min(static_cast<size_t>(*budget), data.size());
    *budget -= static_cast<long long>(count);
    // A budget of 10 with 25 bytes sends 10 and returns false; a budget of 30 sends all 25 and
    // leaves 5; a budget of exactly 25 sends all and still returns false, since it is now spent.
    return sendAll(fd, data.data(), count) && count == data.size() && *budget > 0;
}

bool AmsHttpServer::answer(int fd, const AmsHttpResponse &response, long long *budget)
{
    size_t length = response.body.size();
    if (response.produce)
        response.produce([&length](std::string_view part) { length += part.size(); });
    std::string head = statusLine(response.status) + "\r\nContent-Type: " + response.contentType +
                       "\r\nContent-Length: " + std::to_string(length) + "\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    if (response.close)
        head += "Connection: close\r\n";
    head += "\r\n";
    if (!response.produce)
        return sendLimited(fd, head, budget) && sendLimited(fd, response.body, budget);
    // Written in pieces of 64 KB while it is produced.
    constexpr size_t kPiece = 65536;
    bool sent = sendLimited(fd, head, budget);
    std::string pending;
    // After a failed send the remaining parts are ignored, but produce still runs to its end.
    response.produce([&](std::string_view part) {
        if (!sent)
            return;
        pending.append(part);
        if (pending.size() >= kPiece) {
            sent = sendLimited(fd, pending, budget);
            pending.clear();
        }
    });
    return sent && (pending.empty() || sendLimited(fd, pending, budget));
}

void AmsHttpServer::refuse(int fd, int httpStatus, int wkStatus, const std::string &detail)
{
    // Every refusal closes the connection and is sent without a byte budget.
    AmsHttpResponse response = m_errorAnswer(httpStatus, wkStatus, detail);
    response.close = true;
    long long unlimited = -1;
    answer(fd, response, &unlimited);
}

bool AmsHttpServer::serveStream(int fd, AmsStream &stream, long long *budget)
{
    // Each queued message goes out as a complete HTTP response on the same connection, with a
    // keep-alive response in between; the function returns false on every path, so the connection
    // always closes when the stream ends.
    const std::string keepAlive =
        m_limits.keepAliveEmptyBody
            ? "HTTP/1.1 200 OK\r\nContent-Type: text/keep-alive\r\nContent-Length: 0\r\n\r\n"
            : "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 13\r\n\r\n<keep_alive/>";
    int64_t nextKeepAlive = steadyMs() + m_limits.keepAliveMs;
    char scratch[4096];
    while (!m_stopping) {
        // Closing follows the last push, so a stream seen closed before taking
        // still hands over everything queued (the "SHUTTING" notice included).
        const bool closed = stream.closed();
        for (const AmsStreamMessage &message : stream.take()) {
            AmsHttpResponse response;
            response.contentType = message.contentType;
            response.body = message.body;
            if (!answer(fd, response, budget) || message.closeAfter)
                return false;
        }
        if (closed)
            return false;
        // Waits on the client socket and the stream's wakeFd until the next keep-alive is due;
        // messages sent in between do not postpone it.
        int timeout = static_cast<int>(std::max<int64_t>(0, nextKeepAlive - steadyMs()));
        pollfd fds[2] = {{fd, POLLIN, 0}, {stream.wakeFd(), POLLIN, 0}};
        int ready = poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            // A streaming client sends nothing more; anything it sends is ignored.
            ssize_t got = recv(fd, scratch, sizeof scratch, 0);
            // 0 means the client closed its side.
            if (got <= 0)
                return false;
        }
        if (steadyMs() >= nextKeepAlive) {
            if (!sendLimited(fd, keepAlive, budget))
                return false;
            nextKeepAlive = steadyMs() + m_limits.keepAliveMs;
        }
    }
    return false;
}

void AmsHttpServer::serve(Connection *connection)
{
    nameThread("amsim-conn");
    const int fd = connection->fd;
    AmsHttpParser parser(m_limits.maxHeaderBytes, m_limits.maxBodyBytes);
    std::vector<char> buffer(16384);
    // The first request must begin within the read time-out of the accept,
    // and every request must be complete within it of its first byte.
    int64_t requestStart = steadyMs();
    bool servedRequest = false;
    bool open = true;
    bool lingering = false; // the socket went to the accept thread after a refusal
    // fd is set to -1 under the lock before linger, so stop and evictIdle no longer shut it down;
    // from then on the accept thread owns the socket.
    auto refuseAndLinger = [&](int status, int wkStatus, const std::string &detail) {
        refuse(fd, status, wkStatus, detail);
        {
            std::lock_guard lock(m_connectionsMutex);
            connection->fd = -1; // from here on the descriptor belongs to the lingering list
        }
        linger(fd);
        lingering = true;
    };
    while (open && !m_stopping) {
        // Between requests, or before the first one, the connection is marked idle during the poll
        // so evictIdle may choose it.
        const bool waiting = !parser.inProgress();
        int timeout = m_limits.idleTimeoutMs;
        // Once a request has been served, the idle time-out applies between requests; otherwise
        // the remaining read time counts from requestStart, so a read time-out of 5000 with a
        // request begun 3200 ms ago gives 1800.
        if (parser.inProgress() || !servedRequest)
            timeout = static_cast<int>(
                std::max<int64_t>(0, m_limits.readTimeoutMs - (steadyMs() - requestStart)));
        if (waiting && !setIdle(connection, true))
            break;
        pollfd pfd{fd, POLLIN, 0};
        int ready = poll(&pfd, 1, timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        if (waiting && !setIdle(connection, false))
            break; // evicted to make room for another client
        if (ready == 0 && parser.inProgress()) {
            refuseAndLinger(408, WK_TIMEOUT,
                            "request not complete within " + std::to_string(m_limits.readTimeoutMs) + " ms");
            break;
        }
        // A poll error, or a time-out with no request begun, closes the connection without an
        // answer.
        if (ready <= 0)
            break; // idle too long, or no first request: closed without a word
        ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
        if (got <= 0)
            break;
        size_t offset = 0;
        auto have = static_cast<size_t>(got);
        // One recv may hold several pipelined requests; feed stops after each, so they are
        // answered in order.
        while (open && offset < have) {
            if (!parser.inProgress())
                requestStart = steadyMs();
            offset += parser.feed(buffer.data() + offset, have - offset);
            if (parser.error() != AmsHttpParser::Error::None) {
                // A body too large gives 413, a header block too large gives 431, and anything
                // else gives 400.
                int status = parser.error() == AmsHttpParser::Error::BodyTooLarge      ? 413
                             : parser.error() == AmsHttpParser::Error::HeaderTooLarge ? 431
                                                                                       : 400;
                refuseAndLinger(status, WK_BAD_PARAMETER, parser.errorText());
                open = false;
                break;
            }
            if (!parser.hasRequest())
                break;
            AmsHttpRequest request = parser.take();
            if (!servedRequest) {
                servedRequest = true;
                std::lock_guard lock(m_connectionsMutex);
                connection->servedRequest = true;
            }
            AmsHttpResponse response = m_handler(request);
            // The handler's dropAfterBytes becomes the byte budget of this answer; a negative
            // value means no limit.
            long long budget = response.dropAfterBytes;
            // The delay comes before the answer, and stop cuts it short and closes the connection.
            if (response.delayMs > 0 && !waitUnlessStopping(response.delayMs))
                open = false;
            else if (response.stream)
                open = serveStream(fd, *response.stream, &budget);
            else if (!answer(fd, response, &budget) || response.close || !request.keepAlive)
                open = false;
            // Called after the stream ends, whether it ended on its own or the client left.
            if (response.stream && response.onStreamEnd)
                response.onStreamEnd();
        }
    }
    {
        std::lock_guard lock(m_connectionsMutex);
        // The descriptor is closed under the lock so that stop's shutdown loop never touches a
        // closed, possibly reused, descriptor; a lingering socket is left for the accept thread to
        // close.
        if (!lingering)
            ::close(fd);
        connection->fd = -1;
        // done lets reap join this thread.
        connection->done = true;
    }
    m_connectionsChanged.notify_all();
}
