// The HTTP/1.1 client through which every exchange with the AMS goes.
//
// One client stands for one server. Each request runs on a worker thread of its
// own: it connects, writes one GET or POST, reads the answer and hands it to the
// callback. A streaming request keeps its connection, hands over every further
// answer and reconnects when the connection is lost. Before its first request
// the client asks the server ("/getAuthTypes.xml") which authorization schemes
// and languages it accepts. Everything after the start of a request reaches the
// caller through the callback, as the codes of WK_HttpdClient_Error.
#pragma once

#include "wk_http_answer.h"
#include "wk_mutex.h"
#include "wk_socket_thread_list.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

struct WkBufferedInput;

enum { WK_HTTPD_HOST_NAME_SIZE = 256 };

enum WkProbeState { WK_PROBE_NOT_DONE = 0, WK_PROBE_RUNNING = 1, WK_PROBE_DONE = 2 };

inline constexpr const char WK_HTTPD_PROBE_PAGE[] = "/getAuthTypes.xml";

struct WkHttpdClient {
    WkSocketThreadList threads;
    char *host = nullptr;
    int port = 0;
    char hostHeader[WK_HTTPD_HOST_NAME_SIZE] = {};
    char *username = nullptr; // under mutex
    char *password = nullptr; // under mutex
    int authType = 0;         // under mutex: WkHttpAuthType
    int language = 0;
    std::atomic<bool> sendLanguage{false};
    std::atomic<int> probeState{WK_PROBE_NOT_DONE};
    std::atomic<bool> probeFailed{false};
    wk_mutex mutex;
    // Signalled when the probe ends, so that waiting requests go on at once.
    std::mutex probeLock;
    std::condition_variable probeDone;
};

// One report, valid only during the callback.
struct WkHttpdResponse {
    int code;                   // WK_HttpdClient_Error, 0 for an answer
    const char *message;        // for the user, in the client's language
    const char *englishMessage; // for logs; empty for texts from the server
    int httpStatus;
    const char *contentType;
    const char *data; // the body, zero-terminated
    int length;
};

typedef void (*WkHttpdCallback)(void *userValue, const WkHttpdResponse *response);

// The body of an answer read while it arrives, for answers that grow with
// the site: the caller parses it as it comes instead of the client keeping
// it whole. Valid only during the stream callback.
struct WkHttpdBodySource;
// Up to size bytes of the body: the count, 0 at its end, -1 when the
// connection failed or went silent before the end. After -1 the request
// reports 6 (or 27), as for any answer cut short.
int wk_httpd_body_read(WkHttpdBodySource *source, char *buffer, int size);
// The body's content length.
int64_t wk_httpd_body_length(const WkHttpdBodySource *source);
// Called on the worker for a 200 answer of at least 50 bytes (so never a
// keep-alive notice) that is within the answer limit. The answer is then
// reported as usual (code 0), with an empty body; a body the callback did
// not read to its end is dropped with the connection.
typedef void (*WkHttpdStreamCallback)(void *userValue, WkHttpdBodySource *source, const char *contentType);

struct WkHttpdRequest {
    WkHttpdClient *client = nullptr;
    WkSocketThreadEntry *entry = nullptr; // socket, cancelled flag, thread record
    WkBufferedInput *reader = nullptr;
    int httpStatus = 0;
    char *page = nullptr;
    char *body = nullptr; // with a terminating zero
    int bodyLength = 0;   // 0: GET
    char *contentType = nullptr;
    char *boundary = nullptr;
    bool streaming = false;
    bool probe = false; // the client's own authorization probe
    WkHttpdCallback callback = nullptr;
    WkHttpdStreamCallback streamCallback = nullptr; // non-streaming requests only
    void *userValue = nullptr;
    int laterTimeoutMs = 0;
    int firstTimeoutMs = 0;
    int reconnectInterval = 0; // seconds, -1 never
    int receiveMinimum = 0;
    bool errorLogged = false;
    bool reported = false;
};

int wk_httpd_client_new(WkHttpdClient **out, const char *host, int port, const char *username,
                        const char *password, int language);
// Cancels and waits up to 15 seconds for every worker, then frees the client and
// clears the pointer. Workers that still run are let go; the client's memory is
// then kept, since they may still use it.
void wk_httpd_client_free(WkHttpdClient **client);
int wk_httpd_client_set_username(WkHttpdClient *client, const char *username);
int wk_httpd_client_set_password(WkHttpdClient *client, const char *password);

// Starts a request and returns at once. bodyLength 0 takes the body's text
// length; no body makes a GET. firstReadTimeoutMs 0 takes the later one.
// reconnectInterval: v when v > 2 or v = -1 (never), 2 for 1 or 2, 60 otherwise.
// The request handed out stays valid until the worker's last report.
// streamCallback (non-streaming requests only) reads the answer's body as it
// arrives instead of the client keeping it whole.
int wk_httpd_client_send_xml(WkHttpdClient *client, const char *page, const char *body, int bodyLength,
                             const char *contentType, const char *boundary, bool streaming,
                             WkHttpdCallback callback, void *userValue, WkHttpdRequest **requestOut,
                             int laterReadTimeoutMs, int reconnectInterval, int receiveMinimum,
                             int firstReadTimeoutMs, WkHttpdStreamCallback streamCallback = nullptr);

// Cancels a request: no further error reports, its socket shut down (which
// also ends a connect in progress). Safe from any thread, and also when it
// races the request's last report: a request that has ended is left alone.
// 0, or 1 for no request.
int wk_httpd_client_request_disconnect(WkHttpdRequest *request);
void wk_httpd_client_disconnect_all(WkHttpdClient *client);

// The message of a code in a language (utf8: 1 UTF-8, 0 narrow code page).
// Outside 1 to 27: an ERROR line and message 1018.
const char *wk_httpd_client_error_string_ext(int code, int language, int utf8);

// The catalogue message of a code (25 has two; the first is given).
int wk_httpd_client_error_message_id(int code);
