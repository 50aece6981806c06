// Request framing over http-parser. Bytes are fed as they arrive; the parser
// stops after each complete request so that pipelined requests are answered
// in order. Requests whose header block or body is larger than the limits,
// and bytes that are not HTTP/1.x, end in an error that the connection
// answers and then closes on.
#pragma once

#include <http_parser.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct AmsHttpRequest {
    std::string method; // "GET", "POST", ...
    std::string target; // path and query as sent
    std::string path;   // up to '?'
    std::string query;  // after '?'
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case
    std::string body;
    bool keepAlive = true;

    // The first header of that (lower-case) name, or "".
    std::string header(std::string_view lowerName) const;
};

class AmsHttpParser {
public:
    enum class Error { None, Malformed, HeaderTooLarge, BodyTooLarge };

    AmsHttpParser(size_t maxHeaderBytes, size_t maxBodyBytes);
    AmsHttpParser(const AmsHttpParser &) = delete;
    AmsHttpParser &operator=(const AmsHttpParser &) = delete;

    // Consumes bytes up to the end of the next complete request (or all of
    // them); returns how many were consumed. Nothing more is consumed while a
    // request waits to be taken or after an error.
    size_t feed(const char *data, size_t length);
    bool hasRequest() const { return m_ready; }
    AmsHttpRequest take();
    // A request has begun and is not complete yet.
    bool inProgress() const { return m_inProgress && !m_ready; }
    Error error() const { return m_error; }
    const std::string &errorText() const { return m_errorText; }

private:
    static int onMessageBegin(http_parser *parser);
    static int onUrl(http_parser *parser, const char *at, size_t length);
    static int onHeaderField(http_parser *parser, const char *at, size_t length);
    static int onHeaderValue(http_parser *parser, const char *at, size_t length);
    static int onHeadersComplete(http_parser *parser);
    static int onBody(http_parser *parser, const char *at, size_t length);
    static int onMessageComplete(http_parser *parser);
    bool countHeaderBytes(size_t length);
    void fail(Error error, const std::string &text);

    http_parser m_parser;
    http_parser_settings m_settings;
    size_t m_maxHeaderBytes;
    size_t m_maxBodyBytes;
    AmsHttpRequest m_current;
    size_t m_headerBytes = 0;
    bool m_lastWasValue = false;
    bool m_inProgress = false;
    bool m_ready = false;
    Error m_error = Error::None;
    std::string m_errorText;
};
