/*
 * Runs amsim as a child process and drives it over HTTP for the reliability campaigns. AmsimChild
 * forks the server, reads its port from the first line on standard output in waitForPort, and
 * reaps it in wait or the destructor. campaign_exchange is the single send-and-read path.
 * campaign_run_op uses it with a connection the caller keeps between calls. campaign_logon_chain
 * uses a fresh connection per step and holds its two stream connections open until it returns.
 * CampaignOptions and CampaignWorkDir handle arguments and the run folder, and campaign_percentile
 * reduces latency samples.
 */
#include "campaign_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

// Accepts only when strtoll consumed the whole text and reported no range error. An empty text
// fails before the call, and "12x" fails because end stops at the x. The value is written even
// when false is returned.
bool campaign_parse_int(const std::string &text, long long *value)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    // errno is cleared first because strtoll only sets it on overflow, so a value left over from
    // earlier would fail a good number.
    errno = 0;
    *value = strtoll(text.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

// Milliseconds on the steady clock: only differences mean anything, and wall-clock changes do not
// disturb them. The deadlines in waitForPort and wait are built from it.
int64_t campaign_now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Same clock in microseconds, as a double, so campaign_logon_chain can divide by 1000 and keep
// fractions of a millisecond.
double campaign_now_us()
{
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// ---- the child process -------------------------------------------------------------------

AmsimChild::AmsimChild(const std::string &executable, const std::vector<std::string> &args,
                       const std::string &stderrPath)
{
    // The executable goes first as argv[0]. The pointers point into all, which must outlive the
    // execv below, and the trailing nullptr ends the array as execv requires.
    std::vector<std::string> all = args;
    all.insert(all.begin(), executable);
    std::vector<char *> argv;
    for (std::string &arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    // Both ends close on exec, so only the dup2 copy in the child survives. When pipe2 fails,
    // m_pid stays -1 and started() reports false.
    if (pipe2(out, O_CLOEXEC) != 0)
        return;
    // Standard error is appended, so several runs can share one log. A failed open (err < 0)
    // leaves the child writing its standard error where the driver's goes.
    const int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // fork and exec, not posix_spawn: the child must ask for its end with its
    // driver, and ThreadSanitizer follows a fork (a vfork-style start made it
    // lose sight of the driver's locks).
    const pid_t driver = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        // amsim goes with its driver, however the driver ends; a driver that
        // ended before the request took effect leaves no child behind either.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Checked after prctl: if the driver had already ended, the child was reparented and the
        // death signal will never come, so it leaves at once.
        if (getppid() != driver)
            _exit(127);
        dup2(out[1], STDOUT_FILENO);
        if (err >= 0)
            dup2(err, STDERR_FILENO);
        // execv only returns on failure, and then 127 is the exit status that wait() will report.
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent closes its copy of the write end so that read() sees end of file once the child
    // is gone. Without this, waitForPort would wait for the time-out instead.
    if (err >= 0)
        close(err);
    close(out[1]);
    m_out = out[0];
}

AmsimChild::~AmsimChild()
{
    if (m_pid > 0) {
        // SIGKILL followed by a blocking waitpid, so no zombie is left. After a successful wait(),
        // m_pid is -1 and this is skipped.
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0)
        close(m_out);
}

int AmsimChild::waitForPort(int timeoutMs)
{
    const int64_t deadline = campaign_now_ms() + timeoutMs;
    const std::string prefix = "listening on 127.0.0.1:";
    // Reads until a full first line is buffered. Each poll gets only the time left, so an
    // interrupted or empty poll just loops back to recompute it.
    while (m_pid > 0 && m_stdout.find('\n') == std::string::npos) {
        int64_t left = deadline - campaign_now_ms();
        if (left <= 0)
            return 0;
        pollfd pfd{m_out, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[512];
        ssize_t got = read(m_out, buffer, sizeof buffer);
        if (got <= 0)
            return 0; // the child ended before listening
        m_stdout.append(buffer, static_cast<size_t>(got));
    }
    if (m_stdout.rfind(prefix, 0) != 0)
        return 0;
    return std::atoi(m_stdout.c_str() + prefix.size());
}

void AmsimChild::signal(int number)
{
    if (m_pid > 0)
        kill(m_pid, number);
}

// Polls with WNOHANG every 5 ms until the deadline. A normal exit gives its code, and a signal
// gives 128 plus its number, so SIGTERM (15) gives 143.
int AmsimChild::wait(int timeoutMs)
{
    const int64_t deadline = campaign_now_ms() + timeoutMs;
    while (m_pid > 0) {
        int status = 0;
        pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            // m_pid becomes -1 only after a successful reap, so the destructor does not signal a
            // pid that may have been reused.
            m_pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        // A waitpid error or a time-out returns -1 and keeps m_pid, so the destructor still kills
        // and reaps the child.
        if (done < 0 || campaign_now_ms() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

// ---- requests ----------------------------------------------------------------------------

std::optional<RawAnswer> campaign_exchange(std::unique_ptr<RawConnection> &connection, int port,
                                           const std::string &request, int timeoutMs)
{
    // A missing or dropped connection is replaced by a new one on the port, so callers can keep
    // one pointer across many requests.
    if (!connection || !connection->connected())
        connection = std::make_unique<RawConnection>(port);
    std::optional<RawAnswer> answer;
    if (connection->send(request))
        answer = connection->read(timeoutMs);
    // Dropping here makes the next call reconnect, instead of reusing a stream that gave no answer
    // or that the server said it will close.
    if (!answer || answer->header("Connection") == "close")
        connection.reset();
    return answer;
}

namespace {

// A throwaway connection: it is destroyed on return, so each call uses a connection of its own.
std::optional<RawAnswer> once(int port, const std::string &request, int timeoutMs)
{
    std::unique_ptr<RawConnection> connection;
    return campaign_exchange(connection, port, request, timeoutMs);
}

// Formats a refusal as "HTTP <status> code <code>: <message>". It uses "?" when the body has no
// code element, and the first 200 characters of the body when it has no message.
std::string refusalText(const RawAnswer &answer)
{
    XmlAnswer doc(answer.body);
    return "HTTP " + std::to_string(answer.status) + " code " + doc.text("code").value_or("?") + ": " +
           doc.text("message").value_or(answer.body.substr(0, 200));
}

} // namespace

CampaignResult campaign_run_op(std::unique_ptr<RawConnection> &connection, int port, const CampaignOp &op,
                               const std::string &sessionId, const std::string &authorization, int timeoutMs)
{
    // Operations marked withSession wrap their inner XML with the session id; the others carry no
    // session.
    std::string body =
        op.withSession ? session_document(op.root, sessionId, op.inner) : request_document(op.root, op.inner);
    // result starts as Unknown with httpStatus 0, which is exactly what a missing answer leaves.
    CampaignResult result;
    std::optional<RawAnswer> answer =
        campaign_exchange(connection, port, post_request(op.page, body, {authorization}), timeoutMs);
    if (!answer) {
        result.detail = "no answer";
        return result;
    }
    result.httpStatus = answer->status;
    if (answer->status != 200) {
        result.outcome = CampaignOutcome::Refused;
        result.detail = refusalText(*answer);
        return result;
    }
    XmlAnswer doc(answer->body);
    // Any 200 answer counts as Unexpected until its shape is checked below.
    result.outcome = CampaignOutcome::Unexpected;
    const std::string root = doc.rootName();
    // A create must answer with one of three roots and an integer id. Any other operation must
    // answer commandStatus with code 0 and a haveFailures that is absent or "false". A missing
    // code counts as not 0.
    if (op.create) {
        // A user creation answered with commandStatus carries the new id as userID; every other
        // create answer carries it as id.
        const char *idName = root == "commandStatus" && op.kind == CampaignKind::User ? "userID" : "id";
        std::optional<std::string> id = doc.text(idName);
        long long value = 0;
        bool expectedRoot = root == "commandStatus" || root == "addIzoServer" || root == "addState";
        if (!expectedRoot || !id || !campaign_parse_int(*id, &value)) {
            result.detail = "create answer " + answer->body.substr(0, 300);
            return result;
        }
        result.id = static_cast<int>(value);
    } else if (root != "commandStatus" || doc.text("code") != "0" ||
               doc.text("haveFailures").value_or("false") != "false") {
        result.detail = "change answer " + answer->body.substr(0, 300);
        return result;
    }
    result.outcome = CampaignOutcome::Acknowledged;
    return result;
}

double campaign_logon_chain(int port, const std::string &authorization, int timeoutMs, std::string *error)
{
    const double start = campaign_now_us();
    // Each step goes over its own connection through once. On failure it writes the step name and
    // the reason into error.
    auto step = [&](const std::string &name, const std::string &request) -> bool {
        std::optional<RawAnswer> answer = once(port, request, timeoutMs);
        if (answer && answer->status == 200)
            return true;
        *error = name + ": " + (answer ? refusalText(*answer) : std::string("no answer"));
        return false;
    };
    if (!step("probe", get_request("/getAuthTypes.xml")))
        return -1;
    // The logon stream stays open for the whole session; its first answer
    // carries the session id.
    RawConnection logon(port);
    // logon and status live until the function returns. Both streams therefore stay open while the
    // later steps run, and they close at return.
    std::optional<RawAnswer> logonAnswer;
    if (logon.send(get_request("/orvLogon.xml?version=5.24", {authorization})))
        logonAnswer = logon.read(timeoutMs);
    std::string sessionId;
    // The session id comes from the first answer on the logon stream. An empty id counts as a
    // failed logon, even with status 200.
    if (logonAnswer && logonAnswer->status == 200)
        sessionId = XmlAnswer(logonAnswer->body).text("sessionID").value_or("");
    if (sessionId.empty()) {
        *error = "logon: " + (logonAnswer ? refusalText(*logonAnswer) : std::string("no answer"));
        return -1;
    }
    if (!step("server information", get_request("/getAMServerInfo.xml?version=5.24", {authorization})) ||
        !step("server status", get_request("/getAMServerStatus.xml", {authorization})))
        return -1;
    RawConnection status(port);
    std::optional<RawAnswer> statusAnswer;
    if (status.send(get_request("/streamResults.xml?izostatus&AmsStatus&IzoCameras", {authorization})))
        statusAnswer = status.read(timeoutMs);
    if (!statusAnswer || statusAnswer->status != 200) {
        *error = "status stream: " + (statusAnswer ? refusalText(*statusAnswer) : std::string("no answer"));
        return -1;
    }
    for (const char *page :
         {"/getServerList.xml", "/userList.xml", "/getAlarmAckStates.xml", "/getDatabaseProperties.xml"})
        if (!step(page, get_request(page, {authorization})))
            return -1;
    if (!step("/getIzoServerCameraList.xml",
              post_request("/getIzoServerCameraList.xml",
                           request_document("getIzoServerCameraListReq", "<serverId>0</serverId>"), {authorization})))
        return -1;
    for (const char *page :
         {"/getHolidayLists.xml", "/getAlarmSuspensionSchedules.xml", "/getAlarmSuspensionRules.xml"})
        if (!step(page, get_request(page, {authorization})))
            return -1;
    // Microseconds divided by 1000 give milliseconds: 2 500 000 us gives 2500 ms.
    const double elapsed = (campaign_now_us() - start) / 1000.0;
    // The logoff is not part of the figure: the console does not wait for it.
    once(port, post_request("/orvLogoff.xml", session_document("orvLogoff", sessionId), {authorization}), timeoutMs);
    return elapsed;
}

double campaign_percentile(std::vector<double> values, double percent)
{
    if (values.empty())
        return 0;
    // The vector was taken by value, so sorting leaves the caller's samples untouched.
    std::sort(values.begin(), values.end());
    // Nearest rank.
    size_t rank = static_cast<size_t>(std::ceil(percent / 100.0 * static_cast<double>(values.size())));
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

// ---- options and work folder -----------------------------------------------------------------

bool CampaignOptions::parse(int argc, char **argv, std::string *error)
{
    // Arguments are taken in pairs, and a repeated name keeps its last value. A value may itself
    // start with "--", because only the name is checked.
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        // Fails on a name without "--", or on a name that is the last argument and so has no
        // value.
        if (name.rfind("--", 0) != 0 || i + 1 >= argc) {
            *error = "expected --name value, got \"" + name + "\"";
            return false;
        }
        m_values[name.substr(2)] = argv[++i];
    }
    return true;
}

std::string CampaignOptions::text(const std::string &name, const std::string &fallback) const
{
    auto it = m_values.find(name);
    return it == m_values.end() ? fallback : it->second;
}

long long CampaignOptions::number(const std::string &name, long long fallback) const
{
    auto it = m_values.find(name);
    if (it == m_values.end())
        return fallback;
    long long value = 0;
    // A value that is present but is not a whole number throws rather than falling back; only
    // absence returns fallback.
    if (!campaign_parse_int(it->second, &value))
        throw std::invalid_argument("--" + name + " needs a number, not \"" + it->second + "\"");
    return value;
}

std::string CampaignOptions::unknown(const std::vector<std::string> &known) const
{
    // Reports only the first unknown name in the map's alphabetical order, with "--" put back.
    for (const auto &[name, value] : m_values)
        if (std::find(known.begin(), known.end(), name) == known.end())
            return "--" + name;
    return "";
}

CampaignWorkDir::CampaignWorkDir(const std::string &given, bool keep)
{
    // A given folder is created if needed and is never removed, since m_remove stays false.
    if (!given.empty()) {
        std::filesystem::create_directories(given);
        m_path = given;
        return;
    }
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "amsim-campaign-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place. On failure m_path stays empty, path() returns an empty
    // text, and nothing is removed later.
    if (mkdtemp(pattern.data()))
        m_path = pattern;
    m_remove = !keep && !m_path.empty();
}

CampaignWorkDir::~CampaignWorkDir()
{
    if (m_remove) {
        std::error_code ignored;
        // Errors are ignored, so the destructor never throws.
        std::filesystem::remove_all(m_path, ignored);
    }
}
