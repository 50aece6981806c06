// Logs on to an AMS, waits for the load-complete notice and exits at once:
// the time from logon to a fully loaded console (Izo servers, users,
// acknowledgement states, database properties, directory, time zones, lists,
// schedules and rules). With --summary it prints what was loaded and the
// times of the load and of the client's teardown (logoff, then the end of
// every request worker), which it then runs.
//   bench_load_client HOST PORT USER PASSWORD [--summary]
// Exit status 0 when the load completed, 1 when a request failed, 2 on a
// bad command line or a time-out.
#include "CAmsAlarmSuspensionRules.h"
#include "COrvAmsClient.h"
#include "COrvRelay.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

// Records only what ends the run.
class LoadRelay : public COrvRelay {
public:
    enum class End { None, Loaded, Failed };

    void OnIzoServersLoaded(std::vector<CIzoServerParams> servers) override { m_servers = servers.size(); }
    void OnUsersLoaded(std::vector<COrvUserParams>, const std::string &) override {}
    void OnAlarmStatesLoaded(std::vector<CAlarmStateParams>) override {}
    void OnDatabasePropertiesLoaded(int, int, int) override {}
    void OnLoadComplete() override { finish(End::Loaded, {}); }
    void OnIzoServerAdded(int, int) override {}
    void OnIzoServerChanged() override {}
    void OnIzoServerError(const std::string &, int, int) override {}
    void OnIzoServerDeleted() override {}
    void OnIzoServerRestored(int) override {}
    void OnUserAdded(int, int) override {}
    void OnUserChanged() override {}
    void OnAlarmStateAdded(int, int) override {}
    void OnAlarmStateChanged() override {}
    void OnDatabasePropertiesSet() override {}
    void OnHolidayListCreated(int) override {}
    void OnHolidayListChanged(const std::string &) override {}
    void OnHolidayListDeleted() override {}
    void OnScheduleCreated(int) override {}
    void OnScheduleChanged() override {}
    void OnScheduleDeleted() override {}
    void OnRuleCreated(int, std::unique_ptr<CAmsAlarmSuspensionRule>) override {}
    void OnRuleChanged(std::unique_ptr<CAmsAlarmSuspensionRule>) override {}
    void OnRuleDeleted() override {}
    void OnHolidayListFailed(const std::string &text, bool) override { finish(End::Failed, text); }
    void OnScheduleFailed(const std::string &text, bool) override { finish(End::Failed, text); }
    void OnRuleFailed(const std::string &text, bool) override { finish(End::Failed, text); }
    void OnRulesReloaded() override {}
    void OnRequestFailed(const std::string &text, bool) override { finish(End::Failed, text); }
    void ShowMessage(const std::string &) override {}
    void SetStatus(int, const std::string &, bool) override {}
    void Touch() override {}

    End wait(std::chrono::seconds limit, std::string *text)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, limit, [this] { return m_end != End::None; });
        *text = m_text;
        return m_end;
    }
    size_t servers() const { return m_servers; }

private:
    void finish(End end, const std::string &text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_end == End::None) {
            m_end = end;
            m_text = text;
        }
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    End m_end = End::None;
    std::string m_text;
    size_t m_servers = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: bench_load_client HOST PORT USER PASSWORD [--summary]\n");
        return 2;
    }
    const bool summary = argc > 5 && strcmp(argv[5], "--summary") == 0;
    CAmsAlarmSuspensionRules ruleSet;
    LoadRelay relay;
    std::string text;
    LoadRelay::End end;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto loaded = start;
    {
        COrvAmsClient client(argv[1], atoi(argv[2]), argv[3], argv[4], &relay, ruleSet);
        end = relay.wait(std::chrono::seconds(300), &text);
        loaded = Clock::now();
        if (!summary && end == LoadRelay::End::Loaded) {
            fflush(stdout);
            std::_Exit(0);
        }
        if (summary && end == LoadRelay::End::Loaded) {
            CWkMutexLock lock(ruleSet.GetLock());
            std::vector<CAlarmSuspensionRule *> rules;
            std::map<int, CWKSchedule *> schedules;
            std::map<int, CHolidayExceptionList *> lists;
            ruleSet.CollectRules(rules);
            ruleSet.CollectSchedules(schedules);
            ruleSet.CollectDateLists(lists);
            size_t cameras = 0;
            CAmsAlarmSuspensionRuleServerMapIterator it(ruleSet.GetServerMap());
            for (CAmsAlarmSuspensionRuleServer *s = it.First(); s; s = it.Next())
                cameras += s->GetCameras().size();
            printf("loaded: %zu Izo servers, %d in the directory with %zu cameras, %zu lists, %zu schedules, "
                   "%zu rules\n",
                   relay.servers(), ruleSet.GetServerMap().GetServerCount(), cameras, lists.size(), schedules.size(),
                   rules.size());
        }
    }
    if (summary) {
        auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
        printf("logon to load-complete %lld ms, logoff and teardown %lld ms\n", static_cast<long long>(ms(loaded - start)),
               static_cast<long long>(ms(Clock::now() - loaded)));
    }
    switch (end) {
    case LoadRelay::End::Loaded: return 0;
    case LoadRelay::End::Failed: fprintf(stderr, "load failed: %s\n", text.c_str()); return 1;
    default: fprintf(stderr, "load did not complete in time\n"); return 2;
    }
}
