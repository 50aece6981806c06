// A raw HTTP/1.1 client and XML reading helpers for amsim's tests. It is
// written apart from the console's client on purpose: the tests check the
// bytes amsim sends, not what another parser makes of them.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct RawAnswer {
    int status = 0;
    std::string statusLine;
    std::string head; // header block without the status line
    std::string contentType;
    std::string body;
    bool hasContentLength = false;

    std::string header(const std::string &name) const; // case-insensitive, "" when absent
};

class RawConnection {
public:
    explicit RawConnection(int port);
    ~RawConnection();
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool connected() const { return m_fd >= 0; }
    // A send that cannot go on for this long fails (default: no limit).
    void setSendTimeout(int timeoutMs);
    bool send(const std::string &bytes);
    // Reads one answer (header block and Content-Length bytes). Nothing on
    // time-out or when the connection ends first.
    std::optional<RawAnswer> read(int timeoutMs = 5000);
    // True when the server closes the connection within the time-out.
    bool closedByServer(int timeoutMs = 5000);
    // Bytes received so far and not yet taken by read().
    const std::string &pending() const { return m_buffer; }
    // Reads until the connection ends; everything received.
    std::string readAll(int timeoutMs = 5000);

private:
    bool fill(int timeoutMs);
    int m_fd = -1;
    std::string m_buffer;
};

// Request texts.
std::string get_request(const std::string &target, const std::vector<std::string> &headers = {});
std::string post_request(const std::string &target, const std::string &body,
                         const std::vector<std::string> &headers = {});

// One request on a new connection.
std::optional<RawAnswer> http_get(int port, const std::string &target,
                                  const std::vector<std::string> &headers = {});
std::optional<RawAnswer> http_post(int port, const std::string &target, const std::string &body,
                                   const std::vector<std::string> &headers = {});

// Authorization header lines ("Authorization: ..."), built independently of
// amsim: Basic, and the two token schemes with a nonce of getrandom() bytes
// (or the given one) and a created time shifted by createdShiftMs.
std::string basic_auth(const std::string &user, const std::string &password);
std::string token_auth(bool withPassword, const std::string &user, const std::string &password,
                       int64_t createdShiftMs = 0, const std::string &nonce = "");
// The admin credentials of the default options, Basic scheme.
std::string admin_auth();

// The credential cipher as the console uses it on the wire.
std::string encrypt_credential(const std::string &plain);
// The same, escaped for a request text (wk_xml_encrypt), as request bodies carry it.
std::string xml_credential(const std::string &plain);
std::string decrypt_credential(const std::string &encoded);

// A request document: declaration, root with xmlns and version, the inner
// text as given, CR LF line ends.
std::string request_document(const std::string &root, const std::string &inner);
std::string session_document(const std::string &root, const std::string &sessionId,
                             const std::string &inner = "");

// A parsed answer document.
class XmlAnswer {
public:
    explicit XmlAnswer(const std::string &text);
    ~XmlAnswer();
    XmlAnswer(const XmlAnswer &) = delete;
    XmlAnswer &operator=(const XmlAnswer &) = delete;

    bool valid() const { return m_root != nullptr; }
    std::string rootName() const;
    std::string ns() const;
    std::string version() const;
    xmlNodePtr root() const { return m_root; }
    // The text of the element at a '/' separated path of child names below
    // node (root when null); nothing when an element is missing.
    std::optional<std::string> text(const std::string &path, xmlNodePtr node = nullptr) const;
    xmlNodePtr find(const std::string &path, xmlNodePtr node = nullptr) const;
    // Every direct child element of that name, in order.
    std::vector<xmlNodePtr> children(xmlNodePtr node, const std::string &name) const;
    // Names of the direct child elements, in order.
    std::vector<std::string> childNames(xmlNodePtr node) const;

private:
    xmlDocPtr m_doc = nullptr;
    xmlNodePtr m_root = nullptr;
};

// Logs on over a logon stream and keeps it open.
class LogonSession {
public:
    LogonSession(int port, const std::string &authorization);
    bool ok() const { return !m_sessionId.empty(); }
    const std::string &id() const { return m_sessionId; }
    RawConnection &stream() { return m_connection; }

private:
    RawConnection m_connection;
    std::string m_sessionId;
};
