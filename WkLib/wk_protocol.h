// Constants of the protocol shared by the console and the AMS. They are
// fixed here once; both sides of every exchange include this file.
#pragma once

#include <cstdint>

// Schema namespace of every request and answer document ("xmlns" of the root).
inline constexpr const char WK_PROTOCOL_NAMESPACE[] = "http://www.veltria.com/ams/5.24";
// Format version carried by the root's "version" attribute.
inline constexpr const char WK_PROTOCOL_VERSION[] = "5.24";
// TCP port of the AMS when the host text names none.
inline constexpr int WK_DEFAULT_PORT = 18084;

// Initialisation vector of the credential cipher: the two words below,
// each written most significant byte first (see wk_crypt_iv in wk_crypt.h).
inline constexpr uint32_t WK_CRYPT_IV_HIGH = 0x3a91c7e4u;
inline constexpr uint32_t WK_CRYPT_IV_LOW = 0x5b206df8u;
