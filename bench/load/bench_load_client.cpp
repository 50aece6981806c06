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
#include "COrvRecordingRelay.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

// Waits for what ends the run: load-complete or the first failure.
class LoadRelay : public COrvRecordingRelay {
public:
    enum class End { None, Loaded, Failed };

    End wait(std::chrono::seconds limit, std::string *text) const
    {
        End end = End::None;
        WaitUntil(
            [&](const std::vector<Record> &records) {
                for (const Record &r : records) {
                    if (!r.completion)
                        continue;
                    if (std::holds_alternative<Orv::OnLoadComplete>(*r.completion)) {
                        end = End::Loaded;
                        return true;
                    }
                    if (const auto *failed = std::get_if<Orv::OnRequestFailed>(&*r.completion)) {
                        *text = failed->text;
                        end = End::Failed;
                        return true;
                    }
                }
                return false;
            },
            limit);
        return end;
    }
    size_t servers() const
    {
        auto loaded = Last<Orv::OnIzoServersLoaded>();
        return loaded ? loaded->servers.size() : 0;
    }

protected:
    // Only the completions are of use here; status texts are not kept.
    void OnRecord(const Record &) override {}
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
