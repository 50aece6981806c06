// Request framing and the connection rules: pipelining, limits, malformed
// and slow requests, the connection cap, routing errors.
#include "ams_test_client.h"
#include "ams_test_server.h"

#include "AmsHttpParser.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpParser, SplitsPipelinedRequestsAndResumesAcrossFragments)
{
    // The arguments are the header and body limits: as the next test shows, 1024 bytes of head and
    // 64 of body fit, while 2000 header bytes or a 65-byte body are refused.
    AmsHttpParser parser(1024, 64);
    // Two requests are joined as a client would pipeline them on one connection.
    std::string bytes = post_request("/a.xml?x=1", "<b/>", {"Accept-Language: fr-FR"}) + get_request("/c.xml");
    // Byte by byte: the first request completes exactly at its last byte.
    size_t offset = 0;
    // feed returns the number of bytes it consumed, so offset always points at the first byte not
    // yet taken in.
    while (!parser.hasRequest() && offset < bytes.size())
        offset += parser.feed(bytes.data() + offset, 1);
    ASSERT_TRUE(parser.hasRequest());
    // While a finished request waits to be taken, feed consumes nothing, so no byte of the second
    // request is lost.
    EXPECT_EQ(parser.feed(bytes.data() + offset, bytes.size() - offset), 0u); // waits to be taken
    AmsHttpRequest first = parser.take();
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.path, "/a.xml");
    EXPECT_EQ(first.query, "x=1");
    EXPECT_EQ(first.body, "<b/>");
    // The header is looked up in lower case but was sent as Accept-Language, so lookup ignores
    // case.
    EXPECT_EQ(first.header("accept-language"), "fr-FR");
    // Once the first request is taken, the rest goes in one call and must be consumed to the last
    // byte.
    offset += parser.feed(bytes.data() + offset, bytes.size() - offset);
    EXPECT_EQ(offset, bytes.size());
    ASSERT_TRUE(parser.hasRequest());
    EXPECT_EQ(parser.take().target, "/c.xml");
    // Nothing partial is left after the second request.
    EXPECT_FALSE(parser.inProgress());
}

TEST(HttpParser, RefusesOversizedAndMalformedRequests)
{
    struct Case {
        std::string bytes;
        AmsHttpParser::Error error;
    };
    // Each case is fed whole to a fresh parser; the error kind must match and come with a
    // non-empty text.
    const Case cases[] = {
        // The declared length alone is enough: the body is never read.
        {"POST / HTTP/1.1\r\nContent-Length: 65\r\n\r\n", AmsHttpParser::Error::BodyTooLarge},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n41\r\n" + std::string(65, 'x') + "\r\n",
         AmsHttpParser::Error::BodyTooLarge},
        {"GET /" + std::string(2000, 'a') + " HTTP/1.1\r\n\r\n", AmsHttpParser::Error::HeaderTooLarge},
        {"GET / HTTP/1.1\r\nX: " + std::string(2000, 'b') + "\r\n\r\n", AmsHttpParser::Error::HeaderTooLarge},
        {"\x16\x03\x01\x02\x00 binary", AmsHttpParser::Error::Malformed},
        {"GET / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", AmsHttpParser::Error::Malformed},
    };
    for (const Case &c : cases) {
        AmsHttpParser parser(1024, 64);
        parser.feed(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(parser.error(), c.error) << c.bytes.substr(0, 40);
        EXPECT_FALSE(parser.hasRequest());
        EXPECT_FALSE(parser.errorText().empty());
    }
    AmsHttpParser exact(1024, 64);
    // A body of exactly the 64-byte limit is still accepted.
    std::string fits = post_request("/", std::string(64, 'x'));
    exact.feed(fits.data(), fits.size());
    EXPECT_TRUE(exact.hasRequest());
}

class Connections : public ::testing::Test {
protected:
    // A 300 ms read time-out and a cap of four connections keep the time-out and cap tests short.
    AmsServerOptions options()
    {
        AmsServerOptions o;
        o.readTimeoutMs = 300;
        o.maxConnections = 4;
        return o;
    }
    std::unique_ptr<AmsServer> server = start_server(options());
    int port = server->port();
};

TEST_F(Connections, KeepAliveConnectionAnswersPipelinedRequestsInOrder)
{
    RawConnection connection(port);
    // All four requests go out in one send. The answers must come back in request order: 200, 404
    // for an unknown page, 405 for a POST to this GET page, then 200.
    connection.send(get_request("/getAlarmAckStates.xml", {admin_auth()}) +
                    get_request("/nowhere.xml", {admin_auth()}) +
                    post_request("/getAlarmAckStates.xml", "", {admin_auth()}) +
                    get_request("/getDatabaseProperties.xml", {admin_auth()}));
    const int expected[] = {200, 404, 405, 200};
    for (int status : expected) {
        std::optional<RawAnswer> answer = connection.read();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, status);
        // Error answers as well as successes carry Content-Length and text/xml.
        EXPECT_TRUE(answer->hasContentLength);
        EXPECT_EQ(answer->contentType, "text/xml");
        if (status != 200) {
            EXPECT_EQ(XmlAnswer(answer->body).rootName(), "commandStatus");
        }
    }
    // A 200 ms read finds nothing further on the connection.
    EXPECT_FALSE(connection.read(200)); // nothing more
}

TEST_F(Connections, BadRequestsAreAnsweredAndClosedWithoutBlockingOthers)
{
    // A malformed start line gets 400, a declared body one byte over 4 MiB gets 413, and a
    // 70000-byte header line gets 431.
    const std::pair<std::string, int> bad[] = {
        {"NOT HTTP AT ALL\r\n\r\n", 400},
        {"POST /createHolidayList.xml HTTP/1.1\r\nContent-Length: 4194305\r\n\r\n", 413},
        {"GET / HTTP/1.1\r\nX: " + std::string(70000, 'b') + "\r\n\r\n", 431},
    };
    // Each bad request gets its own connection, because the server closes it after answering.
    for (const auto &[bytes, status] : bad) {
        RawConnection connection(port);
        connection.send(bytes);
        std::optional<RawAnswer> answer = connection.read();
        ASSERT_TRUE(answer) << status;
        EXPECT_EQ(answer->status, status);
        EXPECT_EQ(XmlAnswer(answer->body).text("code"), "1");
        EXPECT_TRUE(connection.closedByServer());
    }
    // A fresh client is still served afterwards.
    EXPECT_EQ(http_get(port, "/getAuthTypes.xml")->status, 200);
}

TEST_F(Connections, SlowRequestTimesOutWhileOthersAreServed)
{
    RawConnection slow(port);
    // The request declares 100 body bytes but sends only 5, so it can never complete.
    slow.send("POST /createHolidayList.xml HTTP/1.1\r\nContent-Length: 100\r\n\r\n<part");
    EXPECT_EQ(http_get(port, "/getAlarmAckStates.xml", {admin_auth()})->status, 200);
    // The 408 comes after the 300 ms read time-out; 5000 ms leaves a wide margin.
    std::optional<RawAnswer> timeout = slow.read(5000);
    ASSERT_TRUE(timeout);
    EXPECT_EQ(timeout->status, 408);
    EXPECT_EQ(XmlAnswer(timeout->body).text("code"), "9");
    EXPECT_TRUE(slow.closedByServer());
    // Trickling bytes does not extend the time allowed for one request.
    RawConnection trickle(port);
    trickle.send("GET /getAuthTypes.xml HTTP/1.1\r\n");
    // The six header lines are spaced by up to 80 ms each, about 480 ms in all, which is more than
    // the 300 ms time-out. If each new byte restarted the clock, no 408 would ever come.
    for (int i = 0; i < 6; ++i) {
        trickle.send("X: y\r\n");
        if (trickle.closedByServer(80))
            break;
    }
    // closedByServer may already have read the 408 into pending, so both parts are searched.
    std::string rest = trickle.pending() + trickle.readAll(3000);
    EXPECT_NE(rest.find("408"), std::string::npos);
}

TEST(SlowClients, AnUnfinishedRequestHoldsNobodyElse)
{
    // With a read time-out far beyond the test, the unfinished request is
    // still waiting when the other client has its answer.
    AmsServerOptions options;
    options.readTimeoutMs = 600000;
    auto server = start_server(options);
    RawConnection slow(server->port());
    slow.send("POST /createHolidayList.xml HTTP/1.1\r\nContent-Length: 100\r\n\r\n<part");
    std::optional<RawAnswer> other = http_get(server->port(), "/getAlarmAckStates.xml", {admin_auth()});
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
    // The unfinished request is neither closed nor answered while the other client is served.
    EXPECT_FALSE(slow.closedByServer(0));
    EXPECT_TRUE(slow.pending().empty());
}

TEST_F(Connections, AConnectionThatSendsNothingIsClosedAfterTheReadTimeOut)
{
    RawConnection silent(port);
    ASSERT_TRUE(silent.connected());
    // The connection sends nothing. It must be closed within 10 s, well after the 300 ms time-out.
    EXPECT_TRUE(silent.closedByServer(10000));
    EXPECT_EQ(silent.pending(), ""); // nothing was asked, nothing is answered
}

TEST(ConnectionCap, IdleConnectionsMakeRoomForNewcomers)
{
    AmsServerOptions options;
    options.maxConnections = 4;
    options.readTimeoutMs = 600000; // nothing is closed for silence during the test
    auto server = start_server(options);
    const int port = server->port();
    // Two logon streams, a keep-alive connection between requests and a
    // connection that never sent a request fill the cap.
    LogonSession first(port, admin_auth()), second(port, admin_auth());
    ASSERT_TRUE(first.ok() && second.ok());
    RawConnection keepAlive(port);
    keepAlive.send(get_request("/getAuthTypes.xml"));
    ASSERT_TRUE(keepAlive.read(30000));
    // The keep-alive connection counts as idle only once its answer has been read.
    ASSERT_TRUE(server->waitForIdleConnections(1, 30000));
    RawConnection neverUsed(port);
    ASSERT_TRUE(server->waitForIdleConnections(2, 30000));

    // The connection that never sent a request makes room, although the
    // keep-alive one has been idle longer.
    auto newcomer = std::make_unique<RawConnection>(port);
    newcomer->send(get_request("/getAlarmAckStates.xml", {admin_auth()}));
    std::optional<RawAnswer> answer = newcomer->read(30000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_TRUE(neverUsed.closedByServer(30000));
    EXPECT_EQ(neverUsed.pending(), "");

    // Then the keep-alive connection idle longest makes room.
    ASSERT_TRUE(server->waitForIdleConnections(2, 30000));
    answer = http_get(port, "/getDatabaseProperties.xml", {admin_auth()});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_TRUE(keepAlive.closedByServer(30000));
    EXPECT_FALSE(newcomer->closedByServer(0));

    // Streams are never idle: with nothing but streams, a newcomer is refused.
    newcomer.reset();
    // Dropping the newcomer leaves the two streams open. Two more streams then fill the cap with
    // nothing that can be closed.
    ASSERT_TRUE(server->waitForOpenConnections(2, 30000));
    LogonSession third(port, admin_auth()), fourth(port, admin_auth());
    ASSERT_TRUE(third.ok() && fourth.ok());
    answer = http_get(port, "/getAuthTypes.xml");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 503);
    for (LogonSession *stream : {&first, &second, &third, &fourth})
        EXPECT_FALSE(stream->stream().closedByServer(0));
}

TEST_F(Connections, ARefusedClientStillSendingReadsTheRefusal)
{
    // The client sends 8 MB of a body the server refused at the header; the
    // server keeps reading and discarding, so the client is not reset before
    // it reads the 413.
    RawConnection big(port);
    // The 10 s send time-out makes a stalled send fail instead of hanging the test.
    big.setSendTimeout(10000);
    const size_t total = 8u << 20;
    ASSERT_TRUE(big.send("POST /createHolidayList.xml HTTP/1.1\r\nContent-Type: text/xml\r\nContent-Length: " +
                         std::to_string(total) + "\r\n\r\n"));
    const std::string chunk(1 << 20, 'x');
    // Each 1 MiB chunk must be accepted; a failure reports how many bytes went out before it.
    for (size_t sent = 0; sent < total; sent += chunk.size())
        ASSERT_TRUE(big.send(chunk)) << "reset after " << sent << " bytes";
    std::optional<RawAnswer> refusal = big.read();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->status, 413);
    EXPECT_EQ(XmlAnswer(refusal->body).text("code"), "1");
    EXPECT_TRUE(big.closedByServer());
}

TEST_F(Connections, ConnectionsAboveTheCapAreRefused)
{
    std::vector<std::unique_ptr<LogonSession>> held;
    // Four logon streams fill the cap of four.
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<LogonSession>(port, admin_auth()));
        ASSERT_TRUE(held.back()->ok());
    }
    std::optional<RawAnswer> refused = http_get(port, "/getAuthTypes.xml");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    // The refused fifth connection still gets an answer, with code 35.
    EXPECT_EQ(XmlAnswer(refused->body).text("code"), "35");
    // Served again once a connection has ended.
    held.pop_back();
    // The ended stream must first be counted out by the server before a new client fits.
    ASSERT_TRUE(server->waitForOpenConnections(3, 5000));
    EXPECT_EQ(http_get(port, "/getAuthTypes.xml")->status, 200);
}

TEST(ServerLifecycle, StopEndsStreamsAndAFreshStartServesAgain)
{
    AmsServerOptions options;
    auto server = start_server(options);
    LogonSession session(server->port(), admin_auth());
    ASSERT_TRUE(session.ok());
    server->stop();
    // stop closes the open logon stream.
    EXPECT_TRUE(session.stream().closedByServer());
    server->start();
    // After start, the port is read again rather than reused.
    EXPECT_EQ(http_get(server->port(), "/getAuthTypes.xml")->status, 200);
    AmsServer notStarted;
    // servers() on an AmsServer that was never started throws AmsError.
    EXPECT_THROW(notStarted.servers(), AmsError);
}

} // namespace
