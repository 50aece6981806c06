// Logon sessions. A session is created by the logon stream and lives while
// that stream is open; once the stream has ended it expires after the expiry
// interval without activity (a renew or a request that names it), unless
// logoff ends it first. Ids are 32 hexadecimal digits from getrandom().
#pragma once

#include "AmsStream.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class AmsSessions {
public:
    explicit AmsSessions(int expiryMs) : m_expiryMs(expiryMs) {}

    std::string create(int userId, int64_t nowMs);
    void attachStream(const std::string &id, const std::shared_ptr<AmsStream> &stream);
    void streamEnded(const std::string &id, int64_t nowMs);
    // 0 when the session exists (its activity time is refreshed), 25 when it
    // is unknown or has expired, 21 when it belongs to another user (userId
    // < 0 skips that test).
    int touch(const std::string &id, int userId, int64_t nowMs);
    // Ends the session; returns its logon stream (to be closed) if any.
    std::shared_ptr<AmsStream> remove(const std::string &id);
    std::vector<std::string> ids(int64_t nowMs);

    static std::string newId();

private:
    struct Session {
        int userId = 0;
        int64_t lastActivityMs = 0;
        bool streamOpen = false;
        std::weak_ptr<AmsStream> stream;
    };
    bool expired(const Session &session, int64_t nowMs) const;
    void purge(int64_t nowMs);

    const int m_expiryMs;
    std::mutex m_mutex;
    std::map<std::string, Session> m_sessions;
};
