// Feeds arbitrary bytes to the framing of an answer's header block, as a
// hostile server could send them, and checks what the parser hands back.
#include "wk_http_answer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // An exact-size copy, not zero-terminated, so that any read past the
    // block is caught.
    std::vector<char> block(data, data + size);
    WkHttpAnswerHead head;
    int code = wk_http_parse_answer_head(block.data(), static_cast<int>(block.size()), &head);
    if (code != 0 && code != 8 && code != 9 && code != 10 && code != 11 && code != 15 && code != 17 && code != 18 &&
        code != 19)
        abort();
    if (code == 0) {
        if (strlen(head.contentType) >= WK_HTTP_CONTENT_TYPE_SIZE || head.contentLength < 0 ||
            head.contentLength > WK_HTTP_CONTENT_LENGTH_MAX || head.httpStatus < 0)
            abort();
        if (head.status < block.data() || head.statusLength < 0 ||
            head.status + head.statusLength > block.data() + block.size())
            abort();
        int bufferSize = 0;
        if (wk_http_answer_buffer_size(head.contentLength, WK_HTTP_BUFFER_STEP, &bufferSize) == 0) {
            // The body and its terminating zero fit, within the limit.
            if (head.contentLength >= bufferSize || bufferSize > WK_HTTP_BUFFER_LIMIT ||
                bufferSize % WK_HTTP_BUFFER_STEP != 0)
                abort();
        } else if (head.contentLength < WK_HTTP_BUFFER_LIMIT) {
            abort();
        }
    }
    wk_http_is_keep_alive_body(block.data(), static_cast<int>(block.size()));
    return 0;
}
