/*
 * Implements the DES-CBC text codec declared in wk_crypt.h on top of nettle's single-block DES,
 * plus the XML helpers used to send credentials. wk_encrypt_cbc checks the key index, looks the
 * key up and builds the vector, then hands over to wk_encrypt_cbc_key, which checks sizes, sets
 * the key and walks the blocks, chaining each one through a CipherState that is wiped on every
 * return. wk_crypt_credential fixes the key and base. wk_xml_encrypt encrypts into a scratch
 * buffer the size of the caller's output, then escapes that text into the caller's buffer with
 * wk_xml_escape.
 */
#include "wk_crypt.h"

#include "wk_alloc.h"
#include "wk_log.h"
#include "wk_protocol.h"
#include "wk_status.h"

#include <nettle/des.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// The key table. Entry 4 is the credential key shared with the AMS, entry 2
// the one used with the base 'a'. Parity bits play no part.
const uint8_t kKeys[WK_CRYPT_KEY_COUNT][DES_KEY_SIZE] = {
    {0x31, 0xc4, 0x8e, 0x07, 0xa2, 0x5b, 0xd9, 0x6f},
    {0x8a, 0x13, 0x5e, 0xf0, 0x27, 0x94, 0x6c, 0xb3},
    {0x4e, 0x92, 0x1d, 0xa7, 0x3c, 0xe5, 0x70, 0x58},
    {0xc7, 0x26, 0x9b, 0x41, 0xf8, 0x0d, 0x63, 0xae},
    {0x5d, 0x0a, 0x7f, 0x13, 0xe2, 0xc6, 0x8b, 0x41},
    {0x19, 0xb7, 0x64, 0xd2, 0x0e, 0x8f, 0x35, 0xca},
    {0xe3, 0x58, 0x06, 0x9d, 0x71, 0x2a, 0xbf, 0x14},
    {0x62, 0xfd, 0x38, 0x85, 0xcb, 0x17, 0x4a, 0x90},
};

// XORs one block of src into dst in place: before encryption it mixes the previous ciphertext into
// the plaintext, and after decryption it undoes that mixing.
void xor_block(uint8_t *dst, const uint8_t *src)
{
    for (int i = 0; i < DES_BLOCK_SIZE; ++i)
        dst[i] ^= src[i];
}

// Wipes key material and plaintext from the stack when a call ends.
struct CipherState {
    // nettle key schedule, set by des_set_key and wiped with the rest of the struct.
    des_ctx ctx;
    // The previous ciphertext block, starting as the vector.
    uint8_t chain[DES_BLOCK_SIZE];
    // The current input block, as raw bytes.
    uint8_t block[DES_BLOCK_SIZE];
    // Output of the single-block DES call.
    uint8_t result[DES_BLOCK_SIZE];
    ~CipherState()
    {
        // Writes through a volatile pointer, so the compiler cannot drop the zeroing as stores to
        // an object about to die.
        volatile uint8_t *p = reinterpret_cast<volatile uint8_t *>(this);
        for (size_t i = 0; i < sizeof *this; ++i)
            p[i] = 0;
    }
};

// Lets unique_ptr release wk_malloc buffers with wk_free on every return path.
struct FreeWithWk {
    void operator()(char *p) const { wk_free(p); }
};

} // namespace

void wk_crypt_iv(uint8_t iv[8])
{
    const uint32_t words[2] = {WK_CRYPT_IV_HIGH, WK_CRYPT_IV_LOW};
    // Each word is stored most significant byte first, with the high word in iv[0..3]: a word
    // 0x01020304 gives the bytes 01 02 03 04.
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < 4; ++i)
            iv[w * 4 + i] = static_cast<uint8_t>(words[w] >> (24 - 8 * i));
}

int wk_encrypt_cbc(int outputSize, const char *input, int inputLength, int decrypt, char *output,
                   int keyIndex, char base)
{
    // Checked before kKeys is indexed.
    if (keyIndex < 0 || keyIndex >= WK_CRYPT_KEY_COUNT) {
        wk_log_message(WK_LOG_ERROR, "wk_encrypt_cbc: key index %d error", keyIndex);
        return -1;
    }
    uint8_t iv[DES_BLOCK_SIZE];
    wk_crypt_iv(iv);
    return wk_encrypt_cbc_key(outputSize, input, inputLength, decrypt, output, kKeys[keyIndex], iv,
                              base);
}

int wk_encrypt_cbc_key(int outputSize, const char *input, int inputLength, int decrypt,
                       char *output, const uint8_t key[8], const uint8_t iv[8], char base)
{
    if (!input || inputLength <= 0) {
        wk_log_message(WK_LOG_ERROR, "wk_encrypt_cbc: input/inputLength error");
        return -1;
    }
    if (!output || !key || !iv) {
        wk_log_message(WK_LOG_ERROR, "wk_encrypt_cbc: NULL parameter");
        return -1;
    }
    // Sizes in 64 bits: an input near the int limit must not wrap the test.
    const int64_t bytes = decrypt ? inputLength / 2 : inputLength;
    // Example: encrypting a 5-byte input gives bytes 5 and blocks 1, so needed is 2*8*1+1 = 17.
    // Decrypting 16 characters gives bytes 8, blocks 1 and needed 9.
    const int64_t blocks = (bytes + DES_BLOCK_SIZE - 1) / DES_BLOCK_SIZE;
    const int64_t needed = (decrypt ? DES_BLOCK_SIZE : 2 * DES_BLOCK_SIZE) * blocks + 1;
    if (outputSize < needed) {
        wk_log_message(WK_LOG_ERROR, "wk_encrypt_cbc: outputLength %d too short", outputSize);
        return -1;
    }

    CipherState s;
    // nettle returns zero for a weak key, and such a key is refused.
    if (!des_set_key(&s.ctx, key)) {
        wk_log_message(WK_LOG_ERROR, "wk_encrypt_cbc: weak key");
        return -1;
    }
    memcpy(s.chain, iv, DES_BLOCK_SIZE);
    const auto *in = reinterpret_cast<const unsigned char *>(input);
    auto *out = reinterpret_cast<unsigned char *>(output);
    // Going through unsigned char keeps a base above 127 from turning negative.
    const int ubase = static_cast<unsigned char>(base);

    for (int64_t b = 0; b < blocks; ++b) {
        const int64_t first = b * DES_BLOCK_SIZE;
        // Zeroing first pads a short last block with zero bytes.
        memset(s.block, 0, sizeof s.block);
        for (int j = 0; j < DES_BLOCK_SIZE && first + j < bytes; ++j) {
            if (decrypt) {
                // Any character is accepted; the arithmetic wraps to a byte.
                const int64_t pair = 2 * (first + j);
                // With base '0' the pair ":7" gives (10)*16 + 7 = 167.
                s.block[j] = static_cast<uint8_t>((in[pair] - ubase) * 16 + (in[pair + 1] - ubase));
            } else {
                s.block[j] = in[first + j];
            }
        }
        if (decrypt) {
            des_decrypt(&s.ctx, DES_BLOCK_SIZE, s.result, s.block);
            xor_block(s.result, s.chain);
            // CBC decryption chains on the ciphertext block just read, not on the plaintext.
            memcpy(s.chain, s.block, DES_BLOCK_SIZE);
            // The whole block is written even when the last one was short, so the output always
            // holds 8 * blocks bytes.
            memcpy(out + first, s.result, DES_BLOCK_SIZE);
        } else {
            xor_block(s.block, s.chain);
            des_encrypt(&s.ctx, DES_BLOCK_SIZE, s.result, s.block);
            // Encryption chains on the ciphertext it just produced.
            memcpy(s.chain, s.result, DES_BLOCK_SIZE);
            for (int j = 0; j < DES_BLOCK_SIZE; ++j) {
                // With base '0' the byte 167 becomes '0'+10 = ':' and then '0'+7 = '7'.
                out[2 * (first + j)] = static_cast<unsigned char>(ubase + s.result[j] / 16);
                out[2 * (first + j) + 1] = static_cast<unsigned char>(ubase + s.result[j] % 16);
            }
        }
    }
    if (decrypt) {
        // The size check left room for this terminator.
        out[DES_BLOCK_SIZE * blocks] = '\0';
        return static_cast<int>(DES_BLOCK_SIZE * blocks);
    }
    out[2 * DES_BLOCK_SIZE * blocks] = '\0';
    // needed is 16 * blocks + 1 here, so the count includes the terminator.
    return static_cast<int>(needed);
}

int wk_crypt_credential(const char *input, int inputLength, int decrypt, char *output,
                        int outputSize)
{
    return wk_encrypt_cbc(outputSize, input, inputLength, decrypt, output,
                          WK_CRYPT_KEY_CREDENTIAL, '0');
}

int wk_xml_encrypt(const char *plaintext, char *output, int outputSize)
{
    if (!plaintext || !*plaintext || !output || outputSize < 1) {
        // The output is emptied whenever there is room, so a failure never leaves stale text
        // behind.
        if (output && outputSize >= 1)
            output[0] = '\0';
        WK_LOG_ERROR_AT("wk_xml_encrypt: NULL/bad parameter");
        return WK_BAD_PARAMETER;
    }
    output[0] = '\0';
    const size_t length = strlen(plaintext);
    // length + 1 is passed as an int below, so it must not overflow.
    if (length >= 0x7fffffff) {
        WK_LOG_ERROR_AT("wk_xml_encrypt: NULL/bad parameter");
        return WK_BAD_PARAMETER;
    }
    // The scratch buffer gets the caller's size. With base '0' the encoded text can contain '<'
    // and '>', and each grows to four characters when escaped, so text that encrypts can still
    // fail in wk_xml_escape.
    std::unique_ptr<char, FreeWithWk> encoded(static_cast<char *>(wk_malloc(outputSize)));
    if (!encoded)
        return WK_OUT_OF_MEMORY;
    // The terminating zero is encrypted too: the AMS reads up to it.
    int written = wk_crypt_credential(plaintext, static_cast<int>(length) + 1, 0, encoded.get(),
                                      outputSize);
    if (written < 1) {
        WK_LOG_ERROR_AT("wk_xml_encrypt: encryption failed");
        return WK_BAD_PARAMETER;
    }
    // written - 1 leaves out the terminator. The length is passed explicitly, so escaping covers
    // exactly the encoded characters.
    int st = wk_xml_escape(outputSize, output, encoded.get(), written - 1);
    if (st)
        WK_TRACE();
    return st;
}

int wk_xml_escape(int outputSize, char *output, const char *input, int inputLength)
{
    if (!input || !*input || !output || outputSize < 1) {
        if (output && outputSize >= 1)
            output[0] = '\0';
        WK_LOG_ERROR_AT("wk_xml_escape: NULL/bad parameter");
        return WK_BAD_PARAMETER;
    }
    // An input length below 1 means the input's own strlen.
    const size_t length = inputLength < 1 ? strlen(input) : static_cast<size_t>(inputLength);
    size_t used = 0;
    for (size_t i = 0; i < length; ++i) {
        const char *entity = nullptr;
        switch (input[i]) {
        case '"': entity = "&quot;"; break;
        case '&': entity = "&amp;"; break;
        case '\'': entity = "&apos;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        default: break;
        }
        const size_t n = entity ? strlen(entity) : 1;
        // Room for the piece and the terminator.
        if (used + n >= static_cast<size_t>(outputSize)) {
            // A partial escape is thrown away rather than returned cut short.
            output[0] = '\0';
            WK_LOG_ERROR_AT("wk_xml_escape: output length too small");
            return WK_BAD_PARAMETER;
        }
        if (entity)
            memcpy(output + used, entity, n);
        else
            output[used] = input[i];
        used += n;
    }
    output[used] = '\0';
    return WK_OK;
}
