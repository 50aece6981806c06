// The amsim program: its command line, the first line it prints, and the
// "SHUTTING" notice it sends on every logon stream when told to stop.
#include "AmsCommandLine.h"
#include "ams_test_client.h"
#include "wk_version.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

// posix_spawn is handed environ, so the child runs with the test's environment.
extern char **environ;

namespace {

// One run of the executable with its standard output (and error) on pipes.
class Program {
public:
    explicit Program(std::vector<std::string> args)
    {
        // The executable path becomes argv[0]. The argv pointers refer into args, which lives
        // until the constructor returns.
        args.insert(args.begin(), AMSIM_EXECUTABLE);
        std::vector<char *> argv;
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        int out[2], err[2];
        // Both pipes are close-on-exec so the read ends stay out of the child. dup2 on descriptors
        // 1 and 2 creates them without that flag, so the child keeps them. If a pipe fails, m_pid
        // stays -1 and started() is false.
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Closing the parent's write ends lets reads see end of file once the child exits.
        close(out[1]);
        close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }
    ~Program()
    {
        // A child still running is killed and reaped. wait sets m_pid to -1 after reaping, so an
        // ended process is never signalled here.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_out);
        close(m_err);
    }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    bool started() const { return m_pid > 0; }
    void signal(int number) { kill(m_pid, number); }

    // One line of standard output, without its end; nothing on time-out.
    std::optional<std::string> readLine(int timeoutMs = 10000)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Bytes past the first newline stay in m_stdout for the next call, and each call gets its
        // own deadline.
        while (m_stdout.find('\n') == std::string::npos) {
            if (!readInto(m_out, &m_stdout, deadline))
                return std::nullopt;
        }
        size_t end = m_stdout.find('\n');
        std::string line = m_stdout.substr(0, end);
        m_stdout.erase(0, end + 1);
        return line;
    }

    // The exit status (or 128 + signal); -1 when it has not ended in time.
    int wait(int timeoutMs = 10000)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // WNOHANG makes this a check every 10 ms until the deadline, never a blocking wait.
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                // Drains stdout until it yields nothing, then stderr, and stops when neither
                // delivers. The child has exited, so end of file comes quickly.
                while (readInto(m_out, &m_stdout, deadline) || readInto(m_err, &m_stderr, deadline)) {
                }
                // For example, a child ended by SIGKILL, signal 9, gives 137.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    const std::string &output() const { return m_stdout; }
    const std::string &errors() const { return m_stderr; }

private:
    static bool readInto(int fd, std::string *text, std::chrono::steady_clock::time_point deadline)
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd pfd{fd, POLLIN, 0};
        // A deadline already passed becomes a poll of 0 ms, which does not wait.
        if (poll(&pfd, 1, static_cast<int>(std::max<int64_t>(0, left.count()))) <= 0)
            return false;
        char buffer[4096];
        ssize_t got = read(fd, buffer, sizeof buffer);
        // 0 is end of file and a negative value is an error; both end reading.
        if (got <= 0)
            return false;
        text->append(buffer, static_cast<size_t>(got));
        return true;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_stdout;
    std::string m_stderr;
};

int portOf(const std::string &line)
{
    const std::string prefix = "listening on 127.0.0.1:";
    if (line.rfind(prefix, 0) != 0)
        return 0;
    return std::atoi(line.c_str() + prefix.size());
}

TEST(Program, HelpAndBadArgumentsNeverServe)
{
    Program help({"--help"});
    ASSERT_TRUE(help.started());
    EXPECT_EQ(help.wait(), 0);
    EXPECT_EQ(help.output().rfind("Usage: amsim", 0), 0u);
    EXPECT_NE(help.output().find("--large N"), std::string::npos);

    Program version({"--version"});
    EXPECT_EQ(version.wait(), 0);
    // WK_PROJECT_VERSION is joined to the neighbouring literals at compile time, so it must expand
    // to a string literal.
    EXPECT_EQ(version.output().rfind("amsim " WK_PROJECT_VERSION " (revision ", 0), 0u) << version.output();

    Program bad({"--port", "0", "--large", "many"});
    // Exit status 2 with nothing on stdout: a bad argument never leads to serving.
    EXPECT_EQ(bad.wait(), 2);
    EXPECT_EQ(bad.output(), "");
    EXPECT_NE(bad.errors().find("bad value \"many\" for --large"), std::string::npos);
}

class Stopping : public ::testing::TestWithParam<int> {};

TEST_P(Stopping, SendsShuttingOnEveryLogonStreamThenExitsCleanly)
{
    // With port 0 the program picks its own port, which is read back from its first output line.
    Program amsim({"--port", "0", "--db", ":memory:", "--keepalive", "60000"});
    ASSERT_TRUE(amsim.started());
    std::optional<std::string> first = amsim.readLine();
    ASSERT_TRUE(first);
    int port = portOf(*first);
    ASSERT_GT(port, 0) << *first;

    // The documented default account of a fresh database.
    LogonSession one(port, basic_auth("admin", "admin123"));
    LogonSession two(port, basic_auth("admin", "admin123"));
    ASSERT_TRUE(one.ok() && two.ok());
    // After SIGTERM or SIGINT, each logon stream must get a 200 answer beginning with SHUTTING and
    // then be closed, and the program must exit with 0.
    amsim.signal(GetParam());
    for (LogonSession *session : {&one, &two}) {
        std::optional<RawAnswer> notice = session->stream().read();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->status, 200);
        EXPECT_EQ(notice->body.rfind("SHUTTING", 0), 0u) << notice->body;
        EXPECT_TRUE(session->stream().closedByServer());
    }
    EXPECT_EQ(amsim.wait(), 0) << amsim.errors();
}

INSTANTIATE_TEST_SUITE_P(Amsim, Stopping, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto &info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

// ---- the parser, in process ----------------------------------------------------------

bool parse(std::vector<std::string> args, AmsCommandLine *result, std::string *error)
{
    // A program name is prepended as a real argv would have it. The c_str pointers remain valid
    // for the duration of the call.
    args.insert(args.begin(), "amsim");
    std::vector<const char *> argv;
    for (const std::string &arg : args)
        argv.push_back(arg.c_str());
    return ams_parse_command_line(static_cast<int>(argv.size()), argv.data(), result, error);
}

TEST(CommandLine, DefaultsAndOptions)
{
    AmsCommandLine defaults;
    std::string error;
    ASSERT_TRUE(parse({}, &defaults, &error));
    EXPECT_EQ(defaults.options.dbPath, "amsim.db");
    EXPECT_EQ(defaults.options.adminUser, "admin");
    EXPECT_EQ(defaults.options.adminPassword, "admin123");
    // ensureAdmin is false by default. It is expected to be true once --user and --password are
    // given.
    EXPECT_FALSE(defaults.options.ensureAdmin);
    EXPECT_TRUE(defaults.options.suspension);

    AmsCommandLine set;
    ASSERT_TRUE(parse({"--port", "0", "--db", ":memory:", "--user", "chef", "--password", "s3cret",
                       "--no-suspension", "--auth", "Basic", "--languages", "fr-FR,en-US", "--large",
                       "1000", "--simulate", "5", "--session-expiry", "60"},
                      &set, &error))
        << error;
    EXPECT_EQ(set.options.port, 0);
    EXPECT_EQ(set.options.dbPath, ":memory:");
    EXPECT_EQ(set.options.adminUser, "chef");
    EXPECT_EQ(set.options.adminPassword, "s3cret");
    EXPECT_TRUE(set.options.ensureAdmin);
    EXPECT_FALSE(set.options.suspension);
    EXPECT_EQ(set.options.authTypes, std::vector<std::string>{"Basic"});
    EXPECT_EQ(set.options.languages, (std::vector<std::string>{"fr-FR", "en-US"}));
    EXPECT_EQ(set.options.largeServers, 1000);
    EXPECT_EQ(set.options.simulateSeconds, 5);
    // --session-expiry is given in seconds and stored in milliseconds: 60 becomes 60000.
    EXPECT_EQ(set.options.sessionExpiryMs, 60000);

    AmsCommandLine none;
    ASSERT_TRUE(parse({"--auth", "none"}, &none, &error));
    // "none" yields an empty scheme list, the same configuration as NoAuthentication above.
    EXPECT_TRUE(none.options.authTypes.empty());
}

TEST(CommandLine, FaultSwitchesOfOnePageAddUp)
{
    AmsCommandLine result;
    std::string error;
    ASSERT_TRUE(parse({"--delay", "/getServerList.xml=250", "--malformed", "/getServerList.xml?full",
                       "--error", "*=503:24", "--drop-after", "/orvLogon.xml=40", "--oversize",
                       "/userList.xml"},
                      &result, &error))
        << error;
    // Five switches name four pages. The delay and the malformed switch both fall on
    // /getServerList.xml (the ?full part is dropped), so they merge into one entry. Entries keep
    // the order in which each page first appears.
    ASSERT_EQ(result.faults.size(), 4u);
    EXPECT_EQ(result.faults[0].first, "/getServerList.xml");
    EXPECT_EQ(result.faults[0].second.delayMs, 250);
    EXPECT_TRUE(result.faults[0].second.malformedBody);
    EXPECT_EQ(result.faults[1].first, "*");
    EXPECT_EQ(result.faults[1].second.httpStatus, 503);
    EXPECT_EQ(result.faults[1].second.wkStatus, 24);
    EXPECT_EQ(result.faults[2].second.dropAfterBytes, 40);
    // --oversize without a value gives 4194304 bytes.
    EXPECT_EQ(result.faults[3].second.oversizeBytes, 4194304);
}

TEST(CommandLine, BadArgumentsAreExplained)
{
    const struct {
        std::vector<std::string> args;
        const char *error;
    } cases[] = {
        {{"--port"}, "--port needs a value"},
        {{"--port", "65536"}, "bad value \"65536\" for --port"},
        {{"--port", "12ab"}, "bad value \"12ab\" for --port"},
        {{"--db", ""}, "bad value \"\" for --db"},
        {{"--auth", "Digest"}, "unknown authorization scheme \"Digest\""},
        {{"--auth", ","}, "--auth needs at least one scheme (or none)"},
        {{"--languages", "xx-XX"}, "unknown language \"xx-XX\""},
        {{"--large", "0"}, "bad value \"0\" for --large"},
        {{"--delay", "getServerList.xml=5"}, "bad page \"getServerList.xml\" for --delay (a path or *)"},
        {{"--delay", "/getServerList.xml"}, "bad value \"/getServerList.xml\" for --delay"},
        {{"--error", "/a.xml=200"}, "bad value \"/a.xml=200\" for --error"},
        {{"--error", "/a.xml=500:x"}, "bad value \"/a.xml=500:x\" for --error"},
        {{"--malformed", "/a.xml=1"}, "bad value \"/a.xml=1\" for --malformed"},
        {{"--oversize", "/a.xml=99999999999"}, "bad value \"/a.xml=99999999999\" for --oversize"},
        {{"--verbose", "extra"}, "unknown option \"extra\""},
    };
    // Each case must fail with exactly this text. The cases cover: a port above 65535 or with
    // trailing letters; an empty --db; --large 0; a page that is neither a path nor *; a missing
    // or non-numeric value; a value given to --malformed; an --oversize size that is too large;
    // and a stray word.
    for (const auto &test : cases) {
        AmsCommandLine result;
        std::string error;
        EXPECT_FALSE(parse(test.args, &result, &error)) << test.args[0];
        EXPECT_EQ(error, test.error);
    }
}

} // namespace
