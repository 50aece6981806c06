/*
 * Wraps the shared credential cipher, Nettle's Base64, and the SHA-1 digest of the token schemes
 * for the server. Encryption sizes its buffer from the 8-byte block count. Decryption refuses text
 * whose shape or zero padding does not match a zero-terminated credential.
 */
#include "AmsCrypt.h"

#include "wk_crypt.h"

#include <nettle/base64.h>
#include <nettle/sha1.h>

#include <vector>

std::string ams_encrypt_credential(const std::string &plain)
{
    // Room for the text and its zero in 8-byte blocks: "abc" needs (3 + 1 + 7) / 8 = 1 block, and
    // each block is 16 characters, plus one spare zeroed byte.
    int blocks = static_cast<int>(plain.size() + 1 + 7) / 8;
    std::vector<char> output(static_cast<size_t>(blocks) * 16 + 1);
    int written = wk_crypt_credential(plain.c_str(), static_cast<int>(plain.size()) + 1, 0,
                                      output.data(), static_cast<int>(output.size()));
    if (written < 1)
        return "";
    // The string ends at the first zero, which the spare byte provides if the characters fill the
    // rest of the buffer.
    return std::string(output.data());
}

std::optional<std::string> ams_decrypt_credential(std::string_view encoded)
{
    // Each byte takes two characters and each block eight bytes, so valid text is a non-empty
    // multiple of 16.
    if (encoded.empty() || encoded.size() % 16 != 0)
        return std::nullopt;
    for (char c : encoded)
        if (c < '0' || c > '?')
            return std::nullopt;
    // Half the characters give the byte count; 8 bytes of extra room are added.
    std::vector<char> output(encoded.size() / 2 + 8);
    int bytes = wk_crypt_credential(encoded.data(), static_cast<int>(encoded.size()), 1, output.data(),
                                    static_cast<int>(output.size()));
    if (bytes < 8)
        return std::nullopt;
    // The text ends in the last block and only zero bytes follow it.
    std::string_view plain(output.data(), static_cast<size_t>(bytes));
    size_t end = plain.find('\0');
    // The zero must fall within the last 8-byte block: eight bytes of "abc" followed by five zeros
    // give end 3, which is not below 0, so "abc" comes back.
    if (end == std::string_view::npos || end < plain.size() - 8)
        return std::nullopt;
    for (size_t i = end; i < plain.size(); ++i)
        if (plain[i] != '\0')
            return std::nullopt;
    return std::string(plain.substr(0, end));
}

std::string ams_base64_encode(std::string_view bytes)
{
    std::string output(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
    base64_encode_raw(output.data(), bytes.size(), reinterpret_cast<const uint8_t *>(bytes.data()));
    return output;
}

std::optional<std::string> ams_base64_decode(std::string_view text)
{
    base64_decode_ctx context;
    base64_decode_init(&context);
    // One byte more than Nettle's bound; length goes in as the capacity and comes back as the
    // decoded size.
    std::string output(BASE64_DECODE_LENGTH(text.size()) + 1, '\0');
    size_t length = output.size();
    if (!base64_decode_update(&context, &length, reinterpret_cast<uint8_t *>(output.data()),
                              text.size(), text.data()) ||
        !base64_decode_final(&context))
        return std::nullopt;
    output.resize(length);
    return output;
}

std::string ams_token_digest(std::string_view nonce, std::string_view created,
                             std::string_view password)
{
    sha1_ctx context;
    sha1_init(&context);
    sha1_update(&context, nonce.size(), reinterpret_cast<const uint8_t *>(nonce.data()));
    sha1_update(&context, created.size(), reinterpret_cast<const uint8_t *>(created.data()));
    sha1_update(&context, password.size(), reinterpret_cast<const uint8_t *>(password.data()));
    uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_digest(&context, sizeof digest, digest);
    // The 20-byte SHA-1 digest always encodes to 28 characters.
    return ams_base64_encode(std::string_view(reinterpret_cast<char *>(digest), sizeof digest));
}
