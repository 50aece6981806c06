// Checks of authorization lines shared by the htaccess and client tests.
#pragma once

#include "wk_crypt.h"
#include "wk_htaccess.h"
#include "wk_status.h"

#include <gtest/gtest.h>
#include <nettle/base64.h>
#include <nettle/sha1.h>

#include <cctype>
#include <string>
#include <vector>

namespace wk_token_check {

// "YYYY-MM-DDTHH:MM:SS.mmm"
inline bool is_created_time(const std::string &text)
{
    // Each 'd' accepts one digit and every other character must match exactly, so the text must be
    // exactly 23 characters long.
    const std::string shape = "dddd-dd-ddTdd:dd:dd.ddd";
    if (text.size() != shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i])
            return false;
    return true;
}

inline std::string b64(const std::string &bytes)
{
    char out[1024];
    // out is read back as a NUL-terminated C string; encodings that would not fit in the 1024
    // bytes fail the EXPECT.
    EXPECT_EQ(wk_htaccess_base64_encode(bytes.data(), static_cast<int>(bytes.size()), out, sizeof out), WK_OK);
    return out;
}

inline std::string unb64(const std::string &text)
{
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    // Decoded data is never longer than its base64 text, so text.size() bytes is room enough;
    // length then shrinks to the bytes actually produced.
    std::string out(text.size(), '\0');
    size_t length = out.size();
    EXPECT_TRUE(base64_decode_update(&ctx, &length, reinterpret_cast<uint8_t *>(out.data()), text.size(), text.c_str()));
    EXPECT_TRUE(base64_decode_final(&ctx));
    out.resize(length);
    return out;
}

inline std::vector<std::string> split(const std::string &text, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty fields are kept: "a||b" gives "a", "", "b", and an empty text gives one empty part.
    for (size_t at; (at = text.find(sep, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}


// Rebuilds the line's digest from its own nonce and created time.
inline void check_token_line(const std::string &line, int type, const std::string &user, const std::string &password)
{
    const std::string prefix = type == WK_AUTH_USERNAME_TOKEN_SHA1 ? "Authorization: UsernameTokenSHA1 "
                                                                   : "Authorization: UsernamePasswordSHA1 ";
    ASSERT_EQ(line.substr(0, prefix.size()), prefix);
    ASSERT_EQ(line.substr(line.size() - 2), "\r\n");
    // The text between the prefix and the trailing CRLF holds the nonce, user, created time and
    // digest. A fifth field, the encrypted password, follows only for the password type with a
    // non-empty password.
    auto fields = split(line.substr(prefix.size(), line.size() - prefix.size() - 2), '|');
    bool withPassword = type == WK_AUTH_USERNAME_PASSWORD_SHA1 && !password.empty();
    ASSERT_EQ(fields.size(), withPassword ? 5u : 4u) << line;

    std::string nonce = unb64(fields[0]);
    EXPECT_EQ(nonce.size(), 16u);
    EXPECT_EQ(fields[1], user);
    EXPECT_TRUE(is_created_time(fields[2])) << fields[2];

    sha1_ctx sha;
    sha1_init(&sha);
    // The expected digest is SHA-1 over the raw nonce bytes, then the created text, then the
    // password; it is compared in base64 with field 3.
    std::string hashed = nonce + fields[2] + password;
    sha1_update(&sha, hashed.size(), reinterpret_cast<const uint8_t *>(hashed.data()));
    uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_digest(&sha, sizeof digest, digest);
    EXPECT_EQ(fields[3], b64(std::string(reinterpret_cast<char *>(digest), sizeof digest)));

    if (withPassword) {
        std::string encrypted = unb64(fields[4]);
        char plain[512];
        // A positive return is taken as success, and plain is then compared as a C string with the
        // password.
        ASSERT_GT(wk_crypt_credential(encrypted.data(), static_cast<int>(encrypted.size()), 1, plain, sizeof plain), 0);
        EXPECT_STREQ(plain, password.c_str());
    }
}

} // namespace wk_token_check
