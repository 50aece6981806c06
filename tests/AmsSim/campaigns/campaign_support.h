// What the reliability campaigns share: the amsim child process, one request
// of the workload over HTTP, the console's logon chain, a small command-line
// reader and latency figures.
#pragma once

#include "ams_test_client.h"
#include "campaign_workload.h"

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// amsim as a child process: standard output on a pipe (for the first line),
// standard error appended to a file. The child gets SIGTERM when the thread
// that started it ends, so it never outlives its driver.
class AmsimChild {
public:
    AmsimChild(const std::string &executable, const std::vector<std::string> &args, const std::string &stderrPath);
    ~AmsimChild(); // kills a child that still runs
    AmsimChild(const AmsimChild &) = delete;
    AmsimChild &operator=(const AmsimChild &) = delete;

    bool started() const { return m_pid > 0; }
    // The port of "listening on 127.0.0.1:PORT"; 0 when the child ended or
    // the line did not come within the time-out.
    int waitForPort(int timeoutMs);
    void signal(int number);
    // The exit status, 128 + the signal for a killed child, -1 on time-out.
    int wait(int timeoutMs);

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_stdout;
};

// A whole decimal text.
bool campaign_parse_int(const std::string &text, long long *value);

int64_t campaign_now_ms();
double campaign_now_us();

// The result of one workload request.
struct CampaignResult {
    CampaignOutcome outcome = CampaignOutcome::Unknown;
    int id = 0;
    int httpStatus = 0; // 0 when no answer came
    std::string detail;
};

// Sends one request on the connection (opened on the port when it is not
// connected) and reads its answer; the connection is dropped when the answer
// did not come whole or the server closes after it.
std::optional<RawAnswer> campaign_exchange(std::unique_ptr<RawConnection> &connection, int port,
                                           const std::string &request, int timeoutMs);

// Sends the request of op on the connection (opened on the port when it is
// not connected) and reads the answer; the connection is closed again when
// the answer did not come whole.
CampaignResult campaign_run_op(std::unique_ptr<RawConnection> &connection, int port, const CampaignOp &op,
                               const std::string &sessionId, const std::string &authorization, int timeoutMs);

// The console's logon and load chain, one connection per request as the
// console makes them: the probe, the logon stream, server information and
// status, the status stream, the server, user, state and property lists, the
// cameras of every server, holiday lists, schedules and rules; then logoff.
// Returns the milliseconds from the probe to the rules' answer, or -1 with
// the failing step in error.
double campaign_logon_chain(int port, const std::string &authorization, int timeoutMs, std::string *error);

// Percentile (0..100) of the values; 0 when there are none.
double campaign_percentile(std::vector<double> values, double percent);

// --name value options; every value is a text until asked for as a number.
class CampaignOptions {
public:
    // False (with the reason in error) for an argument that is not "--name value".
    bool parse(int argc, char **argv, std::string *error);
    std::string text(const std::string &name, const std::string &fallback) const;
    long long number(const std::string &name, long long fallback) const;
    bool has(const std::string &name) const { return m_values.count(name) != 0; }
    // Names given that are not in the list; empty when all are known.
    std::string unknown(const std::vector<std::string> &known) const;

private:
    std::map<std::string, std::string> m_values;
};

// A fresh folder in the temporary directory for a run; removed by the destructor
// unless keep is set.
class CampaignWorkDir {
public:
    CampaignWorkDir(const std::string &given, bool keep);
    ~CampaignWorkDir();
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
    bool m_remove = false;
};
