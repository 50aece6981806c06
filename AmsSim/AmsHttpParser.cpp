/*
 * Builds one AmsHttpRequest at a time in m_current from http-parser's callbacks. feed hands bytes
 * to http_parser_execute, and the callbacks append the URL, the lower-cased header names and
 * values, and the body, counting header bytes against the limit. onMessageComplete pauses the
 * parser, so feed stops at the end of a request, and take hands the request over and lifts the
 * pause. A callback that calls fail() and returns -1 makes http_parser_execute stop with an error,
 * and feed keeps that more specific error rather than overwriting it with Malformed.
 */
#include "AmsHttpParser.h"

#include <algorithm>
#include <climits>
#include <cctype>

// A linear search with an exact comparison; a repeated header yields its first value, and the
// caller must pass the name in lower case.
std::string AmsHttpRequest::header(std::string_view lowerName) const
{
    for (const auto &[name, value] : headers)
        if (name == lowerName)
            return value;
    return "";
}

AmsHttpParser::AmsHttpParser(size_t maxHeaderBytes, size_t maxBodyBytes)
    : m_maxHeaderBytes(maxHeaderBytes), m_maxBodyBytes(maxBodyBytes)
{
    http_parser_init(&m_parser, HTTP_REQUEST);
    // The static callbacks reach this object through data, which is why the parser cannot be
    // copied.
    m_parser.data = this;
    http_parser_settings_init(&m_settings);
    m_settings.on_message_begin = &AmsHttpParser::onMessageBegin;
    m_settings.on_url = &AmsHttpParser::onUrl;
    m_settings.on_header_field = &AmsHttpParser::onHeaderField;
    m_settings.on_header_value = &AmsHttpParser::onHeaderValue;
    m_settings.on_headers_complete = &AmsHttpParser::onHeadersComplete;
    m_settings.on_body = &AmsHttpParser::onBody;
    m_settings.on_message_complete = &AmsHttpParser::onMessageComplete;
}

size_t AmsHttpParser::feed(const char *data, size_t length)
{
    // http_parser_execute treats a length of 0 as end of input, so empty feeds are skipped; the
    // caller must take() a ready request before any more bytes are consumed.
    if (m_ready || m_error != Error::None || length == 0)
        return 0;
    size_t used = http_parser_execute(&m_parser, &m_settings, data, length);
    // HPE_PAUSED is the normal stop set by onMessageComplete, not an error.
    auto code = static_cast<http_errno>(m_parser.http_errno);
    if (code != HPE_OK && code != HPE_PAUSED && m_error == Error::None)
        fail(Error::Malformed, http_errno_description(code));
    // http-parser stops at the end of the headers of an Upgrade or CONNECT request; such requests
    // are refused as malformed.
    if (m_parser.upgrade && m_error == Error::None)
        fail(Error::Malformed, "protocol upgrade is not supported");
    return used;
}

AmsHttpRequest AmsHttpParser::take()
{
    AmsHttpRequest request = std::move(m_current);
    m_current = AmsHttpRequest();
    m_ready = false;
    m_inProgress = false;
    // Lifting the pause lets the next feed continue with the next pipelined request from where
    // parsing stopped.
    http_parser_pause(&m_parser, 0);
    return request;
}

void AmsHttpParser::fail(Error error, const std::string &text)
{
    m_error = error;
    m_errorText = text;
}

bool AmsHttpParser::countHeaderBytes(size_t length)
{
    // The count covers the URL, header name and header value pieces together, and onMessageBegin
    // resets it for each request.
    m_headerBytes += length;
    if (m_headerBytes <= m_maxHeaderBytes)
        return true;
    fail(Error::HeaderTooLarge, "request header block larger than " + std::to_string(m_maxHeaderBytes) +
                                    " bytes");
    return false;
}

int AmsHttpParser::onMessageBegin(http_parser *parser)
{
    auto *self = static_cast<AmsHttpParser *>(parser->data);
    self->m_current = AmsHttpRequest();
    self->m_headerBytes = 0;
    self->m_lastWasValue = false;
    self->m_inProgress = true;
    return 0;
}

int AmsHttpParser::onUrl(http_parser *parser, const char *at, size_t length)
{
    auto *self = static_cast<AmsHttpParser *>(parser->data);
    if (!self->countHeaderBytes(length))
        return -1;
    self->m_current.target.append(at, length);
    return 0;
}

int AmsHttpParser::onHeaderField(http_parser *parser, const char *at, size_t length)
{
    auto *self = static_cast<AmsHttpParser *>(parser->data);
    if (!self->countHeaderBytes(length))
        return -1;
    auto &headers = self->m_current.headers;
    // http-parser may deliver one name in several pieces, so a new pair starts only after a value
    // piece, and split names are joined.
    if (headers.empty() || self->m_lastWasValue)
        headers.emplace_back();
    std::string lower(at, length);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    headers.back().first += lower;
    self->m_lastWasValue = false;
    return 0;
}

int AmsHttpParser::onHeaderValue(http_parser *parser, const char *at, size_t length)
{
    auto *self = static_cast<AmsHttpParser *>(parser->data);
    if (!self->countHeaderBytes(length))
        return -1;
    auto &headers = self->m_current.headers;
    // Guards back() should a value arrive before any name.
    if (headers.empty())
        headers.emplace_back();
    headers.back().second.append(at, length);
    self->m_lastWasValue = true;
    return 0;
}

int AmsHttpParser::onHeadersComplete(http_parser *parser)
{
    auto *self = static_cast<AmsHttpParser *>(parser->data);
    AmsHttpRequest &request = self->m_current;
    // The path is split here rather than in onUrl because the URL may arrive in pieces; "/a?b=1"
    // gives path "/a" and query "b=1", and without '?' substr(0, npos) keeps the whole target and
    // the query is "".
    request.method = http_method_str(static_cast<http_method>(parser->method));
    size_t question = request.target.find('?');
    request.path = request.target.substr(0, question);
    request.query = question == std::string::npos ? "" : request.target.substr(question + 1);
    // A declared length above the limit is refused before any of the body is read.
    if ((parser->flags & F_CHUNKED) == 0 && parser->content_length != ULLONG_MAX &&
        parser->content_length > self->m_maxBodyBytes) {
        // ULLONG_MAX means no Content-Length was sent; such bodies and chunked ones are checked
        // piece by piece in onBody.
        self->fail(Error::BodyTooLarge, "request body of " + std::to_string(parser->content_length) +
                                            " bytes is above the limit of " +
                                            std::to_string(self->m_maxBodyBytes));
        return -1;
    }
    return 0;
}

int AmsHttpParser::onBody(http_parser *parser, const char *at, size_t length)
{
    auto *self = static_cast<AmsHttpParser *>(parser->data);
    // The running total is checked before appending: with a limit of 1000, 900 bytes held and 200
    // arriving, the request is refused and nothing is appended.
    if (self->m_current.body.size() + length > self->m_maxBodyBytes) {
        self->fail(Error::BodyTooLarge, "request body above the limit of " +
                                            std::to_string(self->m_maxBodyBytes) + " bytes");
        return -1;
    }
    self->m_current.body.append(at, length);
    return 0;
}

int AmsHttpParser::onMessageComplete(http_parser *parser)
{
    auto *self = static_cast<AmsHttpParser *>(parser->data);
    // http-parser decides from the HTTP version and the Connection header.
    self->m_current.keepAlive = http_should_keep_alive(parser) != 0;
    self->m_ready = true;
    // Pausing makes http_parser_execute return right after this message, so feed's count covers
    // only its bytes and pipelined bytes stay with the caller.
    http_parser_pause(parser, 1);
    return 0;
}
