// The fault switches, one by one.
#include "ams_test_client.h"
#include "ams_test_server.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

class Faults : public ::testing::Test {
protected:
    // Each test gets a fresh default server, so a fault switch set in one test never reaches
    // another; port is read once the server has started.
    std::unique_ptr<AmsServer> server = start_server();
    int port = server->port();
};

TEST_F(Faults, DelayHoldsOnlyThatPage)
{
    // AmsFault is default-constructed, and only the field under test is set.
    AmsFault delay;
    delay.delayMs = 400;
    server->setFault("/getAlarmAckStates.xml", delay);
    auto start = std::chrono::steady_clock::now();
    std::optional<RawAnswer> answer = http_get(port, "/getAlarmAckStates.xml", {admin_auth()});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    // The time is measured around the whole request, so it can only be at or above the delay.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));

    // A delay far beyond the test: the other page is answered while the
    // delayed answer is still held back.
    delay.delayMs = 600000;
    server->setFault("/getAlarmAckStates.xml", delay);
    // The held request goes over a raw connection, so the test can go on without waiting for its
    // answer.
    RawConnection held(port);
    held.send(get_request("/getAlarmAckStates.xml", {admin_auth()}));
    // The count of 2 includes the first delayed request, so this returns once the held one has
    // reached the server, or fails after 5000 ms.
    ASSERT_TRUE(server->waitForRequests("/getAlarmAckStates.xml", 2, 5000));
    EXPECT_EQ(http_get(port, "/getDatabaseProperties.xml", {admin_auth()})->status, 200);
    // A wait of 0 checks without blocking: the held connection must still be open with nothing
    // received.
    EXPECT_FALSE(held.closedByServer(0));
    EXPECT_TRUE(held.pending().empty());
    server->stop(); // ends the wait without an answer
    EXPECT_TRUE(held.closedByServer());
    EXPECT_TRUE(held.pending().empty());
}

TEST_F(Faults, DropAfterCutsTheAnswerAtThatByte)
{
    AmsFault drop;
    // The cut counts from the first byte of the status line, so the 40 bytes received must begin
    // with it.
    drop.dropAfterBytes = 40;
    server->setFault("/getServerList.xml", drop);
    RawConnection connection(port);
    connection.send(get_request("/getServerList.xml", {admin_auth()}));
    std::string received = connection.readAll();
    EXPECT_EQ(received.size(), 40u);
    EXPECT_EQ(received.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);

    // On a stream: the logon answer arrives whole, then the connection is lost.
    RawConnection probe(port);
    probe.send(get_request("/orvLogon.xml?version=5.24", {admin_auth()}));
    std::optional<RawAnswer> logon = probe.read();
    ASSERT_TRUE(logon);
    // Rebuilds the exact byte size of a logon answer: the status line plus 2 for its CRLF, the
    // head plus 4 for the CRLF CRLF that ends it, and the body. A cut at exactly this count lets
    // the first answer through whole and then ends the stream.
    size_t logonBytes = logon->statusLine.size() + 2 + logon->head.size() + 4 + logon->body.size();
    drop.dropAfterBytes = static_cast<long long>(logonBytes);
    server->setFault("/orvLogon.xml", drop);
    RawConnection cut(port);
    cut.send(get_request("/orvLogon.xml?version=5.24", {admin_auth()}));
    std::optional<RawAnswer> first = cut.read();
    ASSERT_TRUE(first);
    EXPECT_EQ(XmlAnswer(first->body).rootName(), "orvLogon");
    EXPECT_TRUE(cut.closedByServer());
    EXPECT_TRUE(cut.pending().empty());
}

TEST_F(Faults, ErrorAnswersWithoutHandlingTheRequest)
{
    AmsFault error;
    // httpStatus chooses the HTTP status line, and wkStatus the code placed in the body.
    error.httpStatus = 500;
    error.wkStatus = 27;
    server->setFault("/deleteAlarmSuspensionRule.xml", error);
    LogonSession session(port, admin_auth());
    std::optional<RawAnswer> answer = http_post(
        port, "/deleteAlarmSuspensionRule.xml",
        session_document("deleteAlarmSuspensionRuleReq", session.id(), "<id>1</id>"), {admin_auth()});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->statusLine, "HTTP/1.1 500 Internal Server Error");
    XmlAnswer doc(answer->body);
    EXPECT_EQ(doc.text("code"), "27");
    EXPECT_FALSE(doc.text("messageAlt").value_or("").empty());
    // Rule 1 is still first, so the request was answered with the fault and never carried out.
    EXPECT_EQ(server->rules().front().id, 1);
}

TEST_F(Faults, MalformedAndOversizedBodies)
{
    AmsFault malformed;
    malformed.malformedBody = true;
    server->setFault("/userList.xml", malformed);
    std::optional<RawAnswer> answer = http_get(port, "/userList.xml", {admin_auth()});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body.rfind("<?xml", 0), 0u);
    // The body still starts with an XML declaration, but it does not parse.
    EXPECT_FALSE(XmlAnswer(answer->body).valid());

    AmsFault oversize;
    // The declared Content-Length and the bytes actually delivered must both equal this size.
    oversize.oversizeBytes = 4194304;
    server->setFault("/getHolidayLists.xml", oversize);
    answer = http_get(port, "/getHolidayLists.xml", {admin_auth()});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->header("Content-Length"), "4194304");
    EXPECT_EQ(answer->body.size(), 4194304u);
}

TEST_F(Faults, TimesLimitsAFaultAndAPageSwitchWinsOverTheWildcard)
{
    AmsFault every;
    every.httpStatus = 503;
    // The "*" switch applies to every page that has no switch of its own.
    server->setFault("*", every);
    AmsFault once;
    once.httpStatus = 404;
    once.wkStatus = 24;
    // With times = 1, the page's own switch serves exactly one request; after that the page falls
    // back to the wildcard.
    once.times = 1;
    server->setFault("/getAuthTypes.xml", once);
    EXPECT_EQ(http_get(port, "/getAuthTypes.xml")->status, 404);
    EXPECT_EQ(http_get(port, "/getAuthTypes.xml")->status, 503); // the page's switch is used up
    EXPECT_EQ(http_get(port, "/userList.xml", {admin_auth()})->status, 503);
    // clearFaults removes the page switch and the wildcard alike.
    server->clearFaults();
    EXPECT_EQ(http_get(port, "/getAuthTypes.xml")->status, 200);
    // Every request is logged with the status it got.
    std::vector<AmsLoggedRequest> log = server->requests();
    // All four requests are logged in arrival order, including those refused by a fault, each with
    // the status it was sent.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].httpStatus, 404);
    EXPECT_EQ(log[3].httpStatus, 200);
    EXPECT_EQ(log[2].path, "/userList.xml");
}

} // namespace
