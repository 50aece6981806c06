// The open streams: logon streams (one per session) and status streams.
// Payloads are published to every status stream that subscribed to their
// kind; the shutdown notice goes to every logon stream.
#pragma once

#include "AmsStream.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class AmsStreamHub {
public:
    std::shared_ptr<AmsStream> open(unsigned kinds, const std::string &sessionId);
    void remove(const std::shared_ptr<AmsStream> &stream);
    // Queues the document on every stream subscribed to the kind.
    void publish(unsigned kind, const std::string &body);
    // The "SHUTTING" notice on every logon stream, which then ends.
    void sendShutting();
    void closeAll();
    // Streams open for a kind (a stream counts for each kind it has).
    int count(unsigned kind) const;
    bool waitForCount(unsigned kind, int atLeast, int timeoutMs) const;
    bool waitForAtMost(unsigned kind, int atMost, int timeoutMs) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::shared_ptr<AmsStream>> m_streams;
};
