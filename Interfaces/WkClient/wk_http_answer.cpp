/*
 * Parses one HTTP answer's header block held in memory and sizes the buffer for its body against a
 * process-wide answer limit. The head parser checks the version prefix, reads the status number
 * and status line, then searches the whole block, ignoring case, for Content-Type and
 * Content-Length. It stops at the first fault with its WK_HTTPD_ code. The buffer sizing rounds a
 * content length up in 64 KB steps and refuses sizes above the limit, which lives in an atomic
 * that the setter changes. Two predicates share a 50-byte bound to tell a keep-alive notice from a
 * streamed body.
 */
#include "wk_http_answer.h"

#include <atomic>
#include <cctype>
#include <cstring>

namespace {

bool equal_nocase(const char *a, const char *b, int length)
{
    for (int i = 0; i < length; ++i)
        if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// First place of needle in block[0..length), ignoring case; -1 when absent.
int find_nocase(const char *block, int length, const char *needle)
{
    const int n = static_cast<int>(strlen(needle));
    for (int i = 0; i + n <= length; ++i)
        if (equal_nocase(block + i, needle, n))
            return i;
    return -1;
}

int find_byte(const char *block, int from, int length, char c)
{
    const void *p = from < length ? memchr(block + from, c, static_cast<size_t>(length - from)) : nullptr;
    return p ? static_cast<int>(static_cast<const char *>(p) - block) : -1;
}

// Returns the index of the CR in the first CR LF whose CR lies at or after from. An LF with no CR
// before it is skipped.
int find_crlf(const char *block, int from, int length)
{
    for (int at = find_byte(block, from, length, '\n'); at >= 0; at = find_byte(block, at + 1, length, '\n'))
        if (at > from && block[at - 1] == '\r')
            return at - 1;
    return -1;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// The head is zeroed first, so after an early return the fields not yet read are 0, empty or null.
int wk_http_parse_answer_head(const char *block, int length, WkHttpAnswerHead *head)
{
    *head = WkHttpAnswerHead{};
    if (!block || length < 9 ||
        !(equal_nocase(block, "HTTP/1.1 ", 9) || equal_nocase(block, "HTTP/1.0 ", 9)))
        return 8;

    const int statusStart = 9;
    head->status = block + statusStart;
    int i = statusStart;
    // The number stops at the first non-digit. The 100000 bound caps it at six digits, well within
    // int. Example: "HTTP/1.1 404 Not Found\r\n" gives 404.
    while (i < length && is_digit(block[i]) && head->httpStatus < 100000)
        head->httpStatus = head->httpStatus * 10 + (block[i++] - '0');

    // Needs "200 OK" followed directly by CR LF, ignoring case: "200 ok\r\n" counts, "200 OK \r\n"
    // does not.
    head->ok = length - statusStart >= 8 && equal_nocase(block + statusStart, "200 OK\r\n", 8);
    // The status line runs to the first CR LF ("200 OK" carries its own).
    int eol = find_crlf(block, statusStart, length);
    if (eol < 0)
        return 9;
    head->statusLength = eol - statusStart;

    // Content type: the value runs to the next LF; a CR before it counts
    // towards the 99 bytes but is not kept.
    const char typeName[] = "\nContent-Type: ";
    // The leading LF in the name means it matches only at the start of a line after the first. The
    // first such line anywhere in the block is used.
    int at = find_nocase(block, length, typeName);
    if (at < 0)
        return 17;
    int valueStart = at + static_cast<int>(sizeof typeName) - 1;
    int lf = find_byte(block, valueStart, length, '\n');
    if (lf < 0)
        return 18;
    int valueLength = lf - valueStart;
    // Checked before the CR is dropped: 99 bytes plus a CR (100) give 19, even though the 99 bytes
    // alone would fit.
    if (valueLength > WK_HTTP_CONTENT_TYPE_SIZE - 1)
        return 19;
    if (valueLength > 0 && block[valueStart + valueLength - 1] == '\r')
        --valueLength;
    memcpy(head->contentType, block + valueStart, static_cast<size_t>(valueLength));
    head->contentType[valueLength] = '\0';

    const char lengthName[] = "\nContent-Length: ";
    at = find_nocase(block, length, lengthName);
    if (at < 0)
        return 10;
    i = at + static_cast<int>(sizeof lengthName) - 1;
    if (i >= length || !is_digit(block[i]))
        return 11;
    int64_t value = 0;
    // Clamping after each digit keeps value at most 2^40*10+9, about 1.1e13, before it is clamped
    // again.
    for (; i < length && is_digit(block[i]); ++i) {
        value = value * 10 + (block[i] - '0');
        if (value > WK_HTTP_CONTENT_LENGTH_MAX)
            value = WK_HTTP_CONTENT_LENGTH_MAX; // stays far below overflow
    }
    head->contentLength = value;
    // The digits must end the line directly: "Content-Length: 12 \r\n" gives 15.
    if (!(i < length && block[i] == '\n') && !(i + 1 < length && block[i] == '\r' && block[i + 1] == '\n'))
        return 15;
    return 0;
}

// Example: a content length of 70000 with a 65536-byte buffer gives (70000/65536+1)*65536 =
// 131072. A length equal to the current size also grows the buffer, so the terminating zero has
// room.
int wk_http_answer_buffer_size(int64_t contentLength, int currentSize, int *newSize)
{
    if (contentLength < currentSize) {
        *newSize = currentSize;
        return 0;
    }
    int64_t size = (contentLength / WK_HTTP_BUFFER_STEP + 1) * WK_HTTP_BUFFER_STEP;
    if (size > wk_http_answer_limit()) {
        *newSize = currentSize;
        return 13;
    }
    *newSize = static_cast<int>(size);
    return 0;
}

bool wk_http_is_keep_alive_body(const char *body, int length)
{
    if (!body || length >= 50)
        return false;
    const char needle[] = "<keep_alive";
    const int n = static_cast<int>(sizeof needle) - 1;
    for (int i = 0; i + n <= length; ++i)
        if (memcmp(body + i, needle, n) == 0)
            return true;
    return false;
}

namespace {
// Shared by all threads and read on every call, so a new limit applies to every later size check.
std::atomic<int> g_answerLimitMb{WK_HTTP_DEFAULT_ANSWER_LIMIT_MB};
}

int wk_http_set_answer_limit_mb(int megabytes)
{
    if (megabytes < 1 || megabytes > WK_HTTP_MAX_ANSWER_LIMIT_MB)
        return 1;
    g_answerLimitMb.store(megabytes);
    return 0;
}

int wk_http_answer_limit_mb()
{
    return g_answerLimitMb.load();
}

int wk_http_answer_limit()
{
    // 2047 MB stays below INT_MAX.
    return g_answerLimitMb.load() * 1024 * 1024;
}

// Uses the same 50-byte bound as wk_http_is_keep_alive_body, so a body of 50 bytes or more is
// never taken for a keep-alive notice.
bool wk_http_is_streamed_body(bool ok, int64_t contentLength)
{
    return ok && contentLength >= 50;
}
