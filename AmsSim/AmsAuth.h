// Verification of the Authorization header against the users table.
//
// Schemes (any subset may be served, in the server's order of preference):
//   Basic <Base64(user:password)>
//   UsernameTokenSHA1 <Base64 nonce>|user|created|digest
//   UsernamePasswordSHA1 <Base64 nonce>|user|created|digest|<Base64 of the
//       encrypted password>
// with digest = Base64(SHA-1(nonce bytes + created text + password bytes)) and
// created the client's UTC time "%d-%02d-%02dT%02d:%02d:%02d.%03d".
//
// Freshness: a token whose created time lies more than the window (300
// seconds by default) before or after the server's clock is refused, and a
// nonce that was accepted once is refused again while its token is inside
// the window, so a captured header cannot be replayed. User names are
// matched without regard to case; a disabled account is refused.
#pragma once

#include "AmsData.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

struct AmsAuthResult {
    int status = 0; // 0, or 22 bad credentials, 25 not authorized (no header, disabled, scheme)
    std::string detail;
    AmsUser user;
};

class AmsAuth {
public:
    using UserLookup = std::function<std::optional<AmsUser>(const std::string &name)>;

    static constexpr const char *SCHEME_NAMES[3] = {"UsernameTokenSHA1", "UsernamePasswordSHA1",
                                                    "Basic"};

    // schemes: the accepted scheme names (an empty list turns authentication off).
    AmsAuth(std::vector<std::string> schemes, int windowSeconds);

    const std::vector<std::string> &schemes() const { return m_schemes; }
    bool required() const { return !m_schemes.empty(); }
    AmsAuthResult verify(const std::string &header, const UserLookup &lookup, int64_t nowMs);

private:
    AmsAuthResult verifyBasic(const std::string &credentials, const UserLookup &lookup);
    AmsAuthResult verifyToken(const std::string &value, bool withPassword, const UserLookup &lookup,
                              int64_t nowMs);
    bool accepts(const std::string &scheme) const;
    // Records the nonce; false when it was seen inside the window.
    bool freshNonce(const std::string &nonce, int64_t nowMs);

    const std::vector<std::string> m_schemes;
    const int64_t m_windowMs;
    std::mutex m_mutex;
    std::unordered_set<std::string> m_nonces;
    std::deque<std::pair<int64_t, std::string>> m_nonceExpiry; // oldest first
};
