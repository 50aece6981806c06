// Feeds arbitrary bytes, as a client could send them, through amsim's
// request framing and then through the pages, as the connection does: the
// parser cuts complete requests out of the stream (in pieces of a size the
// first byte picks, so that every way of resuming is exercised), and each
// request is answered by the page layer with authentication on. "@SESSION@"
// in a body stands for the open session's id.
//
// The parser must hand out only what it was given and what its limits
// allow; every answer must be a well-formed document of the protocol (see
// FuzzAmsim::handle).
#include "fuzz_amsim_harness.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr size_t kMaxHeader = 4096;
constexpr size_t kMaxBody = 16384;

void checkRequest(const AmsHttpRequest &request)
{
    std::string target = request.path + (request.target.find('?') == std::string::npos ? "" : "?" + request.query);
    if (target != request.target || request.body.size() > kMaxBody || request.method.empty())
        abort();
    for (const auto &[name, value] : request.headers)
        for (char c : name)
            if (c >= 'A' && c <= 'Z')
                abort(); // names are kept in lower case
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_amsim_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzAmsim amsim(true);
    if (size < 1)
        return 0;
    const size_t piece = 1 + data[0] % 64 * (data[0] & 0x80 ? 64 : 1);
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    size_t length = size - 1;
    amsim.reset();
    AmsHttpParser parser(kMaxHeader, kMaxBody);
    size_t offset = 0;
    int requests = 0;
    while (offset < length && parser.error() == AmsHttpParser::Error::None && requests < 16) {
        size_t offered = std::min(piece, length - offset);
        size_t used = parser.feed(bytes + offset, offered);
        if (used > offered)
            abort();
        offset += used;
        if (parser.hasRequest()) {
            AmsHttpRequest request = parser.take();
            checkRequest(request);
            request.body = amsim.withSession(request.body);
            amsim.handle(request);
            ++requests;
        } else if (used < offered && parser.error() == AmsHttpParser::Error::None) {
            abort(); // bytes left over without a request or an error
        }
    }
    if (parser.error() != AmsHttpParser::Error::None && parser.errorText().empty())
        abort();
    return 0;
}
