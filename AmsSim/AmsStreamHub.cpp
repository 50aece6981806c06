/*
 * Keeps every open stream in one list under a mutex. open and remove change the list and notify
 * m_changed, so threads in the wait helpers recount. publish, sendShutting and closeAll walk the
 * list under the same lock. Kinds are bit flags: a stream matches when its kinds share a bit with
 * the one asked for.
 */
#include "AmsStreamHub.h"

#include <algorithm>
#include <chrono>

std::shared_ptr<AmsStream> AmsStreamHub::open(unsigned kinds, const std::string &sessionId)
{
    auto stream = std::make_shared<AmsStream>(kinds, sessionId);
    {
        std::lock_guard lock(m_mutex);
        m_streams.push_back(stream);
    }
    m_changed.notify_all();
    return stream;
}

void AmsStreamHub::remove(const std::shared_ptr<AmsStream> &stream)
{
    {
        std::lock_guard lock(m_mutex);
        // Streams are matched by pointer, so removing a stream that is not listed changes nothing.
        m_streams.erase(std::remove(m_streams.begin(), m_streams.end(), stream), m_streams.end());
    }
    m_changed.notify_all();
}

void AmsStreamHub::publish(unsigned kind, const std::string &body)
{
    std::lock_guard lock(m_mutex);
    for (const auto &stream : m_streams)
        if (stream->kinds() & kind)
            stream->push(AmsStreamMessage{"text/xml", body, false});
}

void AmsStreamHub::sendShutting()
{
    std::lock_guard lock(m_mutex);
    for (const auto &stream : m_streams)
        if (stream->kinds() & AmsStream::LOGON) {
            // The push comes before close, because a closed stream drops every later push.
            // closeAfter ends the connection once the text is written.
            stream->push(AmsStreamMessage{"text", "SHUTTING The Alarm Management Server is shutting down.",
                                          true});
            stream->close();
        }
}

void AmsStreamHub::closeAll()
{
    std::lock_guard lock(m_mutex);
    for (const auto &stream : m_streams)
        stream->close();
}

int AmsStreamHub::count(unsigned kind) const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(m_streams.begin(), m_streams.end(),
                                          [kind](const auto &stream) { return stream->kinds() & kind; }));
}

bool AmsStreamHub::waitForCount(unsigned kind, int atLeast, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // wait_for returns the predicate's last value: true when the count was reached, including at
    // once if it already was, and false on timeout.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return std::count_if(m_streams.begin(), m_streams.end(),
                             [kind](const auto &stream) { return stream->kinds() & kind; }) >= atLeast;
    });
}

bool AmsStreamHub::waitForAtMost(unsigned kind, int atMost, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // Same wait as waitForCount, but it succeeds once enough streams of the kind have been
    // removed.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return std::count_if(m_streams.begin(), m_streams.end(),
                             [kind](const auto &stream) { return stream->kinds() & kind; }) <= atMost;
    });
}
