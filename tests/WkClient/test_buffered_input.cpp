// Sockets and the buffered reader against a scripted peer on 127.0.0.1.
#include "wk_buffered_input.h"
#include "wk_full_listener.h"
#include "wk_log_capture.h"
#include "wk_script_server.h"
#include "wk_socket.h"
#include "wk_status.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>

using namespace std::chrono_literals;
namespace ws = wk_script;

namespace {

struct ReaderDeleter {
    void operator()(WkBufferedInput *reader) const { wk_buffered_input_free(&reader); }
};
using Reader = std::unique_ptr<WkBufferedInput, ReaderDeleter>;

// A connected pair: the test writes into one end and reads the other through a reader.
struct Pair {
    int fds[2] = {-1, -1};
    Reader reader;
    explicit Pair(int timeoutMs = 2000)
    {
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        WkBufferedInput *r = nullptr;
        EXPECT_EQ(wk_buffered_input_new(&r, fds[0], timeoutMs), WK_OK);
        reader.reset(r);
    }
    ~Pair()
    {
        reader.reset();
        close(fds[0]);
        if (fds[1] >= 0)
            close(fds[1]);
    }
    void feed(const std::string &bytes) { ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
    void hang_up()
    {
        close(fds[1]);
        fds[1] = -1;
    }
};

} // namespace

TEST(BufferedInput, HeaderArrivingByteByByteIsOneBlockThenExactBody)
{
    const std::string header = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n";
    WkScriptServer server({{ws::send_slowly(header + "abc"), ws::hold()}});
    int sock = wk_socket_connect("127.0.0.1", server.port(), 0);
    ASSERT_GE(sock, 0);
    WkBufferedInput *raw = nullptr;
    ASSERT_EQ(wk_buffered_input_new(&raw, sock, 5000), WK_OK);
    Reader reader(raw);

    char block[256];
    int length = sizeof block;
    ASSERT_EQ(wk_buffered_input_read_header(reader.get(), block, &length), WK_OK);
    EXPECT_EQ(std::string(block, length), header);
    EXPECT_EQ(block[length], '\0');

    char body[8] = {};
    int count = 3;
    ASSERT_EQ(wk_buffered_input_read_exact(reader.get(), body, &count), WK_OK);
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(body, "abc");
    wk_socket_close(sock);
}

TEST(BufferedInput, HeaderBlockEndsOnlyOnAMatchingBlankLine)
{
    struct Case {
        const char *bytes;
        int status;
        const char *block;
    } cases[] = {
        {"A\r\nB\r\n\r\nbody", WK_OK, "A\r\nB\r\n\r\n"},
        {"A\nB\n\nbody", WK_OK, "A\nB\n\n"},
        {"A\r\n\nbody", WK_OK, "A\r\n\n"},      // a bare "\n" after any line ending
        {"A\n\r\nB\r\n\r\n", WK_OK, "A\n\r\nB\r\n\r\n"}, // "\r\n" after a bare "\n" does not end it
        {"A\n\r\nB", WK_END_OF_FILE, "A\n\r\nB"},
        {"\r\n\r\n", WK_OK, "\r\n\r\n"}, // the first line has no line before it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        Pair pair;
        pair.feed(c.bytes);
        pair.hang_up();
        char block[64];
        int length = sizeof block;
        EXPECT_EQ(wk_buffered_input_read_header(pair.reader.get(), block, &length), c.status);
        EXPECT_EQ(std::string(block, length), c.block);
    }
}

TEST(BufferedInput, FullDestinationAndSilentPeer)
{
    {
        // 40 header bytes into a 20-byte destination.
        Pair pair;
        pair.feed("HTTP/1.1 200 OK\r\nX-Long: 0123456789\r\n\r\n");
        char block[20];
        int length = sizeof block;
        EXPECT_EQ(wk_buffered_input_read_header(pair.reader.get(), block, &length), WK_OUTPUT_BUFFER_FULL);
        EXPECT_EQ(length, 19);
        EXPECT_EQ(block[19], '\0');
    }
    {
        // A line exactly filling the destination, "\n" included, is complete.
        Pair pair;
        pair.feed("abc\nd");
        char line[5];
        int length = sizeof line;
        EXPECT_EQ(wk_buffered_input_read_line(line, pair.reader.get(), &length), WK_OK);
        EXPECT_STREQ(line, "abc\n");
    }
    {
        Pair pair(100);
        char line[16];
        int length = sizeof line;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(wk_buffered_input_read_line(line, pair.reader.get(), &length), WK_END_OF_FILE);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        EXPECT_EQ(length, 0);
    }
}

TEST(BufferedInput, ExactAndAvailableReads)
{
    Pair pair;
    std::string big(3000, 'x');
    big[2999] = 'z';
    pair.feed("L\n" + big + "tail");
    char line[8];
    int length = sizeof line;
    ASSERT_EQ(wk_buffered_input_read_line(line, pair.reader.get(), &length), WK_OK);
    // Spans several refills of the 1024-byte buffer.
    std::string body(3000, '\0');
    int count = 3000;
    ASSERT_EQ(wk_buffered_input_read_exact(pair.reader.get(), body.data(), &count), WK_OK);
    EXPECT_EQ(body, big);
    // What is left is taken, and the short follow-up read gives nothing more.
    char rest[64];
    count = sizeof rest;
    ASSERT_EQ(wk_buffered_input_read_available(pair.reader.get(), rest, &count), WK_OK);
    EXPECT_EQ(std::string(rest, count), "tail");

    pair.hang_up();
    count = sizeof rest;
    EXPECT_EQ(wk_buffered_input_read_available(pair.reader.get(), rest, &count), WK_END_OF_FILE);
    EXPECT_EQ(count, 0);
    // A short read is reported with the count delivered.
    count = 10;
    EXPECT_EQ(wk_buffered_input_read_exact(pair.reader.get(), rest, &count), WK_END_OF_FILE);
    EXPECT_EQ(count, 0);
}

TEST(BufferedInput, BadParameters)
{
    WkLogCapture log;
    WkBufferedInput *reader = nullptr;
    EXPECT_EQ(wk_buffered_input_new(&reader, -1, 100), WK_BAD_PARAMETER);
    EXPECT_EQ(wk_buffered_input_new(nullptr, 0, 100), WK_BAD_PARAMETER);
    EXPECT_EQ(reader, nullptr);
    Pair pair;
    char line[4];
    int zero = 0;
    EXPECT_EQ(wk_buffered_input_read_line(line, pair.reader.get(), &zero), WK_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("wk_buffered_input_new: bad parameter")) << log.dump();
    wk_buffered_input_free(&reader); // null is fine
}

TEST(Socket, ConnectsToDottedAddressAndName)
{
    WkScriptServer server({{ws::hold()}});
    for (const char *host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        int sock = wk_socket_connect(host, server.port(), 4096);
        ASSERT_GE(sock, 0);
        int on = 0;
        socklen_t len = sizeof on;
        getsockopt(sock, SOL_SOCKET, SO_KEEPALIVE, &on, &len);
        EXPECT_NE(on, 0);
        // Connected without blocking, the socket is handed over blocking.
        EXPECT_EQ(fcntl(sock, F_GETFL) & O_NONBLOCK, 0);
        wk_socket_close(sock);
    }
    EXPECT_EQ(wk_socket_connect(nullptr, server.port(), 0), -1);
    EXPECT_EQ(wk_socket_connect("127.0.0.1", 0, 0), -1);
}

TEST(Socket, RefusedConnectionGivesMinusOneWithoutLogging)
{
    // A port that was just free: nothing listens there.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof address;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    getsockname(probe, reinterpret_cast<sockaddr *>(&address), &len);
    close(probe);
    WkLogCapture log;
    EXPECT_EQ(wk_socket_connect("127.0.0.1", ntohs(address.sin_port), 0), -1);
    EXPECT_EQ(log.lines().size(), 0u) << log.dump();
}

// A connect that the peer leaves unanswered is ended at once by a shutdown
// from another thread, and within one pass by the stop question (a cancel
// that came just before the connect started, too early for its shutdown).
TEST(Socket, ConnectInProgressEndsOnShutdownOrStop)
{
    for (bool byShutdown : {true, false}) {
        SCOPED_TRACE(byShutdown ? "shutdown" : "stop");
        WkFullListener listener;
        ASSERT_TRUE(listener.full());
        WkSocketAddress address;
        ASSERT_EQ(wk_socket_resolve("127.0.0.1", listener.port(), &address), 0);
        int sock = wk_socket_open(0);
        ASSERT_GE(sock, 0);
        std::atomic<bool> stop{false};
        auto connecting = std::async(std::launch::async, [&] {
            return wk_socket_connect_opened(
                sock, &address, [](void *flag) { return static_cast<std::atomic<bool> *>(flag)->load(); }, &stop);
        });
        ASSERT_TRUE(listener.wait_for_hanging_connect(10s));
        if (byShutdown)
            wk_socket_shutdown(sock);
        else
            stop = true;
        // Without either, the connect would go on for about two minutes.
        ASSERT_EQ(connecting.wait_for(20s), std::future_status::ready);
        EXPECT_EQ(connecting.get(), -1);
        wk_socket_close(sock);
    }
}

TEST(Socket, BuffersAreRaisedNeverLowered)
{
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    int before = 0;
    socklen_t len = sizeof before;
    getsockopt(sock, SOL_SOCKET, SO_RCVBUF, &before, &len);
    ASSERT_EQ(wk_socket_set_options(1, sock, before / 4), WK_OK);
    int after = 0;
    getsockopt(sock, SOL_SOCKET, SO_RCVBUF, &after, &len);
    EXPECT_EQ(after, before);
    ASSERT_EQ(wk_socket_set_options(0, sock, before + 8192), WK_OK);
    getsockopt(sock, SOL_SOCKET, SO_RCVBUF, &after, &len);
    EXPECT_GT(after, before);
    close(sock);
}

TEST(Socket, WriteToAClosedPeerFailsWithTheLogLine)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    close(fds[1]);
    WkLogCapture log;
    std::string data(100, 'd');
    EXPECT_EQ(wk_socket_write_all(fds[0], data.data(), 100), WK_EXTERNAL);
    EXPECT_TRUE(log.contains("writing to socket " + std::to_string(fds[0]) + ". Sent 0 bytes of 100")) << log.dump();
    close(fds[0]);
}

TEST(Socket, WriteToAPeerThatStopsReadingGivesUpAtTheDeadline)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::string data(4 << 20, 'd'); // far more than the socket buffers hold
    WkLogCapture log;
    wk_socket_set_write_limits(50, 300);
    auto start = std::chrono::steady_clock::now();
    int st = wk_socket_write_all(fds[0], data.data(), static_cast<int>(data.size()));
    auto elapsed = std::chrono::steady_clock::now() - start;
    wk_socket_set_write_limits(0, 0);
    EXPECT_EQ(st, WK_EXTERNAL);
    EXPECT_GE(elapsed, 300ms); // gave up at the deadline: it returned at all
    // Some bytes went out before the peer's buffer filled up.
    EXPECT_EQ(log.count(" writing to socket " + std::to_string(fds[0]) + ". Sent 0 bytes"), 0) << log.dump();
    EXPECT_EQ(log.count(" bytes of " + std::to_string(data.size())), 1) << log.dump();
    close(fds[0]);
    close(fds[1]);
}

TEST(Socket, WaitAndReadTimeOut)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    WkPollEntry entry{fds[0], WK_POLL_READ | WK_POLL_WRITE, 0xFF};
    EXPECT_EQ(wk_socket_wait(50, &entry), 1);
    EXPECT_EQ(entry.revents, WK_POLL_WRITE);
    char c;
    EXPECT_EQ(wk_socket_read(50, fds[0], &c, 1), 0); // time-out
    ASSERT_EQ(write(fds[1], "q", 1), 1);
    EXPECT_EQ(wk_socket_read(50, fds[0], &c, 1), 1);
    // A shutdown from another place wakes a reader that waits without limit.
    wk_socket_shutdown(fds[0]);
    EXPECT_EQ(wk_socket_read(-1, fds[0], &c, 1), 0);
    close(fds[0]);
    close(fds[1]);
}

TEST(Socket, LocalHostName)
{
    char name[256];
    ASSERT_EQ(wk_get_local_host_name(name, sizeof name), 0);
    EXPECT_GT(strlen(name), 0u);
    char tiny[1];
    EXPECT_EQ(wk_get_local_host_name(tiny, sizeof tiny), -1);
}
