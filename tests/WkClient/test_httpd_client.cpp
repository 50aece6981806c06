// The HTTP client against scripted peers on 127.0.0.1.
#include "wk_client_recorder.h"
#include "wk_full_listener.h"
#include "wk_gui.h"
#include "wk_httpd_client.h"
#include "wk_log_capture.h"
#include "wk_script_server.h"
#include "wk_socket.h"
#include "wk_status.h"
#include "wk_token_check.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;
namespace ws = wk_script;

namespace {

// The probe answered with an empty 404: no body, so the client keeps its
// authorization type and sends no language.
const WkScript kProbe404 = {ws::read_request(),
                            ws::send("HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n"),
                            ws::close()};

// Builds the probe's XML answer, with the auth types and then the languages all inside one
// authTypes element, and wraps it as a full scripted answer.
WkScript probe_answer(const std::vector<std::string> &authTypes, const std::vector<std::string> &languages)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ams version=\"5.24\"><authTypes>";
    for (const auto &t : authTypes)
        xml += "<authType>" + t + "</authType>";
    for (const auto &l : languages)
        xml += "<language>" + l + "</language>";
    xml += "</authTypes></ams>";
    return ws::answer_script(xml);
}

// The client's Host header carries the local host name and not the server address, so expected
// requests are built from this name.
std::string host_header()
{
    char name[256];
    wk_get_local_host_name(name, sizeof name);
    return name;
}

// Defaults for one wk_httpd_client_send_xml call. reconnect -1 and firstTimeoutMs 0 pass through
// the mapping shown in SendMapsTheReconnectIntervalAndTheFirstReadTimeout.
struct Send {
    const char *page = "/x.xml";
    const char *body = nullptr;
    const char *contentType = nullptr;
    const char *boundary = nullptr;
    bool streaming = false;
    int laterTimeoutMs = 5000;
    int reconnect = -1;
    int firstTimeoutMs = 0;
};

// Sends one request with the recorder as the callback's context and returns the request handle the
// client filled in. Its thirteenth argument is always 0 here.
WkHttpdRequest *send(WkHttpdClient *client, WkClientRecorder &recorder, const Send &s = {},
                     WkHttpdStreamCallback stream = nullptr)
{
    WkHttpdRequest *request = nullptr;
    // EXPECT and not ASSERT, so a refused send returns nullptr and the calling test carries on.
    EXPECT_EQ(wk_httpd_client_send_xml(client, s.page, s.body, 0, s.contentType, s.boundary, s.streaming,
                                       WkClientRecorder::callback, &recorder, &request, s.laterTimeoutMs, s.reconnect,
                                       0, s.firstTimeoutMs, stream),
              WK_OK);
    return request;
}

// One request to completion: its single report.
WkRecordedReport exchange(WkHttpdClient *client, const Send &s = {})
{
    WkClientRecorder recorder;
    send(client, recorder, s);
    EXPECT_TRUE(recorder.wait_count(1));
    auto reports = recorder.reports();
    return reports.empty() ? WkRecordedReport{-1, {}, {}, 0, {}, {}} : reports[0];
}

// Counts the entries of a folder, skipping names that start with '.', and gives 0 when the folder
// cannot be opened. The descriptor opendir holds is counted in every call, so it cancels out
// between a before count and an after count.
int count_entries(const char *folder)
{
    int n = 0;
    if (DIR *dir = opendir(folder)) {
        while (dirent *e = readdir(dir))
            if (e->d_name[0] != '.')
                ++n;
        closedir(dir);
    }
    return n;
}

} // namespace

TEST(HttpdClient, ExactRequestBytesWithBasicAuthorization)
{
    // The first connection answers the probe with an empty 404. Every later request here gets the
    // "<ok/>" answer.
    WkScriptServer server({kProbe404, ws::answer_script("<ok/>")});
    WkClientPtr client = wk_test_client(server.port(), "user", "pass");
    ASSERT_TRUE(client);
    const std::string host = host_header();

    // A request without a body is sent as a GET.
    EXPECT_EQ(exchange(client.get(), {.page = "/getServers.xml?id=4"}).body, "<ok/>");
    EXPECT_EQ(exchange(client.get(), {.page = "/serverManager.xml", .body = "<a>é</a>"}).code, 0);
    EXPECT_EQ(exchange(client.get(), {.page = "/up", .body = "--b--", .contentType = "multipart/form-data",
                                      .boundary = "b"})
                  .code,
              0);
    ASSERT_TRUE(server.wait_requests(4, 5s));
    auto requests = server.requests();
    // The probe itself is never signed.
    EXPECT_EQ(requests[0], "GET /getAuthTypes.xml HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    EXPECT_EQ(requests[1], "GET /getServers.xml?id=4 HTTP/1.1\r\nHost: " + host +
                               "\r\nAuthorization: Basic dXNlcjpwYXNz\r\n\r\n");
    // Content-Length 9 counts bytes, not characters: "<a>" is 3, "é" is 2 in UTF-8, and "</a>" is
    // 4.
    EXPECT_EQ(requests[2], "POST /serverManager.xml HTTP/1.1\r\nHost: " + host +
                               "\r\nAuthorization: Basic dXNlcjpwYXNz\r\nContent-Type: text/xml\r\n"
                               "Content-Length: 9\r\n\r\n<a>é</a>");
    // The boundary is quoted inside the Content-Type value, and the length 5 is the size of
    // "--b--".
    EXPECT_EQ(requests[3], "POST /up HTTP/1.1\r\nHost: " + host +
                               "\r\nAuthorization: Basic dXNlcjpwYXNz\r\nContent-Type: multipart/form-data; "
                               "boundary=\"b\"\r\nContent-Length: 5\r\n\r\n--b--");

    // New credentials sign the next request.
    ASSERT_EQ(wk_httpd_client_set_username(client.get(), "other"), WK_OK);
    ASSERT_EQ(wk_httpd_client_set_password(client.get(), "pw2"), WK_OK);
    EXPECT_EQ(exchange(client.get()).code, 0);
    ASSERT_TRUE(server.wait_requests(5, 5s));
    // The fifth request carries the Basic value for the new pair.
    EXPECT_NE(server.requests()[4].find("\r\nAuthorization: Basic b3RoZXI6cHcy\r\n"), std::string::npos);
}

// Each case gives the reconnect interval and first read time-out passed in, and the values the
// request must hold. -1 stays -1, while 0 and other values below 1 become 60, and 1 is raised to
// 2. A first time-out of 0 takes the later time-out, and any other value is kept.
TEST(HttpdClient, SendMapsTheReconnectIntervalAndTheFirstReadTimeout)
{
    struct {
        int reconnect, later, first;
        int mappedReconnect, mappedFirst;
    } cases[] = {{-1, 60000, 0, -1, 60000}, {0, 60000, 0, 60, 60000}, {-5, 60000, 0, 60, 60000},
                 {1, 60000, 0, 2, 60000},   {2, 60000, 0, 2, 60000},  {3, 60000, 0, 3, 60000},
                 {90, 60000, 700, 90, 700}};
    // The server never answers, so each request stays (valid) until it is cancelled.
    WkScriptServer server({kProbe404, {ws::read_request(), ws::hold()}});
    WkClientPtr client = wk_test_client(server.port());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reconnect);
        WkClientRecorder recorder;
        WkHttpdRequest *request = send(client.get(), recorder,
                                       {.laterTimeoutMs = c.later, .reconnect = c.reconnect, .firstTimeoutMs = c.first});
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->reconnectInterval, c.mappedReconnect);
        EXPECT_EQ(request->firstTimeoutMs, c.mappedFirst);
        EXPECT_EQ(request->laterTimeoutMs, c.later);
        // Each request is cancelled, and its single report awaited, before the next one, so that
        // only one held request is open at a time.
        wk_httpd_client_request_disconnect(request);
        ASSERT_TRUE(recorder.wait_count(1));
    }
}

TEST(HttpdClient, NoUserNameSendsNoAuthorization)
{
    // The client is made without a user name, and its request must carry no Authorization line at
    // all.
    WkScriptServer server({kProbe404, ws::answer_script("<ok/>")});
    WkClientPtr client = wk_test_client(server.port());
    EXPECT_EQ(exchange(client.get()).code, 0);
    ASSERT_TRUE(server.wait_requests(2, 5s));
    EXPECT_EQ(server.requests()[1], "GET /x.xml HTTP/1.1\r\nHost: " + host_header() + "\r\n\r\n");
}

// The client picks the first offered scheme it knows, and falls back to Basic when it knows none.
TEST(HttpdClient, ProbeChoosesTheFirstSchemeTheClientKnows)
{
    struct {
        std::vector<std::string> offered;
        int type;
    } cases[] = {
        {{"UsernameTokenSHA1", "Basic"}, WK_AUTH_USERNAME_TOKEN_SHA1},
        {{"Digest", "usernamepasswordsha1", "Basic"}, WK_AUTH_USERNAME_PASSWORD_SHA1},
        {{"Digest"}, WK_AUTH_BASIC},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        WkScriptServer server({probe_answer(c.offered, {}), ws::answer_script("<ok/>")});
        WkClientPtr client = wk_test_client(server.port(), "admin", "pw");
        EXPECT_EQ(exchange(client.get(), {.body = "<q/>"}).code, 0);
        ASSERT_TRUE(server.wait_requests(2, 5s));
        // Everything but the authorization line is exact.
        std::string request = server.requests()[1];
        // Everything before and after the authorization line is fixed, so the part between head
        // and tail is exactly that line.
        const std::string head = "POST /x.xml HTTP/1.1\r\nHost: " + host_header() + "\r\n";
        const std::string tail = "Content-Type: text/xml\r\nContent-Length: 4\r\n\r\n<q/>";
        ASSERT_GT(request.size(), head.size() + tail.size()) << request;
        EXPECT_EQ(request.substr(0, head.size()), head);
        EXPECT_EQ(request.substr(request.size() - tail.size()), tail);
        std::string line = request.substr(head.size(), request.size() - head.size() - tail.size());
        if (c.type == WK_AUTH_BASIC)
            EXPECT_EQ(line, "Authorization: Basic YWRtaW46cHc=\r\n");
        else
            wk_token_check::check_token_line(line, c.type, "admin", "pw");
    }
}

TEST(HttpdClient, ProbeLanguages)
{
    {
        // Only English on offer for a French client: one warning, no language header.
        WkLogCapture log;
        WkScriptServer server({probe_answer({"Basic"}, {"en-US"}), ws::answer_script("<ok/>")});
        // Three requests in all (one probe, then two exchanges) show that the probe runs once, so
        // the warning is logged once for this client.
        WkClientPtr client = wk_test_client(server.port(), "", "", WK_LANG_FR_FR);
        EXPECT_EQ(exchange(client.get()).code, 0);
        EXPECT_EQ(exchange(client.get()).code, 0);
        ASSERT_TRUE(server.wait_requests(3, 5s));
        for (const auto &request : server.requests())
            EXPECT_EQ(request.find("Accept-Language"), std::string::npos) << request;
        EXPECT_EQ(log.count("The compiled client Language: fr-FR is not supported by server_ip: 127.0.0.1 and "
                            "server_port: " +
                            std::to_string(server.port())),
                  1)
            << log.dump();
    }
    {
        // "FR-fr" matches the client's fr-FR without regard to case, and the header uses the
        // client's own spelling.
        WkScriptServer server({probe_answer({"Basic"}, {"en-US", "FR-fr", "xx-XX"}), ws::answer_script("<ok/>")});
        WkClientPtr client = wk_test_client(server.port(), "", "", WK_LANG_FR_FR);
        EXPECT_EQ(exchange(client.get()).code, 0);
        ASSERT_TRUE(server.wait_requests(2, 5s));
        EXPECT_NE(server.requests()[1].find("\r\nAccept-Language: fr-FR\r\n"), std::string::npos);
    }
}

// Sets the answer limit for one test and puts the default back.
struct AnswerLimit {
    // Sets the limit when built and restores the default when destroyed, so a test that fails
    // midway does not leave its limit behind for the next.
    explicit AnswerLimit(int megabytes) { EXPECT_EQ(wk_http_set_answer_limit_mb(megabytes), 0); }
    ~AnswerLimit() { wk_http_set_answer_limit_mb(WK_HTTP_DEFAULT_ANSWER_LIMIT_MB); }
};

TEST(HttpdClient, AnswerFramingThroughTheClient)
{
    AnswerLimit limit(4);
    // 4194303 bytes plus one byte fill the 4 MB buffer exactly. One byte more gives code 13.
    const std::string big(4194303, 'b');
    struct Case {
        const char *name;
        std::string bytes;
        int code;
        std::string body;
    } cases[] = {
        {"no HTTP version", "HTTP/2 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 1\r\n\r\nx", 8, ""},
        {"no CR LF", "HTTP/1.1 200 OK\nContent-Type: text/xml\nContent-Length: 1\n\nx", 9, ""},
        {"no content length", "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n", 10, ""},
        {"non-digit length", "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: abc\r\n\r\n", 11, ""},
        {"100-byte content type", ws::answer("x", "200 OK", std::string(100, 't')), 19, ""},
        {"empty body", ws::answer("", "200 OK", "text/xml"), 16, ""},
        {"keep-alive then answer", ws::answer("", "200 OK", "text/keep-alive") + ws::answer("<r/>"), 0, "<r/>"},
        {"keep-alive body then answer", ws::answer("<keep_alive/>") + ws::answer("<r/>"), 0, "<r/>"},
        {"limit less one byte", ws::answer(big), 0, big},
        {"limit", ws::answer(big + "b"), 13, ""},
        {"header beyond the buffer", "HTTP/1.1 200 OK\r\nX: " + std::string(70000, 'h') + "\r\n\r\n", 6, ""},
        {"body cut short", "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 10\r\n\r\nabc", 6, ""},
    };
    // One script per case, in case order, after the probe. Each script closes its connection once
    // it has sent.
    std::vector<WkScript> scripts = {kProbe404};
    for (const Case &c : cases)
        scripts.push_back({ws::read_request(), ws::send(c.bytes), ws::close()});
    WkScriptServer server(scripts);
    WkClientPtr client = wk_test_client(server.port());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WkRecordedReport report = exchange(client.get());
        EXPECT_EQ(report.code, c.code) << report.english;
        EXPECT_EQ(report.body.size(), c.body.size());
        // The comparison uses == so that a failure does not print multi-megabyte bodies.
        EXPECT_TRUE(report.body == c.body);
        if (c.code == 13) {
            // The "%limitMB%" placeholder of this error text is filled in with the limit set
            // above.
            EXPECT_EQ(report.english, "4MB limit on content length exceeded");
        }
        if (c.code == 8) {
            EXPECT_EQ(report.english.rfind("Failed to read Http version header (", 0), 0u) << report.english;
        }
    }
}

TEST(HttpdClient, SilentServerGivesNoResponseAfterTheFirstReadTimeout)
{
    WkScriptServer server({kProbe404, {ws::read_request(), ws::hold()}});
    WkClientPtr client = wk_test_client(server.port());
    auto start = std::chrono::steady_clock::now();
    // The 300 ms first read time-out governs the wait for the first answer, so the no-response
    // report comes well within 10 s despite the 30 s later time-out.
    WkRecordedReport report = exchange(client.get(), {.laterTimeoutMs = 30000, .firstTimeoutMs = 300});
    EXPECT_EQ(report.code, WK_HTTPD_NO_RESPONSE);
    EXPECT_EQ(report.english, "Server failed to respond to request");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(HttpdClient, NonOkAnswers)
{
    const std::string status =
        "<?xml version=\"1.0\"?><ams><commandStatus><code>5</code><message>Bad thing</message>"
        "<messageAlt>Chose mauvaise</messageAlt></commandStatus></ams>";
    // The first answer carries a commandStatus with both message and messageAlt. The second
    // carries none.
    WkScriptServer server({kProbe404, ws::answer_script(status, "500 Internal Server Error"),
                           ws::answer_script("<ams/>", "403 Forbidden")});
    WkClientPtr client = wk_test_client(server.port());
    WkLogCapture log;

    WkRecordedReport report = exchange(client.get());
    EXPECT_EQ(report.code, WK_HTTPD_NON_OK);
    EXPECT_EQ(report.httpStatus, 500);
    // The report takes the messageAlt text, while the log names code 22 with the message text.
    EXPECT_EQ(report.message, "Chose mauvaise");
    EXPECT_EQ(report.english, "");
    EXPECT_EQ(report.body, status);
    EXPECT_TRUE(log.contains("Error 22 (Bad thing)")) << log.dump();

    report = exchange(client.get());
    EXPECT_EQ(report.code, WK_HTTPD_NON_OK);
    EXPECT_EQ(report.httpStatus, 403);
    // Without a commandStatus, the HTTP status text serves as the message.
    EXPECT_EQ(report.message, "403 Forbidden");
    EXPECT_TRUE(log.contains("Error 22 (403 Forbidden)")) << log.dump();
}

// A failed request logs its body, but never the session id nor the
// credentials it carries: the log file is kept, and the Izo server
// credentials are encrypted with a key that ships with the program.
TEST(HttpdClient, FailedRequestLogsItsBodyWithoutCredentials)
{
    const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><changeIzoServer><sessionID>abc123</sessionID>"
                             "<izoServer><username>bob</username><password>0123ABCD</password></izoServer>"
                             "</changeIzoServer>";
    const std::string status =
        "<?xml version=\"1.0\"?><ams><commandStatus><code>5</code><message>Bad thing</message></commandStatus></ams>";
    struct {
        const char *name;
        WkScript script;
        int code;
    } cases[] = {
        {"answer 500", ws::answer_script(status, "500 Internal Server Error"), WK_HTTPD_NON_OK},
        {"no answer", {ws::read_request(), ws::close()}, WK_HTTPD_NO_RESPONSE},
    };
    // A non-OK answer and a connection closed without an answer both log the masked body.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WkScriptServer server({kProbe404, c.script});
        WkClientPtr client = wk_test_client(server.port());
        WkLogCapture log;
        EXPECT_EQ(exchange(client.get(), {.page = "/serverManager.xml", .body = body.c_str()}).code, c.code);
        const std::string logged = log.dump();
        // The log line names the page and then the error code on the next line.
        EXPECT_NE(logged.find("/serverManager.xml\nError " + std::to_string(c.code)), std::string::npos) << logged;
        for (const char *kept : {"\nPost data: ", "<changeIzoServer>", "<sessionID>***</sessionID>", "<izoServer>",
                                 "<username>***</username>", "<password>***</password>"})
            EXPECT_NE(logged.find(kept), std::string::npos) << kept << "\n" << logged;
        for (const char *gone : {"abc123", "bob", "0123ABCD"})
            EXPECT_EQ(logged.find(gone), std::string::npos) << gone << "\n" << logged;
        // The server still received the body as it was.
        ASSERT_TRUE(server.wait_requests(2, 5s));
        // Masking only touches the log: the server receives the unmasked body.
        EXPECT_NE(server.requests()[1].find(body), std::string::npos);
    }
}

TEST(HttpdClient, UnreachableServerReportsConnectFailure)
{
    // The port of a server that has already been destroyed, so the client's connects there fail.
    int port;
    {
        WkScriptServer gone({});
        port = gone.port();
    }
    WkClientPtr client = wk_test_client(port, "user", "pw");
    WkLogCapture log;
    WkRecordedReport report = exchange(client.get());
    EXPECT_EQ(report.code, WK_HTTPD_CONNECT_FAILED);
    EXPECT_EQ(report.english, "Failed to connect to http server.");
    const std::string where = "Request 127.0.0.1:" + std::to_string(port);
    EXPECT_TRUE(log.contains(where + " /x.xml\nError 1 (Failed to connect")) << log.dump();
    // The probe is tried again with the next request, but its failure is
    // logged only the first time.
    EXPECT_EQ(exchange(client.get()).code, WK_HTTPD_CONNECT_FAILED);
    EXPECT_EQ(log.count(where + " /getAuthTypes.xml\nError 1 "), 1) << log.dump();
    EXPECT_EQ(log.count(where + " /x.xml\nError 1 "), 2) << log.dump();
}

// Each case must be refused after the probe and before any byte of the request is sent.
TEST(HttpdClient, RequestsThatCannotBeSentSafelyAreRefusedBeforeSending)
{
    const std::string longPage = "/" + std::string(1100, 'p');
    const std::string longUser(60, 'u');
    struct {
        const char *name;
        std::string user;
        const char *password;
        std::vector<std::string> schemes;
        std::string page;
        const char *logged;
    } cases[] = {
        {"CR LF in a Basic user name", "bad\r\nX-Admin: 1", "pw", {"Basic"}, "/x.xml", "Username/password unusable"},
        {"colon in a Basic user name", "a:b", "pw", {"Basic"}, "/x.xml", "Username/password unusable"},
        {"Basic pair of 100 bytes", longUser, "0123456789012345678901234567890123456789", {"Basic"}, "/x.xml",
         "Username/password too long"},
        {"LF in a token password", "user", "pw\n", {"UsernameTokenSHA1"}, "/x.xml", "holds a control character"},
        {"DEL in a token user name", "user\x7f", "pw", {"UsernamePasswordSHA1"}, "/x.xml", "holds a control character"},
        {"header beyond 1024 bytes", "user", "pw", {"Basic"}, longPage, "does not fit in 1024 bytes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WkScriptServer server({probe_answer(c.schemes, {}), ws::answer_script("<ok/>")});
        WkClientPtr client = wk_test_client(server.port(), c.user.c_str(), c.password);
        WkLogCapture log;
        WkRecordedReport report = exchange(client.get(), {.page = c.page.c_str()});
        // The caller still hears of it, so that it never waits for an answer.
        EXPECT_EQ(report.code, WK_HTTPD_WRITE_HEADERS_FAILED);
        EXPECT_TRUE(log.contains(c.logged)) << log.dump();
        // Only the probe reached the server.
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

// Traced against the scripts: 24, then 26 on connecting, 0 and 0 for "<a/>" and "<b/>", 27 and a
// 25 notice to reconnect in 0 when the server hangs up after answers, then twice 26, 6 and a 25
// notice to reconnect in 2, then 26 for the held fifth connection and 23 after the cancel.
TEST(HttpdClient, StreamingReportsInOrderAndReconnects)
{
    // First connection: two answers, then the server hangs up. Second and
    // third: no answer.
    WkScriptServer server({kProbe404,
                           {ws::read_request(), ws::send(ws::answer("<a/>") + ws::answer("<b/>")), ws::close()},
                           {ws::read_request(), ws::close()},
                           {ws::read_request(), ws::close()},
                           {ws::read_request(), ws::hold()}});
    WkClientPtr client = wk_test_client(server.port());
    WkClientRecorder recorder;
    WkLogCapture log;
    WkHttpdRequest *request =
        send(client.get(), recorder, {.page = "/stream.xml", .streaming = true, .reconnect = 2});
    ASSERT_NE(request, nullptr);
    // All five scripted connections have been used, so the worker now waits on the held one.
    ASSERT_TRUE(server.wait_requests(5, 20s));
    wk_httpd_client_request_disconnect(request);
    ASSERT_TRUE(recorder.wait_code(WK_HTTPD_THREAD_EXITING));

    auto reports = recorder.reports();
    // After answers, a lost connection is a stream time-out (27) and the
    // reconnection is at once; without one it is no answer (6) and the wait is
    // the interval.
    std::vector<int> expected = {24, 26, 0, 0, 27, 25, 26, 6, 25, 26, 6, 25, 26, 23};
    EXPECT_EQ(recorder.codes(), expected);
    if (reports.size() == expected.size()) {
        EXPECT_EQ(reports[2].body, "<a/>");
        EXPECT_EQ(reports[3].body, "<b/>");
        const std::string where = " seconds to 127.0.0.1:" + std::to_string(server.port()) + " with /stream.xml";
        EXPECT_EQ(reports[5].english, "Connection Lost.  Will attempt reconnect in 0" + where);
        EXPECT_EQ(reports[8].english, "Connection Lost.  Will attempt reconnect in 2" + where);
        EXPECT_EQ(reports[1].english.rfind("Connected socket ", 0), 0u) << reports[1].english;
        EXPECT_EQ(reports[13].english, "Thread Exiting");
    }
    // The same error, without an answer in between, is logged once.
    EXPECT_EQ(log.count("/stream.xml\nError 6 (Server failed to respond to request)"), 1) << log.dump();
}

TEST(HttpdClient, StreamingWithoutReconnectEndsForGood)
{
    WkScriptServer server({kProbe404, {ws::read_request(), ws::send(ws::answer("<a/>")), ws::close()}});
    WkClientPtr client = wk_test_client(server.port());
    WkClientRecorder recorder;
    send(client.get(), recorder, {.page = "/stream.xml", .streaming = true, .reconnect = -1});
    ASSERT_TRUE(recorder.wait_code(WK_HTTPD_THREAD_EXITING));
    // Without reconnect, the 27 after the answer is followed by a single 25 whose text says the
    // connection was lost, and then 23.
    EXPECT_EQ(recorder.codes(), (std::vector<int>{24, 26, 0, 27, 25, 23}));
    EXPECT_EQ(recorder.reports()[4].english,
              "Connection lost to 127.0.0.1:" + std::to_string(server.port()) + " with /stream.xml");
}

// Cancelling a read that would wait 60 s ends the worker within 5 s, with only the thread-exiting
// report.
TEST(HttpdClient, CancellingABlockedReadEndsTheWorkerWithoutAnErrorReport)
{
    WkScriptServer server({kProbe404, {ws::read_request(), ws::hold()}});
    WkClientPtr client = wk_test_client(server.port());
    WkClientRecorder recorder;
    WkHttpdRequest *request = send(client.get(), recorder, {.laterTimeoutMs = 60000});
    ASSERT_TRUE(server.wait_requests(2, 10s));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(wk_httpd_client_request_disconnect(request), WK_OK);
    ASSERT_TRUE(recorder.wait_count(1, 10s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(recorder.codes(), (std::vector<int>{WK_HTTPD_THREAD_EXITING}));
    // A null request is refused.
    EXPECT_EQ(wk_httpd_client_request_disconnect(nullptr), WK_BAD_PARAMETER);
    // The worker itself has ended: freeing the client does not wait for the
    // 60 s read or the 15 s shut-down.
    start = std::chrono::steady_clock::now();
    client.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// A server host that drops connection attempts: the worker (here the
// probe's) hangs in its connect. Cancelling the request, or freeing the
// client, must end that connect at once rather than after the system's
// connect time-out of about two minutes, or after the client's 15 s limit
// with the worker abandoned.
TEST(HttpdClient, CancelAndFreeEndAConnectInProgress)
{
    // Runs once cancelling and then freeing, and once only freeing, so that both paths must end
    // the hanging connect.
    for (bool cancelFirst : {true, false}) {
        SCOPED_TRACE(cancelFirst ? "cancel, then free" : "free");
        WkFullListener listener;
        // The listener must be full before use. Connects to its port then hang, which
        // wait_for_hanging_connect confirms.
        ASSERT_TRUE(listener.full());
        WkClientPtr client = wk_test_client(listener.port(), "user", "pw");
        WkClientRecorder recorder;
        WkHttpdRequest *request = send(client.get(), recorder, {.laterTimeoutMs = 60000});
        ASSERT_TRUE(listener.wait_for_hanging_connect(10s));
        WkLogCapture log;
        auto start = std::chrono::steady_clock::now();
        if (cancelFirst) {
            EXPECT_EQ(wk_httpd_client_request_disconnect(request), WK_OK);
            ASSERT_TRUE(recorder.wait_code(WK_HTTPD_THREAD_EXITING, 0, 20s));
            // RecordProperty stores the timing in the test report as a property, without making it
            // a pass or fail condition.
            RecordProperty("cancel_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                             std::chrono::steady_clock::now() - start)
                                                             .count()));
        }
        client.reset();
        RecordProperty(cancelFirst ? "free_after_cancel_ms" : "free_ms",
                       static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - start)
                                            .count()));
        // The worker ended by itself and made its report: nothing was given up.
        EXPECT_EQ(recorder.codes(), std::vector<int>{WK_HTTPD_THREAD_EXITING});
        // Neither log text may appear, so the worker was not given up while it was still running.
        EXPECT_FALSE(log.contains("hung?")) << log.dump();
        EXPECT_FALSE(log.contains("kept in memory")) << log.dump();
    }
}

TEST(HttpdClient, RequestsWaitForTheRunningProbe)
{
    {
        // The probe answer trickles in; the second request waits for it
        // instead of probing again, and both are signed as it says.
        WkScript slowProbe = probe_answer({"Basic"}, {});
        // The script's second step, its send, becomes a slow send, so the probe stays running
        // while the second request is made.
        slowProbe[1].kind = WkScriptStep::SendSlowly;
        WkScriptServer server({slowProbe, ws::answer_script("<ok/>")});
        WkClientPtr client = wk_test_client(server.port(), "user", "pass");
        WkClientRecorder first, second;
        send(client.get(), first);
        // The second request is sent only once the probe has connected, so it arrives while the
        // probe runs.
        ASSERT_TRUE(server.wait_connections(1, 10s));
        send(client.get(), second);
        ASSERT_TRUE(first.wait_count(1));
        ASSERT_TRUE(second.wait_count(1));
        EXPECT_EQ(first.codes(), std::vector<int>{0});
        EXPECT_EQ(second.codes(), std::vector<int>{0});
        auto requests = server.requests();
        // One probe and two signed requests: the waiting request used the probe's result instead
        // of probing again.
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[0].rfind("GET /getAuthTypes.xml ", 0), 0u);
        for (size_t i = 1; i < requests.size(); ++i)
            EXPECT_NE(requests[i].find("\r\nAuthorization: Basic dXNlcjpwYXNz\r\n"), std::string::npos);
    }
    {
        // A probe that outlasts a waiting request's first read time-out
        // fails that request with code 1. Cancelling the request that runs
        // the probe passes on to the probe, and it ends with only code 23.
        WkScriptServer server({{ws::read_request(), ws::hold()}});
        WkClientPtr client = wk_test_client(server.port(), "user", "pass");
        WkClientRecorder prober, waiter;
        WkHttpdRequest *probing = send(client.get(), prober, {.laterTimeoutMs = 60000});
        ASSERT_TRUE(server.wait_requests(1, 10s));
        auto start = std::chrono::steady_clock::now();
        // The waiter's 200 ms time-out runs out while the probe still runs, so it must fail
        // quickly with WK_HTTPD_CONNECT_FAILED.
        send(client.get(), waiter, {.laterTimeoutMs = 200});
        ASSERT_TRUE(waiter.wait_count(1));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        EXPECT_EQ(waiter.codes(), std::vector<int>{WK_HTTPD_CONNECT_FAILED});
        wk_httpd_client_request_disconnect(probing);
        ASSERT_TRUE(prober.wait_count(1, 10s));
        EXPECT_EQ(prober.codes(), std::vector<int>{WK_HTTPD_THREAD_EXITING});
        // Neither the waiter nor the cancelled prober sent anything after the probe.
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

TEST(HttpdClient, PeerClosingDuringTheBodyGivesCode4)
{
    // The server hangs up at once; a body far larger than the socket
    // buffers cannot all be written.
    WkScriptServer server({kProbe404, {ws::close()}});
    WkClientPtr client = wk_test_client(server.port());
    // 8 << 20 is 8388608 bytes, far beyond socket buffers, so a write fails once the peer has
    // closed.
    const std::string body(8 << 20, 'b');
    WkLogCapture log;
    WkRecordedReport report = exchange(client.get(), {.body = body.c_str()});
    EXPECT_EQ(report.code, WK_HTTPD_WRITE_POST_DATA_FAILED);
    EXPECT_EQ(report.english, "Failed to write post data to server");
    EXPECT_TRUE(log.contains("writing to socket")) << log.dump();
}

TEST(HttpdClient, ThousandRequestsLeaveNoDescriptorOrThread)
{
    WkScriptServer server({kProbe404, ws::answer_script("<ok/>")});
    // Counted after the server starts, so its own listening descriptor and threads appear in both
    // counts.
    const int fdsBefore = count_entries("/proc/self/fd");
    const int tasksBefore = count_entries("/proc/self/task");
    {
        WkClientPtr client = wk_test_client(server.port(), "user", "pw");
        WkClientRecorder recorder;
        // Each request is awaited before the next is sent, so only one is in flight at a time.
        for (int i = 0; i < 1000; ++i) {
            send(client.get(), recorder);
            ASSERT_TRUE(recorder.wait_count(static_cast<size_t>(i + 1))) << i;
        }
        for (const auto &report : recorder.reports())
            ASSERT_EQ(report.code, 0);
    } // freeing the client waits for every worker to end
    // The server must first close its side of every connection, or its descriptors would still be
    // counted.
    ASSERT_TRUE(server.wait_idle(20s));
    EXPECT_EQ(count_entries("/proc/self/fd"), fdsBefore);
    EXPECT_EQ(count_entries("/proc/self/task"), tasksBefore);
}

// A worker ends as soon as its last report is made, instead of lingering
// for a fixed pause: requests made one after another never pile up workers.
// (With a pause of a second, the workers of every request of the last second
// would still be running.) A cancel that comes after the last report, even
// long after the request's memory went, is harmless.
TEST(HttpdClient, WorkersEndAfterTheLastReportAndLateCancelsAreHarmless)
{
    WkScriptServer server({kProbe404, ws::answer_script("<ok/>")});
    WkClientPtr client = wk_test_client(server.port());
    WkClientRecorder recorder;
    std::vector<WkHttpdRequest *> requests;
    int mostRunning = 0;
    // Counts the entries in the client's thread list. The counter goes in as the void pointer
    // because the captureless lambda passed as the visitor cannot capture it.
    const auto running = [&] {
        int n = 0;
        wk_socket_thread_list_for_each(
            &client->threads, [](void *n, WkSocketThreadEntry *) { ++*static_cast<int *>(n); }, &n);
        return n;
    };
    for (int i = 0; i < 200; ++i) {
        requests.push_back(send(client.get(), recorder));
        ASSERT_TRUE(recorder.wait_count(static_cast<size_t>(i + 1))) << i;
        mostRunning = std::max(mostRunning, running());
    }
    RecordProperty("most_running_workers", mostRunning);
    // With one request at a time, no more than 20 workers may ever be running at once.
    EXPECT_LE(mostRunning, 20);
    // Once a worker has ended, its request is gone; cancelling it does nothing.
    for (WkHttpdRequest *request : requests)
        EXPECT_EQ(wk_httpd_client_request_disconnect(request), WK_OK);
    client.reset();
    for (WkHttpdRequest *request : requests)
        EXPECT_EQ(wk_httpd_client_request_disconnect(request), WK_OK);
    for (const auto &report : recorder.reports())
        EXPECT_EQ(report.code, 0);
}

TEST(HttpdClient, ParametersAndErrorTexts)
{
    WkLogCapture log;
    WkHttpdClient *client = nullptr;
    // A null output pointer, a null host and port 0 are each refused, and each logs its own
    // message.
    EXPECT_EQ(wk_httpd_client_new(nullptr, "h", 1, "", "", 0), WK_BAD_PARAMETER);
    EXPECT_EQ(wk_httpd_client_new(&client, nullptr, 1, "", "", 0), WK_BAD_PARAMETER);
    EXPECT_EQ(wk_httpd_client_new(&client, "h", 0, "", "", 0), WK_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Bad client parameter"));
    EXPECT_TRUE(log.contains("Bad server host parameter"));
    EXPECT_TRUE(log.contains("Bad server port parameter"));

    // Port 9 is never contacted here, because every send below is refused before it is made.
    ASSERT_EQ(wk_httpd_client_new(&client, "127.0.0.1", 9, "", "", 0), WK_OK);
    WkClientRecorder recorder;
    auto sendPage = [&](const char *page, WkHttpdCallback callback) {
        return wk_httpd_client_send_xml(client, page, nullptr, 0, nullptr, nullptr, false, callback, &recorder,
                                        nullptr, 1000, -1, 0, 0);
    };
    EXPECT_EQ(wk_httpd_client_send_xml(nullptr, "/x", nullptr, 0, nullptr, nullptr, false, WkClientRecorder::callback,
                                       nullptr, nullptr, 0, 0, 0, 0),
              WK_BAD_PARAMETER);
    EXPECT_EQ(sendPage(nullptr, WkClientRecorder::callback), WK_BAD_PARAMETER);
    // A page holding CR LF is refused, since it would add a header line of its own.
    EXPECT_EQ(sendPage("/x\r\nX: y", WkClientRecorder::callback), WK_BAD_PARAMETER);
    EXPECT_EQ(sendPage("/x", nullptr), WK_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("wk_httpd_client_send_xml: NULL client parameter"));
    EXPECT_TRUE(log.contains("Bad page parameter"));
    EXPECT_TRUE(log.contains("Bad callback parameter"));
    // Freeing takes the address of the pointer and sets the pointer to null.
    wk_httpd_client_free(&client);
    EXPECT_EQ(client, nullptr);

    // The raw text keeps its "%limitMB%" placeholder unfilled. Reports fill it in, as
    // AnswerFramingThroughTheClient shows.
    EXPECT_STREQ(wk_httpd_client_error_string_ext(13, WK_LANG_EN_US, 1), "%limitMB%MB limit on content length exceeded");
    // Value 28 is outside the error values and logs its number. 0 gets the same invalid-value
    // text.
    EXPECT_STREQ(wk_httpd_client_error_string_ext(28, WK_LANG_EN_US, 1), "Invalid HTTP client error value");
    EXPECT_TRUE(log.contains("wk_httpd_client_error_string_ext: Invalid WK_HttpdClient_Error value = 28"));
    EXPECT_STREQ(wk_httpd_client_error_string_ext(0, WK_LANG_EN_US, 1), "Invalid HTTP client error value");
}

// An answer read as it arrives: the stream callback gets the body in pieces
// and the answer is reported with an empty body; what is cut short, beyond
// the limit, or too small to be more than a keep-alive keeps today's reports.
TEST(HttpdClient, StreamedAnswers)
{
    AnswerLimit limit(1);
    struct Streamed {
        std::string body;
        int calls = 0;
        int reads = 0;
        std::string contentType;
    };
    // Static, so that the captureless lambda, converted to a WkHttpdStreamCallback, can reach it.
    static Streamed streamed;
    const WkHttpdStreamCallback readAll = [](void *, WkHttpdBodySource *source, const char *contentType) {
        ++streamed.calls;
        streamed.contentType = contentType;
        char piece[1000];
        int n;
        // Reads 1000-byte pieces until a read gives 0 or less. Only on 0, the end of the body,
        // must wk_httpd_body_length equal the bytes read.
        while ((n = wk_httpd_body_read(source, piece, sizeof piece)) > 0) {
            streamed.body.append(piece, static_cast<size_t>(n));
            ++streamed.reads;
        }
        if (n == 0) {
            EXPECT_EQ(wk_httpd_body_length(source), static_cast<int64_t>(streamed.body.size()));
        }
    };
    // 1048575 bytes plus one byte fill the 1 MB buffer exactly.
    const std::string big(1048575, 's'); // the 1 MB limit less one byte
    const std::string small = "<r>below fifty bytes</r>";
    struct Case {
        const char *name;
        std::string bytes;
        int code;
        std::string reportedBody;
        std::string streamedBody;
    } cases[] = {
        {"whole", ws::answer(big, "200 OK", "text/xml"), 0, "", big},
        {"small answer kept whole", ws::answer(small), 0, small, ""},
        {"beyond the limit", ws::answer(big + "s"), 13, "", ""},
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 5000\r\n\r\n" + big.substr(0, 3000), 6,
         "", big.substr(0, 3000)},
        {"not 200", ws::answer("<commandStatus><message>no</message></commandStatus>" + std::string(60, ' '),
                               "500 Internal Server Error"),
         22, "", ""},
    };
    std::vector<WkScript> scripts = {kProbe404};
    for (const Case &c : cases)
        scripts.push_back({ws::read_request(), ws::send(c.bytes), ws::close()});
    WkScriptServer server(scripts);
    WkClientPtr client = wk_test_client(server.port());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the shared capture before each case.
        streamed = {};
        WkClientRecorder recorder;
        send(client.get(), recorder, {}, readAll);
        ASSERT_TRUE(recorder.wait_count(1));
        WkRecordedReport report = recorder.reports()[0];
        EXPECT_EQ(report.code, c.code) << report.english;
        if (c.code != 22) {
            EXPECT_TRUE(report.body == c.reportedBody);
        }
        EXPECT_TRUE(streamed.body == c.streamedBody);
        EXPECT_EQ(streamed.calls, c.streamedBody.empty() ? 0 : 1);
        // For "whole", 1048575 bytes in 1000-byte pieces take 1049 reads, and "cut short" takes 3.
        EXPECT_EQ(streamed.reads, static_cast<int>((c.streamedBody.size() + 999) / 1000)); // pieces, as they came
        if (c.code == 13) {
            EXPECT_EQ(report.english, "1MB limit on content length exceeded");
        }
    }

    // Only a request that is not streaming reads its answers as they arrive.
    WkClientRecorder recorder;
    // A streaming request with a stream callback is refused.
    EXPECT_EQ(wk_httpd_client_send_xml(client.get(), "/s", nullptr, 0, nullptr, nullptr, true, WkClientRecorder::callback,
                                       &recorder, nullptr, 1000, -1, 0, 0, readAll),
              WK_BAD_PARAMETER);
}
