/*
 * Runs HTTP requests of a client against one server host and port, each on its own worker thread,
 * and reports every outcome through the caller's callback. wk_httpd_client_send_xml copies the
 * request and starts a worker. The worker (run_worker) loops over run_connection, which makes sure
 * the server's probe page has been read for the client (run_probe, through a synchronous GET),
 * then connects, writes the header and body, and lets read_answers parse and report each answer.
 * Streaming requests keep reading and reconnect after a lost connection; other requests report
 * once and end. All workers of a client share its probe state, authorization type, language flag
 * and credentials; credentials and type are read under the client mutex, and the probe state is
 * waited on under probeLock.
 */
#include "wk_httpd_client.h"

#include "wk_alloc.h"
#include "wk_buffered_input.h"
#include "wk_gui.h"
#include "wk_htaccess.h"
#include "wk_http_log_mask.h"
#include "wk_log.h"
#include "wk_semaphore.h"
#include "wk_socket.h"
#include "wk_status.h"
#include "wk_sys.h"
#include "wk_xml.h"

#include <libxml/tree.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Catalogue messages of the codes 0 to 27 (0: none).
constexpr int kMessageIds[] = {0,    993,  994,  995,  996,  997,  998,  999,  1000, 1001,
                               1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011,
                               1012, 1013, 1014, 1015, 1019, 1016, 1017, 1021};
// Message for a lost streaming connection that is not followed by a reconnection (reconnect
// interval -1); it takes the place of the table entry of WK_HTTPD_CONNECTION_LOST in that report.
constexpr int kMessageLostForGood = 1020;
// Returned by wk_httpd_client_error_message_id for 0 and for any code past
// WK_HTTPD_STREAM_TIMEOUT.
constexpr int kMessageInvalidCode = 1018;

// Room for the whole request line and header; a header that snprintf reports as 1024 bytes or
// longer is not sent, and the request ends for good.
constexpr int kHeaderSize = 1024;
// Example: "ab" and "cd" join to "ab:cd", 5 bytes; 99 bytes is the longest joined text accepted.
constexpr int kBasicJoinedSize = 100; // user name, ':' and password with the terminator
// How long wk_httpd_client_free waits for the workers to end before it leaves them running.
constexpr int kFinishTimeoutMs = 15000;
// Longest single wait in wait_for_probe between two checks for a cancel.
constexpr int kProbeWaitStepMs = 1000;
constexpr int kErrorTextBytes = 512; // of a received header quoted in a message

// The requests whose memory is still there. A cancel (the only use of a
// request pointer that may come late, from another thread) looks its request
// up here under the lock before it touches it; a worker leaves the set under
// the same lock before it frees its request. A cancel that comes after the
// last report therefore finds nothing instead of freed memory, and a worker
// waits only for a cancel that is under way, never for a fixed time.
std::mutex g_liveLock;
// Keys are compared as addresses only; a pointer found here is dereferenced only while g_liveLock
// is held.
std::unordered_set<const WkHttpdRequest *> g_live;

// Adds a request before its worker starts; false when the set could not grow, and start_request
// then gives the request up.
bool remember_live_request(const WkHttpdRequest *req)
{
    try {
        std::lock_guard<std::mutex> guard(g_liveLock);
        g_live.insert(req);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// Called by the worker just before it frees the request, and by start_request when no thread could
// be made; it blocks while a cancel holds the lock.
void forget_live_request(const WkHttpdRequest *req)
{
    std::lock_guard<std::mutex> guard(g_liveLock);
    g_live.erase(req);
}

// The flag can be set by a cancel from any thread, so workers test it again between steps instead
// of once.
bool cancelled(const WkHttpdRequest *req)
{
    return req->entry->cancelled.load();
}

// An empty string for a missing node or for a node without text, so callers only test empty().
std::string text_of(xmlNodePtr node)
{
    const char *text = node ? wk_xml_node_text(node) : nullptr;
    return text ? text : "";
}

// The text of the child (or of the node itself when the child has none).
std::string child_or_own_text(xmlNodePtr node, const char *childName)
{
    // Example: a commandStatus holding <message>Bad</message> gives "Bad"; with no such child, or
    // an empty one, the text of commandStatus itself. A found child that is the node itself counts
    // as none.
    xmlNodePtr child = wk_xml_find_child(node, childName);
    std::string text = child && child != node ? text_of(child) : "";
    return text.empty() ? text_of(node) : text;
}

// The body of a failed request for its log line, credentials masked.
std::string post_data_suffix(const WkHttpdRequest *req, const char **label)
{
    *label = req->bodyLength > 0 ? "\nPost data: " : "";
    // Without a body the label is empty and the masked text is "" too, so the log line gets no
    // Post data part.
    return wk_http_loggable_body(req->body, req->bodyLength);
}

// Sets reported only after the callback has run, and only when it ran; run_worker reads it to
// decide whether a cancelled request still owes its caller a THREAD_EXITING report.
void deliver(WkHttpdRequest *req, const WkHttpdResponse &response)
{
    // A worker given up at shut-down no longer reaches its caller, whose
    // objects may be gone.
    if (req->entry->abandoned.load())
        return;
    req->callback(req->userValue, &response);
    req->reported = true;
}

// A report raised by the client itself: the code's message in the client's
// language and in English, placeholders filled. Errors are logged once per
// answer cycle before the callback.
void report(WkHttpdRequest *req, int code, int messageId, std::vector<WkGuiArg> args = {})
{
    // Only this code takes an extra placeholder, the answer size limit in megabytes; callers pass
    // the others.
    if (code == WK_HTTPD_CONTENT_TOO_LARGE)
        args.push_back(wk_arg_int("limitMB", wk_http_answer_limit_mb()));
    WkHttpdClient *client = req->client;
    // Formatted twice: the user's text goes to the callback, while the log line and the English
    // field always use English.
    std::string user = wk_gui_format(messageId, args, 1, client->language);
    std::string english = wk_gui_format(messageId, args, 1, WK_LANG_EN_US);
    // Codes from WK_HTTPD_THREAD_EXITING through WK_HTTPD_STREAM_TIMEOUT count as status reports,
    // not errors, and are never logged here.
    bool isError = code != WK_HTTPD_OK && !(code >= WK_HTTPD_THREAD_EXITING && code <= WK_HTTPD_STREAM_TIMEOUT);
    // A failing probe request is not logged while probeFailed is set, so a series of failed probes
    // logs only the first, until a probe succeeds and run_connection clears the flag.
    if (isError && !req->errorLogged && !(req->probe && client->probeFailed.load())) {
        req->errorLogged = true;
        const char *label;
        std::string post = post_data_suffix(req, &label);
        wk_log_message(WK_LOG_WARNING, "Request %s:%d %s\nError %d (%s)%s%s", client->host, client->port, req->page,
                       code, english.c_str(), label, post.c_str());
    }
    // The response points into user and english, so it is valid only during the callback; a report
    // raised by the client carries no answer body.
    WkHttpdResponse response{code, user.c_str(), english.c_str(), req->httpStatus, "", "", 0};
    deliver(req, response);
}

void report_code(WkHttpdRequest *req, int code, const std::vector<WkGuiArg> &args = {})
{
    // code indexes kMessageIds directly, so it must be 0 to 27; the callers in this file pass only
    // WK_HTTPD_ constants.
    report(req, code, kMessageIds[code], args);
}

// An error caused by the exchange. A cancelled request stays silent: its
// failures are the ones cancelling causes.
void fail(WkHttpdRequest *req, int code, const std::vector<WkGuiArg> &args = {})
{
    if (!cancelled(req))
        report_code(req, code, args);
}

// Placeholders naming the server and page, used by the connected and connection-lost reports.
std::vector<WkGuiArg> where_args(const WkHttpdRequest *req)
{
    return {wk_arg_string("hostName", req->client->host), wk_arg_int("hostPort", req->client->port),
            wk_arg_string("reqPage", req->page)};
}

// A non-200 answer with a body: the server's own texts from its commandStatus,
// falling back on the status line.
void report_bad_answer(WkHttpdRequest *req, const std::string &statusLine, const char *contentType,
                       const char *body, int length)
{
    // Both texts start as the status line, so a body that does not parse or has no commandStatus
    // still yields a message.
    std::string english = statusLine;
    std::string user = statusLine;
    if (xmlDocPtr doc = wk_xml_parse_text(body, length, true, false)) {
        xmlNodePtr status = wk_xml_find_child(xmlDocGetRootElement(doc), "commandStatus");
        if (status) {
            // message replaces the English text and messageAlt the user's text, each only when it
            // has text.
            std::string text = child_or_own_text(status, "message");
            if (!text.empty())
                english = text;
            text = child_or_own_text(status, "messageAlt");
            if (!text.empty())
                user = text;
        }
        xmlFreeDoc(doc);
    }
    WkHttpdClient *client = req->client;
    const char *label;
    std::string post = post_data_suffix(req, &label);
    // Unlike report, this does not check errorLogged; read_answers has just cleared it for this
    // answer.
    wk_log_message(WK_LOG_WARNING, "Request %s:%d %s\nError %d (%s)%s%s", client->host, client->port, req->page,
                   WK_HTTPD_NON_OK, english.c_str(), label, post.c_str());
    // The raw body and its content type go to the caller together with the server's texts.
    WkHttpdResponse response{WK_HTTPD_NON_OK, user.c_str(), "", req->httpStatus, contentType, body, length};
    deliver(req, response);
}

// ---- the synchronous request of the probe -------------------------------------------

struct SyncResult {
    // Posted by sync_callback for each report; sync_request waits on it.
    wk_semaphore done;
    // Stays -1 until the callback has run.
    int code = -1;
    int httpStatus = 0;
    std::string message;
    std::string englishMessage;
    // A copy, since the response's data lives only during the callback.
    std::string body;
};

// Runs on the probe request's worker. Everything is copied before the post, because sync_request
// frees the semaphore once it wakes and then reads only the copies.
void sync_callback(void *userValue, const WkHttpdResponse *response)
{
    auto *result = static_cast<SyncResult *>(userValue);
    result->code = response->code;
    result->httpStatus = response->httpStatus;
    result->message = response->message ? response->message : "";
    result->englishMessage = response->englishMessage ? response->englishMessage : "";
    result->body.assign(response->data ? response->data : "", response->data ? response->length : 0);
    wk_semaphore_post(&result->done);
}

int start_request(WkHttpdClient *client, const char *page, const char *body, int bodyLength, const char *contentType,
                  const char *boundary, bool streaming, bool probe, WkHttpdCallback callback, void *userValue,
                  WkHttpdRequest **requestOut, int laterTimeoutMs, int reconnectInterval, int receiveMinimum,
                  int firstTimeoutMs, WkHttpdStreamCallback streamCallback = nullptr);

// Sends a GET and waits for its single report. A cancel of the waiting request
// (owner) is passed on, so that it never waits longer than one read attempt.
// False when the request could not be made at all.
bool sync_request(WkHttpdClient *client, const char *page, int timeoutMs, WkHttpdRequest *owner, SyncResult *result)
{
    // The count starts at 0, so the wait below blocks until the report arrives.
    if (wk_semaphore_create(&result->done, 0, page) != WK_OK) {
        WK_TRACE();
        return false;
    }
    WkHttpdRequest *request = nullptr;
    // Started as a probe request: no streaming, no reconnection (-1), and the same time-out for
    // the first and later reads.
    if (start_request(client, page, nullptr, 0, nullptr, nullptr, false, true, sync_callback, result, &request,
                      timeoutMs, -1, 0, timeoutMs) != WK_OK) {
        WK_TRACE();
        wk_semaphore_free(&result->done);
        return false;
    }
    bool passedOn = false;
    // Polls every 100 ms so that a cancel of owner is seen within that time; the cancel is passed
    // on once only.
    while (wk_semaphore_wait_timeout(&result->done, 100) == WK_TIMEOUT) {
        if (!passedOn && cancelled(owner)) {
            wk_httpd_client_request_disconnect(request);
            passedOn = true;
        }
    }
    wk_semaphore_free(&result->done);
    // Drops the entry of the finished probe worker from the client's list.
    wk_socket_thread_list_prune(&client->threads);

    // A 200 answer may still carry a non-zero commandStatus code; its message then replaces the
    // response message and is logged at error level.
    if (result->code == WK_HTTPD_OK && !result->body.empty()) {
        if (xmlDocPtr doc = wk_xml_parse_text(result->body.data(), static_cast<int>(result->body.size()), true, false)) {
            xmlNodePtr status = wk_xml_find_child(xmlDocGetRootElement(doc), "commandStatus");
            int code = 0;
            CWKString error;
            if (status && wk_xml_get_node_int(status, "code", &code, false, error) == WK_OK && code != 0) {
                std::string text = child_or_own_text(status, "message");
                wk_log_message(WK_LOG_ERROR, "Request %s\n\terror %d %s%s%s", page, code, text.c_str(), "", "");
                result->message = text;
            }
            xmlFreeDoc(doc);
        }
    }
    return true;
}

// The store happens under probeLock, and wait_for_probe checks the state under the same lock
// before it waits, so the notification cannot fall between its check and its wait.
void set_probe_state(WkHttpdClient *client, int state)
{
    {
        std::lock_guard<std::mutex> guard(client->probeLock);
        client->probeState.store(state);
    }
    client->probeDone.notify_all();
}

// Letter case is ignored, so "basic" gives WK_AUTH_BASIC; an unknown name gives WK_AUTH_NONE and
// the caller passes it over.
int auth_type_of(const std::string &name)
{
    if (strcasecmp(name.c_str(), "UsernameTokenSHA1") == 0)
        return WK_AUTH_USERNAME_TOKEN_SHA1;
    if (strcasecmp(name.c_str(), "UsernamePasswordSHA1") == 0)
        return WK_AUTH_USERNAME_PASSWORD_SHA1;
    if (strcasecmp(name.c_str(), "Basic") == 0)
        return WK_AUTH_BASIC;
    return WK_AUTH_NONE;
}

// Reads the server's authorization schemes and languages from the probe answer.
void apply_probe_answer(WkHttpdClient *client, const std::string &body)
{
    xmlDocPtr doc = wk_xml_parse_text(body.data(), static_cast<int>(body.size()), true, false);
    if (!doc)
        return;
    // Both the schemes and the languages are children of authTypes; without that element nothing
    // changes and the client keeps its defaults.
    xmlNodePtr authTypes = wk_xml_find_child(xmlDocGetRootElement(doc), "authTypes");
    if (authTypes) {
        {
            CWkMutexLock lock(&client->mutex);
            // A client without a user name keeps WK_AUTH_NONE whatever the server offers;
            // otherwise the first recognised authType child wins, in document order.
            if (client->authType != WK_AUTH_NONE) {
                for (xmlNodePtr n = wk_xml_find_child(authTypes, "authType"); n; n = wk_xml_next_sibling(n, "authType")) {
                    int type = auth_type_of(text_of(n));
                    if (type != WK_AUTH_NONE) {
                        client->authType = type;
                        break;
                    }
                }
            }
        }
        // English always counts as supported, so an English client sends its language whenever the
        // server lists any known language.
        bool supported[WK_LANGUAGE_COUNT] = {};
        supported[WK_LANG_EN_US] = true;
        bool sendLanguage = false;
        for (xmlNodePtr n = wk_xml_find_child(authTypes, "language"); n; n = wk_xml_next_sibling(n, "language")) {
            int id = wk_langname2id(text_of(n).c_str());
            if (id >= 0 && id < WK_LANGUAGE_COUNT) {
                sendLanguage = true;
                supported[id] = true;
            }
        }
        // A language id out of range is checked as index 0.
        int language = client->language >= 0 && client->language < WK_LANGUAGE_COUNT ? client->language : 0;
        // Example: the server lists languages, but not the client's one: a warning is logged and
        // no Accept-Language header is sent. A server that lists no known language also leaves
        // sendLanguage false, without a warning.
        if (sendLanguage && !supported[language]) {
            wk_log_message(WK_LOG_WARNING,
                           "The compiled client Language: %s is not supported by server_ip: %s and server_port: %d",
                           wk_langid2name(client->language), client->host, client->port);
            sendLanguage = false;
        }
        // Read by run_connection of later requests without the client mutex, hence the atomic.
        client->sendLanguage.store(sendLanguage);
    }
    xmlFreeDoc(doc);
}

// Runs with the probe state at 1 on the worker of req; leaves it at 2, or at 0
// when the server could not be reached.
void run_probe(WkHttpdRequest *req)
{
    WkHttpdClient *client = req->client;
    SyncResult result;
    // req is passed as owner, so cancelling this request also cancels the probe's GET.
    bool made = sync_request(client, WK_HTTPD_PROBE_PAGE, req->firstTimeoutMs, req, &result);
    // In these cases, when no body came, the state goes back to NOT_DONE so that a later request
    // probes again. Any other outcome, an error answer included, counts as done and keeps the
    // default authorization.
    bool unreached = result.code == WK_HTTPD_CONNECT_FAILED || result.code == WK_HTTPD_NO_RESPONSE ||
                     result.code == WK_HTTPD_THREAD_EXITING; // cancelled before it could answer
    // made is false only when the GET could not start at all; that is handled like an unreached
    // server.
    if (!made || (unreached && result.body.empty())) {
        client->probeFailed.store(true);
        set_probe_state(client, WK_PROBE_NOT_DONE);
        return;
    }
    if (!result.body.empty())
        apply_probe_answer(client, result.body);
    set_probe_state(client, WK_PROBE_DONE);
}

// Waits, at most the first read time-out, for the probe another request runs.
void wait_for_probe(WkHttpdRequest *req)
{
    WkHttpdClient *client = req->client;
    // Example: with firstTimeoutMs 3500 it waits in steps of 1000, 1000, 1000 and 500 ms, unless
    // the probe ends or the request is cancelled first.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(req->firstTimeoutMs);
    std::unique_lock<std::mutex> guard(client->probeLock);
    // When the deadline passes it returns with the state unchanged; the caller then skips the
    // connect if the probe is not done.
    while (client->probeState.load() == WK_PROBE_RUNNING && !cancelled(req)) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        // Steps of at most a second, so that a cancel is seen in time.
        auto step = std::min(deadline, now + std::chrono::milliseconds(kProbeWaitStepMs));
        client->probeDone.wait_until(guard, step);
    }
}

// ---- one connection ---------------------------------------------------------------------

struct Worker {
    // The request served; it is freed only at the end of run_worker.
    WkHttpdRequest *req;
    // Header and body buffer kept across answers and reconnections; resized to what an answer
    // needs and freed when the worker ends.
    char *buffer = nullptr;
    int bufferSize = 0;
    // The Basic header line, built on the first connection that needs it and reused by later
    // connections of the same worker.
    char basicLine[WK_HTACCESS_LINE_SIZE] = {};
    bool basicBuilt = false;
    // Whether this connection has delivered an answer; run_connection resets it. It turns a later
    // read failure into a stream time-out instead of no response, and makes the next reconnection
    // immediate.
    bool answerSeen = false;
    // When set, run_worker stops reconnecting.
    bool endForGood = false; // a failure that no reconnection can mend
};

// The authorization line for this connection ("" for none); false after a
// logged failure.
bool build_authorization(Worker &w, char *line, int lineSize)
{
    WkHttpdRequest *req = w.req;
    WkHttpdClient *client = req->client;
    // No authorization line until the probe has finished, which also covers the probe's own
    // request.
    line[0] = '\0';
    if (client->probeState.load() != WK_PROBE_DONE)
        return true;
    // The client mutex guards the credentials and authType against the setters and
    // apply_probe_answer.
    CWkMutexLock lock(&client->mutex);
    const char *username = client->username ? client->username : "";
    const char *password = client->password ? client->password : "";
    switch (client->authType) {
    case WK_AUTH_BASIC: {
        if (!w.basicBuilt) {
            // A control character would add header lines; a ':' in the user
            // name would move the split between name and password.
            if (!wk_htaccess_is_header_safe(username) || !wk_htaccess_is_header_safe(password) ||
                strchr(username, ':')) {
                wk_log_message(WK_LOG_ERROR,
                               "Username/password unusable for Basic authorization (control character, or ':' in "
                               "the user name)");
                return false;
            }
            char joined[kBasicJoinedSize];
            // snprintf returns the length it needed, so an n of 100 or more means the text did not
            // fit; example: a 60-byte name and a 45-byte password need 106 bytes and are refused.
            int n = snprintf(joined, sizeof joined, "%s:%s", username, password);
            if (n < 0 || n >= kBasicJoinedSize) {
                wk_log_message(WK_LOG_ERROR, "Username/password too long");
                return false;
            }
            // Base64 makes 4 characters of each 3 bytes, so the 99 bytes at most need 132
            // characters plus the terminator, within the 141 here.
            char encoded[kBasicJoinedSize * 4 / 3 + 8];
            wk_htaccess_base64_encode(joined, n, encoded, sizeof encoded);
            snprintf(w.basicLine, sizeof w.basicLine, "Authorization: Basic %s\r\n", encoded);
            w.basicBuilt = true;
        }
        snprintf(line, static_cast<size_t>(lineSize), "%s", w.basicLine);
        return true;
    }
    case WK_AUTH_USERNAME_TOKEN_SHA1:
    case WK_AUTH_USERNAME_PASSWORD_SHA1:
        // These tokens are built anew on each connection; a non-zero result is a failure.
        if (wk_htaccess_make_username_token_auth(client->authType, username, password, line, lineSize, nullptr)) {
            WK_TRACE();
            return false;
        }
        return true;
    default:
        return true;
    }
}

} // namespace

// Lets the stream callback read a streamed body: length is the Content-Length, remaining counts
// down as bytes are read from the request's reader, and failed stays set after a short read so
// every later read returns -1.
struct WkHttpdBodySource {
    WkHttpdRequest *req;
    int64_t length;
    int64_t remaining;
    bool failed;
};

int wk_httpd_body_read(WkHttpdBodySource *source, char *buffer, int size)
{
    if (!source || !buffer || size < 0 || source->failed)
        return -1;
    // Example: a length of 10 read with size 4 gives 4, 4, 2, then 0 at the end of the body.
    int count = static_cast<int>(std::min<int64_t>(size, source->remaining));
    if (count == 0)
        return 0;
    const int wanted = count;
    // Reads exactly count bytes or fails; a short read means the connection ended early.
    if (wk_buffered_input_read_exact(source->req->reader, buffer, &count) != WK_OK || count != wanted) {
        source->failed = true;
        return -1;
    }
    source->remaining -= count;
    return count;
}

// 0 for a null source.
int64_t wk_httpd_body_length(const WkHttpdBodySource *source)
{
    return source ? source->length : 0;
}

namespace {

// A 200 answer handed to the request's stream callback as it arrives; then
// reported as an answer with an empty body, or as cut short.
void read_streamed_answer(Worker &w, const WkHttpAnswerHead &head)
{
    WkHttpdRequest *req = w.req;
    WkHttpdBodySource source{req, head.contentLength, head.contentLength, false};
    // An abandoned worker skips the callback; deliver below then reports nothing either.
    if (!req->entry->abandoned.load())
        req->streamCallback(req->userValue, &source, head.contentType);
    if (source.failed) {
        // A failed body read ends the request the same way a failed read of a whole buffered body
        // does.
        fail(req, w.answerSeen ? WK_HTTPD_STREAM_TIMEOUT : WK_HTTPD_NO_RESPONSE);
        return;
    }
    req->errorLogged = false;
    w.answerSeen = true;
    WkHttpdResponse response{WK_HTTPD_OK, "", "", req->httpStatus, head.contentType, "", 0};
    deliver(req, response);
}

// Reads answers on the connection until it ends; the request's reports are
// made here.
void read_answers(Worker &w)
{
    WkHttpdRequest *req = w.req;
    // Loops only for streaming requests and keep-alive answers; each pass reads one header and
    // then one body from the reader.
    while (!cancelled(req)) {
        // Cleared so that a report of a failed header read carries no status of an earlier answer.
        req->httpStatus = 0;
        int length = w.bufferSize;
        if (wk_buffered_input_read_header(req->reader, w.buffer, &length) != WK_OK) {
            fail(req, w.answerSeen ? WK_HTTPD_STREAM_TIMEOUT : WK_HTTPD_NO_RESPONSE);
            return;
        }
        WkHttpAnswerHead head;
        int code = wk_http_parse_answer_head(w.buffer, length, &head);
        // A broken status line is quoted in the message: at most 512 of its bytes, along with its
        // full length.
        if (code == WK_HTTPD_BAD_VERSION || code == WK_HTTPD_BAD_STATUS_EOL) {
            int quoted = length < kErrorTextBytes ? length : kErrorTextBytes;
            fail(req, code, {wk_arg_int("errNum", length), wk_arg_bytes("errMsg", w.buffer, quoted)});
            return;
        }
        req->httpStatus = head.httpStatus;
        // Any other non-zero code is a parse failure, reported without a quote.
        if (code) {
            fail(req, code);
            return;
        }
        // The body is read into the same buffer: keep the status line.
        std::string statusLine(head.status, static_cast<size_t>(head.statusLength));

        int size = w.bufferSize;
        // Non-zero means the announced body is larger than the answer limit.
        if (wk_http_answer_buffer_size(head.contentLength, w.bufferSize, &size) != 0) {
            fail(req, WK_HTTPD_CONTENT_TOO_LARGE);
            return;
        }
        // Only a request with a stream callback, and only for an answer that
        // wk_http_is_streamed_body picks, skips buffering the body.
        if (req->streamCallback && wk_http_is_streamed_body(head.ok, head.contentLength)) {
            read_streamed_answer(w, head);
            return; // a request with a stream callback reads one answer
        }
        // The old contents are dropped; the status line has already been copied.
        if (size != w.bufferSize) {
            wk_free(w.buffer);
            w.buffer = static_cast<char *>(wk_malloc(size));
            if (!w.buffer) {
                w.bufferSize = 0;
                fail(req, WK_HTTPD_NO_BUFFER, {wk_arg_int("bufLen", size)});
                return;
            }
            w.bufferSize = size;
        }
        const int bodyLength = static_cast<int>(head.contentLength);
        // An empty body counts as keep-alive when the content type mentions keep-alive, and the
        // next header is read; otherwise it is an error.
        if (bodyLength == 0) {
            if (strstr(head.contentType, "keep-alive"))
                continue;
            fail(req, WK_HTTPD_CONTENT_LENGTH_ZERO);
            return;
        }
        int count = bodyLength;
        if (wk_buffered_input_read_exact(req->reader, w.buffer, &count) != WK_OK || count != bodyLength) {
            fail(req, w.answerSeen ? WK_HTTPD_STREAM_TIMEOUT : WK_HTTPD_NO_RESPONSE);
            return;
        }
        w.buffer[bodyLength] = '\0';
        // From the first complete answer on, reads use the later time-out.
        if (req->laterTimeoutMs != req->firstTimeoutMs)
            wk_buffered_input_set_timeout(req->reader, req->laterTimeoutMs);
        // Starts a new answer cycle, so the next failure is logged again.
        req->errorLogged = false;

        // A non-200 answer ends the request after its report, streaming or not.
        if (!head.ok) {
            report_bad_answer(req, statusLine, head.contentType, w.buffer, bodyLength);
            return;
        }
        w.answerSeen = true;
        // A keep-alive body is consumed without a report.
        if (wk_http_is_keep_alive_body(w.buffer, bodyLength))
            continue;
        WkHttpdResponse response{WK_HTTPD_OK, "", "", req->httpStatus, head.contentType, w.buffer, bodyLength};
        deliver(req, response);
        // A non-streaming request ends after its first delivered answer.
        if (!req->streaming || cancelled(req))
            return;
    }
}

// One connection: probe, connect, write, read. Returns with the socket still
// attached to the entry; the caller closes it.
void run_connection(Worker &w)
{
    WkHttpdRequest *req = w.req;
    WkHttpdClient *client = req->client;
    // Reset for each connection, so the reconnect wait depends on this connection only.
    w.answerSeen = false;

    bool skip = false;
    int expected = WK_PROBE_NOT_DONE;
    // The compare-exchange lets only one request move the state from NOT_DONE to RUNNING; that
    // request runs the probe on its own worker.
    if (client->probeState.compare_exchange_strong(expected, WK_PROBE_RUNNING)) {
        run_probe(req);
        if (cancelled(req))
            return;
        // A probe that did not reach the server makes this request skip the connect and report a
        // connect failure.
        if (client->probeState.load() != WK_PROBE_DONE)
            skip = true;
        else
            client->probeFailed.store(false);
    } else if (expected == WK_PROBE_RUNNING && strcmp(req->page, WK_HTTPD_PROBE_PAGE) != 0) {
        // The probe's own request (its page is the probe page) does not wait, since the worker
        // running the probe waits for it and would otherwise wait on itself until the time-out.
        wait_for_probe(req);
        if (client->probeState.load() != WK_PROBE_DONE)
            skip = true;
        if (cancelled(req))
            return;
    }

    // The socket is known to cancellers before the connect starts, so that a
    // cancel ends a connect in progress too.
    int sock = skip ? -1 : wk_socket_thread_entry_connect(req->entry, client->host, client->port, req->receiveMinimum);
    if (cancelled(req))
        return; // the caller closes the socket
    // A skipped connect also lands here, with -1.
    if (sock < 0) {
        fail(req, WK_HTTPD_CONNECT_FAILED);
        return;
    }
    // Streaming callers are told the socket number once the connection stands.
    if (req->streaming) {
        std::vector<WkGuiArg> args = where_args(req);
        args.push_back(wk_arg_int("reqSocket", sock));
        report_code(req, WK_HTTPD_CONNECTED, args);
    }

    // The reader of a previous connection is dropped before a new one is made on this socket.
    wk_buffered_input_free(&req->reader);
    // Reads start with the first time-out; read_answers switches to the later one after the first
    // answer.
    if (wk_buffered_input_new(&req->reader, sock, req->firstTimeoutMs) != WK_OK) {
        fail(req, WK_HTTPD_NO_INITIAL_BUFFER);
        // Out of memory is not retried: endForGood ends the worker's loop.
        w.endForGood = true;
        return;
    }
    if (!w.buffer) {
        w.buffer = static_cast<char *>(wk_malloc(WK_HTTP_BUFFER_STEP));
        if (!w.buffer) {
            fail(req, WK_HTTPD_NO_INITIAL_BUFFER);
            w.endForGood = true;
            return;
        }
        w.bufferSize = WK_HTTP_BUFFER_STEP;
    }

    char authorization[WK_HTACCESS_LINE_SIZE];
    if (!build_authorization(w, authorization, sizeof authorization)) {
        // Nothing was sent. The caller still gets its report, so that it
        // never waits for an answer that cannot come.
        fail(req, WK_HTTPD_WRITE_HEADERS_FAILED);
        w.endForGood = true;
        return;
    }
    // Filled only when the probe found the client's language supported.
    char language[64] = "";
    if (client->sendLanguage.load())
        snprintf(language, sizeof language, "Accept-Language: %s\r\n", wk_langid2name(client->language));

    char header[kHeaderSize];
    int n;
    if (req->bodyLength > 0) {
        std::string boundary;
        // The boundary is quoted in the header; wk_httpd_client_send_xml refuses one that holds a
        // quote.
        if (req->boundary && *req->boundary)
            boundary = std::string("; boundary=\"") + req->boundary + "\"";
        n = snprintf(header, sizeof header,
                     "POST %s HTTP/1.1\r\nHost: %s\r\n%s%sContent-Type: %s%s\r\nContent-Length: %d\r\n\r\n", req->page,
                     client->hostHeader, authorization, language, req->contentType, boundary.c_str(), req->bodyLength);
    } else {
        // Without a body the request is a GET with no content headers.
        n = snprintf(header, sizeof header, "GET %s HTTP/1.1\r\nHost: %s\r\n%s%s\r\n", req->page, client->hostHeader,
                     authorization, language);
    }
    if (n < 0 || n >= kHeaderSize) {
        wk_log_message(WK_LOG_ERROR, "Request header for %s does not fit in %d bytes", req->page, kHeaderSize);
        fail(req, WK_HTTPD_WRITE_HEADERS_FAILED);
        w.endForGood = true;
        return;
    }
    // A write failure may mend on a new connection, so endForGood stays unset and a streaming
    // request reconnects.
    if (wk_socket_write_all(sock, header, n) != WK_OK) {
        fail(req, WK_HTTPD_WRITE_HEADERS_FAILED);
        return;
    }
    if (req->bodyLength > 0 && wk_socket_write_all(sock, req->body, req->bodyLength) != WK_OK) {
        fail(req, WK_HTTPD_WRITE_POST_DATA_FAILED);
        return;
    }
    read_answers(w);
}

// Frees the request's own copies and its reader; the entry and the user value are left alone.
void free_request(WkHttpdRequest *req)
{
    if (!req)
        return;
    wk_buffered_input_free(&req->reader);
    wk_free(req->page);
    wk_free(req->body);
    wk_free(req->contentType);
    wk_free(req->boundary);
    delete req;
}

void run_worker(void *argument)
{
    // The request pointer is read under the entry's lock.
    auto *entry = static_cast<WkSocketThreadEntry *>(argument);
    WkHttpdRequest *req;
    {
        std::lock_guard<std::mutex> guard(entry->lock);
        req = static_cast<WkHttpdRequest *>(entry->request);
    }
    Worker w{req};

    // Only streaming requests get starting, connected, lost and exiting reports; the others get
    // just their one result.
    if (req->streaming)
        report_code(req, WK_HTTPD_THREAD_STARTING);
    for (;;) {
        // Decided before each connection, so a request cancelled beforehand reports no reconnect
        // wait.
        const bool retry = req->streaming && !cancelled(req) && req->reconnectInterval != -1;
        run_connection(w);
        wk_socket_thread_entry_close_socket(entry);
        wk_buffered_input_free(&req->reader);
        // endForGood also ends a streaming request, without a lost report.
        if (!req->streaming || cancelled(req) || w.endForGood)
            break;
        std::vector<WkGuiArg> args = where_args(req);
        // With interval -1 the loss is final and reported with its own message.
        if (!retry) {
            report(req, WK_HTTPD_CONNECTION_LOST, kMessageLostForGood, args);
            break;
        }
        // Example: interval 60 and no answer on the lost connection: the report says 60 and the
        // worker pauses 60 s; after answers had arrived it reconnects at once and reports 0.
        int wait = w.answerSeen ? 0 : req->reconnectInterval;
        args.insert(args.begin(), wk_arg_int("timeInterval", wait));
        report_code(req, WK_HTTPD_CONNECTION_LOST, args);
        // The pause takes milliseconds; a true result ends the loop without reconnecting.
        if (wk_socket_thread_entry_pause(entry, wait * 1000))
            break;
    }
    // A cancelled request that got no report still gets THREAD_EXITING, so a waiting caller such
    // as sync_request always wakes.
    if (req->streaming || (cancelled(req) && !req->reported))
        report_code(req, WK_HTTPD_THREAD_EXITING);

    // Whoever still holds the request pointer has had the last report. A
    // cancel that read the pointer before then may still be on its way: it
    // finds the request only while it is live, and leaving the live set waits
    // for a cancel under way, so the memory can go at once.
    wk_socket_thread_entry_release_request(entry);
    forget_live_request(req);
    free_request(req);
    wk_free(w.buffer);
    // The buffer is freed before the thread exits; the entry itself is not freed here.
    wk_thread_exit(&entry->thread);
}

bool is_header_text(const char *text)
{
    return wk_htaccess_is_header_safe(text);
}

int start_request(WkHttpdClient *client, const char *page, const char *body, int bodyLength, const char *contentType,
                  const char *boundary, bool streaming, bool probe, WkHttpdCallback callback, void *userValue,
                  WkHttpdRequest **requestOut, int laterTimeoutMs, int reconnectInterval, int receiveMinimum,
                  int firstTimeoutMs, WkHttpdStreamCallback streamCallback)
{
    // A length of 0 means a text body measured with strlen; a null body then means none.
    if (bodyLength <= 0)
        bodyLength = body ? static_cast<int>(strlen(body)) : 0;
    auto *req = new (std::nothrow) WkHttpdRequest{};
    if (!req) {
        WK_LOG_ERROR_AT("wk_httpd_client_send_xml: out of memory");
        return WK_OUT_OF_MEMORY;
    }
    req->client = client;
    req->page = wk_strdup(page);
    req->bodyLength = bodyLength;
    if (bodyLength > 0) {
        // One byte more for a terminator, so the body can also be read as text.
        req->body = static_cast<char *>(wk_malloc(bodyLength + 1));
        if (req->body) {
            memcpy(req->body, body, static_cast<size_t>(bodyLength));
            req->body[bodyLength] = '\0';
        }
    }
    // The content type defaults to text/xml with a body and to empty for a GET.
    req->contentType = wk_strdup(contentType && *contentType ? contentType : (bodyLength > 0 ? "text/xml" : ""));
    req->boundary = wk_strdup(boundary ? boundary : "");
    // Checked once after all copies; any failure frees the whole request.
    if (!req->page || (bodyLength > 0 && !req->body) || !req->contentType || !req->boundary) {
        WK_TRACE();
        free_request(req);
        return WK_OUT_OF_MEMORY;
    }
    req->streaming = streaming;
    req->probe = probe;
    req->callback = callback;
    req->streamCallback = streamCallback;
    req->userValue = userValue;
    req->laterTimeoutMs = laterTimeoutMs;
    // A first time-out of 0 takes the later one.
    req->firstTimeoutMs = firstTimeoutMs == 0 ? laterTimeoutMs : firstTimeoutMs;
    // Example: 5 stays 5, -1 (no reconnection) stays -1, 1 and 2 become 2, and 0 or any other
    // negative becomes 60 seconds.
    if (reconnectInterval > 2 || reconnectInterval == -1)
        req->reconnectInterval = reconnectInterval;
    else if (reconnectInterval >= 1)
        req->reconnectInterval = 2;
    else
        req->reconnectInterval = 60;
    req->receiveMinimum = receiveMinimum;

    WkSocketThreadEntry *entry = wk_socket_thread_entry_new(page, req);
    if (!entry) {
        WK_TRACE();
        free_request(req);
        return WK_OUT_OF_MEMORY;
    }
    req->entry = entry;
    // Made live before the worker starts, so a cancel works at once.
    if (!remember_live_request(req)) {
        WK_LOG_ERROR_AT("wk_httpd_client_send_xml: out of memory");
        wk_socket_thread_entry_free(entry);
        free_request(req);
        return WK_OUT_OF_MEMORY;
    }
    // Handed out before the worker starts; it stays usable for cancelling after the request has
    // ended, since a cancel checks the live set first.
    if (requestOut)
        *requestOut = req;
    // On failure each earlier step is undone in reverse order and the caller gets a null request.
    if (wk_thread_create(&entry->thread, run_worker, entry) != WK_OK) {
        WK_TRACE();
        if (requestOut)
            *requestOut = nullptr;
        forget_live_request(req);
        wk_socket_thread_entry_free(entry);
        free_request(req);
        return WK_SYSTEM;
    }
    // The entry joins the client's list, through which wk_httpd_client_disconnect_all and
    // wk_httpd_client_free reach this worker.
    wk_socket_thread_list_add(&client->threads, entry);
    wk_socket_thread_list_prune(&client->threads);
    return WK_OK;
}

// Adapter for wk_socket_thread_list_for_each; the first argument is unused.
void cancel_entry(void *, WkSocketThreadEntry *entry)
{
    wk_socket_thread_entry_cancel(entry);
}

// A null text becomes an empty copy, so the client's strings are never null after creation.
char *copy_text(const char *text)
{
    return wk_strdup(text ? text : "");
}

} // namespace

int wk_httpd_client_new(WkHttpdClient **out, const char *host, int port, const char *username, const char *password,
                        int language)
{
    if (!out) {
        WK_LOG_ERROR_AT("Bad client parameter");
        return WK_BAD_PARAMETER;
    }
    *out = nullptr;
    if (!host || !*host) {
        WK_LOG_ERROR_AT("Bad server host parameter");
        return WK_BAD_PARAMETER;
    }
    if (port <= 0) {
        WK_LOG_ERROR_AT("Bad server port parameter");
        return WK_BAD_PARAMETER;
    }
    auto *client = new (std::nothrow) WkHttpdClient{};
    if (!client) {
        WK_LOG_ERROR_AT("wk_httpd_client_new: out of memory");
        return WK_OUT_OF_MEMORY;
    }
    // The thread list is set up first so that wk_httpd_client_free can be used on every later
    // failure path.
    if (wk_socket_thread_list_init(&client->threads) != WK_OK) {
        WK_TRACE();
        delete client;
        return WK_SYSTEM;
    }
    client->host = copy_text(host);
    client->username = copy_text(username);
    client->password = copy_text(password);
    if (!client->host || !client->username || !client->password) {
        WK_TRACE();
        wk_httpd_client_free(&client);
        return WK_OUT_OF_MEMORY;
    }
    client->port = port;
    client->language = language;
    // A client created without a user name never sends authorization, since apply_probe_answer
    // leaves WK_AUTH_NONE alone.
    client->authType = *client->username ? WK_AUTH_BASIC : WK_AUTH_NONE;
    // The Host header carries the local machine's name.
    if (wk_get_local_host_name(client->hostHeader, sizeof client->hostHeader) != 0) {
        WK_LOG_ERROR_AT("Failed to get local host name");
        wk_httpd_client_free(&client);
        return WK_SYSTEM;
    }
    int st = wk_mutex_create(&client->mutex);
    if (st) {
        WK_TRACE();
        wk_httpd_client_free(&client);
        return st;
    }
    *out = client;
    return WK_OK;
}

void wk_httpd_client_free(WkHttpdClient **clientPtr)
{
    if (!clientPtr || !*clientPtr)
        return;
    WkHttpdClient *client = *clientPtr;
    *clientPtr = nullptr;
    // Waits up to 15 s for the workers; those still running are counted in abandoned.
    wk_socket_thread_list_finish(&client->threads, kFinishTimeoutMs);
    if (client->threads.abandoned > 0) {
        // Those workers may still read the client: it is kept for good.
        wk_log_message(WK_LOG_WARNING, "HTTP client %s:%d kept in memory for %d worker(s) that did not end",
                       client->host, client->port, client->threads.abandoned);
        return;
    }
    wk_free(client->host);
    wk_free(client->username);
    wk_free(client->password);
    // mutex.sys is unset when an earlier failure came before wk_mutex_create.
    if (client->mutex.sys.load())
        wk_mutex_finish(&client->mutex);
    delete client;
}

int wk_httpd_client_set_username(WkHttpdClient *client, const char *username)
{
    if (!client) {
        WK_LOG_ERROR_AT("wk_httpd_client_set_username: NULL parameter");
        return WK_BAD_PARAMETER;
    }
    // Copied before the lock is taken, so the allocation happens outside it; the old text is freed
    // under the lock that build_authorization reads under. A worker's built Basic line is not
    // rebuilt.
    char *copy = copy_text(username);
    if (!copy)
        return WK_OUT_OF_MEMORY;
    CWkMutexLock lock(&client->mutex);
    wk_free(client->username);
    client->username = copy;
    return WK_OK;
}

int wk_httpd_client_set_password(WkHttpdClient *client, const char *password)
{
    if (!client) {
        WK_LOG_ERROR_AT("wk_httpd_client_set_password: NULL parameter");
        return WK_BAD_PARAMETER;
    }
    char *copy = copy_text(password);
    if (!copy)
        return WK_OUT_OF_MEMORY;
    CWkMutexLock lock(&client->mutex);
    wk_free(client->password);
    client->password = copy;
    return WK_OK;
}

int wk_httpd_client_send_xml(WkHttpdClient *client, const char *page, const char *body, int bodyLength,
                             const char *contentType, const char *boundary, bool streaming, WkHttpdCallback callback,
                             void *userValue, WkHttpdRequest **requestOut, int laterReadTimeoutMs, int reconnectInterval,
                             int receiveMinimum, int firstReadTimeoutMs, WkHttpdStreamCallback streamCallback)
{
    if (requestOut)
        *requestOut = nullptr;
    if (!client) {
        wk_log_message(WK_LOG_ERROR, "wk_httpd_client_send_xml: NULL client parameter");
        return WK_BAD_PARAMETER;
    }
    // The page and the types go into the request line and header as they are:
    // a control character in them would end a line early.
    if (!page || !*page || !is_header_text(page)) {
        WK_LOG_ERROR_AT("Bad page parameter");
        return WK_BAD_PARAMETER;
    }
    if (!callback) {
        WK_LOG_ERROR_AT("Bad callback parameter");
        return WK_BAD_PARAMETER;
    }
    // A quote in the boundary would end its quoted header value; a stream callback is allowed only
    // on a non-streaming request.
    if (!is_header_text(contentType) || !is_header_text(boundary) || (boundary && strchr(boundary, '"')) ||
        bodyLength < 0 || (bodyLength > 0 && !body) || (streaming && streamCallback)) {
        WK_LOG_ERROR_AT("wk_httpd_client_send_xml: bad parameter");
        return WK_BAD_PARAMETER;
    }
    // Requests made here are never probe requests.
    int st = start_request(client, page, body, bodyLength, contentType, boundary, streaming, false, callback, userValue,
                           requestOut, laterReadTimeoutMs, reconnectInterval, receiveMinimum, firstReadTimeoutMs,
                           streamCallback);
    if (st)
        WK_TRACE();
    return st;
}

int wk_httpd_client_request_disconnect(WkHttpdRequest *request)
{
    if (!request)
        return WK_BAD_PARAMETER;
    // A request that has ended has nothing left to cancel.
    std::lock_guard<std::mutex> guard(g_liveLock);
    // The lock is held through the cancel, so the worker's forget_live_request, and the free after
    // it, wait until the cancel is done.
    if (g_live.count(request))
        wk_socket_thread_entry_cancel(request->entry);
    return WK_OK;
}

void wk_httpd_client_disconnect_all(WkHttpdClient *client)
{
    // Cancels each entry in the client's list; a null client does nothing.
    if (client)
        wk_socket_thread_list_for_each(&client->threads, cancel_entry, nullptr);
}

int wk_httpd_client_error_message_id(int code)
{
    // Example: 0 or a code past WK_HTTPD_STREAM_TIMEOUT gives the invalid-code message; code 24
    // gives 1019 from the table.
    if (code < 1 || code > WK_HTTPD_STREAM_TIMEOUT)
        return kMessageInvalidCode;
    return kMessageIds[code];
}

const char *wk_httpd_client_error_string_ext(int code, int language, int utf8)
{
    // An invalid code is logged but still looked up, which gives the invalid-code message in the
    // chosen language.
    if (code < 1 || code > WK_HTTPD_STREAM_TIMEOUT)
        wk_log_message(WK_LOG_ERROR, "wk_httpd_client_error_string_ext: Invalid WK_HttpdClient_Error value = %d", code);
    return wk_get_gui_string_lang(wk_httpd_client_error_message_id(code), language, utf8);
}
