// The cryptographic pieces of the protocol on the server's side: credential
// encryption (the shared DES-CBC cipher of wk_crypt.h), Base64 and the SHA-1
// digest of the token authorization schemes (Nettle).
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The credential with its terminating zero, encrypted and encoded ('0'..'?').
std::string ams_encrypt_credential(const std::string &plain);
// Decrypts an encoded credential. Nothing when the text is not an encoded
// ciphertext (odd length, characters outside '0'..'?', not whole blocks) or
// does not decrypt to a zero-terminated text padded with zero bytes (another
// key or initialisation vector).
std::optional<std::string> ams_decrypt_credential(std::string_view encoded);

std::string ams_base64_encode(std::string_view bytes);
// Nothing when the text is not valid Base64.
std::optional<std::string> ams_base64_decode(std::string_view text);

// Base64(SHA-1(nonce bytes + created text + password bytes)).
std::string ams_token_digest(std::string_view nonce, std::string_view created,
                             std::string_view password);
