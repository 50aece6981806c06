// A long-lived answer: the messages that the server sends on one streaming
// connection (the logon stream or the status stream). Producers push from
// any thread; the connection's thread waits on wakeFd() together with its
// socket and writes what it takes.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

struct AmsStreamMessage {
    std::string contentType = "text/xml";
    std::string body;
    bool closeAfter = false; // the connection ends once this message is written
};

class AmsStream {
public:
    // Payload kinds a status stream may subscribe to.
    enum Kind : unsigned { LOGON = 1, IZO_STATUS = 2, AMS_STATUS = 4, CAMERAS = 8 };

    AmsStream(unsigned kinds, std::string sessionId);
    ~AmsStream();
    AmsStream(const AmsStream &) = delete;
    AmsStream &operator=(const AmsStream &) = delete;

    unsigned kinds() const { return m_kinds; }
    const std::string &sessionId() const { return m_sessionId; }

    // Queues a message. At most maxQueued messages wait; a client that reads
    // nothing loses the oldest rather than growing the server's memory.
    void push(AmsStreamMessage message);
    // Ends the stream: the writer leaves after what is queued.
    void close();
    bool closed() const;
    // Readable while messages wait or the stream is closed.
    int wakeFd() const { return m_eventFd; }
    // Takes every waiting message and clears the wake-up.
    std::vector<AmsStreamMessage> take();

    static constexpr size_t maxQueued = 1000;

private:
    void wake();

    const unsigned m_kinds;
    const std::string m_sessionId;
    mutable std::mutex m_mutex;
    std::deque<AmsStreamMessage> m_queue;
    bool m_closed = false;
    int m_eventFd = -1;
};
