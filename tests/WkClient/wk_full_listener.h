// A peer on 127.0.0.1 that lets a connect hang: a listener that never
// accepts, its queue filled. The system then drops every further connection
// attempt, so a new connect stays in progress (SYN sent, never answered) until
// the system's own connect time-out, about two minutes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class WkFullListener {
public:
    WkFullListener()
    {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            listen(m_listen, 0) != 0 || getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // Connect fillers until one stays unanswered: the queue is full then.
        for (int i = 0; i < 16 && !m_full; ++i) {
            int sock = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (sock < 0)
                return;
            m_fillers.push_back(sock);
            if (connect(sock, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
                continue;
            pollfd p{sock, POLLOUT, 0};
            m_full = poll(&p, 1, 500) == 0;
        }
        m_baseline = hanging_connects();
    }
    ~WkFullListener()
    {
        for (int sock : m_fillers)
            close(sock);
        if (m_listen >= 0)
            close(m_listen);
    }
    WkFullListener(const WkFullListener &) = delete;
    WkFullListener &operator=(const WkFullListener &) = delete;

    bool full() const { return m_full; }
    int port() const { return m_port; }

    // Connections to the listener whose SYN is still unanswered (from
    // /proc/net/tcp), the filler that found the queue full included.
    int hanging_connects() const
    {
        char remote[32];
        snprintf(remote, sizeof remote, "0100007F:%04X", m_port);
        std::ifstream table("/proc/net/tcp");
        std::string line;
        std::getline(table, line); // the column titles
        int n = 0;
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, peer, state;
            fields >> slot >> local >> peer >> state;
            n += peer == remote && state == "02"; // SYN_SENT
        }
        return n;
    }

    // Waits until one more connect hangs than when the queue was filled: a
    // connect of the test has started and got stuck.
    bool wait_for_hanging_connect(std::chrono::milliseconds timeout) const
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (hanging_connects() <= m_baseline) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    int m_listen = -1;
    int m_port = 0;
    bool m_full = false;
    int m_baseline = 0;
    std::vector<int> m_fillers;
};
