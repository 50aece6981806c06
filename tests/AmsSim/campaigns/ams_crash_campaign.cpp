// amsim's crash campaign. Writer threads keep sending creates, changes and
// deletes of every kind of object to an amsim child process, which is killed
// with SIGKILL at a random moment and started again on the same database
// file, over and over. After every start the database must pass SQLite's
// integrity and foreign-key checks, every change whose answer reached a
// writer must be there, and a change whose answer was lost must be there
// whole or not at all.
//
// One kill in ten lands while amsim starts (opening and recovering the
// database) instead.
//
//   ams_crash_campaign --amsim PATH [--kills 200] [--seed N] [--writers 4]
//                      [--max-delay-ms 400] [--work DIR] [--keep 1]
//
// The kill moments come from the seed, which is printed; the exit status is
// 0 only when nothing was lost, half applied or refused.
#include "campaign_support.h"

#include <libxml/parser.h>

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

namespace {

const std::string PREFIX = "cc-";

std::string tail(const std::string &path, size_t bytes)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    std::string all = text.str();
    return all.size() > bytes ? all.substr(all.size() - bytes) : all;
}

// One writer: sends the workload's requests until the server goes away.
void writeUntilKilled(CampaignWorkload &workload, int port, const std::string &sessionId,
                      const std::atomic<bool> &killed)
{
    std::unique_ptr<RawConnection> connection; // one request per connection, as the console does
    while (!killed) {
        CampaignOp op = workload.next();
        CampaignResult result = campaign_run_op(connection, port, op, sessionId, admin_auth(), 30000);
        connection.reset();
        workload.settle(op, result.outcome, result.id, result.detail);
        if (result.outcome == CampaignOutcome::Unknown)
            return; // the server is gone; the next check settles this request
    }
}

} // namespace

int main(int argc, char **argv)
{
    CampaignOptions options;
    std::string error;
    if (!options.parse(argc, argv, &error) ||
        !(error = options.unknown({"amsim", "kills", "seed", "writers", "max-delay-ms", "work", "keep"})).empty() ||
        !options.has("amsim")) {
        fprintf(stderr,
                "usage: ams_crash_campaign --amsim PATH [--kills N] [--seed N] [--writers N] "
                "[--max-delay-ms N] [--work DIR] [--keep 1]\n%s\n",
                error.c_str());
        return 2;
    }
    const std::string amsim = options.text("amsim", "");
    const long long kills = options.number("kills", 200);
    const unsigned long long seed = static_cast<unsigned long long>(options.number("seed", 20240611));
    const int writers = static_cast<int>(options.number("writers", 4));
    const int maxDelayMs = static_cast<int>(options.number("max-delay-ms", 400));
    CampaignWorkDir work(options.text("work", ""), options.number("keep", 0) != 0);
    if (work.path().empty()) {
        fprintf(stderr, "cannot create a work folder\n");
        return 1;
    }
    signal(SIGPIPE, SIG_IGN);
    xmlInitParser();
    const std::string db = work.path() + "/amsim.db";
    const std::string log = work.path() + "/amsim.err";
    printf("crash campaign: %lld kills, seed %llu, %d writers, a kill within %d ms of the writers' start\n"
           "database %s\n",
           kills, seed, writers, maxDelayMs, db.c_str());
    fflush(stdout);

    std::mt19937_64 rng(seed);
    std::vector<std::unique_ptr<CampaignWorkload>> workloads;
    CampaignTally checks;
    long long killed = 0, integrityChecks = 0, integrityFailures = 0;
    int64_t started = campaign_now_ms();
    long long startupKills = 0;
    for (long long round = 0;; ++round) {
        AmsimChild child(amsim, {"--port", "0", "--db", db, "--auth", "Basic", "--keepalive", "60000"}, log);
        if (round > 0 && killed < kills && rng() % 10 == 0) {
            // One kill in ten lands while amsim starts: opening the database
            // and recovering it after the previous kill.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 50)(rng)));
            child.signal(SIGKILL);
            int status = child.wait(30000);
            if (status != 128 + SIGKILL) {
                fprintf(stderr, "round %lld: amsim ended with status %d while starting\n%s\n", round, status,
                        tail(log, 2000).c_str());
                return 1;
            }
            ++killed;
            ++startupKills;
            continue;
        }
        int port = child.waitForPort(120000);
        if (!port) {
            fprintf(stderr, "round %lld: amsim did not start on %s\n%s\n", round, db.c_str(), tail(log, 2000).c_str());
            return 1;
        }
        // What the restarted server holds, through a connection of our own.
        ++integrityChecks;
        std::string integrity = campaign_check_integrity(db);
        if (integrity != "ok") {
            ++integrityFailures;
            fprintf(stderr, "round %lld: integrity check failed:\n%s", round, integrity.c_str());
        }
        CampaignSnapshot snapshot = campaign_read_snapshot(db, PREFIX);
        if (workloads.empty()) {
            std::vector<std::pair<int, int>> cameras = campaign_read_camera_keys(db, PREFIX, 64);
            for (int w = 0; w < writers; ++w)
                workloads.push_back(std::make_unique<CampaignWorkload>(PREFIX + "w" + std::to_string(w) + "-", cameras,
                                                                       w == 0,
                                                                       seed * 1000003 + static_cast<unsigned>(w)));
        }
        for (auto &workload : workloads)
            workload->verify(snapshot, &checks);
        if (killed == kills) {
            child.signal(SIGTERM);
            int status = child.wait(30000);
            if (status != 0)
                fprintf(stderr, "amsim ended with status %d after SIGTERM\n", status);
            break;
        }

        LogonSession session(port, admin_auth());
        if (!session.ok()) {
            fprintf(stderr, "round %lld: logon failed\n", round);
            return 1;
        }
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        for (auto &workload : workloads)
            threads.emplace_back(writeUntilKilled, std::ref(*workload), port, session.id(), std::cref(stop));
        int delay = std::uniform_int_distribution<int>(0, maxDelayMs)(rng);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        stop = true;
        child.signal(SIGKILL);
        int status = child.wait(30000);
        for (std::thread &thread : threads)
            thread.join();
        if (status != 128 + SIGKILL) {
            fprintf(stderr, "round %lld: amsim ended with status %d instead of the kill\n%s\n", round, status,
                    tail(log, 2000).c_str());
            return 1;
        }
        ++killed;
        if (killed % 20 == 0 || killed == kills) {
            printf("  %lld kills, %.0f s\n", killed, static_cast<double>(campaign_now_ms() - started) / 1000.0);
            fflush(stdout);
        }
    }

    CampaignTally writes;
    for (auto &workload : workloads)
        writes.add(workload->tally());
    const bool clean = integrityFailures == 0 && writes.clean() && checks.clean() && killed == kills;
    printf("kills survived:                 %lld of %lld (%lld while starting; restarted on the same file each time)\n",
           killed, kills, startupKills);
    printf("integrity checks:               %lld, failed %lld\n", integrityChecks, integrityFailures);
    printf("writes acknowledged:            %lld\n", writes.acknowledged);
    printf("answers lost at a kill:         %lld (found applied %lld, not applied %lld)\n", writes.unknown,
           checks.unknownApplied, checks.unknownNotApplied);
    printf("acknowledged changes lost:      %lld\n", checks.lost);
    printf("half-applied changes:           %lld\n", checks.halfApplied);
    printf("objects written by nobody:      %lld\n", checks.phantoms);
    printf("refusals, unexpected answers:   %lld, %lld\n", writes.refused, writes.unexpected);
    printf("objects checked:                %lld\n", checks.checkedObjects);
    printf("time:                           %.1f s\n", static_cast<double>(campaign_now_ms() - started) / 1000.0);
    for (const std::string &problem : writes.problems)
        printf("  %s\n", problem.c_str());
    for (const std::string &problem : checks.problems)
        printf("  %s\n", problem.c_str());
    printf("%s\n", clean ? "PASS" : "FAIL");
    return clean ? 0 : 1;
}
