// A scripted HTTP peer on 127.0.0.1 for the client tests.
//
// Every accepted connection plays one script: read the client's request, send
// bytes (at once or one byte at a time), hold the connection silent, close. The
// n-th connection plays the n-th script; connections beyond the list play the
// last one. Everything a connection received is recorded.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct WkScriptStep {
    enum Kind { ReadRequest, Send, SendSlowly, Hold, Close };
    Kind kind;
    std::string bytes;
};

using WkScript = std::vector<WkScriptStep>;

namespace wk_script {
inline WkScriptStep read_request() { return {WkScriptStep::ReadRequest, {}}; }
inline WkScriptStep send(std::string bytes) { return {WkScriptStep::Send, std::move(bytes)}; }
inline WkScriptStep send_slowly(std::string bytes) { return {WkScriptStep::SendSlowly, std::move(bytes)}; }
// Stays silent until the client closes or the server stops.
inline WkScriptStep hold() { return {WkScriptStep::Hold, {}}; }
inline WkScriptStep close() { return {WkScriptStep::Close, {}}; }

// "HTTP/1.1 <status>\r\nContent-Type: <type>\r\nContent-Length: <n>\r\n\r\n<body>"
std::string answer(const std::string &body, const std::string &status = "200 OK",
                   const std::string &contentType = "text/xml");
// The common exchange: read the request, send the answer, close.
WkScript answer_script(const std::string &body, const std::string &status = "200 OK",
                       const std::string &contentType = "text/xml");
} // namespace wk_script

class WkScriptServer {
public:
    explicit WkScriptServer(std::vector<WkScript> scripts);
    ~WkScriptServer();
    WkScriptServer(const WkScriptServer &) = delete;
    WkScriptServer &operator=(const WkScriptServer &) = delete;

    int port() const { return m_port; }
    int connections() const;
    // The requests read so far, in order (one per ReadRequest step).
    std::vector<std::string> requests() const;
    bool wait_requests(size_t count, std::chrono::milliseconds timeout) const;
    bool wait_connections(int count, std::chrono::milliseconds timeout) const;
    // Waits until every connection so far has played its script and closed.
    bool wait_idle(std::chrono::milliseconds timeout) const;

private:
    void accept_loop();
    void play(int connection, int socket);
    bool read_request(int socket, std::string *request);
    bool wait_readable(int socket);

    std::vector<WkScript> m_scripts;
    int m_listen = -1;
    int m_wake[2] = {-1, -1}; // written once at stop: wakes every poll
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    int m_connections = 0;
    std::vector<std::string> m_requests;
    struct Player {
        std::thread thread;
        bool done = false; // under m_mutex
    };
    void reap_players();

    int m_active = 0; // connections still playing, under m_mutex
    std::list<Player> m_players; // only the acceptor (and the destructor) change the list
    std::thread m_acceptor;
};
