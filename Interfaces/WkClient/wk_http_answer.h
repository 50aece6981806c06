// The codes by which the HTTP client reports, and the framing of one answer's
// header block. The parser works on a buffer, not a socket, so that any bytes a
// server may send can be checked without a network.
#pragma once

#include <cstdint>

enum WK_HttpdClient_Error : int {
    WK_HTTPD_OK = 0,
    WK_HTTPD_CONNECT_FAILED = 1,
    WK_HTTPD_NO_INITIAL_BUFFER = 2,
    WK_HTTPD_WRITE_HEADERS_FAILED = 3,
    WK_HTTPD_WRITE_POST_DATA_FAILED = 4,
    WK_HTTPD_READ_CONTENT_FAILED = 5, // not raised
    WK_HTTPD_NO_RESPONSE = 6,
    WK_HTTPD_CONNECTION_ABORTED = 7, // not raised
    WK_HTTPD_BAD_VERSION = 8,
    WK_HTTPD_BAD_STATUS_EOL = 9,
    WK_HTTPD_NO_CONTENT_LENGTH = 10,
    WK_HTTPD_BAD_CONTENT_LENGTH = 11,
    WK_HTTPD_CONTENT_LENGTH_MISSING = 12, // not raised
    WK_HTTPD_CONTENT_TOO_LARGE = 13,
    WK_HTTPD_NO_BUFFER = 14,
    WK_HTTPD_BAD_CONTENT_LENGTH_EOL = 15,
    WK_HTTPD_CONTENT_LENGTH_ZERO = 16,
    WK_HTTPD_NO_CONTENT_TYPE = 17,
    WK_HTTPD_BAD_CONTENT_TYPE_EOL = 18,
    WK_HTTPD_CONTENT_TYPE_TOO_LONG = 19,
    WK_HTTPD_BAD_HEADER_END = 20, // not raised
    WK_HTTPD_READING_CONTENT = 21, // not raised
    WK_HTTPD_NON_OK = 22,
    WK_HTTPD_THREAD_EXITING = 23,
    WK_HTTPD_THREAD_STARTING = 24,
    WK_HTTPD_CONNECTION_LOST = 25,
    WK_HTTPD_CONNECTED = 26,
    WK_HTTPD_STREAM_TIMEOUT = 27
};

enum {
    WK_HTTP_CONTENT_TYPE_SIZE = 100, // a content type holds at most 99 bytes
    WK_HTTP_BUFFER_STEP = 65536      // the answer buffer starts here and grows by it
};

// The answer limit: the most an answer may hold, whether it is kept whole or
// read as it arrives. It protects against a server that sends without end;
// it is not a size that a real site reaches. Set once at start-up (the
// --max-answer-mb option of the console and the command-line tool).
constexpr int WK_HTTP_DEFAULT_ANSWER_LIMIT_MB = 256;
constexpr int WK_HTTP_MAX_ANSWER_LIMIT_MB = 2047; // a body length is an int
// Sets the limit in MB; 1 (bad parameter) outside 1 to 2047, the limit then
// unchanged.
int wk_http_set_answer_limit_mb(int megabytes);
int wk_http_answer_limit_mb();
// The limit in bytes: the answer buffer never grows beyond it.
int wk_http_answer_limit();

// What the header block of one answer says.
struct WkHttpAnswerHead {
    int httpStatus;       // the number after "HTTP/1.x ", 0 if none
    bool ok;              // the status text is "200 OK"
    const char *status;   // into the block: the status text after "HTTP/1.x ",
    int statusLength;     // up to (not including) its CR LF
    char contentType[WK_HTTP_CONTENT_TYPE_SIZE];
    int64_t contentLength; // huge values are held at WK_HTTP_CONTENT_LENGTH_MAX
};

constexpr int64_t WK_HTTP_CONTENT_LENGTH_MAX = INT64_C(1) << 40;

// Reads the header block (length bytes; need not be zero-terminated).
// 0, or the code of the first fault: 8, 9, 17, 18, 19, 10, 11 or 15, checked
// in that order. The head's fields are filled as far as they were read.
int wk_http_parse_answer_head(const char *block, int length, WkHttpAnswerHead *head);

// The answer buffer that holds a body of contentLength bytes plus its
// terminating zero: the current size when it fits, else the smallest
// multiple of 64 KB above the length. 13 when that would pass the answer
// limit.
int wk_http_answer_buffer_size(int64_t contentLength, int currentSize, int *newSize);

// True for an answer body that is only a keep-alive notice: shorter than
// 50 bytes and containing "<keep_alive".
bool wk_http_is_keep_alive_body(const char *body, int length);

// True when an answer of that content length is read as it arrives by a
// request that asked for it: a 200 answer that cannot be a keep-alive notice.
bool wk_http_is_streamed_body(bool ok, int64_t contentLength);
