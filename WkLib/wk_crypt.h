// Credential encryption shared with the AMS: DES in CBC mode with a fixed key
// and initialisation vector. The ciphertext is written as text, two
// characters per byte: base + (byte / 16), then base + (byte % 16). With the
// base '0' the characters are '0'..'9', ':', ';', '<', '=', '>', '?'.
//
// Failures are logged at ERROR and returned; no partial output is meant to
// be used. Decrypted text is not validated: a wrong key or damaged text gives
// unreadable bytes, not an error.
#pragma once

#include <cstdint>

// Key table entries used by this program.
enum { WK_CRYPT_KEY_ALPHA = 2, WK_CRYPT_KEY_CREDENTIAL = 4, WK_CRYPT_KEY_COUNT = 8 };

// The 8-byte initialisation vector, assembled from the protocol's two words.
void wk_crypt_iv(uint8_t iv[8]);

// Encrypts (decrypt == 0) or decrypts inputLength bytes of input.
// Encrypting: the input is padded with zero bytes to whole blocks; writes
// 16 * blocks characters and a terminator, returns 16 * blocks + 1.
// Decrypting: each pair of characters is one byte (a trailing odd character is
// ignored), a short last block is completed with zero bytes; writes
// 8 * blocks bytes and a zero byte after them, returns 8 * blocks.
// -1 on error (bad input, output too short, bad key index).
int wk_encrypt_cbc(int outputSize, const char *input, int inputLength, int decrypt, char *output,
                   int keyIndex, char base);

// The same with an explicit 8-byte key and initialisation vector (the key
// table and the protocol's vector are applied by wk_encrypt_cbc).
int wk_encrypt_cbc_key(int outputSize, const char *input, int inputLength, int decrypt,
                       char *output, const uint8_t key[8], const uint8_t iv[8], char base);

// wk_encrypt_cbc with the credential key and the base '0'. A result below 1
// is a failure.
int wk_crypt_credential(const char *input, int inputLength, int decrypt, char *output,
                        int outputSize);

// Encrypts a credential (with its terminating zero) and escapes the encoded
// text for XML. 0, 1 (bad parameter or failure) or 2 (memory).
int wk_xml_encrypt(const char *plaintext, char *output, int outputSize);

// Copies input to output replacing " & ' < > by their entities. An input
// length below 1 means the input's own length. 0, or 1 (bad parameter, output
// too small; the output is then left empty).
int wk_xml_escape(int outputSize, char *output, const char *input, int inputLength);
