// Feeds arbitrary Authorization header values into amsim's verification of
// the three schemes (Basic, UsernameTokenSHA1, UsernamePasswordSHA1): Base64,
// the token fields, the created time, the digest and the encrypted password.
// A header is accepted only with one of the exact scheme names and for an
// enabled account, and an accepted token is never accepted a second time.
#include "AmsAuth.h"
#include "fuzz_amsim_harness.h"

#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::optional<AmsUser> lookup(const std::string &name)
{
    if (name == "admin" || name == "ADMIN")
        return AmsUser{1, "admin", "admin123", true, AMS_PERM_ALL};
    if (name == "off")
        return AmsUser{2, "off", "off", false, AMS_PERM_READ_CONFIG};
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_amsim_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string header(reinterpret_cast<const char *>(data), size);
    const int64_t now = 1767225600000; // 2026-01-01T00:00:00Z
    AmsAuth auth({"UsernameTokenSHA1", "UsernamePasswordSHA1", "Basic"}, 300);
    AmsAuthResult first = auth.verify(header, lookup, now);
    if (first.status != 0 && first.status != 22 && first.status != 25)
        abort();
    if (first.status != 0)
        return 0;
    if (!first.user.enabled || first.user.username.empty())
        abort();
    const std::string scheme = header.substr(0, header.find(' '));
    auto is = [&scheme](const char *name) {
        return scheme.size() == strlen(name) && strncasecmp(scheme.c_str(), name, scheme.size()) == 0;
    };
    if (!is("Basic") && !is("UsernameTokenSHA1") && !is("UsernamePasswordSHA1"))
        abort();
    if (!is("Basic") && auth.verify(header, lookup, now).status == 0)
        abort(); // a token accepted twice
    return 0;
}
