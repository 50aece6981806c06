// Logon sessions and the streams: the logon answer, keep-alives, renew,
// logoff, expiry of abandoned sessions, the status stream payloads and the
// shutdown notice.
#include "ams_test_client.h"
#include "ams_test_server.h"

#include "AmsSessions.h"
#include "wk_protocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

namespace {

// Reads answers until one has a non-empty body with no "<keep_alive" tag, so both kinds of
// keep-alive are skipped: tagged bodies and empty bodies. The timeout applies to each read, not to
// the whole wait. Each skipped keep-alive starts a fresh wait. The result is nullopt once a single
// read gets nothing within timeoutMs.
std::optional<RawAnswer> readNonKeepAlive(RawConnection &connection, int timeoutMs = 5000)
{
    // The loop ends on the first read that returns nothing. Any answer that passes the test below
    // is handed back at once.
    while (std::optional<RawAnswer> answer = connection.read(timeoutMs))
        if (answer->body.find("<keep_alive") == std::string::npos && !answer->body.empty())
            return answer;
    return std::nullopt;
}

// A logon GET opens a stream that stays open. Its first answer is the orvLogon document, and
// keep-alives follow it.
TEST(Logon, StreamAnswersTheSessionIdAndKeepsAlive)
{
    AmsServerOptions options;
    // At 100 ms, three keep-alives fit well inside the 2000 ms each read below allows, which is
    // twenty intervals.
    options.keepAliveMs = 100;
    auto server = start_server(options);
    RawConnection stream(server->port());
    stream.send(get_request("/orvLogon.xml?version=5.24", {admin_auth()}));
    std::optional<RawAnswer> first = stream.read();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(first->contentType, "text/xml");
    XmlAnswer logon(first->body);
    EXPECT_EQ(logon.rootName(), "orvLogon");
    EXPECT_EQ(logon.ns(), WK_PROTOCOL_NAMESPACE);
    std::string id = logon.text("sessionID").value_or("");
    // The length is 32, the same as AmsSessions::newId gives: 32 hex digits of 4 bits each, 128
    // bits.
    EXPECT_EQ(id.size(), 32u);
    // The session from this logon is the only one the server holds.
    EXPECT_EQ(server->sessionIds(), std::vector<std::string>{id});
    // Keep-alives: short bodies the console skips, at the interval.
    for (int i = 0; i < 3; ++i) {
        std::optional<RawAnswer> keepAlive = stream.read(2000);
        ASSERT_TRUE(keepAlive);
        EXPECT_EQ(keepAlive->status, 200);
        EXPECT_LT(keepAlive->body.size(), 50u);
        EXPECT_NE(keepAlive->body.find("<keep_alive"), std::string::npos);
    }
    // Every logon gets its own session.
    LogonSession second(server->port(), admin_auth());
    ASSERT_TRUE(second.ok());
    EXPECT_NE(second.id(), id);
}

TEST(Logon, SessionIdsAreRandomNotCounted)
{
    // A counter or a clock behind the ids would make neighbours share a
    // prefix; 128 random bits make that (and any repeat) vanishingly rare.
    std::set<std::string> ids, prefixes;
    for (int i = 0; i < 500; ++i) {
        std::string id = AmsSessions::newId();
        // Only lowercase hex digits are allowed; the id itself is printed on failure.
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        EXPECT_EQ(id.size(), 32u);
        ids.insert(id);
        prefixes.insert(id.substr(0, 8));
    }
    EXPECT_EQ(ids.size(), 500u);
    // An 8-digit prefix holds 32 bits. For 500 draws, the chance that two share a prefix is about
    // 500·499/2 / 2^32, or roughly 3e-5.
    EXPECT_EQ(prefixes.size(), 500u);
}

TEST(Logon, EmptyKeepAlivesCarryTheKeepAliveType)
{
    AmsServerOptions options;
    options.keepAliveMs = 50;
    // With keepAliveEmptyBody, the keep-alive is an empty body. readNonKeepAlive skips it by its
    // emptiness, not by a tag.
    options.keepAliveEmptyBody = true;
    auto server = start_server(options);
    LogonSession session(server->port(), admin_auth());
    ASSERT_TRUE(session.ok());
    std::optional<RawAnswer> keepAlive = session.stream().read(2000);
    ASSERT_TRUE(keepAlive);
    // A Content-Length of zero marks where the empty answer ends while the stream stays open.
    EXPECT_TRUE(keepAlive->hasContentLength);
    EXPECT_EQ(keepAlive->body, "");
    // The keep-alive is told apart from other answers by its content type alone.
    EXPECT_NE(keepAlive->contentType.find("keep-alive"), std::string::npos);
}

TEST(Logon, RenewAndLogoffUseTheSessionThenRefuseIt)
{
    auto server = start_server();
    LogonSession session(server->port(), admin_auth());
    ASSERT_TRUE(session.ok());
    // The console's fixed texts, including the logoff's odd spacing.
    std::string renew = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<orvRenewLogon xmlns=\"") +
                        WK_PROTOCOL_NAMESPACE + "\" version=\"5.24\">\r\n    <sessionID>" + session.id() +
                        "</sessionID>\r\n</orvRenewLogon>";
    std::string logoff = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<orvLogoff  xmlns=\"") +
                         WK_PROTOCOL_NAMESPACE + "\" version=\"5.24\">\r\n    <sessionID>" + session.id() +
                         "</sessionID>\r\n</orvLogoff >";
    std::optional<RawAnswer> answer = http_post(server->port(), "/orvRenewLogon.xml", renew, {admin_auth()});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << answer->body;
    EXPECT_FALSE(answer->body.empty());
    // Logoff takes the same session id and is answered 200.
    EXPECT_EQ(http_post(server->port(), "/orvLogoff.xml", logoff, {admin_auth()})->status, 200);
    // Logoff ends the logon stream too.
    EXPECT_TRUE(session.stream().closedByServer());
    // Logoff removes the session from the server.
    EXPECT_TRUE(server->sessionIds().empty());
    // The same renew text is sent again, now for a session that no longer exists.
    answer = http_post(server->port(), "/orvRenewLogon.xml", renew, {admin_auth()});
    EXPECT_EQ(answer->status, 403);
    EXPECT_EQ(XmlAnswer(answer->body).text("code"), "25");
}

TEST(Logon, AbandonedSessionsExpireOnlyAfterTheirStreamEnded)
{
    // The fake clock starts at a fixed millisecond value. Only the amounts added below matter.
    std::atomic<int64_t> now{1900000000000};
    AmsServerOptions options;
    options.sessionExpiryMs = 60000;
    // The server reads time only through clockMs, so the test moves time by changing now.
    options.clockMs = [&now] { return now.load(); };
    auto server = start_server(options);
    std::string id;
    {
        LogonSession session(server->port(), admin_auth());
        ASSERT_TRUE(session.ok());
        id = session.id();
        now += 3600000; // an open stream keeps the session however long
        EXPECT_EQ(server->sessionIds().size(), 1u);
    }
    // The test waits until the server has seen the stream close. Otherwise the clock jumps below
    // could land while the session still counts as streamed.
    ASSERT_TRUE(server->waitForLogonStreamsClosed(5000));
    std::string renew = session_document("orvRenewLogon", id);
    // 59000 ms is under the 60000 ms expiry, so the session is still alive.
    now += 59000;
    EXPECT_EQ(http_post(server->port(), "/orvRenewLogon.xml", renew, {admin_auth()})->status, 200);
    now += 59000; // the renew counted as activity
    EXPECT_EQ(http_post(server->port(), "/orvRenewLogon.xml", renew, {admin_auth()})->status, 200);
    // 61000 ms since the last renew is past 60000 ms. The session has expired, is refused, and is
    // removed from the server.
    now += 61000;
    EXPECT_EQ(http_post(server->port(), "/orvRenewLogon.xml", renew, {admin_auth()})->status, 403);
    EXPECT_TRUE(server->sessionIds().empty());
}

// Each test gets a fresh default server.
class StatusStream : public ::testing::Test {
protected:
    std::unique_ptr<AmsServer> server = start_server();
    // open sends the GET for the given payload kinds and returns the stream without reading its
    // first answer.
    std::unique_ptr<RawConnection> open(const std::string &query)
    {
        auto stream = std::make_unique<RawConnection>(server->port());
        stream->send(get_request("/streamResults.xml?" + query, {admin_auth()}));
        return stream;
    }
};

TEST_F(StatusStream, StartsWithACommandStatusThenCarriesEachPayload)
{
    RawConnection stream(server->port());
    stream.send(get_request("/streamResults.xml?izostatus&AmsStatus&IzoCameras", {admin_auth()}));
    std::optional<RawAnswer> first = stream.read();
    ASSERT_TRUE(first);
    EXPECT_EQ(XmlAnswer(first->body).rootName(), "commandStatus");
    // The test waits until the server has the stream registered. A change pushed before that would
    // not reach it.
    ASSERT_TRUE(server->waitForStatusStreams(1, 5000));

    // One reachability change yields two documents in this order: the server status, then the
    // camera list change.
    server->setServerReachable(1, false);
    XmlAnswer status(readNonKeepAlive(stream)->body);
    EXPECT_EQ(status.rootName(), "izoServerStatus");
    EXPECT_EQ(status.text("izoServer/id"), "1");
    EXPECT_EQ(status.text("izoServer/timeZone/name"), "Europe/Paris");
    EXPECT_EQ(status.text("izoServer/timeZone/gmtOffset"), "-3600");
    XmlAnswer cameras(readNonKeepAlive(stream)->body);
    EXPECT_EQ(cameras.rootName(), "IzoCameraListChange");
    EXPECT_EQ(cameras.text("izoSeverCameras/serverId"), "1");
    EXPECT_EQ(cameras.text("izoSeverCameras/connectFailed"), "true");
    // An unreachable server's camera list change carries no cameras.
    EXPECT_EQ(cameras.find("izoSeverCameras/izoCamera"), nullptr);

    // The third field, false, is written as "no" in inDST.
    server->setAmsTimeZone({"Asia/Kolkata", -19800, false});
    XmlAnswer ams(readNonKeepAlive(stream)->body);
    EXPECT_EQ(ams.rootName(), "AMServerStatus");
    EXPECT_EQ(ams.text("timeZone/name"), "Asia/Kolkata");
    EXPECT_EQ(ams.text("timeZone/gmtOffset"), "-19800");
    EXPECT_EQ(ams.text("timeZone/inDST"), "no");

    // A camera change for server 2 yields only a camera list change, so the next document is that
    // one.
    server->setServerCameras(2, {{7, "Roof"}});
    XmlAnswer changed(readNonKeepAlive(stream)->body);
    EXPECT_EQ(changed.text("izoSeverCameras/izoCamera/channelId"), "7");
    EXPECT_EQ(changed.text("izoSeverCameras/izoCamera/name"), "Roof");
}

TEST_F(StatusStream, OnlyCarriesTheKindsItAskedFor)
{
    auto stream = open("IzoCameras");
    // This read consumes the initial commandStatus.
    ASSERT_TRUE(stream->read());
    ASSERT_TRUE(server->waitForStatusStreams(1, 5000));
    // Three pushes of different kinds are sent, but this stream asked only for IzoCameras. The
    // first non-keep-alive document is therefore the camera change for server 3, and the AMS and
    // server statuses never arrive.
    server->pushAmsStatus();
    server->pushServerStatus(2);
    server->pushCameraListChange(3);
    XmlAnswer only(readNonKeepAlive(*stream)->body);
    EXPECT_EQ(only.rootName(), "IzoCameraListChange");
    EXPECT_EQ(only.text("izoSeverCameras/serverId"), "3");
}

TEST_F(StatusStream, ChangesThroughThePagesArePushed)
{
    auto stream = open("izostatus&AmsStatus&IzoCameras");
    ASSERT_TRUE(stream->read());
    ASSERT_TRUE(server->waitForStatusStreams(1, 5000));
    // The logon gives the session id the write body needs. It is opened after the status stream is
    // registered.
    LogonSession session(server->port(), admin_auth());
    std::string body = session_document(
        "addIzoServer", session.id(),
        "<izoServer><name>Fresh</name><hostname>fresh.lan</hostname><port>1</port><username>" +
            xml_credential("u") + "</username></izoServer>");
    ASSERT_EQ(http_post(server->port(), "/serverManager.xml", body, {admin_auth()})->status, 200);
    // A server added through the page pushes its status first, then its camera list, both under
    // the new name.
    EXPECT_EQ(XmlAnswer(readNonKeepAlive(*stream)->body).text("izoServer/name"), "Fresh");
    EXPECT_EQ(XmlAnswer(readNonKeepAlive(*stream)->body).text("izoSeverCameras/serverName"), "Fresh");
}

TEST(Simulation, PushesChangesAtItsInterval)
{
    AmsServerOptions options;
    // The simulation steps once a second. The 10000 ms read below leaves room for several steps.
    options.simulateSeconds = 1;
    auto server = start_server(options);
    RawConnection stream(server->port());
    stream.send(get_request("/streamResults.xml?izostatus&AmsStatus&IzoCameras", {admin_auth()}));
    ASSERT_TRUE(stream.read());
    std::optional<RawAnswer> pushed = readNonKeepAlive(stream, 10000);
    ASSERT_TRUE(pushed);
    EXPECT_EQ(XmlAnswer(pushed->body).rootName(), "izoServerStatus");
    // The first step flips the first active server's reachability.
    EXPECT_TRUE(server->servers().at(0).connectFailed);
}

TEST(Shutting, EveryLogonStreamGetsTheNoticeAndEnds)
{
    auto server = start_server();
    LogonSession first(server->port(), admin_auth());
    LogonSession second(server->port(), basic_auth("m.durand", "durand1"));
    ASSERT_TRUE(first.ok() && second.ok());
    // Both logon streams must be registered before the notice is sent. A stream registered
    // afterwards would not receive it.
    ASSERT_TRUE(server->waitForLogonStreams(2, 5000));
    server->sendShutting();
    for (LogonSession *session : {&first, &second}) {
        std::optional<RawAnswer> notice = readNonKeepAlive(session->stream());
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->contentType, "text");
        // rfind with position 0 checks that the body starts with "SHUTTING".
        EXPECT_EQ(notice->body.rfind("SHUTTING", 0), 0u);
        // After the notice, the server closes each stream.
        EXPECT_TRUE(session->stream().closedByServer());
    }
    EXPECT_TRUE(server->waitForLogonStreamsClosed(5000));
}

} // namespace
