// The credential cipher: DES-CBC, the two-characters-per-byte encoding and
// the XML-safe form.
#include "wk_crypt.h"
#include "wk_log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Hexadecimal digits as the encoding with base '0' writes them: 0-9 stay,
// a-f become ':' ';' '<' '=' '>' '?'.
std::string encoded_from_hex(const std::string &hex)
{
    // Each digit above '9' maps to '0' + 10 + its offset from 'a'; for example "3f" becomes '3'
    // and '?', because 'f' gives '0' + 15. Only lower-case hexadecimal is expected.
    std::string out;
    for (char c : hex)
        out += c <= '9' ? c : static_cast<char>('0' + 10 + (c - 'a'));
    return out;
}

std::vector<uint8_t> bytes_from_hex(const char *hex)
{
    std::vector<uint8_t> out;
    // Digits are read in pairs; hex[i + 1] is checked as well, so an odd trailing digit is dropped
    // and never read past the terminator.
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return out;
}

std::string encrypt_credential(const std::string &text)
{
    // The length passed below includes the terminator, so the text needs size / 8 + 1 blocks of 16
    // characters each, plus one for the string terminator; "admin" gives 1 block, so the buffer
    // holds 17 bytes.
    std::vector<char> out(16 * (text.size() / 8 + 1) + 1);
    int n = wk_crypt_credential(text.c_str(), static_cast<int>(text.size()) + 1, 0, out.data(),
                                static_cast<int>(out.size()));
    // A success returns the full written length, which is the encoded characters plus the
    // terminator, so it equals the buffer size exactly.
    EXPECT_EQ(n, static_cast<int>(out.size()));
    return out.data();
}

} // namespace

TEST(Crypt, PublishedDesVectors)
{
    struct Case {
        const char *key;
        const char *iv;
        std::string plain;
        const char *cipherHex;
    } cases[] = {
        // The classic single-block vector (CBC with a zero vector is plain DES).
        {"0123456789abcdef", "0000000000000000", "Now is t", "3fa40e8a984d4815"},
        {"133457799bbcdff1", "0000000000000000", "\x01\x23\x45\x67\x89\xab\xcd\xef",
         "85e813540f0ab405"},
        // FIPS 81, CBC mode: three chained blocks.
        {"0123456789abcdef", "1234567890abcdef", "Now is the time for all ",
         "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cipherHex);
        auto key = bytes_from_hex(c.key);
        auto iv = bytes_from_hex(c.iv);
        char out[128];
        const int length = static_cast<int>(c.plain.size());
        // Mode 0 encrypts and base '0' selects the digit encoding; the key and the vector each
        // come from 16 hexadecimal digits, giving 8 bytes.
        int n = wk_encrypt_cbc_key(sizeof out, c.plain.data(), length, 0, out, key.data(), iv.data(),
                                   '0');
        // There are two characters per plaintext byte plus a terminator, so an 8-byte block gives
        // 17.
        EXPECT_EQ(n, 2 * length + 1);
        EXPECT_EQ(std::string(out), encoded_from_hex(c.cipherHex));
        char back[128];
        // Decryption reads n - 1 characters, leaving the terminator out, and returns the plaintext
        // byte count.
        EXPECT_EQ(wk_encrypt_cbc_key(sizeof back, out, n - 1, 1, back, key.data(), iv.data(), '0'),
                  length);
        EXPECT_EQ(std::string(back, static_cast<size_t>(length)), c.plain);
    }
}

TEST(Crypt, CredentialCipherMatchesTheAms)
{
    // Key 5d0a7f13e2c68b41 and the protocol's vector: "admin" with its
    // terminator, padded to one block.
    EXPECT_EQ(encrypt_credential("admin"), encoded_from_hex("e981becdbd636e38"));
}

TEST(Crypt, EveryLengthRoundTrips)
{
    for (int length = 1; length <= 255; ++length) {
        std::string text;
        for (int i = 0; i < length; ++i)
            text += static_cast<char>(' ' + (i * 7 + length) % 95);
        const std::string encoded = encrypt_credential(text);
        // The terminator is encrypted too, so a length of 8 already needs 2 blocks.
        const size_t blocks = static_cast<size_t>(length) / 8 + 1;
        ASSERT_EQ(encoded.size(), 16 * blocks) << length;
        for (char c : encoded)
            ASSERT_TRUE(c >= '0' && c <= '?') << length;
        // The 'X' fill would show through if decryption did not restore the encrypted terminator
        // right after the text and write another terminator at 8 * blocks.
        std::vector<char> plain(8 * blocks + 1, 'X');
        int n = wk_crypt_credential(encoded.c_str(), static_cast<int>(encoded.size()), 1,
                                    plain.data(), static_cast<int>(plain.size()));
        ASSERT_EQ(n, static_cast<int>(8 * blocks)) << length;
        ASSERT_EQ(std::string(plain.data()), text) << length;
        ASSERT_EQ(plain[8 * blocks], '\0');
    }
}

TEST(Crypt, BlockBoundaries)
{
    // "1234567" plus its terminator is exactly 8 bytes, one block; "12345678" plus its terminator
    // is 9 bytes, two blocks.
    EXPECT_EQ(encrypt_credential("1234567").size(), 16u);
    EXPECT_EQ(encrypt_credential("12345678").size(), 32u);
}

TEST(Crypt, ShortOutputIsRefusedWithoutWritingPastIt)
{
    struct Case {
        int decrypt;
        std::string input;
        // needed is the smallest output size that succeeds: 8 input bytes encrypt to 16 characters
        // plus a terminator (17), 9 bytes to 33, and decrypting up to 16 characters gives one
        // block plus a terminator (9).
        int needed;
    } cases[] = {
        {0, std::string("1234567", 8), 17},
        {0, std::string("12345678", 9), 33},
        {1, encrypt_credential("abc"), 9},
        {1, "123", 9}, // one byte: one block
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        // The buffer is 8 bytes larger than the size passed and is filled with '#', so any write
        // at all during a refusal would change it.
        std::vector<char> out(static_cast<size_t>(c.needed) + 8, '#');
        WkLogCapture log;
        EXPECT_EQ(wk_crypt_credential(c.input.data(), static_cast<int>(c.input.size()), c.decrypt,
                                      out.data(), c.needed - 1),
                  -1);
        EXPECT_TRUE(log.contains("wk_encrypt_cbc: outputLength " + std::to_string(c.needed - 1) +
                                 " too short"))
            << log.dump();
        EXPECT_EQ(std::string(out.data(), out.size()), std::string(out.size(), '#'));
        // The same call with exactly needed bytes succeeds, which shows the limit is off by one
        // byte and no more.
        EXPECT_GT(wk_crypt_credential(c.input.data(), static_cast<int>(c.input.size()), c.decrypt,
                                      out.data(), c.needed),
                  0);
    }
}

TEST(Crypt, DecryptingDamagedTextStaysInBounds)
{
    // Odd lengths, characters outside '0'..'?', zero bytes and a long text
    // give unreadable bytes, never an access outside the buffers.
    const std::string inputs[] = {
        "0", "012", std::string("\xff\x80zz~~", 6), std::string("00\0\0" "11", 6),
        std::string(1 << 20, 'A') + "1",
    };
    for (const std::string &input : inputs) {
        // The expected size is half the characters rounded up to whole blocks: "012" is 1 byte, so
        // 1 block of 8; "0" is 0 bytes, so n is 0 and only the terminator is written.
        const size_t bytes = input.size() / 2;
        const size_t blocks = (bytes + 7) / 8;
        std::vector<char> out(8 * blocks + 1);
        int n = wk_crypt_credential(input.data(), static_cast<int>(input.size()), 1, out.data(),
                                    static_cast<int>(out.size()));
        EXPECT_EQ(n, static_cast<int>(8 * blocks));
        EXPECT_EQ(out[8 * blocks], '\0');
    }
}

TEST(Crypt, BadParameters)
{
    WkLogCapture log;
    char out[64];
    // A null input, a zero length and a negative length each log the same input error, which gives
    // the count of 3.
    EXPECT_EQ(wk_crypt_credential(nullptr, 4, 0, out, sizeof out), -1);
    EXPECT_EQ(wk_crypt_credential("abc", 0, 0, out, sizeof out), -1);
    EXPECT_EQ(wk_crypt_credential("abc", -3, 1, out, sizeof out), -1);
    EXPECT_EQ(log.count("wk_encrypt_cbc: input/inputLength error"), 3) << log.dump();
    EXPECT_EQ(wk_crypt_credential("abc", 4, 0, nullptr, 64), -1);
    // Key indices WK_CRYPT_KEY_COUNT and -1 are refused.
    EXPECT_EQ(wk_encrypt_cbc(sizeof out, "abc", 4, 0, out, WK_CRYPT_KEY_COUNT, '0'), -1);
    EXPECT_EQ(wk_encrypt_cbc(sizeof out, "abc", 4, 0, out, -1, '0'), -1);
    // A weak DES key is refused rather than used.
    const uint8_t weak[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const uint8_t iv[8] = {};
    EXPECT_EQ(wk_encrypt_cbc_key(sizeof out, "abc", 4, 0, out, weak, iv, '0'), -1);
    // The alternative base 'a' writes 'a'..'p' and decodes back.
    int n = wk_encrypt_cbc(sizeof out, "abc", 4, 0, out, WK_CRYPT_KEY_ALPHA, 'a');
    // "abc" with its terminator is 4 bytes, one block, so 16 characters plus a terminator.
    ASSERT_EQ(n, 17);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(out[i] >= 'a' && out[i] <= 'p') << out;
    char back[16];
    // Decryption returns the whole 8-byte block; the restored zero after "abc" ends the string.
    EXPECT_EQ(wk_encrypt_cbc(sizeof back, out, 16, 1, back, WK_CRYPT_KEY_ALPHA, 'a'), 8);
    EXPECT_STREQ(back, "abc");
}

TEST(Crypt, XmlEncryptEscapesTheEncodedText)
{
    // Find credentials whose encoded form holds '<' and '>' (nibbles 12, 14).
    int checked = 0;
    // checked counts only the candidates whose encoding held both characters, so the test fails if
    // none of the 50 exercised both escapes.
    for (int i = 0; i < 50; ++i) {
        const std::string secret = "pw" + std::to_string(i);
        const std::string encoded = encrypt_credential(secret);
        std::string escaped;
        for (char c : encoded)
            escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
        char out[256];
        ASSERT_EQ(wk_xml_encrypt(secret.c_str(), out, sizeof out), 0);
        EXPECT_EQ(std::string(out), escaped);
        if (encoded.find('<') != std::string::npos && encoded.find('>') != std::string::npos)
            ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST(Crypt, XmlEncryptRefusals)
{
    WkLogCapture log;
    char out[64];
    // Each of the four refusals returns 1 and logs the same line once.
    EXPECT_EQ(wk_xml_encrypt("", out, sizeof out), 1);
    EXPECT_EQ(wk_xml_encrypt(nullptr, out, sizeof out), 1);
    EXPECT_EQ(wk_xml_encrypt("pw", nullptr, 64), 1);
    EXPECT_EQ(wk_xml_encrypt("pw", out, 0), 1);
    EXPECT_EQ(log.count("wk_xml_encrypt: NULL/bad parameter"), 4) << log.dump();
    // No room for the encoded text.
    log.clear();
    // 23 characters plus a terminator is 24 bytes, 3 blocks, 48 characters, far more than 16.
    EXPECT_EQ(wk_xml_encrypt("this is a long password", out, 16), 1);
    EXPECT_TRUE(log.contains("wk_xml_encrypt: encryption failed")) << log.dump();
    // Room for the encoded text but not for its escaped form.
    for (int i = 0;; ++i) {
        ASSERT_LT(i, 50);
        const std::string secret = "pw" + std::to_string(i);
        if (encrypt_credential(secret).find_first_of("<>") == std::string::npos)
            continue;
        log.clear();
        // A short secret "pw" plus digits plus a terminator fits one block, so 17 bytes hold its
        // 16 characters and a terminator but not the 3 extra characters of an entity; the output
        // is left empty.
        EXPECT_EQ(wk_xml_encrypt(secret.c_str(), out, 17), 1);
        EXPECT_TRUE(log.contains("wk_xml_escape: output length too small")) << log.dump();
        EXPECT_EQ(out[0], '\0');
        break;
    }
}

TEST(Crypt, XmlEscape)
{
    struct Case {
        const char *input;
        // A length of 0 or -1 reads up to the terminator, while a positive length limits the
        // input; 3 takes "abc" from "abcdef".
        int length;
        int size;
        int status;
        const char *output;
    } cases[] = {
        {"a\"b&c'd<e>f", 0, 64, 0, "a&quot;b&amp;c&apos;d&lt;e&gt;f"},
        {"plain", -1, 6, 0, "plain"},      // exactly fits with its terminator
        {"plain", 0, 5, 1, ""},            // one short
        {"a<b", 0, 7, 0, "a&lt;b"},
        {"a<b", 0, 6, 1, ""},              // the entity does not fit
        {"abcdef", 3, 64, 0, "abc"},       // an explicit length
        {"", 0, 64, 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        WkLogCapture log;
        char out[65];
        // Without the '#' fill, an untouched buffer could not be told apart from an empty result;
        // expecting "" on failures shows a refused escape still writes a leading terminator.
        memset(out, '#', sizeof out - 1);
        out[64] = '\0';
        EXPECT_EQ(wk_xml_escape(c.size, out, c.input, c.length), c.status);
        EXPECT_STREQ(out, c.output);
        if (c.status) {
            // Among these cases only the empty input fails as a bad parameter; every other failure
            // is for lack of room.
            EXPECT_TRUE(log.contains(*c.input ? "wk_xml_escape: output length too small"
                                              : "wk_xml_escape: NULL/bad parameter"))
                << log.dump();
        }
    }
}
