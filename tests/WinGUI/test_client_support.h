// Test support of the administration client: a relay that records every
// call with the thread it came on, and an amsim in process with a client
// logged on to it.
#pragma once

#include "AmsServer.h"
#include "CAmsAlarmSuspensionRules.h"
#include "CAmsAlarmSuspensionRule.h"
#include "COrvAmsClient.h"
#include "COrvRelay.h"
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

class TestRelay : public COrvRelay {
public:
    explicit TestRelay(uint32_t testThread = wk_current_thread_id()) : m_testThread(testThread) {}

    void OnIzoServersLoaded(std::vector<CIzoServerParams> list) override
    {
        record("OnIzoServersLoaded", "", static_cast<int>(list.size()), 0, [&] { servers = std::move(list); });
    }
    void OnUsersLoaded(std::vector<COrvUserParams> list, const std::string &loggedOn) override
    {
        record("OnUsersLoaded", loggedOn, static_cast<int>(list.size()), 0, [&] { users = std::move(list); });
    }
    void OnAlarmStatesLoaded(std::vector<CAlarmStateParams> list) override
    {
        record("OnAlarmStatesLoaded", "", static_cast<int>(list.size()), 0, [&] { states = std::move(list); });
    }
    void OnDatabasePropertiesLoaded(int freeSpaceMB, int keepDays, int hour) override
    {
        record("OnDatabasePropertiesLoaded", "", freeSpaceMB, keepDays, [&] { dbHour = hour; });
    }
    void OnLoadComplete() override { record("OnLoadComplete"); }
    void OnIzoServerAdded(int tempId, int newId) override { record("OnIzoServerAdded", "", tempId, newId); }
    void OnIzoServerChanged() override { record("OnIzoServerChanged"); }
    void OnIzoServerError(const std::string &text, int id, int code) override
    {
        record("OnIzoServerError", text, id, code);
    }
    void OnIzoServerDeleted() override { record("OnIzoServerDeleted"); }
    void OnIzoServerRestored(int id) override { record("OnIzoServerRestored", "", id); }
    void OnUserAdded(int tempId, int newId) override { record("OnUserAdded", "", tempId, newId); }
    void OnUserChanged() override { record("OnUserChanged"); }
    void OnAlarmStateAdded(int tempId, int newId) override { record("OnAlarmStateAdded", "", tempId, newId); }
    void OnAlarmStateChanged() override { record("OnAlarmStateChanged"); }
    void OnDatabasePropertiesSet() override { record("OnDatabasePropertiesSet"); }
    void OnHolidayListCreated(int id) override { record("OnHolidayListCreated", "", id); }
    void OnHolidayListChanged(const std::string &text) override { record("OnHolidayListChanged", text); }
    void OnHolidayListDeleted() override { record("OnHolidayListDeleted"); }
    void OnScheduleCreated(int id) override { record("OnScheduleCreated", "", id); }
    void OnScheduleChanged() override { record("OnScheduleChanged"); }
    void OnScheduleDeleted() override { record("OnScheduleDeleted"); }
    // b: 1 when a corrected rule came with the result (kept in correctedRule).
    void OnRuleCreated(int id, std::unique_ptr<CAmsAlarmSuspensionRule> rule) override
    {
        record("OnRuleCreated", "", id, rule != nullptr, [&] { correctedRule = std::move(rule); });
    }
    void OnRuleChanged(std::unique_ptr<CAmsAlarmSuspensionRule> rule) override
    {
        record("OnRuleChanged", "", 0, rule != nullptr, [&] { correctedRule = std::move(rule); });
    }
    // The corrected rule of the last create or change, taken out.
    std::unique_ptr<CAmsAlarmSuspensionRule> takeCorrectedRule()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::move(correctedRule);
    }
    void OnRuleDeleted() override { record("OnRuleDeleted"); }
    void OnHolidayListFailed(const std::string &text, bool isDelete) override
    {
        record("OnHolidayListFailed", text, isDelete);
    }
    void OnScheduleFailed(const std::string &text, bool isDelete) override
    {
        record("OnScheduleFailed", text, isDelete);
    }
    void OnRuleFailed(const std::string &text, bool isDelete) override { record("OnRuleFailed", text, isDelete); }
    void OnRulesReloaded() override { record("OnRulesReloaded"); }
    void OnRequestFailed(const std::string &text, bool fatal) override { record("OnRequestFailed", text, fatal); }
    void ShowMessage(const std::string &text) override { record("ShowMessage", text); }
    void SetStatus(int pane, const std::string &text, bool direct) override
    {
        record("SetStatus", text, pane, direct);
    }
    void Touch() override { record("Touch"); }

    std::vector<RelayCall> calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    std::vector<RelayCall> calls(const std::string &name) const
    {
        std::vector<RelayCall> found;
        for (const RelayCall &c : calls())
            if (c.name == name)
                found.push_back(c);
        return found;
    }
    int count(const std::string &name) const { return static_cast<int>(calls(name).size()); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> list;
        for (const RelayCall &c : calls())
            if (c.name != "SetStatus" && c.name != "Touch")
                list.push_back(c.name);
        return list;
    }
    bool wait(const std::string &name, int times = 1, std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] {
            int n = 0;
            for (const RelayCall &c : m_calls)
                n += c.name == name;
            return n >= times;
        });
    }
    // No call came on the test's own thread.
    void expectWorkerThreads() const
    {
        for (const RelayCall &c : calls())
            EXPECT_NE(c.thread, m_testThread) << c.name;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }

    // Payloads of the load chain (written under the lock by the worker).
    std::vector<CIzoServerParams> servers;
    std::vector<COrvUserParams> users;
    std::vector<CAlarmStateParams> states;
    int dbHour = -1;
    // It may refer to the rule set's schedules and lists: tests take it out
    // before the set goes.
    std::unique_ptr<CAmsAlarmSuspensionRule> correctedRule;

private:
    template <class F> void record(const char *name, const std::string &text, int a, int b, F &&keep)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        keep();
        m_calls.push_back({name, text, a, b, wk_current_thread_id()});
        m_changed.notify_all();
    }
    void record(const char *name, const std::string &text = "", int a = 0, int b = 0)
    {
        record(name, text, a, b, [] {});
    }

    uint32_t m_testThread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<RelayCall> m_calls;
};

// amsim in process on 127.0.0.1 and the client of one session.
class ClientSession : public ::testing::Test {
protected:
    void TearDown() override
    {
        client.reset();
        relay.takeCorrectedRule();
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
