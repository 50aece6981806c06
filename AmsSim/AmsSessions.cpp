/*
 * Tracks logon sessions in a map keyed by random hexadecimal ids, guarded by one mutex. create
 * opens a session marked as streaming, streamEnded starts its idle clock, and touch either
 * refreshes it or drops it once expired. create and ids also sweep out expired entries, so expiry
 * needs no timer. The stream is held only through a weak pointer, which remove locks to hand it
 * back.
 */
#include "AmsSessions.h"

#include "wk_status.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

std::string AmsSessions::newId()
{
    unsigned char bytes[16];
    size_t have = 0;
    while (have < sizeof bytes) {
        // getrandom may fill fewer bytes than asked for, or be interrupted by a signal. The loop
        // retries on EINTR and keeps asking for the remainder until all 16 bytes are in; any other
        // failure, or a zero return, throws.
        ssize_t got = getrandom(bytes + have, sizeof bytes - have, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw std::runtime_error("getrandom failed");
        have += static_cast<size_t>(got);
    }
    static const char hex[] = "0123456789abcdef";
    std::string id;
    for (unsigned char byte : bytes) {
        // High nibble first, so the byte 0xa7 becomes "a7" and 16 bytes give 32 characters.
        id += hex[byte >> 4];
        id += hex[byte & 15];
    }
    return id;
}

bool AmsSessions::expired(const Session &session, int64_t nowMs) const
{
    // A session whose stream is still open never expires, whatever its idle time.
    return !session.streamOpen && nowMs - session.lastActivityMs > m_expiryMs;
}

void AmsSessions::purge(int64_t nowMs)
{
    for (auto it = m_sessions.begin(); it != m_sessions.end();)
        it = expired(it->second, nowMs) ? m_sessions.erase(it) : std::next(it);
}

std::string AmsSessions::create(int userId, int64_t nowMs)
{
    // The id is drawn before the lock is taken, so the random read never holds up other callers.
    std::string id = newId();
    std::lock_guard lock(m_mutex);
    purge(nowMs);
    m_sessions[id] = Session{userId, nowMs, true, {}};
    return id;
}

void AmsSessions::attachStream(const std::string &id, const std::shared_ptr<AmsStream> &stream)
{
    std::lock_guard lock(m_mutex);
    auto it = m_sessions.find(id);
    if (it != m_sessions.end())
        it->second.stream = stream;
}

void AmsSessions::streamEnded(const std::string &id, int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    auto it = m_sessions.find(id);
    if (it != m_sessions.end()) {
        it->second.streamOpen = false;
        it->second.lastActivityMs = nowMs;
    }
}

int AmsSessions::touch(const std::string &id, int userId, int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return WK_USER_NOT_AUTHORIZED;
    if (expired(it->second, nowMs)) {
        m_sessions.erase(it);
        return WK_USER_NOT_AUTHORIZED;
    }
    if (userId >= 0 && it->second.userId != userId)
        return WK_NOT_AUTHORIZED_TO_CHANGE;
    it->second.lastActivityMs = nowMs;
    return 0;
}

std::shared_ptr<AmsStream> AmsSessions::remove(const std::string &id)
{
    std::lock_guard lock(m_mutex);
    auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return nullptr;
    std::shared_ptr<AmsStream> stream = it->second.stream.lock();
    m_sessions.erase(it);
    return stream;
}

std::vector<std::string> AmsSessions::ids(int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    purge(nowMs);
    std::vector<std::string> result;
    for (const auto &[id, session] : m_sessions)
        result.push_back(id);
    return result;
}
