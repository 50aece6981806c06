/*
 * Checks an Authorization header against the users returned by a caller-supplied lookup. verify
 * splits the header into scheme and value, refuses schemes not in the configured list, and hands
 * Basic to verifyBasic and the two token schemes to verifyToken. Token checks run in order: field
 * layout, nonce decoding, created-time window, digest, optional encrypted password, account state,
 * and finally nonce replay. The schemes and window are fixed at construction. The nonce set and
 * its expiry queue are shared across calls and changed only under m_mutex.
 */
#include "AmsAuth.h"

#include "AmsCrypt.h"
#include "AmsText.h"
#include "wk_status.h"

#include <cctype>

namespace {

// Refusals carry a default user, so callers must test status before using the user.
AmsAuthResult refused(int status, const std::string &detail) { return {status, detail, {}}; }

// Keeps empty pieces and always returns at least one: "a||b" gives a, an empty piece and b, and an
// empty text gives one empty piece.
std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// The same word without regard to case; every byte counts (a NUL inside
// one of them does not end the comparison).
bool sameWord(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Length-independent comparison of two texts.
bool sameSecret(const std::string &a, const std::string &b)
{
    // A length mismatch sets a bit before the loop, so only the shared prefix needs XORing; "ab"
    // against "abc" already fails.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// An unknown user and a wrong password both arrive here as an empty user, so both get the same
// status and text.
AmsAuthResult checkedUser(const std::optional<AmsUser> &user, const std::string &name)
{
    if (!user)
        return refused(WK_BAD_PASSWORD, "unknown user \"" + name + "\" or wrong password");
    if (!user->enabled)
        return refused(WK_USER_NOT_AUTHORIZED, "the account \"" + user->username + "\" is disabled");
    return {0, "", *user};
}

} // namespace

// The seconds are widened to 64 bits before multiplying, so the product is computed in int64_t.
AmsAuth::AmsAuth(std::vector<std::string> schemes, int windowSeconds)
    : m_schemes(std::move(schemes)), m_windowMs(static_cast<int64_t>(windowSeconds) * 1000)
{
}

// Scheme names match without regard to case; an empty list accepts nothing.
bool AmsAuth::accepts(const std::string &scheme) const
{
    for (const std::string &name : m_schemes)
        if (sameWord(name, scheme))
            return true;
    return false;
}

AmsAuthResult AmsAuth::verify(const std::string &header, const UserLookup &lookup, int64_t nowMs)
{
    if (header.empty())
        return refused(WK_USER_NOT_AUTHORIZED, "an Authorization header is required");
    // Without a space the whole header is the scheme and the value is empty.
    size_t space = header.find(' ');
    std::string scheme = header.substr(0, space);
    std::string value = space == std::string::npos ? "" : header.substr(space + 1);
    // Trailing spaces and tabs would otherwise reach Base64 decoding or the last token field.
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.pop_back();
    if (!accepts(scheme))
        return refused(WK_USER_NOT_AUTHORIZED, "the scheme \"" + scheme + "\" is not accepted");
    if (sameWord(scheme, "Basic"))
        return verifyBasic(value, lookup);
    if (sameWord(scheme, "UsernameTokenSHA1"))
        return verifyToken(value, false, lookup, nowMs);
    // Any other accepted scheme is handled as the token scheme with an encrypted password.
    return verifyToken(value, true, lookup, nowMs);
}

AmsAuthResult AmsAuth::verifyBasic(const std::string &credentials, const UserLookup &lookup)
{
    std::optional<std::string> decoded = ams_base64_decode(credentials);
    size_t colon = decoded ? decoded->find(':') : std::string::npos;
    if (colon == std::string::npos)
        return refused(WK_BAD_PASSWORD, "malformed Basic credentials");
    std::string name = decoded->substr(0, colon);
    std::optional<AmsUser> user = lookup(name);
    // A wrong password drops the user, so it fails just like an unknown name.
    if (user && !sameSecret(user->password, decoded->substr(colon + 1)))
        user.reset();
    return checkedUser(user, name);
}

AmsAuthResult AmsAuth::verifyToken(const std::string &value, bool withPassword,
                                   const UserLookup &lookup, int64_t nowMs)
{
    // nonce|user|created|digest[|password]; the user name is whatever lies
    // between the nonce and the fixed fields at the end.
    std::vector<std::string> fields = split(value, '|');
    // tail counts created, digest and, with a password, the encrypted password; the nonce plus at
    // least one name field make the minimum tail + 2.
    size_t tail = withPassword ? 3 : 2;
    if (fields.size() < tail + 2)
        return refused(WK_BAD_PASSWORD, "malformed token: too few fields");
    std::string name;
    // Example with tail 2: "N|a|b|T|D" has five fields, so the name is "a|b", created is "T" and
    // digest is "D".
    for (size_t i = 1; i + tail < fields.size(); ++i)
        name += (i > 1 ? "|" : "") + fields[i];
    const std::string &created = fields[fields.size() - tail];
    const std::string &digest = fields[fields.size() - tail + 1];
    std::optional<std::string> nonce = ams_base64_decode(fields[0]);
    if (!nonce || nonce->empty())
        return refused(WK_BAD_PASSWORD, "malformed token: the nonce is not Base64");
    int64_t createdMs = 0;
    if (!ams_parse_timestamp(created, &createdMs))
        return refused(WK_BAD_PASSWORD, "malformed token: bad created time \"" + created + "\"");
    // With a 300 s window, m_windowMs is 300000, and createdMs must lie within 300000 ms either
    // side of nowMs, ends included.
    if (createdMs < nowMs - m_windowMs || createdMs > nowMs + m_windowMs)
        return refused(WK_BAD_PASSWORD, "stale token: created " + created + " is outside the " +
                                            std::to_string(m_windowMs / 1000) + " s window");
    std::optional<AmsUser> user = lookup(name);
    // The digest is recomputed from the decoded nonce bytes, the created text exactly as sent and
    // the stored password.
    if (user && !sameSecret(ams_token_digest(*nonce, created, user->password), digest))
        user.reset();
    if (user && withPassword) {
        std::optional<std::string> encrypted = ams_base64_decode(fields.back());
        std::optional<std::string> password;
        if (encrypted) {
            // Accept the encoded text with or without its terminating zero.
            std::string text = *encrypted;
            if (!text.empty() && text.back() == '\0')
                text.pop_back();
            password = ams_decrypt_credential(text);
        }
        // A password that fails to decode or decrypt is refused at once with its own message,
        // while one that decrypts but differs only drops the user.
        if (!password)
            return refused(WK_BAD_PASSWORD, "the encrypted password does not decrypt");
        if (!sameSecret(*password, user->password))
            user.reset();
    }
    AmsAuthResult result = checkedUser(user, name);
    // The nonce is recorded only after every other check passes, so a failed attempt does not use
    // it up; the Base64 text, not the decoded bytes, is what is stored.
    if (result.status == 0 && !freshNonce(fields[0], nowMs))
        return refused(WK_BAD_PASSWORD, "replayed nonce");
    return result;
}

bool AmsAuth::freshNonce(const std::string &nonce, int64_t nowMs)
{
    // m_nonces and m_nonceExpiry must change together, so both are touched only under this lock.
    std::lock_guard lock(m_mutex);
    // A nonce recorded at time t can only come back with a created time
    // inside [t - window, t + window], so it is kept for two windows.
    while (!m_nonceExpiry.empty() && m_nonceExpiry.front().first < nowMs) {
        m_nonces.erase(m_nonceExpiry.front().second);
        m_nonceExpiry.pop_front();
    }
    // A duplicate is refused without renewing its expiry.
    if (!m_nonces.insert(nonce).second)
        return false;
    // Example: with a 300 s window, a nonce seen at nowMs is kept until nowMs + 600000.
    m_nonceExpiry.emplace_back(nowMs + 2 * m_windowMs, nonce);
    return true;
}
