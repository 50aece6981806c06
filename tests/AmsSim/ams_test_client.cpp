/*
 * Drives a running amsim over a loopback TCP connection for tests. Raw HTTP/1.1 requests are built
 * and sent, and answers are cut from a receive buffer by the blank line and Content-Length. XML
 * bodies are then parsed with libxml2 and walked by slash-separated paths. RawConnection owns the
 * socket and the buffer that read, closedByServer and readAll share, so bytes received past one
 * answer wait for the next read. Helpers build Basic and SHA-1 token Authorization lines and
 * protocol documents, and LogonSession logs on and keeps the session id.
 */
#include "ams_test_client.h"

#include "wk_crypt.h"
#include "wk_protocol.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <nettle/base64.h>
#include <nettle/sha1.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libxml/parser.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace {

// Monotonic clock, so read deadlines are not stretched or cut by wall-clock changes.
int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string base64(const std::string &bytes)
{
    // The length macro gives the padded size, e.g. 5 bytes encode to 8 characters, with no line
    // breaks.
    std::string out(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
    base64_encode_raw(out.data(), bytes.size(), reinterpret_cast<const uint8_t *>(bytes.data()));
    return out;
}

} // namespace

// Scans the lines after the status line for the first whose name matches case-insensitively, and
// returns its value with leading spaces removed. An absent header gives an empty string, the same
// as an empty value.
std::string RawAnswer::header(const std::string &name) const
{
    size_t start = 0;
    while (start < head.size()) {
        size_t end = head.find("\r\n", start);
        std::string line = head.substr(start, end - start);
        size_t colon = line.find(':');
        if (colon != std::string::npos && strcasecmp(line.substr(0, colon).c_str(), name.c_str()) == 0) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            return value;
        }
        // The last line has no CRLF, because read cut the block before the blank line.
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return "";
}

// On any failure m_fd is -1; every other method checks it, so sends and reads on a failed
// connection just fail.
RawConnection::RawConnection(int port)
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    if (m_fd >= 0 && connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

RawConnection::~RawConnection()
{
    if (m_fd >= 0)
        close(m_fd);
}

void RawConnection::setSendTimeout(int timeoutMs)
{
    // E.g. 2500 ms becomes 2 s and 500000 µs.
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    if (m_fd >= 0)
        setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

// Loops because send may take only part of the bytes; MSG_NOSIGNAL turns a closed peer into a
// false return instead of SIGPIPE.
bool RawConnection::send(const std::string &bytes)
{
    size_t done = 0;
    while (m_fd >= 0 && done < bytes.size()) {
        ssize_t sent = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        done += static_cast<size_t>(sent);
    }
    return m_fd >= 0;
}

// Waits up to timeoutMs and appends one recv to the buffer. A timeout, an error or the server
// closing all give false.
bool RawConnection::fill(int timeoutMs)
{
    if (m_fd < 0)
        return false;
    pollfd pfd{m_fd, POLLIN, 0};
    if (poll(&pfd, 1, timeoutMs) <= 0)
        return false;
    char chunk[65536];
    ssize_t got = recv(m_fd, chunk, sizeof chunk, 0);
    if (got <= 0)
        return false;
    m_buffer.append(chunk, static_cast<size_t>(got));
    return true;
}

// Takes one answer from the buffer. It waits for the end of the header block, splits off the
// status line, then waits for Content-Length bytes of body, all under one deadline across the
// fills.
std::optional<RawAnswer> RawConnection::read(int timeoutMs)
{
    const int64_t deadline = steadyMs() + timeoutMs;
    // Clamped at 0, because a negative poll timeout would wait without end.
    auto remaining = [deadline] { return static_cast<int>(std::max<int64_t>(0, deadline - steadyMs())); };
    size_t end;
    while ((end = m_buffer.find("\r\n\r\n")) == std::string::npos)
        if (!fill(remaining()))
            return std::nullopt;
    RawAnswer answer;
    std::string block = m_buffer.substr(0, end);
    size_t lineEnd = block.find("\r\n");
    answer.statusLine = block.substr(0, lineEnd);
    answer.head = lineEnd == std::string::npos ? "" : block.substr(lineEnd + 2);
    // Only a status line starting "HTTP/1.1 " sets status.
    if (answer.statusLine.rfind("HTTP/1.1 ", 0) == 0)
        answer.status = atoi(answer.statusLine.c_str() + 9);
    answer.contentType = answer.header("Content-Type");
    std::string length = answer.header("Content-Length");
    answer.hasContentLength = !length.empty();
    // Without Content-Length the body is taken as empty, not read until the close.
    size_t bodyLength = length.empty() ? 0 : std::stoul(length);
    while (m_buffer.size() < end + 4 + bodyLength)
        if (!fill(remaining()))
            return std::nullopt;
    answer.body = m_buffer.substr(end + 4, bodyLength);
    // Only this answer's bytes are erased, so a following answer already received stays for the
    // next read.
    m_buffer.erase(0, end + 4 + bodyLength);
    return answer;
}

// Returns true once recv gives 0 or fails, keeping any bytes received before that in the buffer.
// It returns false if the deadline passes or poll fails first.
bool RawConnection::closedByServer(int timeoutMs)
{
    const int64_t deadline = steadyMs() + timeoutMs;
    while (m_fd >= 0 && steadyMs() < deadline) {
        pollfd pfd{m_fd, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(deadline - steadyMs())) <= 0)
            return false;
        char chunk[4096];
        ssize_t got = recv(m_fd, chunk, sizeof chunk, 0);
        // A return of 0 is an orderly close, and an error is counted as closed too.
        if (got <= 0)
            return true;
        m_buffer.append(chunk, static_cast<size_t>(got));
    }
    return false;
}

// Returns what arrives until the close or the timeout, together with bytes left from earlier
// reads, and empties the buffer.
std::string RawConnection::readAll(int timeoutMs)
{
    closedByServer(timeoutMs);
    std::string all = m_buffer;
    m_buffer.clear();
    return all;
}

std::string get_request(const std::string &target, const std::vector<std::string> &headers)
{
    std::string text = "GET " + target + " HTTP/1.1\r\nHost: tester\r\n";
    for (const std::string &header : headers)
        text += header + "\r\n";
    return text + "\r\n";
}

std::string post_request(const std::string &target, const std::string &body,
                         const std::vector<std::string> &headers)
{
    std::string text = "POST " + target + " HTTP/1.1\r\nHost: tester\r\n";
    for (const std::string &header : headers)
        text += header + "\r\n";
    // Caller headers come before the fixed Content-Type and Content-Length, so a test can add
    // headers but not replace these two.
    return text + "Content-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// One connection per call, closed on return after a single answer.
std::optional<RawAnswer> http_get(int port, const std::string &target,
                                  const std::vector<std::string> &headers)
{
    RawConnection connection(port);
    if (!connection.send(get_request(target, headers)))
        return std::nullopt;
    return connection.read();
}

std::optional<RawAnswer> http_post(int port, const std::string &target, const std::string &body,
                                   const std::vector<std::string> &headers)
{
    RawConnection connection(port);
    if (!connection.send(post_request(target, body, headers)))
        return std::nullopt;
    return connection.read();
}

std::string basic_auth(const std::string &user, const std::string &password)
{
    return "Authorization: Basic " + base64(user + ":" + password);
}

std::string admin_auth() { return basic_auth("admin", "admin123"); }

std::string encrypt_credential(const std::string &plain)
{
    char out[1200];
    // The size includes the terminating zero, so the zero is encrypted with the text and
    // decryption yields a terminated string.
    int written = wk_crypt_credential(plain.c_str(), static_cast<int>(plain.size()) + 1, 0, out, sizeof out);
    return written > 0 ? std::string(out) : "";
}

std::string xml_credential(const std::string &plain)
{
    char out[2400];
    return wk_xml_encrypt(plain.c_str(), out, sizeof out) == 0 ? std::string(out) : "";
}

std::string decrypt_credential(const std::string &encoded)
{
    char out[1200] = {};
    int written = wk_crypt_credential(encoded.c_str(), static_cast<int>(encoded.size()), 1, out, sizeof out);
    // The output is zero-filled and read as a C string; a result of 0 or less gives the marker
    // text instead.
    return written > 0 ? std::string(out) : "<undecryptable>";
}

// Builds the nonce (16 random bytes unless given), the UTC creation time with milliseconds shifted
// by createdShiftMs, and a SHA-1 digest, each field separated by '|'. The password variant also
// appends the encrypted password. The result is empty if the random bytes come up short.
std::string token_auth(bool withPassword, const std::string &user, const std::string &password,
                       int64_t createdShiftMs, const std::string &givenNonce)
{
    std::string nonce = givenNonce;
    if (nonce.empty()) {
        nonce.resize(16);
        if (getrandom(nonce.data(), nonce.size(), 0) != 16)
            return "";
    }
    // A shift puts the creation time in the past or future, e.g. -600000 for ten minutes earlier.
    auto now = std::chrono::system_clock::now() + std::chrono::milliseconds(createdShiftMs);
    int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    time_t seconds = static_cast<time_t>(ms / 1000);
    struct tm utc {};
    gmtime_r(&seconds, &utc);
    char created[64];
    // The text has no zone suffix, and these exact characters are what gets hashed.
    snprintf(created, sizeof created, "%d-%02d-%02dT%02d:%02d:%02d.%03d", utc.tm_year + 1900,
             utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms % 1000));
    sha1_ctx context;
    sha1_init(&context);
    // The digest covers the raw nonce bytes, then the creation text, then the password, with no
    // separators.
    sha1_update(&context, nonce.size(), reinterpret_cast<const uint8_t *>(nonce.data()));
    sha1_update(&context, strlen(created), reinterpret_cast<const uint8_t *>(created));
    sha1_update(&context, password.size(), reinterpret_cast<const uint8_t *>(password.data()));
    uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_digest(&context, sizeof digest, digest);
    std::string line = std::string("Authorization: ") +
                       (withPassword ? "UsernamePasswordSHA1 " : "UsernameTokenSHA1 ") + base64(nonce) +
                       "|" + user + "|" + created + "|" +
                       base64(std::string(reinterpret_cast<char *>(digest), sizeof digest));
    if (withPassword) {
        line += '|';
        // The encrypted text is base64-encoded again; if encryption fails, the field is empty.
        line += base64(encrypt_credential(password));
    }
    return line;
}

std::string request_document(const std::string &root, const std::string &inner)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<") + root + " xmlns=\"" +
           WK_PROTOCOL_NAMESPACE + "\" version=\"" + WK_PROTOCOL_VERSION + "\">\r\n" + inner + "\r\n</" +
           root + ">\r\n";
}

std::string session_document(const std::string &root, const std::string &sessionId,
                             const std::string &inner)
{
    return request_document(root, "    <sessionID>" + sessionId + "</sessionID>\r\n" + inner);
}

XmlAnswer::XmlAnswer(const std::string &text)
{
    // Unparsable text leaves m_doc and m_root null, and the accessors then return empty results.
    m_doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS);
    m_root = m_doc ? xmlDocGetRootElement(m_doc) : nullptr;
}

XmlAnswer::~XmlAnswer() { xmlFreeDoc(m_doc); }

std::string XmlAnswer::rootName() const
{
    return m_root ? reinterpret_cast<const char *>(m_root->name) : "";
}

std::string XmlAnswer::ns() const
{
    return m_root && m_root->ns && m_root->ns->href ? reinterpret_cast<const char *>(m_root->ns->href) : "";
}

std::string XmlAnswer::version() const
{
    if (!m_root)
        return "";
    xmlChar *value = xmlGetProp(m_root, reinterpret_cast<const xmlChar *>("version"));
    std::string result = value ? reinterpret_cast<const char *>(value) : "";
    xmlFree(value);
    return result;
}

std::vector<xmlNodePtr> XmlAnswer::children(xmlNodePtr node, const std::string &name) const
{
    std::vector<xmlNodePtr> result;
    for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && name == reinterpret_cast<const char *>(child->name))
            result.push_back(child);
    return result;
}

std::vector<std::string> XmlAnswer::childNames(xmlNodePtr node) const
{
    std::vector<std::string> names;
    for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            names.emplace_back(reinterpret_cast<const char *>(child->name));
    return names;
}

// Follows a path like "a/b" from node, or from the root when node is null, taking the first
// element child of each name. A missing step gives null, and an empty path returns the start.
xmlNodePtr XmlAnswer::find(const std::string &path, xmlNodePtr node) const
{
    xmlNodePtr current = node ? node : m_root;
    size_t start = 0;
    while (current && start < path.size()) {
        size_t end = path.find('/', start);
        std::string name = path.substr(start, end - start);
        std::vector<xmlNodePtr> found = children(current, name);
        current = found.empty() ? nullptr : found.front();
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return current;
}

// nullopt only when the element is missing; an empty element gives "". The content joins all
// descendant text.
std::optional<std::string> XmlAnswer::text(const std::string &path, xmlNodePtr node) const
{
    xmlNodePtr element = find(path, node);
    if (!element)
        return std::nullopt;
    xmlChar *content = xmlNodeGetContent(element);
    std::string result = content ? reinterpret_cast<const char *>(content) : "";
    xmlFree(content);
    return result;
}

// Logs on over its member connection; m_sessionId stays empty if sending fails, the status is not
// 200, or the root is not orvLogon.
LogonSession::LogonSession(int port, const std::string &authorization) : m_connection(port)
{
    if (!m_connection.send(get_request("/orvLogon.xml?version=5.24", {authorization})))
        return;
    std::optional<RawAnswer> answer = m_connection.read();
    if (!answer || answer->status != 200)
        return;
    XmlAnswer doc(answer->body);
    // A missing sessionID element also leaves the id empty.
    if (doc.rootName() == "orvLogon")
        m_sessionId = doc.text("sessionID").value_or("");
}
