// The sequence pair that keeps a client's newest two requests, and deleting
// requests from inside their own operations.
#include "CAsyncXmlRequestSequencePair.h"
#include "wk_script_server.h"
#include "xml_request_recorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

using namespace std::chrono_literals;
namespace ws = wk_script;

namespace {

const WkScript kProbe404 = {ws::read_request(),
                            ws::send("HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n"),
                            ws::close()};

// A server on which every request stays unanswered.
struct HoldingPeer {
    WkScriptServer server{{kProbe404, {ws::read_request(), ws::hold()}}};
    std::unique_ptr<CXmlClient> client =
        std::make_unique<CXmlClient>("test", 1, "127.0.0.1", server.port(), "", "", 0);
};

} // namespace

TEST(SequencePair, PushingAThirdDeletesTheFirstAndAFourthTheSecond)
{
    EventLog log; // outlives the client, whose destructor waits for every worker
    HoldingPeer peer;
    CAsyncXmlRequestSequencePair pair("Connection to 127.0.0.1");
    RequestOptions held{.timeoutMs = 60000};
    pair.Push(start_request(peer.client.get(), log, held, "1:"));
    pair.Push(start_request(peer.client.get(), log, held, "2:"));
    ASSERT_TRUE(peer.server.wait_requests(3, 10s));
    EXPECT_EQ(log.count("1:deleted"), 0);

    auto *third = start_request(peer.client.get(), log, held, "3:");
    pair.Push(third);
    ASSERT_TRUE(log.wait("1:deleted"));
    EXPECT_EQ(log.count("1:OnEnd"), 1);
    EXPECT_EQ(log.count("2:OnEnd"), 0);
    EXPECT_EQ(pair.GetCurrent(), third);

    pair.Push(start_request(peer.client.get(), log, held, "4:"));
    ASSERT_TRUE(log.wait("2:deleted"));
    EXPECT_EQ(log.count("3:deleted"), 0);
    EXPECT_EQ(pair.GetPrevious(), third);

    pair.Clear();
    ASSERT_TRUE(log.wait("3:deleted"));
    ASSERT_TRUE(log.wait("4:deleted"));
    EXPECT_EQ(pair.GetCurrent(), nullptr);
    EXPECT_EQ(pair.GetPrevious(), nullptr);
}

TEST(SequencePair, DisconnectBothCancelsWithoutDeleting)
{
    EventLog log; // outlives the client, whose destructor waits for every worker
    HoldingPeer peer;
    {
        CAsyncXmlRequestSequencePair pair("Connection to 127.0.0.1");
        RequestOptions held{.timeoutMs = 60000};
        pair.Push(start_request(peer.client.get(), log, held, "1:"));
        pair.Push(start_request(peer.client.get(), log, held, "2:"));
        pair.DisconnectBoth();
        ASSERT_TRUE(log.wait("1:OnEnd"));
        ASSERT_TRUE(log.wait("2:OnEnd"));
        EXPECT_EQ(log.count("1:deleted") + log.count("2:deleted"), 0);
        EXPECT_NE(pair.GetCurrent(), nullptr);
    }
    // The pair's destructor let both go; each is deleted once its final
    // report has been made.
    EXPECT_TRUE(log.wait("1:deleted"));
    EXPECT_TRUE(log.wait("2:deleted"));
}

// A request that deletes itself from its own answer handler does not wait
// for its own end; it goes once its final report is made.
TEST(SequencePair, DeletingARequestFromItsOwnOperationDoesNotDeadlock)
{
    EventLog log;
    WkScriptServer server({kProbe404, ws::answer_script("<?xml?><a/>")});
    CXmlClient client("test", 1, "127.0.0.1", server.port(), "", "", 0);
    auto *request = new RecordingRequest(&client, log);
    request->onResponse = [](RecordingRequest *self) { CAsyncXmlRequest::Delete(self); };
    request->Arm();
    ASSERT_TRUE(log.wait("deleted"));
    auto events = log.events();
    EXPECT_EQ(events.back(), "deleted");
    EXPECT_EQ(log.count("OnEnd"), 1);
}

// The chain pattern gone wrong: the previous request of the pair answers
// last and pushes its successor, which drops the previous request itself.
TEST(SequencePair, PushFromTheRequestBeingDroppedDoesNotDeadlock)
{
    EventLog log;
    WkScriptServer server({kProbe404, {ws::read_request(), ws::hold()}});
    CXmlClient client("test", 1, "127.0.0.1", server.port(), "", "", 0);
    // The first request is answered by a second peer, on demand.
    WkScriptServer answering({kProbe404, ws::answer_script("<?xml?><a/>")});
    CXmlClient answeringClient("test", 2, "127.0.0.1", answering.port(), "", "", 0);

    CAsyncXmlRequestSequencePair pair("Connection to 127.0.0.1");
    auto *first = new RecordingRequest(&answeringClient, log, {}, "1:");
    first->onResponse = [&](RecordingRequest *) {
        // first is the previous request now: this push drops it.
        pair.Push(start_request(&client, log, {.timeoutMs = 60000}, "3:"));
    };
    pair.Push(first);
    pair.Push(start_request(&client, log, {.timeoutMs = 60000}, "2:"));
    first->Arm();
    ASSERT_TRUE(log.wait("1:deleted"));
    EXPECT_EQ(log.count("1:OnEnd"), 1);
    pair.Clear();
    ASSERT_TRUE(log.wait("2:deleted"));
    ASSERT_TRUE(log.wait("3:deleted"));
}
