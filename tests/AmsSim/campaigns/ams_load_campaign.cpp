// amsim's load and abuse campaign, against an amsim child process with the
// load data of --large.
//
// Load: concurrent clients mix the reads of the console (small pages, the
// big lists, the camera list) with creates, changes and deletes of their own
// objects for a while. Reported: requests served, every answer that is not a
// success, the 99th percentile of a small read, and whether the database
// holds what the writes' answers said.
//
// Abuse: the console's logon chain is timed on a quiet server, then again
// while abusers hold idle connections up to the connection limit, send a
// request one byte per second, send a 100 MB body and flood the server with
// bad logons, for at least --abuse-seconds (past amsim's read time-out of
// 10 s), the logons spread over that time. The logon under abuse should
// stay within a few times the quiet figure.
//
//   ams_load_campaign --amsim PATH [--large 200] [--clients 50] [--seconds 60]
//       [--sessions 5] [--logons 5] [--max-logon-ratio 3 (0: report only)]
//       [--max-connections 64] [--bad-logon-threads 2] [--abuse-seconds 12] [--seed N]
//       [--work DIR] [--keep 1]
#include "campaign_support.h"

#include <libxml/parser.h>

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>

namespace {

// Passed to the camera-key and snapshot reads and put before each client's workload name, so
// client 3's objects are named from "ld-c3-".
const std::string PREFIX = "ld-";

// One read of the console; small decides whether its time goes into the small-read or the
// other-read figures.
struct Read {
    const char *page; // POST of a camera list when null
    bool small;
};
// The order matters to loadClient: indices 0 to 2 are the small pages and 3 to 9 the rest, the
// last of which, with no page, becomes a POST of a camera list; adding an entry means changing
// those constants.
const Read READS[] = {
    {"/getAlarmAckStates.xml", true},
    {"/getDatabaseProperties.xml", true},
    {"/getAMServerInfo.xml?version=5.24", true},
    {"/userList.xml", false},
    {"/getHolidayLists.xml", false},
    {"/getAlarmSuspensionSchedules.xml", false},
    {"/getAMServerStatus.xml", false},
    {"/getServerList.xml", false},
    {"/getAlarmSuspensionRules.xml", false},
    {nullptr, false},
};

// Figures of one client thread, so no two threads write the same object; main merges them with add
// after every thread has joined. Times are in milliseconds and statuses counts answers by HTTP
// status.
struct ClientFigures {
    std::vector<double> smallReadMs, otherReadMs, writeMs;
    long long answered = 0;
    long long noAnswer = 0; // connection lost or time-out
    std::map<int, long long> statuses;

    // Appends the samples instead of combining figures, so the percentiles printed later are taken
    // over every request of every client.
    void add(const ClientFigures &other)
    {
        smallReadMs.insert(smallReadMs.end(), other.smallReadMs.begin(), other.smallReadMs.end());
        otherReadMs.insert(otherReadMs.end(), other.otherReadMs.begin(), other.otherReadMs.end());
        writeMs.insert(writeMs.end(), other.writeMs.begin(), other.writeMs.end());
        answered += other.answered;
        noAnswer += other.noAnswer;
        for (const auto &[status, count] : other.statuses)
            statuses[status] += count;
    }
};

// Sends one request per turn until deadlineMs, so a request started just before the deadline still
// finishes. Each client has its own seed, so the mix of requests repeats for the same --seed.
// Reads and writes share one connection.
void loadClient(int port, const std::string &sessionId, CampaignWorkload &workload, int64_t deadlineMs, uint64_t seed,
                const std::vector<int> &serverIds, ClientFigures &figures)
{
    std::mt19937_64 rng(seed);
    std::unique_ptr<RawConnection> connection; // keep-alive, opened again when lost
    while (campaign_now_ms() < deadlineMs) {
        // Taken in microseconds so that fast answers keep their fraction of a millisecond after
        // the division below.
        const double start = campaign_now_us();
        // 70 of every 100 turns are reads; the rest are the workload's creates, changes and
        // deletes.
        if (rng() % 100 < 70) {
            // Small pages half of the time, the other reads share the rest.
            const Read &read = rng() % 2 ? READS[rng() % 3] : READS[3 + rng() % 7];
            std::string request;
            if (read.page) {
                request = get_request(read.page, {admin_auth()});
            } else {
                // With no camera keys read, the list is asked for server 0.
                int serverId = serverIds.empty() ? 0 : serverIds[rng() % serverIds.size()];
                request = post_request("/getIzoServerCameraList.xml",
                                       request_document("getIzoServerCameraListReq",
                                                        "<serverId>" + std::to_string(serverId) + "</serverId>"),
                                       {admin_auth()});
            }
            // A lost answer shows up as no value; the time-out is 60 s.
            std::optional<RawAnswer> answer = campaign_exchange(connection, port, request, 60000);
            const double ms = (campaign_now_us() - start) / 1000.0;
            // A request without an answer is counted but not timed.
            if (!answer) {
                ++figures.noAnswer;
                continue;
            }
            ++figures.answered;
            ++figures.statuses[answer->status];
            // Only successful reads are timed, so fast refusals cannot pull the percentiles down.
            if (answer->status == 200)
                (read.small ? figures.smallReadMs : figures.otherReadMs).push_back(ms);
        } else {
            CampaignOp op = workload.next();
            CampaignResult result = campaign_run_op(connection, port, op, sessionId, admin_auth(), 60000);
            // Unlike reads, every write is timed, whatever its outcome.
            figures.writeMs.push_back((campaign_now_us() - start) / 1000.0);
            // Records the outcome so the workload's later verify can compare the database against
            // it.
            workload.settle(op, result.outcome, result.id, result.detail);
            // A status of 0 means no answer came back at all.
            if (result.httpStatus == 0) {
                ++figures.noAnswer;
            } else {
                ++figures.answered;
                ++figures.statuses[result.httpStatus];
            }
        }
    }
}

// ---- abusers -------------------------------------------------------------------------------

struct AbuseFigures {
    // Atomic because several bad-logon threads add to the same counters, and main reads them while
    // they run.
    std::atomic<long long> idleOpened{0}, idleClosed{0};
    std::atomic<long long> slowStarted{0}, slowTimedOut{0};
    std::atomic<long long> bigSent{0}, bigRefused{0}, bigOther{0};
    std::atomic<long long> badLogons{0}, badRefused{0}, badOther{0};
};

// Sleeps in 20 ms steps so a stop is noticed within about 20 ms; for 1000 ms that is at most 50
// steps. Returns false when the stop came.
bool sleepUnlessStopped(const std::atomic<bool> &stop, int ms)
{
    for (int waited = 0; waited < ms && !stop; waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !stop;
}

// Holds count connections that send nothing, and opens a new one for each
// the server closes.
void idleHolder(int port, int count, const std::atomic<bool> &stop, AbuseFigures &figures)
{
    // Every slot starts empty, so the first pass opens all count connections.
    std::vector<std::unique_ptr<RawConnection>> held(static_cast<size_t>(count));
    while (!stop) {
        for (auto &connection : held) {
            // A connection still open costs a wait of up to 1 ms, so a pass over 64 connections
            // takes up to 64 ms plus the 100 ms pause.
            if (connection && connection->connected() && !connection->closedByServer(1))
                continue;
            // An empty slot was never opened, so only a replaced connection counts as closed by
            // the server.
            if (connection)
                ++figures.idleClosed;
            connection = std::make_unique<RawConnection>(port);
            ++figures.idleOpened;
            if (stop)
                break;
        }
        sleepUnlessStopped(stop, 100);
    }
}

// Sends a request one byte per second, and starts again when the server
// gives up on it.
void slowSender(int port, const std::atomic<bool> &stop, AbuseFigures &figures)
{
    // Built once; each round sends the same bytes again on a new connection.
    const std::string request = get_request("/getAlarmAckStates.xml", {admin_auth()});
    while (!stop) {
        RawConnection connection(port);
        ++figures.slowStarted;
        for (char byte : request) {
            // Stops as soon as a byte cannot be sent or the server has closed the connection.
            if (!connection.send(std::string(1, byte)) || connection.closedByServer(1))
                break;
            // One byte per second; a stop ends the request early.
            if (!sleepUnlessStopped(stop, 1000))
                break;
        }
        // The answer may already have been taken into the buffer, so pending bytes are searched
        // before reading what is left; " 408 " matches the status code in the raw status line.
        if (connection.pending().find(" 408 ") != std::string::npos ||
            connection.readAll(100).find(" 408 ") != std::string::npos)
            ++figures.slowTimedOut;
    }
}

// Sends a request with a body of 100 MB, reading the answer as soon as one comes.
void bigBodySender(int port, const std::atomic<bool> &stop, AbuseFigures &figures)
{
    // 100 << 20 is 104857600 bytes, exactly 1600 chunks of 65536.
    const size_t total = 100u << 20;
    const std::string chunk(65536, 'x');
    const std::string head = "POST /createHolidayList.xml HTTP/1.1\r\nHost: big\r\n" + admin_auth() +
                             "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(total) + "\r\n\r\n";
    while (!stop) {
        RawConnection connection(port);
        // Without a send time-out a server that stops reading would block this thread in send past
        // the stop.
        connection.setSendTimeout(2000);
        ++figures.bigSent;
        if (connection.send(head)) {
            for (size_t sent = 0; sent < total && !stop; sent += chunk.size())
                if (!connection.send(chunk) || connection.closedByServer(0))
                    break;
        }
        // Anything other than a 413, including no answer within 2 s, counts as other.
        std::optional<RawAnswer> answer = connection.read(2000);
        if (answer && answer->status == 413)
            ++figures.bigRefused;
        else
            ++figures.bigOther;
        sleepUnlessStopped(stop, 100);
    }
}

void badLogons(int port, const std::atomic<bool> &stop, AbuseFigures &figures)
{
    // Each attempt uses a new connection and a wrong password for admin.
    const std::string request = get_request("/orvLogon.xml?version=5.24", {basic_auth("admin", "not-the-password")});
    while (!stop) {
        RawConnection connection(port);
        std::optional<RawAnswer> answer;
        // An attempt whose request could not be sent has no answer and counts as other.
        if (connection.send(request))
            answer = connection.read(10000);
        ++figures.badLogons;
        if (answer && answer->status == 401)
            ++figures.badRefused;
        else
            ++figures.badOther;
    }
}

// Times count logons, one every spacingMs (or one after the other).
std::vector<double> timeLogons(int port, int count, int spacingMs, std::string *error)
{
    // Logon i is due spacingMs * i after the start; with 5 logons 2400 ms apart they are due at 0,
    // 2400, ... 9600 ms. A logon that overruns makes the wait negative, and the next starts at
    // once.
    std::vector<double> times;
    const int64_t start = campaign_now_ms();
    for (int i = 0; i < count; ++i) {
        int64_t wait = start + static_cast<int64_t>(i) * spacingMs - campaign_now_ms();
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        double ms = campaign_logon_chain(port, admin_auth(), 60000, error);
        // A failed logon ends the series, so the caller sees fewer times than count.
        if (ms < 0)
            break;
        times.push_back(ms);
    }
    return times;
}

// Rounds each time to the nearest millisecond (12.5 gives 13) and joins them with spaces.
std::string list(const std::vector<double> &values)
{
    std::string text;
    for (double value : values) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(static_cast<long long>(value + 0.5));
    }
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    CampaignOptions options;
    std::string error;
    const std::vector<std::string> known = {
        "amsim", "large",           "clients",         "seconds",           "sessions", "logons",
        "seed",  "max-logon-ratio", "max-connections", "bad-logon-threads", "work",     "keep"};
    // Exits with 2 on a bad option or without --amsim.
    if (!options.parse(argc, argv, &error) || !(error = options.unknown(known)).empty() || !options.has("amsim")) {
        fprintf(stderr,
                "usage: ams_load_campaign --amsim PATH [--large N] [--clients N] [--seconds N] "
                "[--sessions N] [--logons N] [--max-logon-ratio R] [--max-connections N] "
                "[--bad-logon-threads N] [--abuse-seconds N] [--seed N] [--work DIR] [--keep 1]\n%s\n",
                error.c_str());
        return 2;
    }
    const std::string amsim = options.text("amsim", "");
    const int large = static_cast<int>(options.number("large", 200));
    const int clients = static_cast<int>(options.number("clients", 50));
    const int seconds = static_cast<int>(options.number("seconds", 60));
    // At least one session, since client c uses session c % sessions.
    const int sessions = static_cast<int>(std::max(1LL, options.number("sessions", 5)));
    // At least one logon, since the abuse time is divided by the logon count.
    const int logons = static_cast<int>(std::max(1LL, options.number("logons", 5)));
    const double maxRatio = static_cast<double>(options.number("max-logon-ratio", 3));
    const int maxConnections = static_cast<int>(options.number("max-connections", 64));
    const int badLogonThreads = static_cast<int>(options.number("bad-logon-threads", 2));
    const int abuseSeconds = static_cast<int>(std::max(1LL, options.number("abuse-seconds", 12)));
    const unsigned long long seed = static_cast<unsigned long long>(options.number("seed", 20240611));
    CampaignWorkDir work(options.text("work", ""), options.number("keep", 0) != 0);
    if (work.path().empty()) {
        fprintf(stderr, "cannot create a work folder\n");
        return 1;
    }
    // Ignoring SIGPIPE turns a write on a connection the server has closed into an error instead
    // of ending the process.
    signal(SIGPIPE, SIG_IGN);
    // Set up once here, before threads are started.
    xmlInitParser();
    const std::string db = work.path() + "/load.db";
    printf("load campaign: --large %d, %d clients for %d s, seed %llu; then %d logons quiet and under abuse\n", large,
           clients, seconds, seed, logons);
    fflush(stdout);

    const int64_t seedStart = campaign_now_ms();
    AmsimChild child(amsim,
                     {"--port", "0", "--db", db, "--large", std::to_string(large), "--auth", "Basic", "--keepalive",
                      "60000", "--max-connections", std::to_string(maxConnections)},
                     work.path() + "/amsim.err");
    // Up to ten minutes, since amsim first builds a new database with the --large data.
    const int port = child.waitForPort(600000);
    if (!port) {
        fprintf(stderr, "amsim did not start\n");
        return 1;
    }
    printf("amsim listening after %.1f s (new database of %d servers)\n",
           static_cast<double>(campaign_now_ms() - seedStart) / 1000.0, large);

    // ---- load -----------------------------------------------------------------------------
    std::vector<std::pair<int, int>> cameras = campaign_read_camera_keys(db, PREFIX, 100000);
    // Only adjacent repeats are dropped, so a server appears once only when its camera keys come
    // together in the list.
    std::vector<int> serverIds;
    for (const auto &[server, channel] : cameras)
        if (serverIds.empty() || serverIds.back() != server)
            serverIds.push_back(server);
    // All sessions stay logged on during the load; with 50 clients and 5 sessions each session
    // serves 10 clients.
    std::vector<std::unique_ptr<LogonSession>> logonSessions;
    for (int i = 0; i < sessions; ++i) {
        logonSessions.push_back(std::make_unique<LogonSession>(port, admin_auth()));
        if (!logonSessions.back()->ok()) {
            fprintf(stderr, "logon %d failed\n", i);
            return 1;
        }
    }
    std::vector<std::unique_ptr<CampaignWorkload>> workloads;
    std::vector<ClientFigures> figures(static_cast<size_t>(clients));
    // Each workload gets at most the first 256 camera keys.
    std::vector<std::pair<int, int>> ruleCameras(cameras.begin(),
                                                 cameras.begin() + std::min<size_t>(cameras.size(), 256));
    // Only client 0's workload gets the true flag; workload seeds are derived apart from the seed
    // + c of the client's own request mix.
    for (int c = 0; c < clients; ++c)
        workloads.push_back(std::make_unique<CampaignWorkload>(PREFIX + "c" + std::to_string(c) + "-", ruleCameras,
                                                               c == 0, seed * 1000003 + static_cast<unsigned>(c)));
    CampaignTally checks;
    // Adopts the database properties for client 0.
    workloads[0]->verify(campaign_read_snapshot(db, PREFIX), &checks);
    const int64_t loadStart = campaign_now_ms();
    const int64_t deadline = loadStart + static_cast<int64_t>(seconds) * 1000;
    std::vector<std::thread> threads;
    // Workloads and figures are all built before the first thread starts, so the references handed
    // out stay valid.
    for (int c = 0; c < clients; ++c)
        threads.emplace_back(loadClient, port, logonSessions[static_cast<size_t>(c % sessions)]->id(),
                             std::ref(*workloads[static_cast<size_t>(c)]), deadline, seed + static_cast<unsigned>(c),
                             std::cref(serverIds), std::ref(figures[static_cast<size_t>(c)]));
    for (std::thread &thread : threads)
        thread.join();
    const double loadSeconds = static_cast<double>(campaign_now_ms() - loadStart) / 1000.0;
    // Destroying the sessions closes their logon connections before the abuse phase.
    logonSessions.clear();

    ClientFigures all;
    for (const ClientFigures &client : figures)
        all.add(client);
    // Read only after every client has joined, so no write is still in flight.
    CampaignSnapshot snapshot = campaign_read_snapshot(db, PREFIX);
    CampaignTally writes;
    for (auto &workload : workloads) {
        workload->verify(snapshot, &checks);
        writes.add(workload->tally());
    }
    // Every status other than 200 counts as a refusal, for reads and writes alike.
    long long refusals = 0;
    for (const auto &[status, count] : all.statuses)
        refusals += status == 200 ? 0 : count;
    // The load result depends on every answer coming back, every answer being a success and the
    // database agreeing with the writes.
    const bool loadClean = all.noAnswer == 0 && refusals == 0 && writes.clean() && checks.clean();
    printf("load: %lld requests answered in %.1f s (%.0f per second), %lld without an answer\n", all.answered,
           loadSeconds, static_cast<double>(all.answered) / loadSeconds, all.noAnswer);
    printf("  answers by status:");
    for (const auto &[status, count] : all.statuses)
        printf(" %d: %lld", status, count);
    printf("\n  errors (not a success, no answer): %lld\n", refusals + all.noAnswer);
    printf("  small read  (%zu): p50 %.1f ms, p99 %.1f ms\n", all.smallReadMs.size(),
           campaign_percentile(all.smallReadMs, 50), campaign_percentile(all.smallReadMs, 99));
    printf("  other reads (%zu): p50 %.1f ms, p99 %.1f ms\n", all.otherReadMs.size(),
           campaign_percentile(all.otherReadMs, 50), campaign_percentile(all.otherReadMs, 99));
    printf("  writes      (%zu): p50 %.1f ms, p99 %.1f ms; acknowledged %lld\n", all.writeMs.size(),
           campaign_percentile(all.writeMs, 50), campaign_percentile(all.writeMs, 99), writes.acknowledged);
    printf("  final state: %lld objects checked, %lld acknowledged changes missing, %lld half applied, "
           "%lld unexplained -> %s\n",
           checks.checkedObjects, checks.lost, checks.halfApplied, checks.phantoms,
           checks.clean() ? "agrees with the acknowledged writes" : "DISAGREES");
    for (const std::string &problem : writes.problems)
        printf("  %s\n", problem.c_str());
    for (const std::string &problem : checks.problems)
        printf("  %s\n", problem.c_str());
    fflush(stdout);

    // ---- logon, quiet and under abuse ----------------------------------------------------------
    std::vector<double> quiet = timeLogons(port, logons, 0, &error);
    if (static_cast<int>(quiet.size()) < logons) {
        fprintf(stderr, "quiet logon failed: %s\n", error.c_str());
        return 1;
    }
    AbuseFigures abuse;
    std::atomic<bool> stop{false};
    std::vector<std::thread> abusers;
    // The idle holder asks for as many connections as amsim was given in --max-connections.
    abusers.emplace_back(idleHolder, port, maxConnections, std::cref(stop), std::ref(abuse));
    abusers.emplace_back(slowSender, port, std::cref(stop), std::ref(abuse));
    abusers.emplace_back(bigBodySender, port, std::cref(stop), std::ref(abuse));
    for (int i = 0; i < badLogonThreads; ++i)
        abusers.emplace_back(badLogons, port, std::cref(stop), std::ref(abuse));
    // The idle connections are all open before the first logon starts.
    while (abuse.idleOpened < maxConnections)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A further 500 ms so the other abusers are under way too.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The logons are spread over the abuse, which lasts past amsim's read
    // time-out so that the request sent byte by byte meets it.
    error.clear();
    const int64_t abuseStart = campaign_now_ms();
    // With the defaults, 12000 / 5 puts a logon every 2400 ms.
    std::vector<double> abused = timeLogons(port, logons, abuseSeconds * 1000 / logons, &error);
    // The abuse lasts its full time even when the logons finished early or failed.
    while (campaign_now_ms() < abuseStart + abuseSeconds * 1000LL)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Joining can take as long as the slowest abuser's wait, up to 10 s for a bad logon's read.
    stop = true;
    for (std::thread &thread : abusers)
        thread.join();
    const bool logonsDone = static_cast<int>(abused.size()) == logons;
    const double quietMedian = campaign_percentile(quiet, 50);
    const double abusedMedian = campaign_percentile(abused, 50);
    // A ratio of 0 stands for no figure: logons failed or the quiet median was 0.
    const double ratio = logonsDone && quietMedian > 0 ? abusedMedian / quietMedian : 0;
    printf("logon (probe to rules), median of %d: quiet %.0f ms [%s], under abuse %.0f ms [%s] -> %.2fx%s\n", logons,
           quietMedian, list(quiet).c_str(), abusedMedian, list(abused).c_str(), ratio,
           logonsDone ? "" : (" (FAILED: " + error + ")").c_str());
    printf(
        "  abuse: idle connections opened %lld (%lld closed by the server); slow requests %lld (%lld answered 408);\n"
        "         100 MB bodies %lld (%lld answered 413, %lld otherwise); bad logons %lld (%lld answered 401, "
        "%lld otherwise)\n",
        abuse.idleOpened.load(), abuse.idleClosed.load(), abuse.slowStarted.load(), abuse.slowTimedOut.load(),
        abuse.bigSent.load(), abuse.bigRefused.load(), abuse.bigOther.load(), abuse.badLogons.load(),
        abuse.badRefused.load(), abuse.badOther.load());

    // Ends amsim gently; anything but status 0 fails the run.
    child.signal(SIGTERM);
    const int status = child.wait(60000);
    if (status != 0)
        printf("amsim ended with status %d after SIGTERM\n", status);
    // A maximum of 0 or less only reports the ratio.
    const bool ratioOk = maxRatio <= 0 || (logonsDone && ratio <= maxRatio);
    const bool pass = loadClean && logonsDone && ratioOk && status == 0;
    printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
