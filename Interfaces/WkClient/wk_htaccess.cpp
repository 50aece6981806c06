/*
 * Builds HTTP Authorization lines for the two SHA-1 token schemes, plus the Base64 encoder and the
 * header-safety check they use. The public builder takes the current time as ISO text and 16
 * random bytes from the kernel. It passes both to the _with variant, which checks its inputs,
 * hashes nonce, created text and password with SHA-1, and appends the parts through the bounded
 * append helper. For type 3 with a password, the password is also encrypted with
 * wk_crypt_credential and appended in Base64. After the parameter checks, every failure leaves the
 * output as an empty string.
 */
#include "wk_htaccess.h"

#include "wk_crypt.h"
#include "wk_log.h"
#include "wk_status.h"
#include "wk_time.h"

#include <nettle/base64.h>
#include <nettle/sha1.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Size of the cipher's text output, terminator included; longer passwords are refused as not
// fitting.
constexpr int kEncryptedSize = 480;

// Fills the nonce from the kernel's random source.
bool make_nonce(unsigned char *nonce, int size)
{
    // getrandom may return fewer bytes than asked, so the loop goes on from where it stopped. An
    // interrupted call (EINTR) is retried; any other error, or a zero return, gives false.
    int filled = 0;
    while (filled < size) {
        ssize_t n = getrandom(nonce + filled, static_cast<size_t>(size - filled), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        filled += static_cast<int>(n);
    }
    return true;
}

// Appends a text to the line; false when it does not fit with its terminator.
bool append(char *output, int outputSize, int *used, const char *text)
{
    // The test counts the terminator, so the line stays zero-terminated after each success, and a
    // failed append leaves both output and *used unchanged.
    int n = static_cast<int>(strlen(text));
    if (*used + n + 1 > outputSize)
        return false;
    memcpy(output + *used, text, static_cast<size_t>(n) + 1);
    *used += n;
    return true;
}

} // namespace

// The size test is enough for what base64_encode_raw writes plus the terminator. Example: 20 bytes
// encode to 28 characters and need 29, while the test asks for 20*4/3+4 = 30; 16 bytes encode to
// 24 and the test asks for exactly 25. A null input is accepted only with length 0, which gives an
// empty string.
int wk_htaccess_base64_encode(const void *input, int length, char *output, int outputSize)
{
    if ((!input && length > 0) || length < 0 || !output || outputSize < (length * 4) / 3 + 4) {
        if (output && outputSize > 0)
            output[0] = '\0';
        return WK_BAD_PARAMETER;
    }
    base64_encode_raw(output, static_cast<size_t>(length), static_cast<const uint8_t *>(input));
    output[BASE64_ENCODE_RAW_LENGTH(length)] = '\0';
    return WK_OK;
}

// A null text counts as safe. Bytes 0x80 and above pass, so UTF-8 text is allowed.
bool wk_htaccess_is_header_safe(const char *text)
{
    if (!text)
        return true;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
        if (*p < 0x20 || *p == 0x7F)
            return false;
    return true;
}

int wk_htaccess_make_username_token_auth(int authType, const char *username, const char *password,
                                         char *output, int outputSize, int *outputLength)
{
    char created[64];
    if (wk_time_to_iso(nullptr, created, sizeof created, nullptr) != WK_OK) {
        WK_TRACE();
        return WK_SYSTEM;
    }
    unsigned char nonce[WK_HTACCESS_NONCE_SIZE];
    if (!make_nonce(nonce, sizeof nonce)) {
        WK_LOG_ERROR_AT("wk_htaccess_make_username_token_auth: no random bytes for the nonce (%d)", errno);
        return WK_SYSTEM;
    }
    int st = wk_htaccess_make_username_token_auth_with(authType, username, password, nonce, created, output,
                                                       outputSize, outputLength);
    if (st)
        WK_TRACE();
    return st;
}

int wk_htaccess_make_username_token_auth_with(int authType, const char *username, const char *password,
                                              const unsigned char nonce[WK_HTACCESS_NONCE_SIZE],
                                              const char *created, char *output, int outputSize,
                                              int *outputLength)
{
    // The type is checked before the output is touched, so an invalid type leaves the caller's
    // buffer unchanged.
    if (authType != WK_AUTH_USERNAME_TOKEN_SHA1 && authType != WK_AUTH_USERNAME_PASSWORD_SHA1) {
        wk_log_message(WK_LOG_ERROR, "wk_htaccess_make_username_token_auth: invalid authType %d", authType);
        return WK_BAD_PARAMETER;
    }
    if (!output || outputSize < 1 || !nonce || !created) {
        WK_LOG_ERROR_AT("wk_htaccess_make_username_token_auth: bad parameter");
        return WK_BAD_PARAMETER;
    }
    output[0] = '\0';
    // Null credentials count as empty. An empty password is left out of the hash, and for type 3
    // no encrypted part is added.
    if (!username)
        username = "";
    if (!password)
        password = "";
    if (!wk_htaccess_is_header_safe(username) || !wk_htaccess_is_header_safe(password)) {
        wk_log_message(WK_LOG_ERROR,
                       "wk_htaccess_make_username_token_auth: user name or password holds a control character");
        return WK_BAD_PARAMETER;
    }

    // Hash input order: the 16 nonce bytes, the created text without its terminator, then the
    // password.
    sha1_ctx sha;
    sha1_init(&sha);
    sha1_update(&sha, WK_HTACCESS_NONCE_SIZE, nonce);
    sha1_update(&sha, strlen(created), reinterpret_cast<const uint8_t *>(created));
    if (*password)
        sha1_update(&sha, strlen(password), reinterpret_cast<const uint8_t *>(password));
    uint8_t hash[SHA1_DIGEST_SIZE];
    sha1_digest(&sha, sizeof hash, hash);

    // 64 bytes hold either encoding: the 20-byte hash needs 30 by the size test and the 16-byte
    // nonce needs 25. Their return values can therefore go unchecked.
    char digest[64];
    char nonceText[64];
    wk_htaccess_base64_encode(hash, sizeof hash, digest, sizeof digest);
    wk_htaccess_base64_encode(nonce, WK_HTACCESS_NONCE_SIZE, nonceText, sizeof nonceText);

    int used = 0;
    // Parts are appended in line order; && stops at the first part that does not fit and leaves
    // fits false.
    bool fits = append(output, outputSize, &used,
                       authType == WK_AUTH_USERNAME_TOKEN_SHA1 ? "Authorization: UsernameTokenSHA1 "
                                                               : "Authorization: UsernamePasswordSHA1 ") &&
                append(output, outputSize, &used, nonceText) && append(output, outputSize, &used, "|") &&
                append(output, outputSize, &used, username) && append(output, outputSize, &used, "|") &&
                append(output, outputSize, &used, created) && append(output, outputSize, &used, "|") &&
                append(output, outputSize, &used, digest);

    if (fits && authType == WK_AUTH_USERNAME_PASSWORD_SHA1 && *password) {
        char encrypted[kEncryptedSize];
        int passwordLength = static_cast<int>(strlen(password));
        // The cipher writes 16 characters per 8-byte block of the password and its terminator.
        if ((passwordLength + 1 + 7) / 8 * 16 + 1 > kEncryptedSize) {
            // Reported like any other overflow: 1, with the output cleared. Example: a 231-byte
            // password takes 29 blocks, which is 464 characters plus 1, and fits; a 232-byte one
            // takes 30 blocks (481) and does not.
            fits = false;
        } else if (wk_crypt_credential(password, passwordLength + 1, 0, encrypted, sizeof encrypted) < 1) {
            wk_log_message(WK_LOG_ERROR, "wk_htaccess_make_username_token_auth: password encryption failed");
            output[0] = '\0';
            return WK_SYSTEM;
        } else {
            // Four thirds of the cipher buffer plus 8 passes the Base64 size test for any cipher
            // text shorter than kEncryptedSize.
            char encoded[kEncryptedSize * 4 / 3 + 8];
            wk_htaccess_base64_encode(encrypted, static_cast<int>(strlen(encrypted)), encoded, sizeof encoded);
            fits = append(output, outputSize, &used, "|") && append(output, outputSize, &used, encoded);
        }
    }
    // The CR LF must fit as well. The length returned counts every byte before the terminator.
    fits = fits && append(output, outputSize, &used, "\r\n");
    if (!fits) {
        wk_log_message(WK_LOG_ERROR, "wk_htaccess_make_username_token_auth: Output buffer too small");
        output[0] = '\0';
        return WK_BAD_PARAMETER;
    }
    if (outputLength)
        *outputLength = used;
    return WK_OK;
}
