// Decrypting arbitrary server text stays inside its buffers; encrypting the
// same bytes as a credential round-trips.
#include "fuzz_quiet_log.h"
#include "wk_crypt.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    wk_fuzz_quiet_log();
    if (size > INT_MAX / 4)
        return 0;
    const char *text = reinterpret_cast<const char *>(data);
    const int length = static_cast<int>(size);

    // Exactly the room the decoder asks for: ASan catches any overrun.
    const int blocks = (length / 2 + 7) / 8;
    const int plainSize = 8 * blocks + 1;
    std::unique_ptr<char[]> plain(new char[plainSize]);
    int n = wk_crypt_credential(text, length, 1, plain.get(), plainSize);
    if (length == 0 ? n != -1 : n != 8 * blocks)
        abort();
    if (n >= 0 && plain[n] != '\0')
        abort();

    // The bytes up to the first zero, as a credential, encrypt and come back.
    const size_t credential = strnlen(text, size);
    std::unique_ptr<char[]> secret(new char[credential + 1]);
    memcpy(secret.get(), text, credential);
    secret[credential] = '\0';
    const int encodedSize = 16 * static_cast<int>(credential / 8 + 1) + 1;
    std::unique_ptr<char[]> encoded(new char[encodedSize]);
    if (wk_crypt_credential(secret.get(), static_cast<int>(credential) + 1, 0, encoded.get(),
                            encodedSize) != encodedSize)
        abort();
    std::unique_ptr<char[]> back(new char[8 * (credential / 8 + 1) + 1]);
    if (wk_crypt_credential(encoded.get(), encodedSize - 1, 1, back.get(),
                            static_cast<int>(8 * (credential / 8 + 1) + 1)) < 1)
        abort();
    if (strcmp(back.get(), secret.get()) != 0)
        abort();
    return 0;
}
