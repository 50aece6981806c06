// Feeds arbitrary bytes, as a hostile server could send them, through the
// client's framing of answers: the buffered reader cuts header blocks and
// bodies out of the stream, the header parser reads each block, and the answer
// buffer grows as the content length asks. Every answer on the stream is
// read, as on a streaming connection. The bytes travel over a socket pair so
// that the reader's own refills and splits are exercised; the far end is shut
// down after writing, so no read ever waits.
#include "wk_buffered_input.h"
#include "wk_http_answer.h"
#include "wk_status.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kMaxInput = 64 * 1024; // fits a socket pair's buffer

void check_head(const char *block, int length, int code, const WkHttpAnswerHead &head)
{
    if (code != 0 && code != 8 && code != 9 && code != 10 && code != 11 && code != 15 && code != 17 && code != 18 &&
        code != 19)
        abort();
    if (code != 0)
        return;
    if (strlen(head.contentType) >= WK_HTTP_CONTENT_TYPE_SIZE || head.contentLength < 0 ||
        head.contentLength > WK_HTTP_CONTENT_LENGTH_MAX || head.httpStatus < 0)
        abort();
    if (head.status < block || head.statusLength < 0 || head.status + head.statusLength > block + length)
        abort();
}

// Reads answers the way the client's worker does, until the stream or the
// framing ends.
void read_stream(int socket)
{
    WkBufferedInput *reader = nullptr;
    if (wk_buffered_input_new(&reader, socket, 0) != WK_OK)
        abort();
    std::vector<char> buffer(WK_HTTP_BUFFER_STEP);
    for (int answers = 0; answers < 1000; ++answers) {
        int length = static_cast<int>(buffer.size());
        if (wk_buffered_input_read_header(reader, buffer.data(), &length) != WK_OK)
            break;
        // The block and its terminating zero stay inside the buffer.
        if (length <= 0 || length >= static_cast<int>(buffer.size()) || buffer[length] != '\0')
            abort();
        WkHttpAnswerHead head;
        int code = wk_http_parse_answer_head(buffer.data(), length, &head);
        check_head(buffer.data(), length, code, head);
        if (code != 0)
            break;
        int size = 0;
        if (wk_http_answer_buffer_size(head.contentLength, static_cast<int>(buffer.size()), &size) != 0) {
            if (head.contentLength < wk_http_answer_limit())
                abort();
            break;
        }
        // The body and its terminating zero fit, within the limit.
        if (head.contentLength >= size || size > wk_http_answer_limit() || size % WK_HTTP_BUFFER_STEP != 0)
            abort();
        buffer.resize(static_cast<size_t>(size));
        const int bodyLength = static_cast<int>(head.contentLength);
        if (bodyLength == 0) {
            if (strstr(head.contentType, "keep-alive"))
                continue;
            break;
        }
        int count = bodyLength;
        int st = wk_buffered_input_read_exact(reader, buffer.data(), &count);
        if (count < 0 || count > bodyLength || (st == WK_OK && count != bodyLength))
            abort();
        if (st != WK_OK)
            break;
        buffer[bodyLength] = '\0';
        wk_http_is_keep_alive_body(buffer.data(), bodyLength);
    }
    wk_buffered_input_free(&reader);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    // A limit of 1 MB: the buffer grows as far as a hostile length asks,
    // which the default limit would make hundreds of megabytes.
    wk_http_set_answer_limit_mb(1);
    {
        // The header parser alone, on an exact-size copy that is not
        // zero-terminated, so that any read past the block is caught.
        std::vector<char> block(data, data + size);
        WkHttpAnswerHead head;
        int code = wk_http_parse_answer_head(block.data(), static_cast<int>(block.size()), &head);
        check_head(block.data(), static_cast<int>(block.size()), code, head);
    }
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    int buffer = static_cast<int>(kMaxInput) * 2;
    setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    size_t sent = 0;
    while (sent < size) {
        ssize_t n = send(fds[1], data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0)
            break; // what did not fit is left out
        sent += static_cast<size_t>(n);
    }
    shutdown(fds[1], SHUT_WR);
    read_stream(fds[0]);
    close(fds[0]);
    close(fds[1]);
    return 0;
}
