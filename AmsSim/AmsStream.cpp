/*
 * Pairs a bounded, mutex-guarded message queue with a non-blocking eventfd. push and close bump
 * the counter so that the descriptor turns readable. take resets the counter before locking and
 * draining the queue, so a message pushed during take either lands in this batch or leaves the
 * descriptor readable for the next one.
 */
#include "AmsStream.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

AmsStream::AmsStream(unsigned kinds, std::string sessionId)
    : m_kinds(kinds), m_sessionId(std::move(sessionId))
{
    m_eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_eventFd < 0)
        throw std::runtime_error("eventfd failed");
}

AmsStream::~AmsStream()
{
    if (m_eventFd >= 0)
        ::close(m_eventFd);
}

void AmsStream::wake()
{
    uint64_t one = 1;
    ssize_t written = write(m_eventFd, &one, sizeof one);
    (void)written; // a full counter is still readable, which is all that matters
}

void AmsStream::push(AmsStreamMessage message)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        // With 1000 messages waiting, the oldest is dropped before the new one is added.
        if (m_queue.size() >= maxQueued)
            m_queue.pop_front();
        m_queue.push_back(std::move(message));
    }
    // The wake-up happens after the lock is released, so the writer thread never wakes only to
    // block on the mutex.
    wake();
}

void AmsStream::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    wake();
}

bool AmsStream::closed() const
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}

std::vector<AmsStreamMessage> AmsStream::take()
{
    uint64_t count = 0;
    // Reading an eventfd returns its counter and resets it to zero, however many pushes signalled.
    ssize_t got = read(m_eventFd, &count, sizeof count);
    (void)got; // EAGAIN when nothing was signalled
    std::lock_guard lock(m_mutex);
    std::vector<AmsStreamMessage> messages(std::make_move_iterator(m_queue.begin()),
                                           std::make_move_iterator(m_queue.end()));
    m_queue.clear();
    return messages;
}
