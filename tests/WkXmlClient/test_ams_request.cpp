// Error routing of AMS requests to their client.
#include "wk_script_server.h"
#include "wk_gui.h"
#include "xml_request_recorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace std::chrono_literals;
namespace ws = wk_script;

namespace {

// A minimal request for /probe.xml that records its response and its end in an EventLog. fatal is
// passed to CAmsRequest, and a body makes the request a POST.
class Probe : public CAmsRequest {
public:
    Probe(CAmsClientBase *client, bool fatal, const char *body = nullptr)
        : CAmsRequest(client, "/probe.xml", false, fatal, body, 0)
    {
    }
    // Must be set before Arm, since both callbacks write through it.
    EventLog *log = nullptr;

protected:
    void OnResponse(const char *data, int length, const char *) override
    {
        log->add("OnResponse " + std::string(data, static_cast<size_t>(length)));
    }
    void OnEnd() override { log->add("OnEnd"); }
};

// Returns the port of a script server that is already destroyed, so connecting to it fails, as the
// expected error text shows.
int unused_port()
{
    WkScriptServer gone({});
    return gone.port();
}

// The request is created on the heap and armed. The caller deletes it with
// CAsyncXmlRequest::Delete once OnEnd is logged.
Probe *start(CAmsClientBase *client, EventLog &log, bool fatal, const char *body = nullptr)
{
    auto *request = new Probe(client, fatal, body);
    request->log = &log;
    request->Arm();
    return request;
}

} // namespace

TEST(AmsRequest, ErrorsReachTheClientWithTheFatalFlagAndClearTheReload)
{
    for (bool fatal : {true, false}) {
        SCOPED_TRACE(fatal);
        EventLog log;
        RecordingAmsClient client(unused_port(), log);
        // The reload flag is set first so the test can show that the error clears it.
        client.SetReloadInProgress(true);
        Probe *request = start(&client, log, fatal);
        ASSERT_TRUE(log.wait("OnEnd"));
        CAsyncXmlRequest::Delete(request);
        // The client is told fatal only for a fatal request, and its error comes before OnEnd.
        std::string expected = std::string("OnRequestError ") + (fatal ? "fatal " : "") +
                               "Failed to connect to http server.";
        EXPECT_EQ(log.events(), (std::vector<std::string>{expected, "OnEnd"}));
        EXPECT_FALSE(client.IsReloadInProgress());
    }
}

TEST(AmsRequest, ServerRefusalTextIsPassedOn)
{
    // The server plays a 404 with no body and then a 500 with a commandStatus. It records two
    // requests, and the second is checked below as the POST.
    WkScriptServer server(
        {ws::answer_script("", "404 Not Found"),
         ws::answer_script("<ams><commandStatus><code>7</code><message>Bad session</message>"
                           "<messageAlt>Session inconnue</messageAlt></commandStatus></ams>",
                           "500 Internal Server Error")});
    EventLog log;
    RecordingAmsClient client(server.port(), log);
    Probe *request = start(&client, log, false, "<x/>");
    ASSERT_TRUE(log.wait("OnEnd"));
    CAsyncXmlRequest::Delete(request);
    // The status text in the console's language, and the server's own reason with it.
    const std::string expected = wk_gui_format(
        WK_MSG_SERVER_REASON, {wk_arg_string("text", "Session inconnue"), wk_arg_string("reason", "Bad session")});
    EXPECT_EQ(log.events(), (std::vector<std::string>{"OnRequestError " + expected, "OnEnd"}));
    // A body makes a POST with the framework's time-outs and content type.
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].rfind("POST /probe.xml HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(requests[1].find("Content-Type: text/xml\r\n"), std::string::npos);
}

TEST(AmsRequest, ClientBeingDestroyedGetsNoError)
{
    EventLog log;
    RecordingAmsClient client(unused_port(), log);
    client.SetReloadInProgress(true);
    // While the client is being destroyed the request still ends, but the client gets no error and
    // its reload flag stays set.
    client.BeginDestroying();
    Probe *request = start(&client, log, true);
    ASSERT_TRUE(log.wait("OnEnd"));
    CAsyncXmlRequest::Delete(request);
    EXPECT_EQ(log.events(), std::vector<std::string>{"OnEnd"});
    EXPECT_TRUE(client.IsReloadInProgress());
}
