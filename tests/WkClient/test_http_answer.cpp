// Framing of an answer's header block, without a network.
#include "wk_http_answer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Content-Type line shared by most blocks. Its CR LF also supplies the CR LF that a block must
// hold somewhere.
const std::string kType = "Content-Type: text/xml\r\n";

// name labels the failure trace, block is the raw header bytes, and code is the value
// wk_http_parse_answer_head must return, 0 meaning accepted.
struct FramingCase {
    const char *name;
    std::string block;
    int code;
};

} // namespace

// Each block holds a single fault, so the returned code shows which check caught it.
TEST(HttpAnswerHead, EachFaultGivesItsCode)
{
    // The second case shows that an HTTP/1.0 version, lower-case names and bare LF line ends after
    // the status line are all accepted. A 98-character content type passes, a 100-character one
    // gives 19, a trailing space or a missing line end after the digits gives 15, and a length
    // that starts with '-' or with nothing gives 11.
    const FramingCase cases[] = {
        {"good", "HTTP/1.1 200 OK\r\n" + kType + "Content-Length: 12\r\n\r\n", 0},
        {"HTTP/1.0 and any case", "http/1.0 200 ok\r\ncontent-type: a\ncontent-length: 1\n\n", 0},
        {"no version", "HTTP/2 200 OK\r\n" + kType + "Content-Length: 1\r\n\r\n", 8},
        {"empty", "", 8},
        {"no CR LF in the block", "HTTP/1.1 404 Not Found\nContent-Type: a\nContent-Length: 1\n\n", 9},
        {"no content type", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n", 17},
        {"content type without LF", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Type: x", 18},
        {"content type of 99 bytes", "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(98, 't') + "\r\nContent-Length: 1\r\n\r\n", 0},
        {"content type of 100 bytes", "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(100, 't') + "\nContent-Length: 1\n\n", 19},
        {"no content length", "HTTP/1.1 200 OK\r\n" + kType + "\r\n", 10},
        {"non-digit length", "HTTP/1.1 200 OK\r\n" + kType + "Content-Length: x1\r\n\r\n", 11},
        {"negative length", "HTTP/1.1 200 OK\r\n" + kType + "Content-Length: -5\r\n\r\n", 11},
        {"length at the end of the block", "HTTP/1.1 200 OK\r\n" + kType + "Content-Length: ", 11},
        {"digits then junk", "HTTP/1.1 200 OK\r\n" + kType + "Content-Length: 12 \r\n\r\n", 15},
        {"digits then nothing", "HTTP/1.1 200 OK\r\n" + kType + "Content-Length: 12", 15},
        {"digits then CR alone", "HTTP/1.1 200 OK\r\n" + kType + "Content-Length: 12\r", 15},
    };
    for (const FramingCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh head for each case, so that no case sees fields left by the one before.
        WkHttpAnswerHead head;
        EXPECT_EQ(wk_http_parse_answer_head(c.block.data(), static_cast<int>(c.block.size()), &head), c.code);
    }
}

TEST(HttpAnswerHead, FieldsOfAGoodAndABadAnswer)
{
    // The unknown X header is skipped, the content type is stored as it stands, and the leading
    // zeros of "0042" read as 42.
    std::string block = "HTTP/1.1 200 OK\r\nX: y\r\nContent-Type: text/keep-alive\r\nContent-Length: 0042\r\n\r\n";
    WkHttpAnswerHead head;
    ASSERT_EQ(wk_http_parse_answer_head(block.data(), static_cast<int>(block.size()), &head), 0);
    EXPECT_TRUE(head.ok);
    EXPECT_EQ(head.httpStatus, 200);
    EXPECT_STREQ(head.contentType, "text/keep-alive");
    EXPECT_EQ(head.contentLength, 42);

    block = "HTTP/1.0 503 Service Unavailable\r\nContent-Type: text/xml\nContent-Length: 7\n\n";
    // A 503 status is not a framing fault. The call still returns 0, with ok false and the status
    // code filled in.
    ASSERT_EQ(wk_http_parse_answer_head(block.data(), static_cast<int>(block.size()), &head), 0);
    EXPECT_FALSE(head.ok);
    EXPECT_EQ(head.httpStatus, 503);
    // status is not NUL-terminated. statusLength spans from the status code to the end of the
    // line, here "503 Service Unavailable".
    EXPECT_EQ(std::string(head.status, head.statusLength), "503 Service Unavailable");
    EXPECT_STREQ(head.contentType, "text/xml");

    // The status line runs to the first CR LF, past a bare LF.
    block = "HTTP/1.1 404 Not Found\nX: y\r\nContent-Type: text/xml\r\nContent-Length: 7\r\n\r\n";
    ASSERT_EQ(wk_http_parse_answer_head(block.data(), static_cast<int>(block.size()), &head), 0);
    EXPECT_EQ(std::string(head.status, head.statusLength), "404 Not Found\nX: y");

    // "200 OK" must be the whole status text.
    block = "HTTP/1.1 200 OKAY\r\n" + kType + "Content-Length: 1\r\n\r\n";
    ASSERT_EQ(wk_http_parse_answer_head(block.data(), static_cast<int>(block.size()), &head), 0);
    EXPECT_FALSE(head.ok);
}

// Lengths far beyond any buffer must parse to a large 64-bit value that the buffer rule then
// refuses, never to a small wrapped number.
TEST(HttpAnswerHead, HostileLengthsStayBounded)
{
    // A length far beyond any integer is held, not wrapped, and refused by the buffer rule.
    std::string block = "HTTP/1.1 200 OK\r\n" + kType + "Content-Length: " + std::string(400, '9') + "\r\n\r\n";
    WkHttpAnswerHead head;
    ASSERT_EQ(wk_http_parse_answer_head(block.data(), static_cast<int>(block.size()), &head), 0);
    // The parse succeeds, and the held length exceeds 4 MB (4194304), so
    // wk_http_answer_buffer_size refuses it with 13 whatever the current answer limit is.
    EXPECT_GT(head.contentLength, 4194304);
    int size = 0;
    EXPECT_EQ(wk_http_answer_buffer_size(head.contentLength, 65536, &size), 13);

    // 2^32 + 5 must not pass as 5.
    block = "HTTP/1.1 200 OK\r\n" + kType + "Content-Length: 4294967301\r\n\r\n";
    ASSERT_EQ(wk_http_parse_answer_head(block.data(), static_cast<int>(block.size()), &head), 0);
    // The value is kept in full as 64 bits, so its low 32 bits (5) are never taken as the length.
    EXPECT_EQ(head.contentLength, 4294967301LL);
}

// In 64 KB steps up to the answer limit: 4 MB here, the default 256 MB, and
// the highest limit that can be set, whose buffer still fits an int.
TEST(HttpAnswerBuffer, GrowsIn64KStepsUpToTheLimit)
{
    // The limit is now 4 MB, 4194304 bytes. It applies to every later call until it is set again.
    ASSERT_EQ(wk_http_set_answer_limit_mb(4), 0);
    struct {
        int64_t length;
        int current;
        int status;
        int size;
    } cases[] = {
        {0, 65536, 0, 65536},          {65535, 65536, 0, 65536},     {65536, 65536, 0, 131072},
        {100000, 65536, 0, 131072},    {4194303, 65536, 0, 4194304}, {4194304, 65536, 13, 65536},
        {70000, 4194304, 0, 4194304}, // a grown buffer is kept
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        // Starting at -1 shows that every case, refused ones included, writes size.
        int size = -1;
        EXPECT_EQ(wk_http_answer_buffer_size(c.length, c.current, &size), c.status);
        EXPECT_EQ(size, c.size);
    }
    int size = -1;
    // Both 0 and 2048 MB are refused with 1.
    EXPECT_EQ(wk_http_set_answer_limit_mb(0), 1);
    EXPECT_EQ(wk_http_set_answer_limit_mb(2048), 1);
    EXPECT_EQ(wk_http_answer_limit_mb(), 4); // refused values change nothing
    ASSERT_EQ(wk_http_set_answer_limit_mb(WK_HTTP_DEFAULT_ANSWER_LIMIT_MB), 0);
    // Under the default 256 MB limit, 4 MB now fits, but 268435456 (exactly 256 MB) needs one byte
    // more than the limit and is refused.
    EXPECT_EQ(wk_http_answer_buffer_size(4194304, 65536, &size), 0);
    EXPECT_EQ(wk_http_answer_buffer_size(268435456, 65536, &size), 13);
    ASSERT_EQ(wk_http_set_answer_limit_mb(WK_HTTP_MAX_ANSWER_LIMIT_MB), 0);
    // At the highest limit, 2146435071 plus one byte gives 2146435072, which is 2047 × 1048576 and
    // still below INT_MAX. Since 2048 was refused, the highest limit is 2047 MB.
    EXPECT_EQ(wk_http_answer_buffer_size(2146435071, 65536, &size), 0);
    EXPECT_EQ(size, 2146435072);
    // Restores the default, because the limit is global state that the other tests rely on.
    wk_http_set_answer_limit_mb(WK_HTTP_DEFAULT_ANSWER_LIMIT_MB);
}

TEST(HttpAnswerBody, KeepAliveNotice)
{
    // The exact 13-byte element counts as a keep-alive notice.
    EXPECT_TRUE(wk_http_is_keep_alive_body("<keep_alive/>", 13));
    std::string padded = std::string(36, ' ') + "<keep_alive/>"; // 49 bytes
    // Leading spaces are allowed up to a 49-byte body. One more byte, a trailing space, makes it
    // no longer a notice, and so does a bare prefix of the element.
    EXPECT_TRUE(wk_http_is_keep_alive_body(padded.data(), 49));
    padded += " ";
    EXPECT_FALSE(wk_http_is_keep_alive_body(padded.data(), 50));
    EXPECT_FALSE(wk_http_is_keep_alive_body("<keep", 5));
}
