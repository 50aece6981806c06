// bench_http_server [SECONDS]: a tiny HTTP/1.1 server on 127.0.0.1 for the
// client benchmark. Prints its port on the first line of standard output, then
// answers every request on a connection with a small XML body, until the
// client closes. Ends by itself after SECONDS (default 600).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

const std::string kBody = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ams version=\"5.24\"><ok/></ams>\n";

void serve(int sock)
{
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                               std::to_string(kBody.size()) + "\r\n\r\n" + kBody;
    std::string pending;
    char chunk[4096];
    for (;;) {
        pollfd p{sock, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0)
            break;
        ssize_t n = recv(sock, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        pending.append(chunk, static_cast<size_t>(n));
        // Requests without a body: one answer per header block.
        size_t end;
        while ((end = pending.find("\r\n\r\n")) != std::string::npos) {
            pending.erase(0, end + 4);
            if (send(sock, answer.data(), answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(answer.size()))
                goto done;
        }
    }
done:
    close(sock);
}

} // namespace

int main(int argc, char **argv)
{
    int seconds = argc > 1 ? atoi(argv[1]) : 600;
    if (seconds < 1)
        seconds = 600;
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(listener, 128) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        perror("bench_http_server");
        return 1;
    }
    printf("%d\n", ntohs(address.sin_port));
    fflush(stdout);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0)
            continue;
        int sock = accept(listener, nullptr, nullptr);
        if (sock >= 0)
            std::thread(serve, sock).detach();
    }
    return 0;
}
