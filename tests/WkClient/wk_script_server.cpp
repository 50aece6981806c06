#include "wk_script_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace wk_script {

std::string answer(const std::string &body, const std::string &status, const std::string &contentType)
{
    // Content-Length counts the body's bytes, so a body of "<a/>" gives "Content-Length: 4".
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + contentType + "\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

WkScript answer_script(const std::string &body, const std::string &status, const std::string &contentType)
{
    // Steps play in this order, and the close step ends the script, so the socket is closed right
    // after the answer is sent.
    return {read_request(), send(answer(body, status, contentType)), close()};
}

} // namespace wk_script

WkScriptServer::WkScriptServer(std::vector<WkScript> scripts) : m_scripts(std::move(scripts))
{
    // The pipe must exist before the acceptor thread starts, because wait_readable polls its read
    // end.
    if (pipe(m_wake) != 0)
        throw std::runtime_error("pipe failed");
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The zeroed sin_port asks the kernel for a free port; getsockname below reads back the port
    // it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(m_listen, 64) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    // m_port is set before the acceptor thread exists, so port() needs no lock.
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { accept_loop(); });
}

WkScriptServer::~WkScriptServer()
{
    // m_stop is set before the wake byte is written, so any poll that wakes also sees the flag.
    m_stop = true;
    char one = 1;
    (void)!write(m_wake[1], &one, 1);
    m_acceptor.join();
    // Players are joined only after the acceptor has returned, because only the acceptor adds to
    // the list; a player in a Hold step ends because its poll now wakes.
    for (auto &player : m_players)
        player.thread.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

int WkScriptServer::connections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
}

std::vector<std::string> WkScriptServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

bool WkScriptServer::wait_requests(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // wait_for with a predicate returns the predicate's value: true once the count is reached,
    // false on timeout.
    return m_changed.wait_for(lock, timeout, [&] { return m_requests.size() >= count; });
}

bool WkScriptServer::wait_connections(int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_connections >= count; });
}

bool WkScriptServer::wait_idle(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // m_active counts accepted connections whose play has not returned; with none, this returns
    // true at once.
    return m_changed.wait_for(lock, timeout, [&] { return m_active == 0; });
}

// Joins the players that have finished, so that a long test does not keep a
// thread per connection.
void WkScriptServer::reap_players()
{
    for (auto it = m_players.begin(); it != m_players.end();) {
        bool done;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // done is written by the player thread under m_mutex, so it is read under the lock.
            done = it->done;
        }
        if (done) {
            it->thread.join();
            // std::list erase leaves the other Players in place, which matters because each
            // running thread holds a reference to its own Player.
            it = m_players.erase(it);
        } else {
            ++it;
        }
    }
}

bool WkScriptServer::wait_readable(int socket)
{
    pollfd fds[2] = {{socket, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    for (;;) {
        int n = poll(fds, 2, -1);
        if (n < 0 && errno == EINTR)
            continue;
        // Returns false on a poll error other than EINTR, when the wake pipe is readable, or once
        // m_stop is set. Otherwise the socket is the ready descriptor, which includes a hang-up
        // that recv then reports.
        return n > 0 && !(fds[1].revents & POLLIN) && !m_stop;
    }
}

void WkScriptServer::accept_loop()
{
    for (;;) {
        if (!wait_readable(m_listen))
            return;
        int socket = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept just loops back to waiting.
        if (socket < 0)
            continue;
        // Reaping before each new player keeps the list from growing with finished threads.
        reap_players();
        int connection;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // connection is the 0-based arrival index that picks the script in play.
            connection = m_connections++;
            ++m_active;
        }
        m_changed.notify_all();
        // The Player is placed in the list before its thread starts. Its node never moves, so the
        // lambda's reference stays valid until the reaper erases it after join.
        Player &player = m_players.emplace_back();
        player.thread = std::thread([this, connection, socket, &player] {
            play(connection, socket);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                player.done = true;
                --m_active;
            }
            m_changed.notify_all();
        });
    }
}

// Reads a header block and the body its Content-Length announces.
bool WkScriptServer::read_request(int socket, std::string *request)
{
    // headerEnd stays npos until the blank line is found; total is then the header bytes plus the
    // announced body length.
    size_t headerEnd = std::string::npos;
    size_t total = 0;
    char chunk[4096];
    for (;;) {
        if (headerEnd == std::string::npos) {
            headerEnd = request->find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                // For "GET / HTTP/1.1\r\n\r\n" the blank line starts at 14, so headerEnd becomes
                // 18, the full size.
                headerEnd += 4;
                size_t at = request->find("Content-Length: ");
                // Only a match before headerEnd counts, spelled exactly with one space; with no
                // such header the body length is 0. The 16 skips the "Content-Length: " text, so a
                // 40-byte header with length 5 gives total 45.
                size_t length = at != std::string::npos && at < headerEnd
                                    ? std::strtoul(request->c_str() + at + 16, nullptr, 10)
                                    : 0;
                total = headerEnd + length;
            }
        }
        if (headerEnd != std::string::npos && request->size() >= total)
            return true;
        if (!wait_readable(socket))
            return false;
        ssize_t n = recv(socket, chunk, sizeof chunk, 0);
        // 0 means the client closed and a negative value means a recv error; either one fails the
        // step.
        if (n <= 0)
            return false;
        request->append(chunk, static_cast<size_t>(n));
    }
}

void WkScriptServer::play(int connection, int socket)
{
    const WkScript &script =
        m_scripts.empty() ? WkScript{} : m_scripts[std::min<size_t>(connection, m_scripts.size() - 1)];
    for (const WkScriptStep &step : script) {
        // m_stop is checked between steps, so a stopping server starts no new step.
        if (m_stop)
            break;
        bool ok = true;
        switch (step.kind) {
        case WkScriptStep::ReadRequest: {
            std::string request;
            ok = read_request(socket, &request);
            if (ok) {
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_requests.push_back(request);
                }
                m_changed.notify_all();
            }
            break;
        }
        case WkScriptStep::Send:
            // A short send counts as failure; MSG_NOSIGNAL makes a send to a closed peer return an
            // error instead of raising SIGPIPE.
            ok = send(socket, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL) ==
                 static_cast<ssize_t>(step.bytes.size());
            break;
        case WkScriptStep::SendSlowly:
        {
            // One byte per segment, paced, so that the reader meets every split.
            int on = 1;
            // TCP_NODELAY turns off Nagle coalescing, so each byte leaves in its own segment.
            setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            for (char c : step.bytes) {
                if (send(socket, &c, 1, MSG_NOSIGNAL) != 1) {
                    ok = false;
                    break;
                }
                pollfd none{-1, 0, 0};
                // A poll on no descriptors serves as a 1 ms sleep between bytes.
                poll(&none, 0, 1);
            }
            break;
        }
        case WkScriptStep::Hold: {
            // Silent until the client closes (a read of 0) or the server stops.
            char sink[256];
            // Bytes the client sends while held are discarded and not recorded.
            while (wait_readable(socket) && recv(socket, sink, sizeof sink, 0) > 0) {
            }
            break;
        }
        case WkScriptStep::Close:
            // Close is treated as a stop, so the loop exits and the socket is closed below; any
            // steps after Close never play.
            ok = false;
            break;
        }
        if (!ok)
            break;
    }
    ::close(socket);
}
