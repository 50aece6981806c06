// Test support of the administration client: a relay that records every
// call with the thread it came on, and an amsim in process with a client
// logged on to it.
#pragma once

#include "AmsServer.h"
#include "CAmsAlarmSuspensionRules.h"
#include "CAmsAlarmSuspensionRule.h"
#include "COrvAmsClient.h"
#include "COrvRecordingRelay.h"
#include "wk_sys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Waits until the condition holds, checking it every 10 ms; false on time-out.
template <class F> bool WaitUntil(F &&condition, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

struct RelayCall {
    std::string name;
    std::string text; // message, status text
    int a = 0;        // ids, codes, flags, pane
    int b = 0;
    uint32_t thread = 0;
};

// The recording relay, read the way these tests look at calls: a name, a
// text and two numbers per call, and the load chain's lists kept aside.
class TestRelay : public COrvRecordingRelay {
public:
    explicit TestRelay(uint32_t testThread = wk_current_thread_id()) : m_testThread(testThread) {}

    std::vector<RelayCall> calls() const
    {
        std::vector<RelayCall> list;
        for (const Record &r : Records())
            list.push_back(ToCall(r));
        return list;
    }
    std::vector<RelayCall> calls(const std::string &name) const
    {
        std::vector<RelayCall> found;
        for (const RelayCall &c : calls())
            if (c.name == name)
                found.push_back(c);
        return found;
    }
    int count(const std::string &name) const { return Count(name); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> list;
        for (const Record &r : Records())
            if (r.name != "SetStatus" && r.name != "Touch" && r.name != "OnLoadStep")
                list.push_back(r.name);
        return list;
    }
    bool wait(const std::string &name, int times = 1, std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        return Wait(name, times, timeout);
    }
    // No call came on the test's own thread.
    void expectWorkerThreads() const
    {
        for (const Record &r : Records())
            EXPECT_NE(r.thread, m_testThread) << r.name;
    }
    void clear() { Clear(); }

    // The load chain's lists, from the last answer of each.
    std::vector<CIzoServerParams> servers() const { return LastOr<Orv::OnIzoServersLoaded>().servers; }
    std::vector<COrvUserParams> users() const { return LastOr<Orv::OnUsersLoaded>().users; }
    std::vector<CAlarmStateParams> states() const { return LastOr<Orv::OnAlarmStatesLoaded>().states; }
    // The corrected rule of the last rule create or change.
    std::optional<OrvRuleValue> correctedRule() const
    {
        const std::vector<Record> records = Records();
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            if (!it->completion)
                continue;
            if (auto *created = std::get_if<Orv::OnRuleCreated>(&*it->completion))
                return created->correctedRule;
            if (auto *changed = std::get_if<Orv::OnRuleChanged>(&*it->completion))
                return changed->correctedRule;
        }
        return std::nullopt;
    }

private:
    template <class T> T LastOr() const { return Last<T>().value_or(T{}); }

    // The text and numbers of a call: the failure or message text, ids,
    // codes and flags of the completion; pane, text and direct of a status.
    static RelayCall ToCall(const Record &r)
    {
        RelayCall call{r.name, r.text, r.pane, r.direct, r.thread};
        if (!r.completion)
            return call;
        std::visit(OrvOverloaded{
                       [&](const Orv::OnIzoServersLoaded &m) { call.a = int(m.servers.size()); },
                       [&](const Orv::OnUsersLoaded &m) {
                           call.text = m.loggedOnUser;
                           call.a = int(m.users.size());
                       },
                       [&](const Orv::OnAlarmStatesLoaded &m) { call.a = int(m.states.size()); },
                       [&](const Orv::OnDatabasePropertiesLoaded &m) {
                           call.a = m.properties.freeSpaceMB;
                           call.b = m.properties.keepDays;
                       },
                       [&](const Orv::OnIzoServerAdded &m) { call.a = m.tempId, call.b = m.newId; },
                       [&](const Orv::OnUserAdded &m) { call.a = m.tempId, call.b = m.newId; },
                       [&](const Orv::OnAlarmStateAdded &m) { call.a = m.tempId, call.b = m.newId; },
                       [&](const Orv::OnIzoServerError &m) {
                           call.text = m.text;
                           call.a = m.serverId;
                           call.b = m.code;
                       },
                       [&](const Orv::OnIzoServerRestored &m) { call.a = m.serverId; },
                       [&](const Orv::OnHolidayListCreated &m) { call.a = m.newId; },
                       [&](const Orv::OnHolidayListChanged &m) { call.text = m.failureText; },
                       [&](const Orv::OnScheduleCreated &m) { call.a = m.newId; },
                       [&](const Orv::OnRuleCreated &m) {
                           call.a = m.newId;
                           call.b = m.correctedRule.has_value();
                       },
                       [&](const Orv::OnRuleChanged &m) { call.b = m.correctedRule.has_value(); },
                       [&](const Orv::OnHolidayListFailed &m) { call.text = m.text, call.a = m.isDelete; },
                       [&](const Orv::OnScheduleFailed &m) { call.text = m.text, call.a = m.isDelete; },
                       [&](const Orv::OnRuleFailed &m) { call.text = m.text, call.a = m.isDelete; },
                       [&](const Orv::OnRequestFailed &m) { call.text = m.text, call.a = m.fatal; },
                       [&](const Orv::ShowMessage &m) { call.text = m.text; },
                       [](const auto &) {},
                   },
                   *r.completion);
        return call;
    }

    uint32_t m_testThread;
};

// amsim in process on 127.0.0.1 and the client of one session.
class ClientSession : public ::testing::Test {
protected:
    void TearDown() override
    {
        client.reset();
        if (server)
            server->stop();
    }

    void StartServer(bool suspension = true)
    {
        AmsServerOptions options;
        options.suspension = suspension;
        server = std::make_unique<AmsServer>(options);
        server->start();
    }
    void Connect(const std::string &user = "admin", const std::string &password = "admin123")
    {
        client = std::make_unique<COrvAmsClient>("127.0.0.1", server->port(), user, password, &relay, ruleSet);
    }
    // Starts amsim, connects and waits for the load to complete.
    void LogOn(bool suspension = true)
    {
        StartServer(suspension);
        Connect();
        ASSERT_TRUE(relay.wait("OnLoadComplete")) << Describe();
    }
    std::string Describe() const
    {
        std::string text = "relay calls:";
        for (const RelayCall &c : relay.calls())
            text += "\n  " + c.name + " " + c.text + " " + std::to_string(c.a) + " " + std::to_string(c.b);
        text += "\nserver requests:";
        if (server)
            for (const AmsLoggedRequest &r : server->requests())
                text += "\n  " + r.method + " " + r.target + " -> " + std::to_string(r.httpStatus);
        return text;
    }
    // Paths the server saw, leaving out the authorization probe.
    std::vector<std::string> Paths() const
    {
        std::vector<std::string> paths;
        for (const AmsLoggedRequest &r : server->requests())
            if (r.path != "/getAuthTypes.xml")
                paths.push_back(r.path);
        return paths;
    }
    std::vector<AmsLoggedRequest> Requests(const std::string &path) const
    {
        std::vector<AmsLoggedRequest> found;
        for (const AmsLoggedRequest &r : server->requests())
            if (r.path == path)
                found.push_back(r);
        return found;
    }

    TestRelay relay;
    CAmsAlarmSuspensionRules ruleSet;
    std::unique_ptr<AmsServer> server;
    std::unique_ptr<COrvAmsClient> client;
};
