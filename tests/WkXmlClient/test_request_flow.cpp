// The order in which a request's reports become virtual operations, against
// scripted peers on 127.0.0.1.
#include "CWK_StatusMsg.h"
#include "wk_log_capture.h"
#include "wk_script_server.h"
#include "wk_status.h"
#include "xml_request_recorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
namespace ws = wk_script;

namespace {

// Each scripted peer answers its first connection with an empty 404 and closes it, and the
// request's own exchange follows as the next script; that is why one request makes a server count
// two requests (see wait_requests(2) below).
const WkScript kProbe404 = {ws::read_request(),
                            ws::send("HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n"),
                            ws::close()};

// The listening server is destroyed on return, so nothing accepts on the port it had and a
// connection there fails, unless something else takes the port in the meantime.
int unused_port()
{
    WkScriptServer gone({});
    return gone.port();
}

std::unique_ptr<CXmlClient> make_client(int port)
{
    // The display name "test", server ID 7, host and port are the values the connection-loss log
    // text in RepeatedConnectionLossIsLoggedOnce is matched against; user name and password are
    // empty.
    return std::make_unique<CXmlClient>("test", 7, "127.0.0.1", port, "", "", 0);
}

// Every operation ran on some worker, never on the test's own thread (the
// deletion is the test's).
void expect_worker_threads(const EventLog &log)
{
    auto events = log.events();
    auto threads = log.threads();
    // events and threads are parallel copies filled under one lock in EventLog::add, so index i of
    // each belongs to the same report.
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i] != "deleted") {
            EXPECT_NE(threads[i], wk_current_thread_id()) << events[i];
        }
    }
}

} // namespace

TEST(AsyncXmlRequest, UnreachableServerGivesBeginConnectFailedErrorEnd)
{
    EventLog log;
    auto client = make_client(unused_port());
    RecordingRequest *request = start_request(client.get(), log);
    // OnEnd is the final report, so the request can be deleted after it without cancelling
    // anything.
    ASSERT_TRUE(log.wait("OnEnd"));
    CAsyncXmlRequest::Delete(request);
    // The connect failure is reported with code 1, and OnConnectFailed returned false, so OnError
    // follows it.
    std::vector<std::string> expected = {"OnBegin", "OnConnectFailed", "OnError 1 Failed to connect to http server.",
                                         "OnEnd", "deleted"};
    EXPECT_EQ(log.events(), expected);
    expect_worker_threads(log);
    // Deletion detaches the request from its client, so the client's count returns to zero.
    EXPECT_EQ(client->GetAttachedRequests(), 0);
}

TEST(AsyncXmlRequest, HandledConnectFailureSkipsOnError)
{
    EventLog log;
    auto client = make_client(unused_port());
    // OnConnectFailed returns true here, which marks the failure as handled, so no OnError is
    // reported.
    RecordingRequest *request = start_request(client.get(), log, {.handleConnectFailed = true});
    ASSERT_TRUE(log.wait("OnEnd"));
    CAsyncXmlRequest::Delete(request);
    EXPECT_EQ(log.events(), (std::vector<std::string>{"OnBegin", "OnConnectFailed", "OnEnd", "deleted"}));
}

TEST(AsyncXmlRequest, AnswerGoesThroughConnectedResponseDisconnectedEnd)
{
    const std::string body = "<?xml version=\"1.0\"?>\n<getServerList version=\"5.24\"><x/></getServerList>";
    WkScriptServer server({kProbe404, ws::answer_script(body)});
    EventLog log;
    auto client = make_client(server.port());
    RecordingRequest *request = start_request(client.get(), log);
    ASSERT_TRUE(log.wait("OnEnd"));
    // "deleted" is absent because the request is still alive at this point; the root name
    // getServerList comes from the answer's first element after the declaration.
    EXPECT_EQ(log.events(), (std::vector<std::string>{"OnBegin", "OnConnected", "OnResponse getServerList " + body,
                                                      "OnDisconnected", "OnEnd"}));
    // The request counts as ended just after its OnEnd report has returned.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // IsEnded may turn true slightly after OnEnd is logged, so it is polled with a five-second
    // limit instead of being checked once.
    while (!request->IsEnded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(request->IsEnded());
    CAsyncXmlRequest::Delete(request);
    expect_worker_threads(log);
}

TEST(AsyncXmlRequest, HttpErrorStatusReachesOnHttpErrorThenOnError)
{
    // Only the text of messageAlt reaches the user message, not that of message, and the code
    // reported to OnError is 22, not the 34 in the body.
    const std::string refusal = "<ams><commandStatus><code>34</code><message>Duplicate entry</message>"
                                "<messageAlt>Entrée en double</messageAlt></commandStatus></ams>";
    // The same refusal is run twice: an unhandled OnHttpError adds OnError, and a handled one goes
    // straight to OnEnd.
    for (bool handled : {false, true}) {
        SCOPED_TRACE(handled);
        WkScriptServer server({kProbe404, ws::answer_script(refusal, "409 Conflict")});
        EventLog log;
        auto client = make_client(server.port());
        RecordingRequest *request = start_request(client.get(), log, {.handleHttpError = handled});
        ASSERT_TRUE(log.wait("OnEnd"));
        CAsyncXmlRequest::Delete(request);
        std::vector<std::string> expected = {"OnBegin", "OnHttpError 409"};
        if (!handled)
            expected.push_back("OnError 22 Entrée en double");
        expected.insert(expected.end(), {"OnEnd", "deleted"});
        EXPECT_EQ(log.events(), expected);
    }
}

TEST(AsyncXmlRequest, StreamingRequestSeesEveryAnswerAndEndsOnce)
{
    // Both answers arrive in a single send; the streaming request must split them and report each
    // with its own root name.
    WkScriptServer server(
        {kProbe404, {ws::read_request(), ws::send(ws::answer("<?xml?><a/>") + ws::answer("<?xml?><b x=\"1\"/>")),
                     ws::close()}});
    EventLog log;
    auto client = make_client(server.port());
    RecordingRequest *request = start_request(client.get(), log, {.streaming = true});
    ASSERT_TRUE(log.wait("OnEnd"));
    CAsyncXmlRequest::Delete(request);
    EXPECT_EQ(log.events(), (std::vector<std::string>{"OnBegin", "OnConnected", "OnResponse a <?xml?><a/>",
                                                      "OnResponse b <?xml?><b x=\"1\"/>", "OnDisconnected", "OnEnd",
                                                      "deleted"}));
}

TEST(AsyncXmlRequest, DeletingAStreamingRequestReturnsAfterItsEnd)
{
    // hold keeps the connection open after the one answer, so only Delete can end the request.
    WkScriptServer server({kProbe404, {ws::read_request(), ws::send(ws::answer("<?xml?><a/>")), ws::hold()}});
    EventLog log;
    auto client = make_client(server.port());
    // The 60-second timeout cannot fire during the test, so the OnEnd seen below comes from the
    // deletion.
    RecordingRequest *request = start_request(client.get(), log, {.streaming = true, .timeoutMs = 60000});
    ASSERT_TRUE(log.wait("OnResponse a <?xml?><a/>"));
    // Delete must cancel the open connection and wait for the worker's OnEnd before the destructor
    // runs.
    CAsyncXmlRequest::Delete(request);
    // OnEnd (the worker's final report) came before the destructor.
    auto events = log.events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "OnEnd");
    EXPECT_EQ(events.back(), "deleted");
    EXPECT_EQ(client->GetAttachedRequests(), 0);
}

TEST(AsyncXmlRequest, WorkerWaitsUntilTheRequestIsArmed)
{
    WkScriptServer server({kProbe404, ws::answer_script("<?xml?><a/>")});
    EventLog log;
    auto client = make_client(server.port());
    // Built with new and not armed, so the worker may fetch the answer but must not report
    // anything yet.
    auto *request = new RecordingRequest(client.get(), log);
    // The worker has the answer and has entered the report handler.
    auto deadline = std::chrono::steady_clock::now() + 20s;
    // A nonzero worker thread ID shows the worker has reached the report handler; the 20-second
    // limit keeps a stuck worker from hanging the test.
    while (request->GetWorkerThreadId() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_NE(request->GetWorkerThreadId(), 0u);
    // Not even OnBegin may be logged before Arm.
    EXPECT_TRUE(log.events().empty());
    request->Arm();
    ASSERT_TRUE(log.wait("OnEnd"));
    CAsyncXmlRequest::Delete(request);
    // The answer held back until Arm is reported exactly once.
    EXPECT_EQ(log.count("OnResponse a <?xml?><a/>"), 1);
}

// A derived constructor that throws after the base has started the HTTP
// request: no virtual operation of the half-built object is called, and
// the client is left without attached requests.
TEST(AsyncXmlRequest, ThrowingDerivedConstructorLeavesNothingBehind)
{
    struct Throwing : RecordingRequest {
        Throwing(CXmlClient *client, EventLog &log) : RecordingRequest(client, log, {.streaming = true})
        {
            // RecordingRequest is fully built when this throws, so its destructor runs during
            // unwinding and logs the one "deleted" event checked below.
            throw std::runtime_error("incomplete");
        }
    };
    // The held connection keeps the HTTP request in flight while the constructor throws.
    WkScriptServer server({kProbe404, {ws::read_request(), ws::hold()}});
    EventLog log;
    auto client = make_client(server.port());
    EXPECT_THROW(Throwing(client.get(), log), std::runtime_error);
    EXPECT_EQ(client->GetAttachedRequests(), 0);
    EXPECT_EQ(log.events(), std::vector<std::string>{"deleted"});
}

TEST(AsyncXmlRequest, RepeatedConnectionLossIsLoggedOnce)
{
    // Every connection after the probe is closed without an answer: code 6,
    // then 25 with the reconnect interval, again and again.
    WkScriptServer server({kProbe404, {ws::read_request(), ws::close()}});
    WkLogCapture capture;
    EventLog log;
    auto client = make_client(server.port());
    // A reconnect interval of 2 is what appears as "2 seconds" in the logged connection-loss text.
    RecordingRequest *request = start_request(client.get(), log, {.streaming = true, .reconnect = 2});
    // Three no-answer errors need at least two reconnect waits of two seconds each, so the wait
    // limit is raised to 30 seconds.
    ASSERT_TRUE(log.wait("OnError 6 Server failed to respond to request", 3, 30s));
    CAsyncXmlRequest::Delete(request);
    const std::string lost = "Connection Lost.  Will attempt reconnect in 2 seconds to 127.0.0.1:" +
                             std::to_string(server.port()) + " with /x.xml (REQUEST serverID 7 displayName test";
    // The loss is logged once although it happened at least three times.
    EXPECT_EQ(capture.count(lost), 1) << capture.dump();
    // The no-answer error was logged by the HTTP client, not again here.
    EXPECT_EQ(capture.count("Server failed to respond to request (REQUEST"), 0) << capture.dump();
}

TEST(XmlClient, DestructorWaitsForAttachedRequests)
{
    WkScriptServer server({kProbe404, {ws::read_request(), ws::hold()}});
    EventLog log;
    auto client = make_client(server.port());
    RecordingRequest *request = start_request(client.get(), log, {.timeoutMs = 60000});
    // Two requests are the probe plus this request, so the request is now waiting on the held
    // connection.
    ASSERT_TRUE(server.wait_requests(2, 10s));
    EXPECT_EQ(client->GetAttachedRequests(), 1);
    // Release, unlike Delete, does not wait; from here the worker deletes the request after its
    // end.
    CAsyncXmlRequest::Release(request);
    auto start = std::chrono::steady_clock::now();
    client.reset();
    // Finishing within 10 seconds shows the client's destructor ended the attached request instead
    // of waiting out its 60-second timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // The request ended (and was deleted by its worker) before the client went.
    EXPECT_TRUE(log.wait("deleted", 1, 0ms));
    // The held request never got an answer, so neither OnConnected nor OnDisconnected was
    // reported.
    EXPECT_EQ(log.events(), (std::vector<std::string>{"OnBegin", "OnEnd", "deleted"}));
}

TEST(XmlClient, ConstructorRefusesABadServer)
{
    // An empty host and a zero port are each refused with a CWK_StatusMsg exception.
    EXPECT_THROW(CXmlClient("x", 1, "", 80, "", "", 0), CWK_StatusMsg);
    EXPECT_THROW(CXmlClient("x", 1, "127.0.0.1", 0, "", "", 0), CWK_StatusMsg);
    CXmlClient client("name", 3, "host.example", 18084, "u", "p", 1);
    // The description is built from server ID, display name, host and port, in that order; user
    // name and password are left out.
    EXPECT_EQ(client.GetDescription(), "serverID 3 displayName name host host.example port 18084");
    EXPECT_EQ(client.SetUserName("other"), WK_OK);
    EXPECT_EQ(client.GetUserName(), "other");
}
